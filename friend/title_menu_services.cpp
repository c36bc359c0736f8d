/*
 * Holds the title menu's join-by-lobby choice in one flag, off until set and not saved here.
 */
#include "friend/title_menu_services.h"

namespace {
bool by_lobby = false;
} // namespace

bool joins_by_lobby() {
	return by_lobby;
}

void set_join_by_lobby(bool on) {
	by_lobby = on;
}

bool run_connect_dialog() {
	return false;
}

bool join_and_receive_world() {
	return false;
}

bool run_text_input() {
	return false;
}
