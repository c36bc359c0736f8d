#include "schedules/combat_schedule.h"

#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"

int combat_difficulty = 0;
int combat_mode = 0;
bool combat_paused = false;

void toggle_combat_pause() {
	combat_paused = !combat_paused;
}
bool show_hits = false;
bool show_health_bars = false;

bool Combat_schedule::strike_target(Actor*, Game_object*, const Tile_pos&, int) {
	return false;
}

bool is_ammo_of_family(int shapenum, int family) {
	if (shapenum == family) {
		return true;
	}
	const Ammo_info* ammo = ShapeID(shapenum, 0).get_info().get_ammo_info();
	return ammo != nullptr && ammo->family_shape == family;
}

void update_combat_music() {}

void play_combat_end_music() {}
