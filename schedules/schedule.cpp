/*
 * Gives NPC schedules their shared behaviour: answering a service bell and returning afterwards,
 * idle usecode, walking errands, and keeping track of work objects. Methods steer the actor by
 * assigning it an action and, in most cases, starting its stepping; the result then tells the
 * caller whether something was set going. A bell call passes through the shared
 * service_call_object, which answer_call claims; it records the actor's post, and later calls to
 * return_to_post bring the actor back there. Objects are held by weak references, so each use must
 * cope with one that has vanished.
 */
#include "schedules/schedule.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder.h"
#include "actors/pathfinder_clients.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "usecode/usecode_script.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The schedule type of the NPCs that answer a service bell: the loiterers
// about a shop and the waiters.
bool answers_calls(int type) {
	return type == 7 || type == 23;
}

bool enhancements_on() {
	return gameplay_enhancements;
}

// Largest of the lift and the two wrapped axis distances.
int tile_distance(const Tile_pos& a, const Tile_pos& b) {
	return std::max({std::abs(a.z - b.z), axis_distance(a.x, b.x), axis_distance(a.y, b.y)});
}

// The price of reaching the call: the summed step costs of the best path, or
// -1 when there is none or a step of it is blocked.
int call_path_cost(Actor* actor, Game_object* call) {
	Approach_object_pathfinder_client client(actor, call, 3);
	std::vector<Tile_pos> path;
	const Tile_pos start = actor->get_tile_pos();
	if (!astar_search(path, start, call->get_tile_pos(), client)) {
		return -1;
	}
	int cost = 0;
	Tile_pos from = start;
	for (Tile_pos to : path) {
		// A path can be found and still hold a step the client prices below zero; one such step
		// rejects the whole path.
		const int step = client.step_cost(from, to);
		if (step < 0) {
			return -1;
		}
		cost += step;
		from = to;
	}
	return cost;
}
} // namespace

Schedule::Schedule(Actor* n) : npc(n) {
	// With no actor, start_pos stays at 0, 0, 0 and prev_type at -1.
	if (n != nullptr) {
		start_pos = n->get_tile_pos();
		prev_type = static_cast<int16_t>(n->get_schedule_type());
	}
}

void Schedule::im_dormant() {
	if (npc != nullptr) {
		npc->assign_action(nullptr);
	}
}

int Schedule::reported_type(const Actor* actor) const {
	return actor != nullptr ? actor->get_schedule_type() : -1;
}

int Schedule::standard_delay() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_std_delay() : 200;
}

void Schedule::give_up_post() {
	answering_call = false;
	post = Tile_pos(-1, -1, -1);
}

bool Schedule::return_to_post() {
	if (!enhancements_on()) {
		// If enhancements are switched off during a call, the walk is cancelled and the post
		// forgotten, so the ordinary schedule takes over from wherever the actor stands.
		if (answering_call) {
			give_up_post();
			npc->assign_action(nullptr);
		}
		return false;
	}
	if (!answering_call) {
		return false;
	}
	// An action still under way, whether the walk to the bell or the walk back, is only set
	// stepping again; true tells the caller to wait.
	if (npc->get_action() != nullptr) {
		npc->begin_stepping(standard_delay(), 250);
		return true;
	}
	// Close enough counts as back: an actor two tiles east and one north of the post on the same
	// lift has distance 2 and is done.
	if (tile_distance(npc->get_tile_pos(), post) <= 2) {
		give_up_post();
		return false;
	}
	Actor_pathfinder_client client(npc);
	Path_walking_actor_action* walk = Path_walking_actor_action::make_path(npc->get_tile_pos(), post, client);
	// Without a path the post is dropped, otherwise the actor would try for it again on every
	// call.
	if (walk == nullptr) {
		give_up_post();
		return false;
	}
	npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(post, 200)));
	npc->begin_stepping(standard_delay(), 0);
	return true;
}

bool Schedule::answer_call(int radius) {
	if (!enhancements_on() || answering_call) {
		return false;
	}
	// The shared pointer keeps the bell object alive for the rest of the method, even while the
	// global reference is cleared.
	const Game_object_shared call = service_call_object.lock();
	if (!call) {
		return false;
	}
	// Taken while this actor weighs it; put back unless it wins.
	service_call_object.reset();
	auto put_back = [&call]() {
		service_call_object = call;
		return false;
	};
	if (npc->distance_to(*call) > radius) {
		return put_back();
	}
	Actor_vector nearby;
	npc->search_nearby_actors(nearby, c_any_shapenum, radius);
	Actor* winner = nullptr;
	int best = -1;
	for (Actor* other : nearby) {
		if (!answers_calls(other->get_schedule_type()) || other->distance_to(*call) > radius) {
			continue;
		}
		const int cost = call_path_cost(other, call.get());

		// The strict comparison lets the earlier actor keep a tie: costs of -1, 40, 40 and 35 skip
		// the first, take the second, pass over the third and end with the fourth.
		if (cost >= 0 && (winner == nullptr || cost < best)) {
			winner = other;
			best = cost;
		}
	}
	// This also covers a null winner. The asking actor wins only if the search lists it and its
	// own schedule type answers calls.
	if (winner != npc) {
		return put_back();
	}
	// The post must be noted before the walk is assigned, as it is the place return_to_post aims
	// for.
	post = npc->get_tile_pos();
	answering_call = true;
	Approach_object_pathfinder_client client(npc, call.get(), 3);
	Path_walking_actor_action* walk =
	    Path_walking_actor_action::make_path(npc->get_tile_pos(), call->get_tile_pos(), client);
	if (walk == nullptr) {
		answering_call = false;
		return put_back();
	}
	npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(call.get(), 500),
	                                             new Frames_actor_action(nullptr, 0, 2000)));
	npc->begin_stepping(standard_delay(), 0);
	return true;
}

bool Schedule::idle_usecode_chance(int n) {
	// The test for n comes before the draw, so zero or less means no chance at all; with n at 4
	// the draw gives 0 to 3 and one in four succeeds.
	if (is_friend_guest() || n <= 0 || Random::below(n) != 0) {
		return false;
	}
	// The actor's own function, event 0, started by a script that other
	// scripts may not halt.
	auto* script = new Usecode_script(npc);
	script->append_value(Usecode_script::dont_halt_marker);
	script->append_value(128);
	script->append_value(npc->get_usecode_id());
	script->append_value(0);
	script->queue_start(1);
	npc->begin_stepping(standard_delay(), 500 + Random::below(1000));
	return true;
}

void Schedule::set_action_sequence(Actor* actor, const Tile_pos& dest, Actor_action* action, bool from_off_screen,
                                   int delay) {
	const bool persistent = actor->get_npc_num() == 0 || actor->get_flag(Ireg_game_object::in_party);
	actor->assign_action(Actor_action::walk_then_do(actor, dest, action, from_off_screen, persistent));
	actor->begin_stepping(250, delay);
}

bool Schedule::walk_and_pick_up(Actor* actor, Game_object* obj, int speed) {
	Approach_object_pathfinder_client client(actor, obj, 1);
	Path_walking_actor_action* walk =
	    Path_walking_actor_action::make_path(actor->get_tile_pos(), obj->get_tile_pos(), client);
	if (walk == nullptr) {
		return false;
	}
	// Only the action is assigned here; unlike set_action_sequence, this does not call
	// begin_stepping.
	actor->assign_action(new Sequence_actor_action(walk, new Pickup_actor_action(obj, speed)));
	return true;
}

Game_object* Schedule::closest_object(const Actor* actor, const std::vector<Game_object*>& list) {
	Game_object* best = nullptr;
	// Doubles as a limit: objects 1000 or more away are passed over, and null comes back if
	// nothing is nearer. The first of equally near objects wins.
	int best_dist = 1000;
	for (Game_object* obj : list) {
		const int d = obj->distance_to(*actor);
		if (d < best_dist) {
			best = obj;
			best_dist = d;
		}
	}
	return best;
}

// Schedule_with_objects

Schedule_with_objects::~Schedule_with_objects() {
	cleanup();
}

void Schedule_with_objects::set_current_item(Game_object* obj) {
	current_item = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}

Game_object* Schedule_with_objects::get_current_item() const {
	return current_item.lock().get();
}

void Schedule_with_objects::cleanup() {
	for (const std::weak_ptr<Game_object>& ref : created) {
		const Game_object_shared obj = ref.lock();
		// Objects that have passed to another owner, or to none, stay in the world.
		if (obj && npc != nullptr && obj->get_owner() == static_cast<Game_object*>(npc)) {
			obj->remove_self();
		}
	}
	created.clear();
}

void Schedule_with_objects::add_created(Game_object* obj) {
	if (obj != nullptr) {
		created.push_back(obj->weak_from_this());
	}
}


bool Schedule_with_objects::drop_item(Game_object* item, Game_object* table) {
	if (item == nullptr || table == nullptr) {
		return false;
	}
	const Tile_pos at = npc->get_tile_pos();
	const Tile_rect foot = table->ground_rect();
	const Tile_pos tpos = table->get_tile_pos();
	Tile_pos spot(at.x, at.y, 0);
	// Picks the table edge facing the actor, trying the y axis first. With a table at y 50 and
	// height 3, an actor at y 55 gets 52, the last row, and keeps its own x.
	if (wrapped_delta(at.y, foot.y) < 0) {
		spot.y = foot.y;
	} else if (wrapped_delta(at.y, foot.y) >= foot.h) {
		spot.y = wrap_tile(foot.y + foot.h - 1);
	} else if (wrapped_delta(at.x, foot.x) <= 0) {
		spot.x = foot.x;
	} else {
		spot.x = wrap_tile(foot.x + foot.w - 1);
	}
	const int top = tpos.z + table->get_info().get_3d_height();
	spot.z = top;
	const Tile_pos free = World_chunk::find_free_spot(spot, 1, item->get_shapenum(), item->get_framenum(), 0, -1);
	// The search may settle beside or below the table top, so the result is checked again. A
	// negative difference wraps to a large number, so one comparison per axis catches both sides.
	if (free.x == -1 || free.z != top || wrap_tile(free.x - foot.x) >= foot.w ||
	    wrap_tile(free.y - foot.y) >= foot.h) {
		return false;
	}
	npc->assign_action(new Pickup_actor_action(item, free, 250, false, put_down_sfx(), 153, 0));
	// Counted down when the action is assigned, before the item has reached the table.
	--items_in_hand;
	return true;
}

bool Schedule_with_objects::walk_to_random_item(int dist) {
	current_item.reset();
	std::vector<Game_object*> list;
	find_work_objects(list, dist);
	if (list.empty()) {
		return false;
	}
	Game_object* chosen = list[static_cast<size_t>(Random::below(static_cast<int>(list.size())))];
	set_current_item(chosen);
	Tile_pos near = chosen->get_tile_pos();
	// Searches on the actor's own floor, not at the item's height: a lift of 7 gives 5.
	near.z = npc->get_lift() - npc->get_lift() % 5;
	const Tile_pos spot = World_chunk::find_free_spot_for(near, 1, *npc, 0, 0);
	// On this failure the chosen item stays current, whereas an empty list leaves none.
	if (spot.x == -1) {
		return false;
	}
	return npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, standard_delay(), Random::below(1000) + 1000, 0, 3);
}
