#include "input/keyboard_target.h"

#include "objs/game_object.h"

namespace {
Game_object_weak target;
bool target_in_gump = false;
} // namespace

Game_object* keyboard_target() {
	return target.lock().get();
}

bool keyboard_target_in_gump() {
	return target_in_gump && keyboard_target() != nullptr;
}

void set_keyboard_target(Game_object* obj, bool in_gump) {
	target = obj != nullptr ? obj->weak_from_this() : Game_object_weak();
	target_in_gump = obj != nullptr && in_gump;
}

bool clear_keyboard_target() {
	const bool had = keyboard_target() != nullptr;
	set_keyboard_target(nullptr, false);
	return had;
}

void update_keyboard_target() {}
void update_container_target() {}
void attack_keyboard_target() {}
