#include "input/action_menus.h"

void paint_action_menu() {}
void run_list_menu() {}
void paint_target_hint(bool) {}
void process_answer_choices() {}

bool chat_line_active() {
	return false;
}
