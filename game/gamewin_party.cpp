#include "actors/party_following.h"
#include "game/gamewin.h"

void Game_window::party_follow_player_actor() {
	set_party_following(player_actor());
}
