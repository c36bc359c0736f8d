// Giving, creating and taking amounts of a shape through a container and
// everything nested in it, and finding a weapon that is its own ammunition.

#include "objs/container_game_object.h"

#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/keyring_actions.h"
#include "objs/object_factory.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"

#include <algorithm>

namespace {
constexpr int quantity_class = 3;
constexpr int si_keyring_shape = 485;
// Containers of this ready type make nothing inside them.
constexpr int no_create_ready_type = 17;

// Only the low five bits of the object's frame are compared, so an object at frame 35 matches
// framenum 3, while a request for a specific frame above 31 matches nothing.
bool quality_matches(const Game_object& obj, int qual, int framenum) {
	return (qual == c_any_qual || obj.get_quality() == qual) &&
	       (framenum == c_any_framenum || (obj.get_framenum() & 31) == framenum);
}

// Serpent Isle keeps its keys on the keyring object: one key given to a
// container that holds the keyring goes onto the ring.
bool takes_si_key(const Game_object& obj, int amount, int shapenum, int qual, int framenum) {
	// Not a pure test: a true result means the key is already on the ring, so the caller must
	// count it as given.
	if (game_type != SERPENT_ISLE || shapenum != key_shape || amount != 1 || obj.get_shapenum() != si_keyring_shape ||
	    framenum == 21 || framenum == 22 || framenum == 23 || qual == c_any_qual) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	// A key already on the ring is turned down, leaving the amount for the caller to place in
	// another way.
	if (usecode == nullptr || usecode->get_keyring().contains(qual)) {
		return false;
	}
	usecode->get_keyring().add(qual);
	return true;
}
} // namespace

// Returns what could not be removed, 0 when the whole amount was found. Nested containers are
// searched through the recursive call on each object.
int Container_game_object::remove_amount(int amount, int shapenum, int qual, int framenum) {
	if (!contents || refuses_shape(shapenum, true)) {
		return amount;
	}
	if (amount == 0) {
		return 0;
	}
	walk_contents(
	        [&](Game_object* obj) {
		        bool deleted = false;
		        if (obj->get_shapenum() == shapenum && quality_matches(*obj, qual, framenum)) {
			        // Both signs are flipped because change_quantity takes and returns signed
			        // amounts: asking a stack of 3 for 5 passes -5, gets back -2 and leaves 2 to
			        // find.
			        amount = -obj->change_quantity(-amount, &deleted);
		        }
		        // An object that was just used up must not be searched further.
		        if (!deleted && amount > 0) {
			        amount = obj->remove_amount(amount, shapenum, qual, framenum);
		        }
		        return amount <= 0;
	        },
	        false);
	return amount;
}

// Existing stacks are filled first, here and then in nested containers, before anything new is
// made. Returns the part that found no place.
int Container_game_object::add_amount(int amount, int shapenum, int qual, int framenum, bool dont_create,
                                      bool temporary) {
	if (amount <= 0 || refuses_shape(shapenum, true)) {
		return amount;
	}
	int held_back = 0;
	if (const int limit = weight_limit(); limit != 0) {
		// The limit is this container's, but the weight counted is that of its outermost owner, in
		// tenths of the limit's unit.
		const int room = limit * 10 - get_top_owner()->get_weight();
		const int weight = weight_of_quantity(shapenum, amount);
		if (weight != 0 && room < weight) {
			// Weight per piece is scaled by ten to keep a digit. With room 50 and 30 pieces
			// weighing 60, per is 20 and 500 / 20 lets 25 in, holding back 5. For very light
			// pieces per rounds to 0, and the other branch avoids dividing by it.
			const int per = (weight * 10) / amount;
			const int fit = std::min(amount, per != 0 ? (room * 10) / per : room * 10);
			if (fit <= 0) {
				return amount;
			}
			held_back = amount - fit;
			amount = fit;
		}
	}
	const Shape_info& info = ShapeID(shapenum, 0).get_info();
	const bool any_frame = framenum == c_any_framenum || info.has_shape_flag(Shape_info::quantity_frames);
	if (info.get_shape_class() == quantity_class || game_type == SERPENT_ISLE) {
		walk_contents([&](Game_object* obj) {
			if (info.get_shape_class() == quantity_class && obj->get_shapenum() == shapenum &&
			    (any_frame || obj->get_framenum() == framenum)) {
				amount = obj->change_quantity(amount);
			} else if (takes_si_key(*obj, amount, shapenum, qual, framenum)) {
				amount = 0;
			}
			return amount == 0;
		});
	}
	if (amount > 0) {
		walk_contents([&](Game_object* obj) {
			// Passing true for dont_create keeps nested containers from making objects while later
			// ones may still have stacks to fill.
			amount = obj->add_amount(amount, shapenum, qual, framenum, true, temporary);
			return amount == 0;
		});
	}
	if (amount > 0 && !dont_create) {
		amount = create_amount(amount, shapenum, qual, framenum == c_any_framenum ? 0 : framenum, temporary);
	}
	// Pieces held back for weight were never tried, so they are added to the leftover.
	return held_back + amount;
}

int Container_game_object::create_amount(int amount, int shapenum, int qual, int framenum, bool temporary) {
	if (amount <= 0 || refuses_shape(shapenum, true) ||
	    get_info().get_ready_type() == no_create_ready_type) {
		return amount;
	}
	if (!is_quality_class(ShapeID(shapenum, 0).get_info().get_shape_class())) {
		qual = c_any_qual;
	}
	// Each pass makes one object, which counts as one piece, then pours the rest into it; whatever
	// it cannot hold goes to the next pass.
	while (amount > 0) {
		const Game_object_shared obj = make_movable_object(shapenum, framenum);
		// Once this container takes no more, the remainder is offered to the objects inside it and
		// the loop ends.
		if (!add(obj.get(), false, false)) {
			walk_contents([&](Game_object* inside) {
				amount = inside->create_amount(amount, shapenum, qual, framenum, false);
				return amount <= 0;
			});
			break;
		}
		if (temporary) {
			obj->set_flag(is_temporary);
		}
		if (qual != c_any_qual) {
			obj->set_quality(qual);
		}
		amount--;
		if (amount > 0) {
			amount = obj->change_quantity(amount);
		}
	}
	return amount;
}

Game_object* Container_game_object::find_ammo(int weapon, int needed, bool) {
	if (weapon < 0 || refuses_shape(weapon, true)) {
		return nullptr;
	}
	const Weapon_info* winf = ShapeID(weapon, 0).get_info().get_weapon_info();
	// Zero or above means the weapon is not its own ammunition, so there is nothing to find here.
	if (winf == nullptr || winf->ammo >= 0) {
		return nullptr;
	}
	constexpr size_t expected = 50;
	Game_object_vector all;
	all.reserve(expected);
	collect_contents(all, c_any_shapenum, c_any_qual, c_any_framenum);
	const bool charges = winf->ammo == -2;
	for (Game_object* obj : all) {
		if (obj->get_shapenum() != weapon) {
			continue;
		}
		// With charges, quality holds the count, and a shape without quality always qualifies.
		// Otherwise one object must hold the whole quantity: two stacks of 3 do not meet a need of
		// 5.
		if (charges ? (!is_quality_class(obj->get_info().get_shape_class()) || obj->get_quality() >= needed)
		            : obj->get_quantity() >= needed) {
			return obj;
		}
	}
	return nullptr;
}
