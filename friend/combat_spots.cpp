#include "friend/combat_spots.h"

#include "objs/game_object.h"
#include "shapes/shapeinf/shape_info.h"

int ready_spot_for_combat(const Game_object* item) {
	if (item == nullptr) {
		return -1;
	}
	const Shape_info& info = item->get_info();
	if (info.get_weapon_info() != nullptr) {
		return 3;
	}
	// A hand item that protects and does no harm is a shield.
	const int ready = info.get_ready_type();
	const Armor_info* armour = info.get_armor_info();
	if ((ready == 3 || ready == 8) && armour != nullptr && armour->prot > 0) {
		return 8;
	}
	return -1;
}
