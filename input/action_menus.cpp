#include "input/action_menus.h"

void paint_action_menu() {}
void run_list_menu() {}
void paint_target_hint(bool) {}
void process_answer_choices() {}

namespace {
bool chat_line_open = false;
}

bool chat_line_active() {
	return chat_line_open;
}

void set_chat_line_active(bool on) {
	chat_line_open = on;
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
