/*
 * Passes walks, stops and double clicks on to the game window and notes each in one shared record;
 * a stop clears the walking flag but leaves the last point and delay as they were.
 */
#include "game/player_control.h"

#include "game/gamewin.h"

namespace {
Player_walk_request request;
}

void walk_player_actor_toward(Game_window& gwin, int x, int y, int delay) {
	gwin.walk_player_actor_toward(x, y, delay);
	request.x = x;
	request.y = y;
	request.delay = delay;
	request.walking = true;
	++request.walks;
}

void stop_player_actor(Game_window& gwin) {
	gwin.stop_player_actor();
	request.walking = false;
	++request.stops;
}

void double_click_at(Game_window& gwin, int x, int y) {
	gwin.double_click_at(x, y);
	request.x = x;
	request.y = y;
	++request.double_clicks;
}

const Player_walk_request& last_player_walk_request() {
	return request;
}

void reset_player_walk_request() {
	request = Player_walk_request{};
}
