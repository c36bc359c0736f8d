#include "app/key_actions.h"

#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "tools/cheat.h"

bool walk_running = true;

int walk_key_delay(const int* args) {
	const Game_window* gwin = Game_window::get_instance();
	const int std_delay = gwin != nullptr ? gwin->get_std_delay() : 200;
	const int pace = args != nullptr ? args[0] : 0;
	if (pace == 2) {
		return std_delay * 200 / 100;
	}
	if (gwin != nullptr && (gwin->in_combat() || (gwin->hostile_npc_nearby() && !cheat.god_mode))) {
		return std_delay * 200 / walk_pace_delay();
	}
	if (pace == 1 || !walk_running) {
		return std_delay * 200 / 200;
	}
	return std_delay * 200 / 400;
}
