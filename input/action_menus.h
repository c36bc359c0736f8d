#ifndef LNTF_INPUT_ACTION_MENUS_H
#define LNTF_INPUT_ACTION_MENUS_H

// The player's action menus and the overlays of targeting, once a pass:
// the open action menu painted, the open list menu run, the target hint,
// and the answers other players chose in a shared conversation. No menu
// opens yet.
union SDL_Event;

void paint_action_menu();
void run_list_menu();
void paint_target_hint(bool shown);
// The chat line takes the text input; the movement keys then type.
bool chat_line_active();
// The chat line opens or closes (the chat layer; a test's stand-in).
void set_chat_line_active(bool on);
// An open list menu takes keys first; true when it consumed the key. No
// list menu opens yet.
bool list_menu_key(const SDL_Event& event);

#endif
