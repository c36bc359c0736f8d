/*
 * Queues note marks and journal changes in one process-wide state and answers with its current
 * flags.
 */
#include "friend/notebook_share.h"

#include "friend/friend_session.h"

Notebook_share_state& notebook_share() {
	static Notebook_share_state state;
	return state;
}

bool mark_note_entry(int index) {
	Notebook_share_state& state = notebook_share();
	state.marked.push_back(index);
	// The mark is recorded even when this flag is false; request_journal_change does likewise.
	return state.grant_marks;
}

bool request_journal_change(int index, bool changed, int day, int hour, int minute, int x, int y,
                            const std::string& text) {
	Notebook_share_state& state = notebook_share();
	state.reports.push_back(Journal_change_report{index, changed, day, hour, minute, x, y, text});
	return state.reports_reach_host;
}
