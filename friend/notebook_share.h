#ifndef LNTF_FRIEND_NOTEBOOK_SHARE_H
#define LNTF_FRIEND_NOTEBOOK_SHARE_H

#include <cstdint>
#include <string>
#include <vector>

// What the notebook asks of Friend Mode. No transport carries notes yet:
// the marks and reports are kept here, and the answers can be set, so that
// the notebook's side can be tried against a session.

// Asks that the note be held for this player before editing it; true when
// granted (always, until the host's answer comes).
bool mark_note_entry(int index);
// Reports a note to the other players; true when it went to the host (a
// guest's new note then lives on the host's list).
bool request_journal_change(int index, bool changed, int day, int hour, int minute, int x, int y,
                            const std::string& text);

// The least session's records and answers.
struct Journal_change_report {
	int index = 0;
	bool changed = false;
	int day = 0;
	int hour = 0;
	int minute = 0;
	int x = 0;
	int y = 0;
	std::string text;
};
struct Notebook_share_state {
	bool grant_marks = true;
	bool reports_reach_host = false;
	std::vector<int> marked;
	std::vector<Journal_change_report> reports;
};
Notebook_share_state& notebook_share();

#endif
