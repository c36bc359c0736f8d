#include "input/action_menus.h"

#include "friend/coop_interface.h"
#include "input/hint_line.h"

void paint_action_menu() {}
void run_list_menu() {}
void paint_target_hint(bool shown) {
	update_hint_overlays(shown);
}
void process_answer_choices() {}

bool chat_line_active() {
	return chat_input().open;
}

void set_chat_line_active(bool on) {
	chat_input().open = on;
}

bool list_menu_key(const SDL_Event&) {
	return false;
}

namespace {
int item_uses_sent = 0;
}

void send_item_use_with_target(Game_object*) {
	++item_uses_sent;
}

int item_use_requests() {
	return item_uses_sent;
}
