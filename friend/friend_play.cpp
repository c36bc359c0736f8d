#include "friend/friend_play.h"

bool friend_mode_active() {
	return false;
}

void relay_bark(Game_object*, const std::string&) {}

namespace {
Actor* acting_actor = nullptr;
}

Actor* swap_acting_actor(Actor* actor) {
	Actor* previous = acting_actor;
	acting_actor = actor;
	return previous;
}

void relay_sound_effect(int, Game_object*, const Tile_pos*) {}

bool bg_keyring_use(Game_object*) {
	return false;
}

int player_of_companion(const Actor*) {
	return -1;
}

std::string display_name_with_player(const Game_object*, const std::string& name) {
	return name;
}

void companions_follow_riding() {}

void request_activate_object(Game_object*) {}

bool shows_text_on_use(const Game_object*) {
	return false;
}

bool guest_party_item_allowed(const Game_object*) {
	return false;
}
