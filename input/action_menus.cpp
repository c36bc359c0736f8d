/*
 * Passes the target hint on to the hint overlays and keeps the chat line's open flag in the shared
 * chat_input() state.
 */
#include "input/action_menus.h"

#include "friend/coop_interface.h"
#include "input/hint_line.h"

void paint_action_menu() {}
void run_list_menu() {}
void paint_target_hint(bool shown) {
	update_hint_overlays(shown);
}

bool chat_line_active() {
	return chat_input().open;
}

void set_chat_line_active(bool on) {
	chat_input().open = on;
}

bool list_menu_key(const SDL_Event&) {
	return false;
}
