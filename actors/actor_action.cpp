/*
 * Actions an actor can carry out step by step, from moving and facing to handling objects, sounds
 * and usecode. The caller steps an action again after the delay it answered, and 0 means it has
 * finished. Composite actions own their members and run them through step_checked, which notices
 * when a member has caused the actor's current action to be replaced; the composite then returns
 * without touching its own state. Actions that work on an object lock their weak reference afresh
 * in each step, so the object may disappear between steps.
 */
#include "actors/actor_action.h"

#include "actors/actor.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "usecode/ucmachine.h"

#include <algorithm>

namespace {
// Counted unsigned, so that passing 2^31 actions wraps instead of
// overflowing.
uint32_t serial_counter = 0;

// The object must be held by a shared owner: one that is not raises
// std::bad_weak_ptr here, before anything of the action exists.
Game_object_weak weak_of(Game_object* obj) {
	// Null gives an empty reference, which later locks to nothing, just like an object that has
	// gone.
	return obj ? Game_object_weak(obj->shared_from_this()) : Game_object_weak();
}

// Indexed by 8-way direction; neighbours share a facing, so 2 and 3 both give 48. The value is
// added to a pose frame, as in 16 + 11 = 27 for bending while facing direction 4.
constexpr int facing_bits[8] = {0, 0, 48, 48, 16, 16, 32, 32};

// Poses of picking up and putting down: bending, and reaching up.
constexpr int bend_frame = 11;
constexpr int reach_frame_a = 5;
constexpr int reach_frame_b = 8;
// How far a pick-up reaches.
constexpr int pickup_reach = 8;
// Set on an object put down when its action asks to mark it.
constexpr int placed_mark_flag = 18;

// The object must not be null. The sound is relayed even when there is no local audio.
void play_sound_at(int sfx, Game_object* at, int volume, int repeat) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_from_object(sfx, at, volume, repeat);
	}
	const Tile_pos tile = at->get_tile_pos();
	relay_sound_effect(sfx, at, &tile);
}
} // namespace

int standing_frame_for(int dir) {
	// The mask keeps any int inside the table: 9 becomes 1, and -1 becomes 7.
	return facing_bits[dir & 7];
}

// Incremented before use, so the first action gets 1, while step_checked uses 0 to stand for no
// action.
Actor_action::Actor_action() : serial(static_cast<int32_t>(++serial_counter)) {}

int Actor_action::step_checked(Actor_action* act, Actor* actor, bool& changed) {
	// The step may free the actor; it is looked at afterwards.
	const Game_object_shared keep = actor->weak_from_this().lock();
	const Actor_action* before = actor->get_action();
	// Copied before the step, because the step may free this action and its serial could not be
	// read afterwards.
	const int32_t before_serial = before ? before->get_serial() : 0;
	const int delay = act->step(actor);
	const Actor_action* now = actor->get_action();
	// The address alone is not enough: a new action may be allocated where the old one was, and
	// then only the serial differs.
	if (now != before || (now && now->get_serial() != before_serial)) {
		changed = true;
		return 0;
	}
	changed = false;
	return delay;
}

int Move_actor_action::step(Actor* actor) {
	// A negative x marks the move as done, so a destination given with one ends at once.
	if (dest.x < 0) {
		return 0;
	}
	if (actor->get_tile_pos() == dest) {
		return 0;
	}
	actor->move(dest.x, dest.y, dest.z, -1);
	Game_window* gwin = Game_window::get_instance();
	if (gwin && actor == gwin->get_main_actor()) {
		gwin->center_view_on(dest.x, dest.y, dest.z);
	}
	// Makes the next step finish even if the actor is no longer on the tile by then, instead of
	// moving it back.
	dest.x = -1;
	return 100;
}

int Face_pos_actor_action::step(Actor* actor) {
	const int frame = standing_frame_for(actor->direction_to_tile(pos));
	// No delay is spent on an actor already standing the right way. A walking frame with the same
	// facing still counts as different and is changed.
	if (actor->get_framenum() == frame) {
		return 0;
	}
	actor->change_frame(frame);
	return speed;
}

Sequence_actor_action::Sequence_actor_action(Actor_action* a0, Actor_action* a1, Actor_action* a2,
                                             Actor_action* a3) {
	// Null-terminated: what follows a null slot is never run, so it is not
	// kept either.
	Actor_action* given[4] = {a0, a1, a2, a3};
	size_t n = 0;
	for (Actor_action* a : given) {
		if (!a) {
			break;
		}
		actions.push_back(a);
		n++;
	}
	// The sequence takes over all four arguments, so those it will not run are freed here. Given
	// (a, null, c, d), it keeps a and deletes c and d.
	for (size_t i = n; i < 4; i++) {
		delete given[i];
	}
}

Sequence_actor_action::Sequence_actor_action(const std::vector<Actor_action*>& steps) {
	// A null here is skipped and the steps after it still run, unlike in the constructor above.
	for (Actor_action* a : steps) {
		if (a) {
			actions.push_back(a);
		}
	}
}

Sequence_actor_action::~Sequence_actor_action() {
	for (Actor_action* a : actions) {
		delete a;
	}
}

// Stays on one action until that answers 0, then moves on. The loop lets several instant actions
// finish in one call when speed is 0.
int Sequence_actor_action::step(Actor* actor) {
	for (;;) {
		if (index >= actions.size()) {
			return 0;
		}
		Actor_action* act = actions[index];
		bool changed = false;
		const int delay = step_checked(act, actor, changed);
		// This sequence may already be deleted, so no member may be read from here on.
		if (changed) {
			return 0;
		}
		if (delay != 0) {
			return delay;
		}
		index++;
		// The pause also follows the last action; the step after it finds the index at the end and
		// finishes.
		if (speed != 0) {
			return speed;
		}
	}
}

Group_actor_action::Group_actor_action(Actor_action* a0, Actor_action* a1) {
	for (Actor_action* a : {a0, a1}) {
		if (a) {
			actions.push_back(a);
		}
	}
}

Group_actor_action::Group_actor_action(const std::vector<Actor_action*>& members) {
	for (Actor_action* a : members) {
		if (a) {
			actions.push_back(a);
		}
	}
}

Group_actor_action::~Group_actor_action() {
	for (Actor_action* a : actions) {
		delete a;
	}
}

int Group_actor_action::step(Actor* actor) {
	max_delay = 0;
	// A member that has finished is not stepped again (a sound would play
	// once more at each step of a longer member).
	finished.resize(actions.size(), false);
	// By index: a member step that ends this group returns at once, before
	// the list is looked at again.
	for (size_t i = 0; i < actions.size(); i++) {
		if (finished[i]) {
			continue;
		}
		bool changed = false;
		const int delay = step_checked(actions[i], actor, changed);
		if (changed) {
			return 0;
		}
		if (delay == 0) {
			finished[i] = true;
		}
		// One timer serves the whole group, so the slowest member sets the pace: with answers of
		// 50 and 200, both are stepped again after 200. The group ends when every member has
		// answered 0.
		max_delay = std::max(max_delay, delay);
	}
	return max_delay;
}

// Members that have already finished are told to stop as well.
void Group_actor_action::stop(Actor* actor) {
	for (Actor_action* a : actions) {
		a->stop(actor);
	}
}

Activate_actor_action::Activate_actor_action(Game_object* o) : obj(weak_of(o)) {}

int Activate_actor_action::step(Actor*) {
	if (const Game_object_shared held = obj.lock()) {
		held->activate(1);
	}
	return 0;
}

Usecode_actor_action::Usecode_actor_action(int f, Game_object* i, int ev, Game_object* acting)
    : fun(f), item(weak_of(i)), eventid(ev), acting_actor(weak_of(acting)) {}

int Usecode_actor_action::step(Actor*) {
	const Game_object_shared held = item.lock();
	if (!held) {
		return 0;
	}
	const Game_object_shared acting = acting_actor.lock();
	Actor* previous = nullptr;
	if (acting) {
		// The lock on acting lasts until the previous actor is put back, so the swapped-in pointer
		// stays valid throughout the function. If the acting object is gone, the current acting
		// actor is left alone.
		previous = swap_acting_actor(acting->to_actor());
	}
	Game_window* gwin = Game_window::get_instance();
	if (Usecode_machine* usecode = gwin ? gwin->get_usecode() : nullptr) {
		usecode->run_function(fun, held.get(), eventid);
	}
	if (acting) {
		swap_acting_actor(previous);
	}
	if (gwin) {
		gwin->set_all_dirty();
	}
	return 0;
}

Frames_actor_action::Frames_actor_action(int8_t frame, int spd, Game_object* o, int sfx, int vol, int rep,
                                         Game_object* s)
    : Frames_actor_action(&frame, 1, spd, o, sfx, vol, rep, s) {}

Frames_actor_action::Frames_actor_action(const int8_t* frs, int cnt, int spd, Game_object* o, int sfx, int vol,
                                         int rep, Game_object* s)
    : frames(frs, frs + std::max(cnt, 0)), speed(spd), obj(weak_of(o)), use_actor(o == nullptr), sfxnum(sfx),
      volume(vol), repeat(rep), sfx_obj(weak_of(s)) {}

// Shows one entry per step and plays the sound only in the step after the last one. The speed must
// not be 0 for a longer list, since that answer reads as finished.
int Frames_actor_action::step(Actor* actor) {
	const Game_object_shared held = obj.lock();
	if (index < frames.size()) {
		Game_object* target = held ? held.get() : (use_actor ? actor : nullptr);
		if (target) {
			const int frame = frames[index++];
			if (frame >= 0) {
				target->change_frame(frame);
			}
			return speed;
		}
		// The object has gone: the remaining frames are skipped, but the sound still plays.
		index = frames.size();
	}
	if (sfxnum >= 0 && !sfx_played) {
		const Game_object_shared sound_at = sfx_obj.lock();
		// The sound comes from its own object if that still exists, then from the animated one,
		// then from the actor.
		Game_object* at = sound_at ? sound_at.get() : (held ? held.get() : actor);
		play_sound_at(sfxnum, at, volume, repeat);
		sfx_played = true;
	}
	return 0;
}

Object_animate_actor_action::Object_animate_actor_action(Game_object* o, int n, int c, int spd)
    : obj(weak_of(o)), nframes(n), cycles(c), speed(spd) {}

// A null object gives 0 frames, which makes the step end at once.
Object_animate_actor_action::Object_animate_actor_action(Game_object* o, int c, int spd)
    : obj(weak_of(o)), nframes(o ? o->count_frames() : 0), cycles(c), speed(spd) {}

int Object_animate_actor_action::step(Actor*) {
	const Game_object_shared held = obj.lock();
	// A shape without frames has nothing to cycle through.
	if (!held || cycles <= 0 || nframes <= 0) {
		return 0;
	}
	// A cycle is counted on each return to frame 0, so the first may be short. With 4 frames,
	// starting at frame 2 with one cycle, it shows 3, then 0, and ends.
	const int frame = (held->get_framenum() + 1) % nframes;
	if (frame == 0) {
		cycles--;
	}
	held->change_frame(frame);
	return cycles > 0 ? speed : 0;
}

Pickup_actor_action::Pickup_actor_action(Game_object* o, const Tile_pos& opos, int spd, bool mark, int sfx, int vol,
                                         int rep)
    : obj(weak_of(o)), pickup(false), speed(spd), objpos(opos), temp(mark), to_del(false), sfxnum(sfx), volume(vol),
      repeat(rep), has_sfx(sfx >= 0) {}

Pickup_actor_action::Pickup_actor_action(Game_object* o, int spd, bool del, int sfx, int vol, int rep)
    : obj(weak_of(o)), pickup(true), speed(spd), objpos(o ? o->get_tile_pos() : Tile_pos()), temp(false),
      to_del(del), sfxnum(sfx), volume(vol), repeat(rep), has_sfx(sfx >= 0) {}

void Pickup_actor_action::play_sound() {
	const Game_object_shared held = obj.lock();
	if (has_sfx && held) {
		play_sound_at(sfxnum, held.get(), volume, repeat);
		sfx_played = true;
	}
}

int Pickup_actor_action::step(Actor* actor) {
	const Game_object_shared held = obj.lock();
	if (!held) {
		return 0;
	}
	// cnt is the stage: 0 turns to the tile, 1 handles the object in a bent or reaching pose, 2
	// stands up again, and 3 ends.
	switch (cnt) {
	case 0:
		dir = actor->direction_to_tile(objpos);
		actor->change_frame(standing_frame_for(dir));
		cnt = 1;
		return speed;
	case 1: {
		const int reach = pickup ? held->get_lift() : objpos.z;
		int pose = bend_frame;
		// With the actor at lift 0, a target at lift 0 or 1 is bent down to, and one at 2 or more
		// is reached up for.
		if (actor->get_lift() + 1 < reach) {
			pose = Random::between(0, 1) ? reach_frame_a : reach_frame_b;
		}
		cnt = 2;
		Game_window* gwin = Game_window::get_instance();
		if (!pickup) {
			Game_object_shared keep;
			held->remove_self(&keep);
			// Moved before the sound, so that it is heard from the new tile.
			held->move(objpos.x, objpos.y, objpos.z, -1);
			play_sound();
			if (temp) {
				held->set_flag(placed_mark_flag);
			}
			if (gwin) {
				held->add_dirty();
			}
		} else if (actor->distance_to(*held) <= pickup_reach) {
			// Redraw and sound both need the object's place in the world, so they come before its
			// removal. Beyond the reach, the pose is shown but nothing is taken.
			if (gwin) {
				held->add_dirty();
			}
			play_sound();
			Game_object_shared keep;
			held->remove_self(to_del ? nullptr : &keep);
			if (!to_del) {
				actor->add(held.get(), true);
			}
		}
		actor->change_frame(pose + standing_frame_for(dir));
		return speed;
	}
	case 2:
		actor->change_frame(standing_frame_for(dir));
		cnt = 3;
		return speed;
	default:
		return 0;
	}
}

Change_actor_action::Change_actor_action(Game_object* o, int sh, int fr, int ql)
    : obj(weak_of(o)), shnum(static_cast<uint16_t>(sh)), frnum(fr), qual(ql) {}

int Change_actor_action::step(Actor*) {
	const Game_object_shared held = obj.lock();
	if (!held) {
		return 0;
	}
	// Marked before and after the change, since the old and new shapes may cover different areas.
	held->add_dirty();
	// Out of its chunk while the shape changes, so that the chunk's blocking
	// counts what stands there now, not the old shape's volume.
	World_chunk* chunk = held->get_chunk();
	// An object that lies in no chunk is changed where it is.
	if (chunk) {
		chunk->remove(held.get());
	}
	held->set_shape(shnum, frnum);
	if (chunk) {
		chunk->add(held.get());
	}
	held->set_quality(qual);
	held->add_dirty();
	return 0;
}

Play_sfx_actor_action::Play_sfx_actor_action(int s, Game_object* o, int vol, int rep)
    : sfxnum(s), obj(weak_of(o)), volume(vol), repeat(rep) {}

int Play_sfx_actor_action::step(Actor*) {
	if (const Game_object_shared held = obj.lock()) {
		play_sound_at(sfxnum, held.get(), volume, repeat);
	}
	return 0;
}

Effect_actor_action::Effect_actor_action(int s, Game_object* o, int xf, int yf, int dx, int dy, int f)
    : sprite(s), obj(weak_of(o)), xoff(xf), yoff(yf), deltax(dx), deltay(dy), frame(f) {}

// The effect list owns the new effect, which goes on after this action has ended.
int Effect_actor_action::step(Actor*) {
	const Game_object_shared held = obj.lock();
	Game_window* gwin = Game_window::get_instance();
	if (!held || !gwin || !gwin->get_effects()) {
		return 0;
	}
	gwin->get_effects()->add_effect(
	        std::make_unique<Sprites_effect>(sprite, held.get(), xoff, yoff, deltax, deltay, frame, -1));
	return 0;
}
