/*
 * Gives a monster the equipment its record lists, then packs what it does not wear or wield into
 * one loot container. Each element is rolled on its own and its objects are created on the monster
 * first. The second half gathers the loose objects from the contents, moves them into the
 * container and gives that back to the monster.
 */
#include "actors/monster_actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "shapes/shapes_vga_file.h"

#include <array>
#include <vector>

namespace {
constexpr int food_shape = 377;
// Bit 5 of the record's byte 10: the monster's loose things stay on it.
constexpr unsigned no_container_flag = 1u << 13;
// A charged weapon: its quality counts the charges.
constexpr int charges_ammo = -2;
// Shape 522 stands twice, so it comes up in two of five draws.
constexpr std::array<int, 5> loot_shapes{522, 522, 800, 801, 802};

bool counts_whole_items(int shape_class) {
	switch (shape_class) {
	case 2:
	case 6:
	case 7:
	case 11:
	case 12:
	case 13:
		return true;
	default:
		return false;
	}
}

// Shape flag 30: bit 0 of the shape's ready byte, which marks spells.
bool is_spell_shape(int shape) {
	return ShapeID(shape, 0).get_info().is_spell();
}
} // namespace

void Monster_actor::equip_from_table(const Monster_info& info, bool temporary) {
	const Equip_record* rec = Shapes_vga_file::find_equip_record(info.equip_record);
	if (rec == nullptr) {
		return;
	}
	for (const Equip_element& elem : rec->elements) {
		// The roll is 0 to 99, so a probability of 100 always passes and 0 never does.
		if (elem.shapenum == 0 || Random::below(100) >= elem.probability) {
			continue;
		}
		const int shape = elem.shapenum;
		const int quantity = elem.quantity;
		int frame = 0;
		if (shape == food_shape) {
			frame = get_info().get_monster_food();
			if (frame < 0) {
				// No food of its own: each piece any kind of food. A food
				// shape without frames still gives frame 0.
				const int frames = ShapeID(food_shape, 0).count_frames();
				for (int i = 0; i < quantity; ++i) {
					create_amount(1, food_shape, c_any_qual, frames > 0 ? Random::below(frames) : 0, temporary);
				}
				continue;
			}
		}
		const Shape_info& sinfo = ShapeID(shape, 0).get_info();
		const Weapon_info* winf = sinfo.get_weapon_info();
		const int shape_class = sinfo.get_shape_class();
		if (counts_whole_items(shape_class) && winf != nullptr && winf->ammo == charges_ammo) {
			// The quantity goes in as the quality: 10 makes one object with 10 charges, not ten
			// objects.
			create_amount(1, shape, quantity, frame, temporary);
		} else if (shape_class == 3) {
			// A quantity of 0 gives nothing.
			if (quantity > 0) {
				// A quantity of 5 gives 1 to 5 pieces.
				create_amount(Random::below(quantity) + 1, shape, c_any_qual, frame, temporary);
			}
		} else {
			create_amount(quantity, shape, c_any_qual, frame, temporary);
		}
		// A weapon with an ammunition shape brings 2 to 20 pieces of it, even when its own
		// quantity is 0.
		if (winf != nullptr && winf->ammo >= 0) {
			create_amount(Random::below(10) + Random::below(10) + 2, winf->ammo, c_any_qual, 0, temporary);
		}
	}
	if ((info.flags & no_container_flag) != 0) {
		return;
	}
	std::vector<Game_object_shared> loose;
	int not_food = 0;
	Game_object_vector contents;
	collect_contents(contents, c_any_shapenum, c_any_qual, c_any_framenum);
	for (Game_object* obj : contents) {
		// What lies inside a bag of its own stays there.
		if (obj->get_owner() == this && spot_of(obj) < 0 && !is_spell_shape(obj->get_shapenum())) {
			// Shared references are gathered before anything is removed, so the contents are not
			// changed while they are walked.
			loose.push_back(obj->shared_from_this());
			if (obj->get_shapenum() != food_shape) {
				++not_food;
			}
		}
	}
	// Food alone earns no container, but once there is one other loose object, the food goes in
	// with it.
	if (not_food == 0) {
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	const int loot_shape = loot_shapes[static_cast<size_t>(Random::below(static_cast<int>(loot_shapes.size())))];
	const Game_object_shared bag = make_movable_object_for_info(gwin != nullptr ? gwin->get_map() : nullptr,
	                                                            ShapeID(loot_shape, 0).get_info(), loot_shape, 0, 0,
	                                                            0, 0);
	if (temporary) {
		bag->set_flag(Ireg_game_object::is_temporary);
	}
	for (const Game_object_shared& obj : loose) {
		// Holds the object between its removal and its new owner, as the monster may have had the
		// last reference.
		Game_object_shared held;
		obj->remove_self(&held);
		// What the container refuses goes back to the monster instead of being lost.
		if (!bag->add(obj.get(), true)) {
			add(obj.get());
		}
	}
	add(bag.get());
}
