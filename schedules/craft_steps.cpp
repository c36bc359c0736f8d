/*
 * Gives the craft schedules their shared steps: finding objects by shape, building walks and other
 * actions, playing sounds, and changing or removing work objects. The action builders only create
 * an action; nothing happens until a schedule assigns it, often through walk_then, which also
 * accepts the null that path_to returns when there is no path. Sounds, removals and shape or frame
 * changes take effect at once. The search for a tool or material at the end builds on these
 * helpers, and the one state kept between calls is the cached put-down sound number.
 */
#include "schedules/craft_steps.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "audio/audio.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/craft_schedules.h"
#include "schedules/schedule.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shape_library.h"

#include <array>

namespace craft {

Game_object* nearest(const Actor* actor, int shape, int dist) {
	return nearest_of(actor, {shape}, dist);
}

Game_object* nearest_of(const Actor* actor, const std::vector<int>& shapes, int dist) {
	return Game_object::nearest_of_shapes_at(actor->get_tile_pos(), shapes, dist);
}

Path_walking_actor_action* path_to(Actor* actor, const Tile_pos& to, int dist) {
	Actor_pathfinder_client client(actor, dist);
	return Path_walking_actor_action::make_path(actor->get_tile_pos(), to, client);
}

Actor_action* put_down(Game_object* obj, const Tile_pos& at, bool mark) {
	return new Pickup_actor_action(obj, at, 250, mark, Schedule::put_down_sfx(), volume, 0);
}

Actor_action* pick_up(Game_object* obj) {
	return new Pickup_actor_action(obj, 250);
}

// A null walk doesn't cancel the work: the action then starts from wherever the actor stands.
void walk_then(Actor* actor, Path_walking_actor_action* walk, Actor_action* then) {
	if (walk != nullptr) {
		actor->assign_action(new Sequence_actor_action(walk, then));
	} else {
		actor->assign_action(then);
	}
}

// An object at lift 2 whose shape is 3 high gives 5, the lift at which something can rest on it.
int top_of(const Game_object& obj) {
	const Shape_library* shapes = Shape_library::get_instance();
	const int height = shapes != nullptr ? shapes->get_info(obj.get_shapenum()).get_3d_height()
	                                     : obj.get_info().get_3d_height();
	return obj.get_lift() + height;
}

int facing(int frame, int dir) {
	return frame + direction_frame_offset(dir);
}

Actor_action* frame_step(int frame, Game_object* obj, int speed) {
	return new Frames_actor_action(static_cast<int8_t>(frame), speed, obj);
}

Actor_action* sound_step(int bg_sfx, Game_object* obj) {
	return new Play_sfx_actor_action(translate_sound_effect(bg_sfx), obj, volume, 0);
}

void sound_at(int bg_sfx, const Game_object* obj) {
	if (Audio* audio = Audio::get_ptr(); audio != nullptr && obj != nullptr) {
		audio->play_sound_effect_from_object(translate_sound_effect(bg_sfx), obj, volume, 0);
	}
}

// Unlike sound_at, this takes a number that is already translated.
void sound_at_tile(int sfx, const Tile_pos& t) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_at(sfx, t.x, t.y, t.z, volume, 0);
	}
}

// Only the first n entries are copied, so swing_frames must not report more than the four that the
// array holds.
std::vector<int8_t> swing(const Actor* actor, int weapon, int dir) {
	std::array<int, 4> frames{};
	const int n = actor->swing_frames(weapon, false, dir, frames);
	std::vector<int8_t> out;
	for (int i = 0; i < n; ++i) {
		out.push_back(static_cast<int8_t>(frames[static_cast<size_t>(i)]));
	}
	return out;
}

bool in_hand(const Actor* actor, const Game_object* obj) {
	return obj != nullptr && actor->object_in_spot(hand) == obj;
}

// An object without an owner is its own top owner, so without the test against the actor he would
// count as carrying himself.
bool carries(const Actor* actor, const Game_object* obj) {
	return obj != nullptr && obj != actor && obj->get_top_owner() == actor;
}

// Having no owner isn't enough: a freshly made object has none either, but is in no chunk yet.
bool lies_in_world(const Game_object* obj) {
	return obj != nullptr && obj->get_owner() == nullptr && obj->get_chunk() != nullptr;
}

namespace {
// The main actor is compared separately, so his belongings count even if his party flag is not
// set.
bool belongs_to_party(const Game_object* obj) {
	const Game_object* top = obj->get_top_owner();
	if (top == obj) {
		return false;
	}
	const Actor* owner = top->to_actor_const();
	if (owner == nullptr) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	return owner->get_flag(Ireg_game_object::in_party) ||
	       (gwin != nullptr && gwin->get_main_actor() == owner);
}
} // namespace

void remove_work_object(Game_object* obj) {
	if (obj == nullptr || belongs_to_party(obj)) {
		return;
	}
	obj->remove_self();
}

void remove_work_object(Game_object_weak& ref) {
	// The lock keeps the object alive throughout the removal; an expired reference does nothing.
	if (const Game_object_shared obj = ref.lock()) {
		remove_work_object(obj.get());
	}
}

void repaint(const Game_object* obj) {
	if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && obj != nullptr) {
		gwin->add_dirty(obj);
	}
}

Game_object_shared make_object(int shape, int frame) {
	return make_movable_object(shape, frame);
}

int frame_count(int shape) {
	return ShapeID(shape, 0).count_frames();
}

void change_shape(Game_object* obj, int shape, int frame) {
	// Out of its chunk meanwhile, so that the chunk's blocking counts the
	// new shape.
	World_chunk* chunk = obj->get_chunk();
	// Keeps the object alive between leaving the chunk and rejoining it, even if the chunk held
	// the last reference.
	const Game_object_shared hold = obj->shared_from_this();
	if (chunk != nullptr) {
		chunk->remove(obj);
	}
	obj->set_shape(shape, frame);
	if (chunk != nullptr) {
		chunk->add(obj);
	}
}

void set_frame(Game_object* obj, int frame) {
	if (obj != nullptr && obj->get_framenum() != frame) {
		obj->change_frame(frame);
	}
}

} // namespace craft

// The shared operations of the crafts

int Schedule::put_down_sfx() {
	// Worked out once for the game being played; a change of game (back to
	// the menu and into the other) works it out anew.
	static const int32_t* table = nullptr;
	static int number = -1;
	if (number < 0 || table != si_sfx_translation) {
		table = si_sfx_translation;
		number = translate_sound_effect(74);
	}
	return number;
}

// Tries the cheapest source first: the remembered object, then the actor's belongings, then the
// surroundings, and finally a new object. Both searches fall back to any frame, so the result may
// show another frame than the one asked for.
Game_object* Schedule::find_or_create_work_object(Actor* actor, Game_object* remembered, int dist, int shape,
                                                  int frame) {
	if (remembered != nullptr && remembered->get_shapenum() == shape) {
		if (remembered->get_top_owner() == actor) {
			return remembered;
		}
		// A remembered object that someone else holds, or that lies in a container, is passed over
		// here.
		if (craft::lies_in_world(remembered) && walk_and_pick_up(actor, remembered, standard_delay())) {
			return remembered;
		}
	}
	Game_object_vector found;
	actor->collect_contents(found, shape, c_any_qual, frame);
	if (found.empty() && frame != c_any_framenum) {
		actor->collect_contents(found, shape, c_any_qual, c_any_framenum);
	}
	if (!found.empty()) {
		return found.front();
	}
	actor->search_nearby(found, shape, dist, 0, c_any_qual, frame);
	if (found.empty() && frame != c_any_framenum) {
		actor->search_nearby(found, shape, dist, 0, c_any_qual, c_any_framenum);
	}
	Game_object* best = nullptr;
	int best_dist = 1000;
	for (Game_object* obj : found) {
		const int d = obj->distance_to(*actor);
		// The strict comparison keeps the first of equals: distances 7, 4, 4 choose the second
		// object.
		if (d < best_dist) {
			best = obj;
			best_dist = d;
		}
	}
	// If the nearest one can't be fetched, the others aren't tried and a new one is made.
	if (best != nullptr && walk_and_pick_up(actor, best, standard_delay())) {
		return best;
	}
	const int frames = craft::frame_count(shape);
	// With 8 frames, frame 7 is kept while 8 or a negative frame becomes 0; a count below 1 leaves
	// a non-negative frame unchecked.
	const int made_frame = frame >= 0 && (frames < 1 || frame < frames) ? frame : 0;
	Game_object_shared made = craft::make_object(shape, made_frame);
	// The local shared pointer ends on return, so the actor or the world must own the object by
	// then for the returned pointer to stay valid.
	if (!actor->add(made.get(), true)) {
		// Held by the world instead, at the actor's feet.
		made->move_to_tile(actor->get_tile_pos());
	}
	return made.get();
}
