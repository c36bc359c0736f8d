/*
 * Runs an actor's desk routine as a state machine, advanced one step per call of now_what. State 0
 * stocks the actor and finds the furniture, state 1 sits and writes or picks an errand, states 2
 * and 3 fetch a lying item, and state 4 stands at a table and drops or gestures. Furniture is held
 * by weak references, which are locked again before use, because an object may vanish between two
 * calls. The item frame counter is the one thing shared between desks.
 */
#include "schedules/desk_schedule.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "files/random.h"
#include "objs/chunks.h"
#include "objs/object_factory.h"
#include "schedules/rest_schedules.h"

namespace {
// Lifts are compared after integer division by this, so lifts 5 to 9 count as one floor while 4
// and 5 do not.
constexpr int floor_band = 5;
constexpr int table_search_distance = 16;
constexpr int work_search_distance = 16;
constexpr int desk_search_distance = 24;
const std::vector<int> desk_shapes = {283, 407};
// The desk shapes 283 and 407 are listed here too, so the actor's own desk can be chosen as a
// table.
const std::vector<int> table_shapes = {890, 633, 1000, 283, 407};

// Keeps the low four bits, the pose. The facing sits in the bits above, which state 1 keeps with
// the mask 48.
int pose_of(const Game_object* obj) {
	return obj->get_framenum() & 15;
}
} // namespace

// Returned by reference so that new_item_frame, or another caller, can change the one counter
// directly.
int& Desk_schedule::shared_frame_counter() {
	static int counter = 0;
	return counter;
}

// Frames 10 and 11 are the gap: find_work_objects passes over objects that show them.
bool Desk_schedule::is_desk_item_frame(int frame) {
	return (frame >= 0 && frame <= 9) || (frame >= 12 && frame <= 15);
}

// The result is one that is_desk_item_frame accepts, so a made item is found again once it lies
// about. After two draws in a row without a 6 or 13 from the paths that reset the counter, the
// third call is forced to give one of them.
int Desk_schedule::new_item_frame() {
	int& counter = shared_frame_counter();
	if (counter >= 2) {
		counter = 0;
		return Random::below(2) == 0 ? 6 : 13;
	}
	++counter;
	const int e = Random::below(10);
	switch (e) {
	case 1: {
		static constexpr int choices[3] = {1, 14, 15};
		return choices[Random::below(3)];
	}
	case 6:
		// A drawn 6 starts the count afresh, just as the forced branch does.
		counter = 0;
		return Random::below(2) == 0 ? 6 : 13;
	case 7:
		return Random::below(2) == 0 ? 7 : 12;
	default:
		return e;
	}
}

void Desk_schedule::im_dormant() {
	npc->assign_action(nullptr);
}

void Desk_schedule::ending(int) {
	cleanup();
}

// Appends to the list without clearing it. The search result is narrowed to desk item frames on
// the actor's own floor band.
void Desk_schedule::find_work_objects(std::vector<Game_object*>& list, int dist) {
	Game_object_vector found;
	npc->search_nearby(found, desk_item_shape, dist, 0);
	const int band = npc->get_lift() / floor_band;
	for (Game_object* obj : found) {
		if (is_desk_item_frame(obj->get_framenum()) && obj->get_lift() / floor_band == band) {
			list.push_back(obj);
		}
	}
}

// Called once per table shape and does not look for duplicates, so now_what calls it only while
// the list is empty.
void Desk_schedule::find_tables(int shape) {
	Game_object_vector found;
	npc->search_nearby(found, shape, table_search_distance, 0);
	const int band = npc->get_lift() / floor_band;
	for (Game_object* obj : found) {
		if (obj->get_lift() / floor_band == band) {
			tables.push_back(obj->weak_from_this());
		}
	}
}

// A failed pass removes the entry it tried, so the loop must end. The table walked to stays in the
// list and may be picked again. Once the list runs empty, state 0 is what fills it anew.
bool Desk_schedule::walk_to_table() {
	while (!tables.empty()) {
		const size_t i = static_cast<size_t>(Random::below(static_cast<int>(tables.size())));
		const Game_object_shared t = tables[i].lock();
		if (!t) {
			tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i));
			continue;
		}
		// Set before the path is known; state 4 reads it on arrival, and the reset after the loop
		// clears it when no table could be reached.
		table = t;
		const Tile_pos spot =
		    World_chunk::find_free_spot(t->get_tile_pos(), 1, npc->get_shapenum(), npc->get_framenum(), 0, -1);
		if (spot.x != -1 &&
		    npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, standard_delay(), Random::below(1000) + 1000, 0, 3)) {
			return true;
		}
		tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i));
	}
	table.reset();
	return false;
}

void Desk_schedule::now_what() {
	if (Random::below(3) == 0 && try_street_maintenance()) {
		return; // this schedule is gone
	}
	switch (state) {
	case 0: {
		if (pose_of(npc) != 0) {
			npc->change_frame(0);
		}
		if (tables.empty()) {
			for (const int shape : table_shapes) {
				find_tables(shape);
			}
		}
		set_items_in_hand(npc->count_contents(desk_item_shape, c_any_qual, c_any_framenum));
		std::vector<Game_object*> lying;
		find_work_objects(lying, work_search_distance);
		const int n = static_cast<int>(lying.size());
		const int r = Random::below(0x7fff);
		// Tops up carried and lying items to a total of 7 to 11. With r % 5 = 3, two in hand and
		// four lying, count is 3 - 2 - 4 + 7 = 4, and the number in hand becomes 3 - 4 + 7 = 6.
		const int count = r % 5 - get_items_in_hand() - n + 7;
		if (count > 0) {
			set_items_in_hand(r % 5 - n + 7);
			for (int i = 0; i < count; ++i) {
				Game_object_shared item = make_movable_object(desk_item_shape, new_item_frame());
				if (item) {
					npc->add(item.get(), true);
					add_created(item.get());
				}
			}
		}
		Game_object* found = Game_object::nearest_of_shapes_at(npc->get_tile_pos(), desk_shapes, desk_search_distance);
		if (found != nullptr) {
			desk = found->weak_from_this();
			// The chair is sought around the desk, not around the actor, so that the two belong
			// together.
			if (Game_object* c =
			        Game_object::nearest_of_shapes_at(found->get_tile_pos(), chair_shapes(), desk_search_distance)) {
				chair = c->weak_from_this();
			}
		}
		// Without a chair the state stays 0, and the whole search runs again after the longer
		// wait.
		if (chair.expired()) {
			npc->begin_stepping(200, 5000);
			return;
		}
		state = 1;
		npc->begin_stepping(200, 0);
		return;
	}
	case 1: {
		if (pose_of(npc) == rest_pose::seated) {
			// The more items in hand, the likelier the trip: with three it is 3 in 4, with none it
			// cannot happen. The walk does its own stepping, hence the bare return.
			if (Random::below(get_items_in_hand() + 1) != 0 && walk_to_table()) {
				state = 4;
				return;
			}
			if (Random::below(2) == 0 && walk_to_random_item(work_search_distance)) {
				state = 2;
				return;
			}
			// Keeps only the facing bits, so the writing poses added below do not turn the actor.
			const int f = npc->get_framenum() & 48;
			const int8_t frames[5] = {static_cast<int8_t>(f), static_cast<int8_t>(f + 5), static_cast<int8_t>(f),
			                          static_cast<int8_t>(f + 11), static_cast<int8_t>(f + 10)};
			npc->assign_action(new Frames_actor_action(frames, 5, 200));
			npc->begin_stepping(250, Random::below(2000) + 3000);
			return;
		}
		const Game_object_shared c = chair.lock();
		Game_object* chosen = nullptr;
		if (c && Actor::sit_down_on(npc, c.get(), 0, chosen)) {
			npc->begin_stepping(250, 0);
			return;
		}
		// A chair that is gone or cannot be sat on is forgotten, so state 0 has to look for
		// another.
		chair.reset();
		state = 0;
		npc->begin_stepping(200, 5000);
		return;
	}
	case 2: {
		Game_object* item = get_current_item();
		// The walk may have stopped short or the item may have gone, so both are checked before
		// reaching for it.
		if (item != nullptr && npc->distance_to(*item) < 4) {
			npc->change_frame(standing_frame_for(npc->direction_to(*item)));
			npc->assign_action(new Pickup_actor_action(item, 250));
			state = 3;
		} else {
			state = 1;
		}
		npc->begin_stepping(250, Random::below(1000) + 500);
		return;
	}
	case 3:
		set_current_item(nullptr);
		if (Random::below(2) == 0 && walk_to_table()) {
			state = 4;
			return;
		}
		state = 1;
		npc->begin_stepping(250, Random::below(500) + 1000);
		return;
	case 4:
	// Any state outside 0 to 3 that set_state may have stored is handled as standing at a table.
	default: {
		const Game_object_shared t = table.lock();
		if (t) {
			npc->change_frame(standing_frame_for(npc->direction_to_rect(*t)));
		}
		if (Random::below(3) == 0) {
			state = 1;
		} else if (get_items_in_hand() != 0 && Random::below(6) != 0) {
			Game_object_vector carried;
			npc->collect_contents(carried, desk_item_shape, c_any_qual, c_any_framenum);
			// The count is taken again from what is really carried, since the stored number can
			// lag behind.
			set_items_in_hand(static_cast<int>(carried.size()));
			if (carried.empty()) {
				state = 1;
			} else {
				Game_object* item = carried[static_cast<size_t>(Random::below(static_cast<int>(carried.size())))];
				if (drop_item(item, t.get()) && Random::below(2) == 0) {
					state = 1;
				}
			}
		} else if (t) {
			const int f = standing_frame_for(npc->direction_to_rect(*t));
			const int8_t frames[3] = {static_cast<int8_t>(f), static_cast<int8_t>(f + (Random::below(0x7fff) % 2 == 1 ? 5 : 8)),
			                          static_cast<int8_t>(f)};
			npc->assign_action(new Sequence_actor_action(new Face_pos_actor_action(t.get(), 200),
			                                             new Frames_actor_action(frames, 3, 200)));
		} else {
			state = 1;
		}
		npc->begin_stepping(250, Random::below(500) + 1000);
		return;
	}
	}
}
