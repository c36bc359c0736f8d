/*
 * Leaves each share call without effect, so callers can report conversation changes
 * unconditionally, and answers the click query through the two-argument take_clicked_item, handing
 * on the caller's wait_allowed.
 */
#include "friend/conversation_share.h"

#include "app/click_helpers.h"

void share_face_change(int, int) {}
void share_face_removal(int) {}
void share_conversation_text(const std::string&) {}
void share_answer_list(const std::vector<std::string>&) {}
void share_conversation_cleared() {}
void share_number_prompt(int, int, int) {}
void share_number_prompt_end() {}
void share_number_prompt_value(int) {}
void share_conversation_begin() {}

Game_object* take_clicked_item(bool& wait_allowed) {
	// The host's pending click for a guest, when one answers.
	return take_clicked_item(nullptr, wait_allowed);
}
