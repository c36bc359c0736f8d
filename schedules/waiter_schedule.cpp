/*
 * Drives an inn waiter through a round kept in the number state. Each call of now_what() either
 * queues a walk, an action or a wait and returns, or continues straight into the next state. State
 * 0 gathers tables, 1 to 4 visit diners and collect orders, 5 prepares food, 6 to 8 serve one
 * order at a time, 9 idles at a counter, and 10 to 13 pick things up and clear plates. Diners,
 * tables and plates are held weakly and locked again at each use, since they can vanish between
 * two calls.
 */
#include "schedules/waiter_schedule.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/rest_schedules.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"

#include <algorithm>

namespace {
constexpr int floor_band = 5;
constexpr int diner_type = 26;
constexpr int customer_search_distance = 32;
constexpr int table_search_distance = 24;
constexpr int put_down_volume = 153;
constexpr int food_hand = 3;
constexpr int other_hand = 8;
const std::vector<int> food_shapes = {377, 944};
// Shape 944 is in both lists, so it counts as food when food is asked for and as tableware
// otherwise.
const std::vector<int> tableware_shapes = {616, 628, 944};
const std::vector<int> prep_table_shapes = {333, 1018, 1003, 664, 872, 995};
constexpr int counter_shape = 847;

// Lifts are compared in bands of five: 5 and 9 match, 4 and 5 do not. This keeps the waiter from
// working with things on another storey.
bool same_band(const Game_object* a, const Game_object* b) {
	return a->get_lift() / floor_band == b->get_lift() / floor_band;
}

// Appends to the list and returns only the number added, so the list may already hold entries.
int collect_shapes(Actor* actor, const std::vector<int>& shapes, std::vector<Game_object*>& list) {
	const size_t before = list.size();
	for (const int shape : shapes) {
		actor->collect_contents(list, shape, c_any_qual, c_any_framenum);
	}
	return static_cast<int>(list.size() - before);
}

Actor* as_actor(const std::weak_ptr<Game_object>& ref) {
	return dynamic_cast<Actor*>(ref.lock().get());
}

// The waiter's bow over what it works with: frames 3 and 4 in turn.
void queue_bow(Actor* npc, int times) {
	auto* script = new Usecode_script(npc);
	script->append_values({Usecode_script::face_dir, npc->get_facing_dir()});
	for (int i = 0; i < times; ++i) {
		script->append_values({Usecode_script::frame_0 + 3, Usecode_script::delay_ticks, 1, Usecode_script::frame_0 + 4,
		                       Usecode_script::delay_ticks, 1});
	}
	script->append_value(Usecode_script::frame_0);
	script->queue_start(1);
}

// Setting something down before a diner: one bend.
void queue_set_down(Actor* npc) {
	auto* script = new Usecode_script(npc);
	script->append_values({Usecode_script::face_dir, npc->get_facing_dir(), Usecode_script::frame_0 + 3,
	                       Usecode_script::delay_ticks, 2, Usecode_script::frame_0});
	script->queue_start(1);
}
} // namespace

// The actor's food and plates

Game_object* Actor::find_table_plate() const {
	Game_object_vector plates;
	search_nearby(plates, rest_shape::plate, 1, 0);
	for (Game_object* p : plates) {
		// The plate must share the actor's band and lie above its base: for an actor at lift 0, a
		// plate at lift 2 qualifies, while one at 0 or 6 does not.
		if (p->get_lift() / floor_band == get_lift() / floor_band && p->get_lift() % floor_band != 0) {
			return p;
		}
	}
	return nullptr;
}

// Puts food in the food hand, taking carried food first and making a new piece only when there is
// none. It does nothing when food is held already, so it can be called before every step that
// needs it.
void Actor::ready_food() {
	Game_object* held = object_in_spot(food_hand);
	if (held != nullptr && held->get_shapenum() == rest_shape::food) {
		return;
	}
	// The shared pointer keeps the displaced object alive between its removal here and its return
	// at the end.
	Game_object_shared old;
	if (held != nullptr) {
		old = held->shared_from_this();
		remove(held);
	}
	Game_object_shared food;
	Game_object_vector carried;
	collect_contents(carried, rest_shape::food, c_any_qual, c_any_framenum);
	if (!carried.empty()) {
		food = carried.front()->shared_from_this();
		carried.front()->remove_self();
	} else {
		// A frame count of zero is raised to one, so the random choice has a valid range.
		const int frames = std::max(ShapeID(rest_shape::food, 0).count_frames(), 1);
		food = make_movable_object(rest_shape::food, Random::below(frames));
		if (food) {
			food->set_flag(Ireg_game_object::is_temporary);
			food->clear_flag(Ireg_game_object::okay_to_take);
		}
	}
	if (food) {
		add_readied(food.get(), food_hand, true, true);
	}
	// The old object goes back only after the food has taken the hand, and also when no food could
	// be made.
	if (old) {
		add(old.get(), true);
	}
}

// Waiter_schedule

Waiter_schedule::Waiter_schedule(Actor* n) : Schedule_with_objects(n), home(n != nullptr ? n->get_tile_pos() : Tile_pos()) {}

Waiter_schedule::~Waiter_schedule() = default;

Actor* Waiter_schedule::get_customer() const {
	return as_actor(customer);
}

void Waiter_schedule::set_customer(Actor* a) {
	customer = a != nullptr ? a->weak_from_this() : std::weak_ptr<Game_object>();
}

void Waiter_schedule::add_order(Actor* a) {
	if (a != nullptr) {
		orders.push_back(a->weak_from_this());
	}
}

void Waiter_schedule::restep(int delay, int start) {
	npc->begin_stepping(delay, start);
}

// While prepping, food is preferred and tableware is gathered only if no food was found. The size
// taken beforehand tells new finds from entries the caller already had.
void Waiter_schedule::find_work_objects(std::vector<Game_object*>& list, int dist) {
	const auto gather = [&](const std::vector<int>& shapes) {
		for (const int shape : shapes) {
			Game_object_vector found;
			npc->search_nearby(found, shape, dist, 0);
			for (Game_object* obj : found) {
				if (same_band(obj, npc)) {
					list.push_back(obj);
				}
			}
		}
	};
	const size_t before = list.size();
	if (prepping) {
		gather(food_shapes);
	}
	if (!prepping || list.size() == before) {
		gather(tableware_shapes);
	}
}

// Clears the list first, unlike find_work_objects(). With with_food set it falls back to tableware
// when no food is carried, so the result is not necessarily food.
int Waiter_schedule::count_carried(std::vector<Game_object*>& list, bool with_food) {
	list.clear();
	if (with_food) {
		collect_shapes(npc, food_shapes, list);
	}
	if (!with_food || list.empty()) {
		collect_shapes(npc, tableware_shapes, list);
	}
	return static_cast<int>(list.size());
}

// Sorts tables by their surroundings: a chair within 3 tiles makes an eating table even when prep
// is set. Without a chair it becomes a preparation table if prep is set, or else a counter if it
// has the counter shape.
void Waiter_schedule::find_tables(int shape, int dist, bool prep) {
	Game_object_vector found;
	npc->search_nearby(found, shape, dist, 0);
	for (Game_object* t : found) {
		if (!same_band(t, npc)) {
			continue;
		}
		Game_object_vector chairs;
		if (t->nearest_of_shapes(chairs, chair_shapes(), 3) != nullptr) {
			eating_tables.push_back(t->weak_from_this());
		} else if (prep) {
			prep_tables.push_back(t->weak_from_this());
		} else if (shape == counter_shape) {
			counters.push_back(t->weak_from_this());
		}
	}
}

void Waiter_schedule::find_prep_tables() {
	// The search widens only while no preparation table has turned up, so a near one keeps the
	// farther ones out of the list.
	for (const int dist : {26, 36, 50}) {
		for (const int shape : prep_table_shapes) {
			find_tables(shape, dist, true);
		}
		if (!prep_tables.empty()) {
			return;
		}
	}
}

// Takes one diner off the list and searches anew only once the list is empty. State 3 relies on
// this: a list with entries left means that the round is not over.
bool Waiter_schedule::find_customer() {
	if (customers.empty()) {
		Actor_vector near;
		npc->search_nearby_actors(near, c_any_shapenum, customer_search_distance);
		for (Actor* a : near) {
			if (a != npc && a->get_schedule_type() == diner_type) {
				customers.push_back(a->weak_from_this());
			}
		}
	}
	if (customers.empty()) {
		customer.reset();
		return false;
	}
	customer = customers.back();
	customers.pop_back();
	return true;
}

// Starts the walk and returns true, or queues a wait of 2 to 6 seconds and returns false. The
// caller sets the state. The activity is checked again because the diner may have changed it since
// being listed.
bool Waiter_schedule::walk_to_customer(int delay) {
	Actor* c = get_customer();
	if (c != nullptr && c->get_schedule_type() == diner_type) {
		const Tile_pos spot = World_chunk::find_free_spot_for(c->get_tile_pos(), 3, *npc, 0, 0);
		if (spot.x != -1 && npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, standard_delay(),
		                                               delay + Random::below(1000), 0, 3)) {
			return true;
		}
	} else if (c != nullptr) {
		// The diner has left the inn: the round starts afresh.
		customers.clear();
	}
	restep(200, Random::below(4000) + 2000);
	return false;
}

// Picks a random table and drops those that are gone or cannot be reached. Every turn either
// returns or shortens the list, so the loop ends.
bool Waiter_schedule::walk_to_work_table(bool counter) {
	Weak_list& list = counter ? counters : prep_tables;
	while (!list.empty()) {
		const auto i = static_cast<std::ptrdiff_t>(Random::below(static_cast<int>(list.size())));
		const Game_object_shared t = list[static_cast<size_t>(i)].lock();
		if (!t) {
			list.erase(list.begin() + i);
			continue;
		}
		work_table = t;
		const Tile_pos spot = World_chunk::find_free_spot_for(t->get_tile_pos(), 1, *npc, 0, 0);
		if (spot.x != -1 && npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, standard_delay(),
		                                               Random::below(1000) + 1000, 0, 3)) {
			return true;
		}
		list.erase(list.begin() + i);
	}
	work_table.reset();
	// With no table left the waiter strolls to a tile from 8 below to 7 above its home on each
	// axis. False means that no table was reached for, though a walk is under way.
	const int dx = Random::below(16) - 8;
	const int dy = Random::below(16) - 8;
	const Tile_pos near_home(wrap_tile(home.x + dx), wrap_tile(home.y + dy), home.z);
	npc->walk_straight_to_tile(near_home, 2 * standard_delay(), Random::below(2000), 3);
	return false;
}

Game_object* Waiter_schedule::create_plate() {
	eating_tables.erase(std::remove_if(eating_tables.begin(), eating_tables.end(),
	                                   [](const std::weak_ptr<Game_object>& t) { return t.expired(); }),
	                    eating_tables.end());
	Actor* c = get_customer();
	if (c == nullptr) {
		return nullptr;
	}
	for (const std::weak_ptr<Game_object>& ref : eating_tables) {
		const Game_object_shared t = ref.lock();
		if (!t) {
			continue;
		}
		const Tile_pos spot = plate_spot_on(*t, *c, 2);
		if (spot.x != -1) {
			return put_plate_at(spot);
		}
	}
	return nullptr;
}

// The food goes one lift above the plate: a plate at lift 2 gives 3. When null is returned, out is
// left unchanged.
Game_object* Waiter_schedule::find_serving_plate(Tile_pos& out) {
	Actor* c = get_customer();
	Game_object* plate = c != nullptr ? c->find_table_plate() : nullptr;
	if (plate == nullptr) {
		plate = create_plate();
	}
	if (plate != nullptr) {
		out = plate->get_tile_pos();
		++out.z;
	}
	return plate;
}

// Turns to the object, bows one to three times and changes the look of certain shapes, as if the
// work had an effect.
void Waiter_schedule::work_at(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	npc->change_frame(standing_frame_for(npc->direction_to_rect(*obj)));
	queue_bow(npc, Random::below(3) + 1);
	const int shape = obj->get_shapenum();
	if (shape == 664 || shape == 872) {
		// Random tries are capped at four per frame, so a shape whose frames are all empty cannot
		// hold up the game.
		const int frames = obj->count_frames();
		// A frame with a picture; a shape of empty frames keeps its own.
		for (int tries = 0; frames > 0 && tries < 4 * frames; ++tries) {
			const int f = Random::below(frames);
			if (!ShapeID(shape, f).is_frame_empty()) {
				obj->change_frame(f);
				break;
			}
		}
	} else if (shape == 995) {
		// Frame 0 becomes 2, and any other frame becomes 0.
		obj->change_frame(obj->get_framenum() == 0 ? 2 : 0);
	}
}

bool Waiter_schedule::find_abandoned_plates() {
	// A new search is made only when the earlier finds are used up. Plates without the temporary
	// flag, and those with somebody within 2 tiles, are passed over.
	if (abandoned_plates.empty()) {
		Game_object_vector plates;
		npc->nearest_of_shapes(plates, {rest_shape::plate}, customer_search_distance);
		for (Game_object* p : plates) {
			if (!same_band(p, npc) || !p->get_flag(Ireg_game_object::is_temporary)) {
				continue;
			}
			Actor_vector near;
			if (p->search_nearby_actors(near, c_any_shapenum, 2) == 0) {
				abandoned_plates.push_back(p->weak_from_this());
			}
		}
	}
	return !abandoned_plates.empty();
}

// Whatever is in these two spots is removed, not just food, and whichever activity follows.
void Waiter_schedule::ending(int) {
	for (const int spot : {food_hand, other_hand}) {
		if (Game_object* held = npc->object_in_spot(spot)) {
			held->remove_self();
		}
	}
}

void Waiter_schedule::now_what() {
	if (return_to_post()) {
		return;
	}
	if (state == 9 && Random::below(4) == 0 && try_street_maintenance()) {
		return; // this schedule is gone
	}
	// Both states work beside the diner, so its presence is settled first. Beyond 32 tiles the
	// round restarts, and between 2 and 32 the waiter walks on with the state unchanged. State 2
	// depends on this check when it uses the customer without a test for null.
	if (state == 2 || state == 7) {
		Actor* c = get_customer();
		if (c == nullptr || npc->distance_to(*c) > customer_search_distance) {
			state = 1;
			restep(200, Random::below(1000) + 1000);
			return;
		}
		if (npc->distance_to(*c) > 2) {
			// On the way to the diner: the work waits for the arrival.
			if (!walk_to_customer(0)) {
				state = 1;
			}
			return;
		}
	}
	if (answer_call(30)) {
		return;
	}
	const int std_delay = standard_delay();
	// A continue runs the next state within the same call, while a return leaves it to the next
	// one.
	for (;;) {
		switch (state) {
		case 0: {
			std::vector<Game_object*> carried;
			set_items_in_hand(collect_shapes(npc, tableware_shapes, carried));
			for (const int shape : eating_table_shapes()) {
				find_tables(shape, table_search_distance, false);
			}
			find_prep_tables();
			state = 1;
			continue;
		}
		case 1:
			if (!find_customer()) {
				walk_to_work_table(false);
				state = 5;
			} else if (walk_to_customer(0)) {
				state = 2;
			}
			return;
		// Food within a tile means the diner is served and at most gets a remark. Otherwise an
		// order is taken, at once if a plate is there, or by way of state 4, which sets one first.
		case 2: {
			Actor* c = get_customer();
			Game_object_vector food;
			c->search_nearby(food, rest_shape::food, 1, 0);
			if (food.empty()) {
				npc->say_random_message(27, 31);
				if (c->find_table_plate() != nullptr) {
					add_order(c);
				} else {
					restep(std_delay, Random::below(1000) + 500);
					state = 4;
					return;
				}
			} else if (Random::below(4) != 0) {
				npc->say_random_message(261, 263);
			}
			state = 3;
			continue;
		}
		case 3:
			// With three orders noted a fourth is still taken; with four the waiter goes to
			// prepare food.
			if (orders.size() <= 3 && !customers.empty()) {
				restep(std_delay, Random::below(1000) + 500);
				state = 1;
			} else {
				walk_to_work_table(false);
				state = 5;
			}
			return;
		case 4:
			// The order is noted even if no plate could be set, because find_serving_plate() tries
			// again when the food arrives.
			create_plate();
			queue_set_down(npc);
			add_order(get_customer());
			restep(std_delay, Random::below(1000) + 500);
			state = 3;
			return;
		case 5: {
			if (prepping && get_items_in_hand() <= 3 && Random::below(2) == 0) {
				state = 10;
				// State 10 is entered even without a walk; the wait makes sure that now_what() is
				// called again.
				if (!walk_to_random_item(4)) {
					restep(std_delay, Random::below(500) + 500);
				}
				return;
			}
			npc->ready_food();
			const Game_object_shared table = work_table.lock();
			// The first turn at a table is always work, since prepping is still off. Later turns
			// skip it one time in three.
			const bool work_here = !prepping || Random::below(3) != 0;
			if (work_here && table && npc->distance_to(*table) <= 3) {
				if (Random::below(3) == 0) {
					prepping = true;
					work_at(table.get());
				} else {
					std::vector<Game_object*> carried;
					set_items_in_hand(count_carried(carried, true));
					prepping = true;
					if (carried.empty()) {
						work_at(table.get());
					} else {
						drop_item(carried[static_cast<size_t>(Random::below(static_cast<int>(carried.size())))],
						          table.get());
					}
				}
				restep(std_delay, Random::below(500) + 500);
				return;
			}
			// With several preparation tables, a skipped turn moves to another one a third of the
			// time. Otherwise preparation ends, so a turn that gets past the pick-up above ends it
			// with a chance of 1/3 * 2/3 = 2/9.
			if (Random::below(3) == 1 && prep_tables.size() > 1) {
				walk_to_work_table(false);
				return;
			}
			npc->ready_food();
			prepping = false;
			state = 6;
			continue;
		}
		case 6:
			if (!orders.empty()) {
				// The latest order is served first. It leaves the list before the walk, so a
				// failed walk does not bring it back.
				customer = orders.back();
				orders.pop_back();
				npc->ready_food();
				state = walk_to_customer(3000) ? 7 : 1;
				return;
			}
			if (Random::below(3) == 0 && !is_friend_guest()) {
				if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_usecode() != nullptr) {
					gwin->get_usecode()->run_function(npc->get_usecode_id(), npc, 0);
				}
			}
			state = walk_to_work_table(true) ? 9 : 1;
			return;
		case 7: {
			Game_object* food = npc->object_in_spot(food_hand);
			Tile_pos at;
			// The plate is looked for last because the search may create one, which should happen
			// only with food ready to put on it.
			if (food != nullptr && food->get_shapenum() == rest_shape::food && find_serving_plate(at) != nullptr) {
				if (Actor* c = get_customer()) {
					npc->change_frame(standing_frame_for(npc->direction_to(*c)));
				}
				// Removing the food from the hand may release the last owner, so this pointer
				// keeps it alive until it has been moved onto the plate.
				const Game_object_shared keep = food->shared_from_this();
				npc->remove(food);
				food->move(at.x, at.y, at.z);
				if (Audio* audio = Audio::get_ptr()) {
					audio->play_sound_effect_at(put_down_sfx(), at.x, at.y, at.z, put_down_volume);
				}
				if (Random::below(3) != 0) {
					npc->say_random_message(264, 265);
				}
				queue_set_down(npc);
			}
			restep(250, Random::below(1000) + 1000);
			state = 8;
			return;
		}
		case 8: {
			// Half the time a carried piece of tableware is put on the diner's table, otherwise
			// one nearby is picked up if at most three are in hand. Prepping has been off since
			// state 5, so the search yields tableware.
			if (Random::below(2) == 0) {
				Actor* c = get_customer();
				if (c != nullptr && get_items_in_hand() > 0) {
					std::vector<Game_object*> carried;
					set_items_in_hand(count_carried(carried, false));
					if (!carried.empty()) {
						for (const std::weak_ptr<Game_object>& ref : eating_tables) {
							const Game_object_shared t = ref.lock();
							if (t && t->distance_to(*c) <= 2) {
								drop_item(carried[static_cast<size_t>(Random::below(static_cast<int>(carried.size())))],
								          t.get());
								break;
							}
						}
					}
				}
			} else if (get_items_in_hand() <= 3) {
				std::vector<Game_object*> work;
				find_work_objects(work, 4);
				if (!work.empty()) {
					Game_object* obj = work[static_cast<size_t>(Random::below(static_cast<int>(work.size())))];
					npc->assign_action(new Pickup_actor_action(obj, 250));
					set_items_in_hand(get_items_in_hand() + 1);
				}
			}
			// The diner is done with; state 6 takes the next one from the orders.
			customer.reset();
			restep(std_delay, Random::below(1000) + 1000);
			state = 6;
			return;
		}
		// Idling tries abandoned plates first, then loose items, then the counter itself. One
		// counter turn in three starts a new round of the diners, as does a counter that is gone.
		case 9:
			if (Random::below(2) == 0 && find_abandoned_plates()) {
				restep(std_delay, Random::below(2000) + 2000);
				state = 12;
				return;
			}
			if (get_items_in_hand() <= 2 && Random::below(2) == 0 && walk_to_random_item(12)) {
				state = 10;
				return;
			}
			if (const Game_object_shared table = work_table.lock()) {
				npc->change_frame(standing_frame_for(npc->direction_to_rect(*table)));
				if (Random::below(2) == 0) {
					work_at(table.get());
				}
				if (Random::below(3) == 1) {
					state = 1;
				}
			} else {
				state = 1;
			}
			restep(std_delay, Random::below(2000) + 2000);
			return;
		case 10: {
			Game_object* item = get_current_item();
			// The item may have gone or moved during the walk; then the pick-up is skipped.
			if (item != nullptr && npc->distance_to(*item) <= 3) {
				npc->assign_action(new Pickup_actor_action(item, 250));
				set_items_in_hand(get_items_in_hand() + 1);
				restep(250, Random::below(1000) + 500);
				state = 11;
				return;
			}
			state = 11;
			continue;
		}
		case 11:
			set_current_item(nullptr);
			// Prepping tells where the errand began: state 5 sends the waiter out with it on,
			// state 9 with it off.
			if (prepping) {
				walk_to_work_table(false);
				state = 5;
			} else {
				state = walk_to_work_table(true) ? 9 : 1;
			}
			return;
		case 12:
		case 13:
		// State 12 walks to the first plate and 13 clears it, then back to 12 until the list is
		// empty. Any other number acts as 13.
		default: {
			if (abandoned_plates.empty()) {
				state = walk_to_work_table(true) ? 9 : 1;
				return;
			}
			const Game_object_shared plate = abandoned_plates.front().lock();
			if (state == 12) {
				if (plate && npc->walk_to_tile_by_path(npc->get_tile_pos(), plate->get_tile_pos(), std_delay,
				                                       Random::below(1000) + 500, 2, 3)) {
					state = 13;
					return;
				}
				// A plate that is gone or out of reach is dropped, and the next call tries the one
				// after it.
				abandoned_plates.erase(abandoned_plates.begin());
				restep(std_delay, 0);
				return;
			}
			abandoned_plates.erase(abandoned_plates.begin());
			if (plate) {
				Actor_action* clear = new Pickup_actor_action(plate.get(), 250, true);
				Game_object_vector food;
				if (Game_object* left = plate->nearest_of_shapes(food, {rest_shape::food}, 2)) {
					// Food left within 2 tiles is picked up after the plate, as one chained
					// action.
					clear = new Sequence_actor_action(clear, new Pickup_actor_action(left, 250, true));
				}
				npc->assign_action(clear);
			}
			restep(std_delay, Random::below(1000) + 500);
			state = 12;
			return;
		}
		}
	}
}
