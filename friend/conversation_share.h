#ifndef LNTF_FRIEND_CONVERSATION_SHARE_H
#define LNTF_FRIEND_CONVERSATION_SHARE_H

#include <string>
#include <vector>

// A host that shares its conversation with its guests sends every change of
// it; without a session each of these does nothing.
void share_face_change(int frame, int slot);
void share_face_removal(int face);
void share_conversation_text(const std::string& text);
void share_answer_list(const std::vector<std::string>& answers);
void share_conversation_cleared();
void share_number_prompt(int minimum, int maximum, int value);
void share_number_prompt_end();
// Each value the number prompt takes while the host shares it.
void share_number_prompt_value(int value);
// The guests hear that a conversation begins; nothing without a session.
void share_conversation_begin();
// A guest's pending click on an object, taken once; none without a session.
// wait_allowed false: the guest's order forbids waiting for a click.
class Game_object;
Game_object* take_clicked_item(bool& wait_allowed);

#endif
