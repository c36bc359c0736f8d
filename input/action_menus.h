#ifndef LNTF_INPUT_ACTION_MENUS_H
#define LNTF_INPUT_ACTION_MENUS_H

// The player's action menus and the overlays of targeting, once a pass:
// the open action menu painted, the open list menu run, the target hint,
// and the answers other players chose in a shared conversation. No menu
// opens yet.
void paint_action_menu();
void run_list_menu();
void paint_target_hint(bool shown);
void process_answer_choices();
// The chat line takes the text input; the movement keys then type.
bool chat_line_active();

#endif
