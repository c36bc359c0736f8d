#ifndef LNTF_GAME_PLAYER_CONTROL_H
#define LNTF_GAME_PLAYER_CONTROL_H

class Game_window;

// The key actions' steering of the player's actor: a walk toward a point of
// the game area with a step delay in ms and the stop when the key is let go
// go to the window's own walking, as the double click at a point goes to the
// window's use of objects; the last request is kept as well, so that the
// keys' choices can be seen.
struct Player_walk_request {
	int x = 0;
	int y = 0;
	int delay = 0;
	bool walking = false;
	int walks = 0;
	int stops = 0;
	int double_clicks = 0;
};

void walk_player_actor_toward(Game_window& gwin, int x, int y, int delay);
void stop_player_actor(Game_window& gwin);
void double_click_at(Game_window& gwin, int x, int y);
const Player_walk_request& last_player_walk_request();
void reset_player_walk_request();

#endif
