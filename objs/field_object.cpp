/*
 * Applies the effects of ground fields to actors and switches mirrors between their plain and
 * reflecting frames. Both work through hatch; for a field it is also called by the event 0 check,
 * for each living actor found on its footprint. field_effect changes the actor and answers whether
 * the field is used up, and hatch then removes it. The check stops the field's animator first, and
 * effects start it again.
 */
#include "objs/field_object.h"

#include "objs/animators.h"

#include "actors/actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int fire_damage = 1;
constexpr int normal_damage = 0;
constexpr int poisoned = 8;
constexpr int health = 3;
constexpr int intelligence = 2;
constexpr int east_facing_mirror = 268;

// Edges that only touch do not overlap: a rectangle at x 0 of width 2 misses one starting at x 2.
bool overlaps(const Tile_rect& a, const Tile_rect& b) {
	return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
} // namespace

Field_object::Field_object(int shapenum, int framenum, int tilex, int tiley, int lft, int egg_type)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, egg_type) {
	if (get_info().is_animated()) {
		set_animator(std::make_unique<Field_frame_animator>(this));
	}
}

void Field_object::paint() {
	// An animator that has stopped is set going again once its field is painted.
	if (Animator* a = get_animator(); a != nullptr && !a->is_animating()) {
		a->restart_soon();
	}
	Ireg_game_object::paint();
}

void Field_object::hatch(Game_object* obj, bool) {
	Actor* actor = obj != nullptr ? obj->to_actor() : nullptr;
	if (actor != nullptr && field_effect(actor)) {
		remove_self();
	}
}

bool Field_object::field_effect(Actor* actor) {
	// Keeps the field alive to the end, as its animator is still used after the actor has been
	// changed.
	const Game_object_shared keep = shared_from_this();
	const int type = get_type();
	if (type == field_fire || (type == field_campfire && get_framenum() != 0)) {
		actor->lose_health(2 + Random::between(0, 2), fire_damage, nullptr, nullptr);
		// Damage wakes a sleeper only if health is still above 0 afterwards.
		if (actor->get_flag(Ireg_game_object::asleep) && actor->property_value(health) > 0) {
			actor->clear_flag(Ireg_game_object::asleep);
		}
		activate_animator();
		return false;
	}
	if (type == field_sleep) {
		if (Random::between(0, 1) == 1 && !actor->get_flag(Ireg_game_object::asleep)) {
			actor->set_flag(Ireg_game_object::asleep);
			// True uses the field up; an actor already asleep never does so.
			return true;
		}
		activate_animator();
		return false;
	}
	if (type == field_poison) {
		if (Random::between(0, 1) == 1 && !actor->get_flag(poisoned)) {
			actor->set_flag(poisoned);
			return true;
		}
		activate_animator();
		return false;
	}
	if (type == field_caltrops) {
		// With intelligence 30 only draws from 31 to 39 hurt, and from 39 upwards none does.
		if (Random::between(0, 39) > actor->effective_property(intelligence)) {
			actor->lose_health(1 + Random::between(0, 1), normal_damage, nullptr, nullptr);
		}
		return false;
	}
	// A campfire gets here only with frame 0, and its animator is left alone.
	if (type != field_campfire) {
		activate_animator();
	}
	return false;
}

void Field_object::activate_animator() {
	if (Animator* a = get_animator()) {
		a->activate();
	}
}

void Field_object::activate(int event) {
	if (event != 0) {
		Game_object::activate(event);
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	std::vector<Actor*> actors;
	gwin->collect_nearby_npcs(actors);
	if (Actor* avatar = gwin->get_main_actor()) {
		actors.push_back(avatar);
	}
	// The check may remove the field: it lives until the check has ended.
	const Game_object_shared keep = shared_from_this();
	// Taken before the loop, while the field is still in its chunk.
	const Tile_rect field = ground_rect();
	if (Animator* a = get_animator()) {
		a->deactivate();
	}
	for (Actor* actor : actors) {
		// An earlier actor may have used the field up, and a removed field must not affect the
		// rest.
		if (get_chunk() == nullptr) {
			break;
		}
		if (!actor->get_flag(Ireg_game_object::dead) && distance_to(*actor) <= 4 &&
		    overlaps(actor->ground_rect(), field)) {
			hatch(actor, false);
		}
	}
}

void Mirror_object::init_area() {
	const Tile_pos t = get_tile_pos();
	// At tile (100, 50) this shape covers x 99 to 104 and y 47 to 52; other shapes cover x 97 to
	// 102 and y 49 to 54.
	if (get_shapenum() == east_facing_mirror) {
		set_area(Tile_rect{t.x - 1, t.y - 3, 6, 6});
	} else {
		set_area(Tile_rect{t.x - 3, t.y - 1, 6, 6});
	}
}

bool Mirror_object::triggers_for(Game_object*, int, int, int, int, int) {
	const int frame = get_framenum();
	if (frame % 3 == 2) {
		return false;
	}
	// Frames 3 and up do not trigger in BLACK_GATE.
	return frame < 3 || game_type != BLACK_GATE;
}

void Mirror_object::hatch(Game_object*, bool) {
	const int frame = get_framenum();
	if (frame % 3 == 2) {
		return;
	}
	const Tile_pos t = get_tile_pos();
	const bool east = get_shapenum() == east_facing_mirror;
	const int x = east ? t.x + 1 : t.x - 1;
	const int y = east ? t.y - 1 : t.y + 1;
	int new_lift = 0;
	const int blocked = World_chunk::is_area_blocked(1, t.z, x, y, 2, 2, new_lift, move_walk, 0, -1) ? 1 : 0;
	// Keeps the group of three and picks the frame within it: from frame 4, a free place gives 3
	// and a taken one 4.
	const int next = (frame / 3) * 3 + blocked;
	if (next != frame) {
		change_frame(next);
	}
}
