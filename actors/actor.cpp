#include "actors/actor.h"

#include "game/gamewin.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include "shapes/miscinf.h"
#include "shapes/shape_library.h"

Actor::~Actor() {
	Game_window* gwin = Game_window::get_instance();
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	while (queue != nullptr && in_queue() && queue->remove(this)) {
	}
}

void Actor::on_timer(uint64_t, uintptr_t) {}

void Actor::consume_food() {}

void Actor::update_temperature(bool) {}

const Skin_data* Actor::get_skin_info() const {
	const Shape_library* library = Shape_library::get_instance();
	const bool sishapes = library != nullptr && library->is_multiracial_available();
	return Misc_shape_tables::get_skin_info(skin_color, get_type_flag(tf_sex), sishapes);
}

int Actor::spot_of(const Game_object* obj) const {
	for (int i = 0; i < num_spots; i++) {
		if (spots[static_cast<size_t>(i)] == obj) {
			return i;
		}
	}
	return -1;
}

std::string Actor::get_name() const {
	return name.empty() ? Game_object::get_name() : name;
}

int Actor::property_value(int n) const {
	return n >= 0 && n < num_properties ? properties[static_cast<size_t>(n)] : 0;
}

void Actor::set_property_value(int n, int value) {
	constexpr int last_stored = 10;
	if (n >= 0 && n <= last_stored) {
		properties[static_cast<size_t>(n)] = value;
	}
}

int Actor::effective_property(int n) const {
	enum { strength = 0, dexterity = 1, intelligence = 2, health = 3, combat = 4 };
	constexpr int cursed = 3;
	constexpr int boosted = 12;
	int v = property_value(n);
	if (n == dexterity || n == combat) {
		if (get_flag(paralyzed) || get_flag(asleep) || property_value(health) <= 0) {
			return n == dexterity ? 0 : 1;
		}
	}
	if (n == dexterity || n == intelligence || n == combat) {
		if (get_flag(dead)) {
			return n == dexterity ? 0 : 1;
		}
		if (get_flag(charmed) || get_flag(asleep)) {
			v--;
		}
	}
	if (n == strength || n == dexterity || n == intelligence || n == combat) {
		if (get_flag(boosted)) {
			v += std::min(v, 15);
		}
		if (get_flag(cursed)) {
			v -= 3;
		}
	}
	return v;
}

int Actor::weight_limit() const {
	return 2 * effective_property(0);
}

void Actor::set_target(Game_object* obj) {
	target = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}

const Weapon_info* Actor::weapon_info(int& points, int& shape, Game_object** weapon) const {
	Game_object* obj = object_in_spot(lhand);
	if (weapon != nullptr) {
		*weapon = obj;
	}
	const Weapon_info* winf = obj != nullptr ? obj->get_info().get_weapon_info() : nullptr;
	points = winf != nullptr ? winf->damage : 1;
	shape = winf != nullptr ? obj->get_shapenum() : -1;
	return winf;
}

namespace {
// The gear flags of a readied object: its armour immunities, and the frame
// flags of its frame, keyed by quality for the classes that carry one.
uint32_t readied_frame_flags(const Game_object& obj) {
	const Shape_info& info = obj.get_info();
	switch (info.get_shape_class()) {
	case 2: case 6: case 7: case 8: case 11: case 12: case 13:
		return info.get_frame_flags(obj.get_framenum(), obj.get_quality());
	default:
		return info.get_frame_flags(obj.get_framenum(), -1);
	}
}
} // namespace

bool Actor::add_readied(Game_object* obj, int spot, bool dont_check, bool force, bool) {
	static constexpr std::array<int, 4> pair_spots{lhand, 4, 10, 2};
	if (spot >= num_spots && spot < num_spots + static_cast<int>(pair_spots.size())) {
		spot = pair_spots[static_cast<size_t>(spot - num_spots)];
	}
	if (spot < 0 || spot >= num_spots) {
		return false;
	}
	if (Game_object* occupant = spots[static_cast<size_t>(spot)]) {
		return occupant->add(obj, dont_check, false, false);
	}
	if (!force || !Container_game_object::add(obj, true, false)) {
		return false;
	}
	spots[static_cast<size_t>(spot)] = obj;
	const Shape_info& info = obj->get_info();
	if (info.is_light_source() && (spot == lhand || spot == rhand)) {
		light_count += info.get_object_light(obj->get_framenum());
	}
	gear_immunities |= static_cast<uint8_t>(info.get_armor_immune());
	gear_powers |= static_cast<uint16_t>(readied_frame_flags(*obj));
	return true;
}

void Actor::remove(Game_object* obj) {
	const int spot = spot_of(obj);
	Container_game_object::remove(obj);
	if (spot >= 0) {
		spots[static_cast<size_t>(spot)] = nullptr;
		recount_light();
	}
}

void Actor::recount_light() {
	static constexpr std::array<int, 13> light_spots{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16};
	int light = 0;
	uint8_t immunities = 0;
	uint16_t powers = 0;
	for (const int spot : light_spots) {
		const Game_object* obj = spots[static_cast<size_t>(spot)];
		if (obj == nullptr) {
			continue;
		}
		const Shape_info& info = obj->get_info();
		const int ready = info.get_ready_type();
		if (info.is_light_source() && !(spot == 2 && (ready == 3 || ready == 8 || ready == 18))) {
			light += info.get_object_light(obj->get_framenum());
		}
		immunities |= static_cast<uint8_t>(info.get_armor_immune());
		powers |= static_cast<uint16_t>(readied_frame_flags(*obj));
	}
	light_count = light;
	gear_immunities = immunities;
	gear_powers = powers;
}

int Actor::lose_health(int damage, int, Game_object*, int*) {
	if (damage <= 0) {
		return 0;
	}
	set_property_value(3, property_value(3) - damage);
	return damage;
}
