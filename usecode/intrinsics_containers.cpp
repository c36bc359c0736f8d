// The intrinsics that find objects near a place and in containers, count,
// add and remove items of containers and of the party, and read and change
// item quantities; and the machine operations they share with the party
// intrinsics and with Friend Mode purchases.
#include "actors/actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/object_factory.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <iostream>

namespace {
// Usecode's wildcard. As a count to remove it stands for all that match, as the quality of a new
// item it means none was asked for, and as a place in find_object it means the area in view.
constexpr int any_number = -359;
// Given as a place, this stands for the people listed by party_list_value. It is an integer and no
// object, so it has to be tested apart from value_to_object.
constexpr int whole_party = -357;
constexpr int quantity_class = 3;
// find_nearest never picks an object this far (squared tiles) or farther.
constexpr int nearest_limit = 100000;

// A value of another type reads as 0, so the intrinsics need no type tests of their own. That 0
// then goes on as an ordinary number, not as any_number.
int int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// No object becomes a value holding an empty pointer, not the integer 0, so usecode still gets an
// object value. A given object must already be held by a shared pointer, or shared_from_this
// fails.
Uc_value object_value(Game_object* obj) {
	return obj != nullptr ? Uc_value(obj->shared_from_this()) : Uc_value(Game_object_shared());
}

// Keeps the order of the list; an empty list gives an empty array.
Uc_value object_array(const Game_object_vector& found) {
	std::vector<Uc_value> values;
	values.reserve(found.size());
	for (Game_object* obj : found) {
		values.push_back(object_value(obj));
	}
	return Uc_value::make_array(std::move(values));
}

// Position order: greater y first, then greater x, then greater lift.
bool before_in_position_order(const Game_object* a, const Game_object* b) {
	const Tile_pos pa = a->get_tile_pos();
	const Tile_pos pb = b->get_tile_pos();
	// A difference in y settles it alone: an object at y 20 goes before one at y 19 whatever their
	// x and lift are.
	if (pa.y != pb.y) {
		return pa.y > pb.y;
	}
	if (pa.x != pb.x) {
		return pa.x > pb.x;
	}
	// Two objects at the same position give false both ways round, as std::sort needs; which of
	// them comes first is then not fixed.
	return pa.z > pb.z;
}

// Reads x, y and lift from three elements in a row, beginning at first. Callers check the element
// count beforehand. Each number is cut to 16 bits.
Tile_pos tile_of_elements(const Uc_value& v, int first) {
	return Tile_pos(static_cast<int16_t>(int_of(v.element(first))), static_cast<int16_t>(int_of(v.element(first + 1))),
	                static_cast<int16_t>(int_of(v.element(first + 2))));
}
} // namespace

void sort_in_position_order(Game_object_vector& objects) {
	if (objects.size() > 1) {
		std::sort(objects.begin(), objects.end(), before_in_position_order);
	}
}

// Builds the list afresh at each call, the Avatar first and then the roster in its order. Without
// a game window it holds one empty object, so callers can loop over it all the same.
Uc_value Usecode_internal::party_list_value() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return Uc_value::make_array({Uc_value(Game_object_shared())});
	}
	const Party_roster& roster = gwin->get_party_roster();
	// One slot more than the roster, for the Avatar. Numbers without an actor leave unfilled slots
	// at the end: with three in the roster and one not found, slots 0 to 2 are filled and slot 3
	// keeps its default. Callers therefore test each element before using it.
	std::vector<Uc_value> list(static_cast<size_t>(roster.get_count()) + 1);
	list[0] = object_value(gwin->get_main_actor());
	size_t next = 1;
	for (int number : roster) {
		if (Actor* member = gwin->npc_by_number(number)) {
			list[next++] = object_value(member);
		}
	}
	return Uc_value::make_array(std::move(list));
}

// Adds up what each party member holds, or asks the one object that the place names. A place that
// gives no object counts as 0.
int Usecode_internal::count_matching_objects(const Uc_value& place, int shape, int quality, int frame) {
	if (place.is_int() && place.to_int() == whole_party) {
		int total = 0;
		const Uc_value party = party_list_value();
		for (const Uc_value& member : party.get_elements()) {
			if (Game_object* obj = member.get_type() == Uc_value::pointer_type ? member.get_object() : nullptr) {
				total += obj->count_contents(shape, quality, frame);
			}
		}
		return total;
	}
	Game_object* obj = value_to_object(place);
	return obj != nullptr ? obj->count_contents(shape, quality, frame) : 0;
}

Uc_value Usecode_internal::collect_container_items(const Uc_value& container, int shape, int quality, int frame) {
	Game_object* obj = value_to_object(container);
	if (obj == nullptr) {
		// A missing container gives an empty object value, while a container without matches gives
		// an empty array.
		return Uc_value(Game_object_shared());
	}
	Game_object_vector found;
	obj->collect_contents(found, shape, quality, frame);
	return object_array(found);
}

// Fills this one container and passes nothing on to the party. The result is what did not fit,
// except in the Serpent Isle beta, where it is what did: of 10 items with room for 7, the result
// is 3, or 7 in the beta.
int Usecode_internal::add_container_items(const Uc_value& container, int count, int shape, int quality, int frame,
                                          bool temporary) {
	// New items need a definite quality, so the wildcard becomes 0. The frame is passed on as
	// given.
	if (quality == any_number) {
		quality = 0;
	}
	Game_object* obj = value_to_object(container);
	if (obj == nullptr) {
		return 0;
	}
	const int left = obj->add_amount(count, shape, quality, frame, false, temporary);
	if (game_type == SERPENT_ISLE && game_is_beta) {
		return count - left;
	}
	return left;
}

// For a single container the result is the number removed; for the whole party it is only 1 or 0,
// as remove_items_from_party gives it.
int Usecode_internal::remove_container_items(const Uc_value& container, Uc_value& count_value, int shape, int quality,
                                             int frame) {
	Game_object* obj = value_to_object(container);
	if (obj == nullptr) {
		if (container.is_int() && container.to_int() == whole_party) {
			return remove_items_from_party(count_value, shape, quality, frame);
		}
		return 0;
	}
	int count = int_of(count_value);
	// The wildcard is turned into a real number before removal, and the caller's value is
	// overwritten with it. With 12 matching items, count_value becomes 12, and the result is 12 if
	// all of them go.
	if (count == any_number) {
		count = count_matching_objects(container, shape, quality, frame);
		count_value = Uc_value(count);
	}
	return count - obj->remove_amount(count, shape, quality, frame);
}

// Takes the full count or nothing: when the party holds too few, it returns 0 before any member is
// touched.
int Usecode_internal::remove_items_from_party(const Uc_value& count_value, int shape, int quality, int frame) {
	int count = count_value.to_int();
	const int available = count_matching_objects(Uc_value(whole_party), shape, quality, frame);
	if (count == any_number) {
		count = available;
	} else if (available < count) {
		return 0;
	}
	const Uc_value party = party_list_value();
	// Catches a wildcard that matched nothing, as well as counts of zero or less.
	if (party.count() == 0 || count < 1) {
		return 0;
	}
	int remaining = count;
	// What one member cannot supply is asked of the next. For 5 items, with 3 on the first member
	// and 4 on the second, remaining goes from 5 to 2 to 0 and the loop stops.
	for (const Uc_value& member : party.get_elements()) {
		if (remaining <= 0) {
			break;
		}
		if (Game_object* obj = member.get_type() == Uc_value::pointer_type ? member.get_object() : nullptr) {
			remaining = obj->remove_amount(remaining, shape, quality, frame);
		}
	}
	return remaining != count ? 1 : 0;
}

// Offers the items to the members in party order, each taking what fits. The array lists those who
// took some; on the path that uses the ground, the number placed there follows as the last
// element.
Uc_value Usecode_internal::add_items_to_party(int count, int shape, int quality, int frame_number, bool temporary) {
	std::vector<Uc_value> result;
	const bool black_gate = game_type != SERPENT_ISLE;
	const Uc_value party = party_list_value();
	for (const Uc_value& member : party.get_elements()) {
		if (count <= 0) {
			break;
		}
		Game_object* obj = member.get_type() == Uc_value::pointer_type ? member.get_object() : nullptr;
		if (obj == nullptr) {
			continue;
		}
		// In Serpent Isle members are not told that the items are temporary; only pieces put on
		// the ground get that mark.
		const int left = obj->add_amount(count, shape, quality, frame_number, false, temporary && black_gate);
		if (left < count) {
			result.push_back(object_value(obj));
		}
		count = left;
	}
	if (black_gate || game_is_beta) {
		// What fits nobody is lost, as in the games.
		return Uc_value::make_array(std::move(result));
	}
	// The rest goes on the ground near the Avatar.
	constexpr int spot_distance = 3;
	constexpr int spot_drop = 2;
	constexpr int created_flag = 11;
	constexpr int temporary_flag = 18;
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	// Pieces that take no room would find a spot without end: a count that a
	// mod's usecode made huge places this many at most, the rest is lost.
	constexpr int most_ground_pieces = 256;
	int placed = 0;
	int pieces = 0;
	// The limit counts passes, not items, since one pass can place a whole pile.
	while (count > 0 && avatar != nullptr && pieces++ < most_ground_pieces) {
		const int frame = frame_number == any_number ? 0 : frame_number;
		const int dir = Random::between(0, 32767) % 8;
		const Tile_pos spot =
		    World_chunk::find_free_spot(avatar->get_tile_pos(), spot_distance, shape, frame, spot_drop, dir);
		// A negative x means that no free spot was found; the items still left are not placed.
		if (spot.x < 0) {
			break;
		}
		const Game_object_shared obj = make_movable_object(shape, frame);
		if (!obj) {
			break;
		}
		// With the wildcard the piece keeps the quality it was created with.
		if (quality != any_number) {
			obj->set_quality(quality);
		}
		obj->set_flag(created_flag);
		if (temporary) {
			obj->set_flag(temporary_flag);
		}
		obj->move(spot.x, spot.y, spot.z);
		count--;
		placed++;
		// The new piece stands for one item and is then offered the rest. With 30 to place, one
		// that takes the other 29 finishes in a single pass; one that takes none leaves 29 for
		// further passes.
		if (count > 0) {
			const int left = obj->change_quantity(count);
			placed += count - left;
			count = left;
		}
	}
	// Added even when it is 0, so on this path the array is never empty.
	result.emplace_back(placed);
	return Uc_value::make_array(std::move(result));
}

// Fills the container first and gives the rest to the party, or everything when there is no
// container. The container leads the result if it took anything, followed by what
// add_items_to_party returned.
Uc_value Usecode_internal::add_items_to_container(Game_object* container, const Uc_value& count_value, int shape,
                                                  int quality, int frame_number, bool temporary) {
	std::vector<Uc_value> result;
	if (!count_value.is_int() && container == nullptr) {
		return Uc_value::make_array({});
	}
	int count = int_of(count_value);
	if (container != nullptr) {
		const int left =
		    container->add_amount(count, shape, quality, frame_number, false, temporary && game_type != SERPENT_ISLE);
		if (left < count) {
			result.push_back(object_value(container));
		}
		count = left;
	}
	if (count > 0) {
		const Uc_value more = add_items_to_party(count, shape, quality, frame_number, temporary);
		for (const Uc_value& e : more.get_elements()) {
			result.push_back(e);
		}
	}
	return Uc_value::make_array(std::move(result));
}

// Checks the whole list of items to take before removing any, so a refusal leaves the party as it
// was. True means that the exchange was made, not that each given item found room.
bool Usecode_internal::exchange_party_items(const std::vector<Party_item>& take, const std::vector<Party_item>& give,
                                            Game_object* target) {
	for (const Party_item& item : take) {
		if (count_matching_objects(Uc_value(whole_party), item.shape, item.quality, item.frame) < item.count) {
			return false;
		}
	}
	for (const Party_item& item : take) {
		remove_items_from_party(Uc_value(item.count), item.shape, item.quality, item.frame);
	}
	for (const Party_item& item : give) {
		add_items_to_container(target, Uc_value(item.count), item.shape, item.quality, item.frame, false);
	}
	return true;
}

// The element count decides how the place is read: 3 is a tile, 4 is an object followed by its
// tile, and 5 is a tile with quality and frame. Anything else must name an object.
Uc_value Usecode_internal::find_nearby_objects(const Uc_value& place, const Uc_value& shape_value, int distance,
                                               int mask) {
	int shape = int_of(shape_value);
	if (shape_value.is_array()) {
		shape = int_of(shape_value.element(0));
		if (shape_value.count() > 1) {
			std::cerr << "Calling find_nearby with an array > 1 !!!!" << std::endl;
		}
	}
	Game_object_vector found;
	const int n = place.is_array() ? place.count() : 0;
	// This is the form click_on_item returns. The tile starts at element 1, and the object in
	// element 0 is not used.
	if (n == 4) {
		Game_object::search_nearby_at(found, tile_of_elements(place, 1), shape, distance, mask);
	} else if (n == 3 || n == 5) {
		const int quality = n == 5 ? int_of(place.element(3)) : c_any_qual;
		const int frame = n == 5 ? int_of(place.element(4)) : c_any_framenum;
		Game_object::search_nearby_at(found, tile_of_elements(place, 0), shape, distance, mask, quality, frame);
	} else {
		Game_object* obj = value_to_object(place);
		if (obj == nullptr) {
			return Uc_value::make_array({});
		}
		// Searches around the outermost owner, so for an item in a bag the search is centred on
		// whoever carries the bag.
		obj->get_top_owner()->search_nearby(found, shape, distance, mask);
	}
	sort_in_position_order(found);
	return object_array(found);
}

// Distances are measured from the outermost owner too. Without a match the result is an empty
// object value.
Uc_value Usecode_internal::find_nearest_object(const Uc_value& obj_value, int shape, int distance) {
	Game_object* obj = value_to_object(obj_value);
	if (obj == nullptr) {
		return Uc_value(Game_object_shared());
	}
	Game_object* top = obj->get_top_owner();
	// The game's own code asks for this shape at distance 0 and means 16.
	constexpr int fixed_function = 0x70A;
	constexpr int fixed_shape = 154;
	constexpr int fixed_distance = 16;
	// Here frame is the running usecode call, not a shape's frame. Function, shape and distance
	// must all match before the distance is replaced.
	if (frame != nullptr && frame->function != nullptr && frame->function->id == fixed_function &&
	    shape == fixed_shape && distance == 0) {
		distance = fixed_distance;
	}
	Game_object_vector found;
	top->search_nearby(found, shape, distance, 0);
	const Tile_pos from = top->get_tile_pos();
	Game_object* best = nullptr;
	int best_value = nearest_limit;
	for (Game_object* each : found) {
		const Tile_pos t = each->get_tile_pos();
		const int dx = t.x - from.x;
		const int dy = t.y - from.y;
		const int dz = t.z - from.z;
		// Squared distances rank the same as real ones, so no root is needed: offsets 3, 4 and 0
		// give 25. Of two equally near objects the first one found stays, because the test is
		// strict.
		const int value = dx * dx + dy * dy + dz * dz;
		if (value < best_value) {
			best_value = value;
			best = each;
		}
	}
	return object_value(best);
}

// True if the function is running at any depth, not only as the current call. Empty entries are
// passed over.
bool Usecode_internal::function_on_call_stack(int fun) const {
	for (const auto& f : call_stack) {
		if (f != nullptr && f->function != nullptr && f->function->id == fun) {
			return true;
		}
	}
	return false;
}

// A place may be a tile, the wildcard for the area in view, the whole party or one object. The
// first two search the map, the others search what is carried or contained.
Uc_value Usecode_internal::find_object(Uc_value* parms, int) {
	const Uc_value& place = parms[0];
	const int shape = int_of(parms[1]);
	const int quality = int_of(parms[2]);
	const int frame_number = int_of(parms[3]);
	// Returns the first object the search lists, which need not be the nearest.
	const auto first_near = [&](const Tile_pos& pos, int distance) {
		Game_object_vector found;
		Game_object::search_nearby_at(found, pos, shape, distance, 0, quality, frame_number);
		return object_value(found.empty() ? nullptr : found.front());
	};
	if (place.is_array() && place.count() == 3) {
		return first_near(tile_of_elements(place, 0), 1);
	}
	if (place.is_int() && place.to_int() == any_number) {
		Game_window* gwin = Game_window::get_instance();
		if (gwin == nullptr) {
			return Uc_value(Game_object_shared());
		}
		const int w = gwin->get_game_width();
		const int h = gwin->get_game_height();
		// A tile is 8 pixels wide, so dividing by 16 gives half the view in tiles. A view of 320
		// by 200 puts the centre 20 tiles right of and 12 below the scroll corner, and the search
		// then reaches 12 tiles.
		const Tile_pos centre(static_cast<int16_t>(gwin->get_scrolltx() + (w + 7) / 16),
		                      static_cast<int16_t>(gwin->get_scrollty() + (h + 7) / 16), 0);
		return first_near(centre, (h + 7) / 16);
	}
	if (place.is_int() && place.to_int() == whole_party) {
		const Uc_value party = party_list_value();
		// Members are searched in party order, so a match on the Avatar wins over one on a
		// companion.
		for (const Uc_value& member : party.get_elements()) {
			Game_object* obj = member.get_type() == Uc_value::pointer_type ? member.get_object() : nullptr;
			if (Game_object* found = obj != nullptr ? obj->find_content(shape, quality, frame_number) : nullptr) {
				return object_value(found);
			}
		}
		return Uc_value(Game_object_shared());
	}
	Game_object* obj = value_to_object(place);
	return object_value(obj != nullptr ? obj->find_content(shape, quality, frame_number) : nullptr);
}

Uc_value Usecode_internal::find_nearby(Uc_value* parms, int) {
	return find_nearby_objects(parms[0], parms[1], int_of(parms[2]), int_of(parms[3]));
}

Uc_value Usecode_internal::find_nearest(Uc_value* parms, int) {
	return find_nearest_object(parms[0], int_of(parms[1]), int_of(parms[2]));
}

Uc_value Usecode_internal::count_objects(Uc_value* parms, int) {
	return Uc_value(count_matching_objects(parms[0], int_of(parms[1]), int_of(parms[2]), int_of(parms[3])));
}

Uc_value Usecode_internal::get_cont_items(Uc_value* parms, int) {
	return collect_container_items(parms[0], int_of(parms[1]), int_of(parms[2]), int_of(parms[3]));
}

// Gives the direct owner, not the outermost one that the searches start from.
Uc_value Usecode_internal::get_container(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return object_value(obj != nullptr ? obj->get_owner() : nullptr);
}

Uc_value Usecode_internal::add_cont_items(Uc_value* parms, int) {
	return Uc_value(add_container_items(parms[0], int_of(parms[1]), int_of(parms[2]), int_of(parms[3]),
	                                    int_of(parms[4]), int_of(parms[5]) != 0));
}

// The count is passed by reference, so a wildcard in parms[1] holds the real number afterwards.
Uc_value Usecode_internal::remove_cont_items(Uc_value* parms, int) {
	return Uc_value(remove_container_items(parms[0], parms[1], int_of(parms[2]), int_of(parms[3]), int_of(parms[4])));
}

Uc_value Usecode_internal::get_item_quantity(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr ? obj->get_quantity() : 0);
}

Uc_value Usecode_internal::set_item_quantity(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr || obj->get_info().get_shape_class() != quantity_class) {
		return Uc_value(0);
	}
	const int count = int_of(parms[1]);
	// An object that is in no chunk is left unchanged when asked for quantity 0; the answer is
	// still 1.
	if (count != 0 || obj->get_chunk() != nullptr) {
		// Keeps the object alive until the change is done, even if its last other owner lets go of
		// it meanwhile.
		const Game_object_shared hold = obj->shared_from_this();
		// The call takes a difference, not a total: going from 5 to 8 passes 3, and going from 5
		// to 2 passes -3.
		obj->change_quantity(count - obj->get_quantity());
	}
	return Uc_value(1);
}
