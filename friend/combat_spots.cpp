#include "friend/combat_spots.h"

#include "app/item_rules.h"
#include "objs/game_object.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<int, 6> shield_shapes{543, 545, 572, 578, 609, 663};
} // namespace

int ready_spot_for_combat(const Game_object* item) {
	if (item == nullptr) {
		return -1;
	}
	if (std::find(shield_shapes.begin(), shield_shapes.end(), item->get_shapenum()) != shield_shapes.end()) {
		return 8;
	}
	const Shape_info& info = item->get_info();
	const int ready = info.get_ready_type();
	if ((ready == 3 || ready == 8) && info.get_weapon_info() == nullptr) {
		// A hand item that protects and does no harm is a shield.
		const Armor_info* armour = info.get_armor_info();
		return armour != nullptr && armour->prot > 0 ? 8 : -1;
	}
	// Food is held in a hand to be eaten, never fought with.
	if (shape_is_edible(item)) {
		return -1;
	}
	return info.get_weapon_info() != nullptr ? 3 : -1;
}
