/*
 * Passes the thing target's queries and changes straight to the targeting functions; no target
 * state is kept here.
 */
#include "input/keyboard_target.h"

#include "actors/actor.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "input/targeting.h"

Game_object* keyboard_target() {
	return item_target();
}

bool keyboard_target_in_gump() {
	return item_target_in_gump();
}

void set_keyboard_target(Game_object* obj, bool in_gump) {
	hold_item_target(obj, in_gump);
}

bool clear_keyboard_target() {
	return clear_item_target();
}

void update_keyboard_target() {
	validate_targets();
}

void update_container_target() {
	target_first_in_pending_container();
}

void attack_keyboard_target() {
	Game_window* gwin = Game_window::get_instance();
	Actor* target = gwin != nullptr ? gwin->player_target() : nullptr;
	// The null test on target also covers a missing window, since target is null then and gwin is
	// not read.
	if (target == nullptr || !gwin->in_combat() || is_friend_guest()) {
		return;
	}
	player_attack_object(target, 0);
}
