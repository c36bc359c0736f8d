// Walking the actor the local player steers: mouse and key steering one
// aimed step at a time, walking a found path, stopping, and the party
// following.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/party_following.h"
#include "app/pointer_cursor.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/glide_log.h"
#include "gumps/gump_handler.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "shapes/message_table.h"
#include "tools/cheat.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {
constexpr int world_tiles = 3072;
constexpr int walking_follow_schedule = 31;
constexpr int walking_combat_schedule = 0;
constexpr int walking_loiter_schedule = 11;
constexpr int walking_wait_schedule = 15;
constexpr int sleep_schedule = 14;
// Flyers and swimmers (type flag bits 3 and 4) may change lift by more than
// one in a step.
constexpr uint32_t lift_free_kinds = 0x18;
constexpr int locked_message = 4152;
constexpr int path_sprite = 18;
constexpr int no_path_pointer = 49;

// Direction 0 is north and the numbers run clockwise, with y growing southward. Neighbours are
// therefore one step apart modulo 8.
constexpr int dir_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int wrapped(int v) {
	// The second remainder serves negative values: -1 becomes 3071.
	return ((v % world_tiles) + world_tiles) % world_tiles;
}

// The last shut door the player's actor bumped into. A second bump within
// 1.5 s tries nothing, so that holding the pointer against a door that will
// not open does not use it again every pass.
struct Door_bump {
	// Held weakly, so remembering a door neither keeps it alive nor leaves a dangling pointer; a
	// door that is gone matches none.
	Game_object_weak door;
	uint32_t ticks = 0;
};

Door_bump& last_door_bump() {
	static Door_bump bump;
	return bump;
}

bool gumps_hold_game(Gump_handler* gumps) {
	return gumps != nullptr && gumps->gumps_open(true) && !gumps->gumps_dont_pause_game() && !friend_mode_active();
}
} // namespace

// Decides whether the player may walk at all, then hands the pointer's screen position to
// aim_player_actor. Map editing overrides script control and paralysis, but not sleep or the
// holds.
void Game_window::walk_player_actor_toward(int x, int y, int speed) {
	Actor* a = controlled_actor != nullptr ? controlled_actor : main_actor;
	if (a == nullptr || usecode_hold_flag || avatar_hold || session_hold_flag) {
		return;
	}
	if (a->get_flag(Ireg_game_object::asleep)) {
		return;
	}
	if (!cheat.map_edit_mode && (a->under_script_control() || a->get_flag(Ireg_game_object::paralyzed))) {
		return;
	}
	if (gumps_hold_game(gump_handler.get())) {
		return;
	}
	if (moving_barge != nullptr && a == main_actor) {
		const int lift4 = 4 * main_actor->get_lift();
		const Tile_pos at = moving_barge->get_tile_pos();
		// The barge heads for its own tile plus the pointer's distance from the middle of the
		// view. In a view 320 wide at lift 0, x 240 gives 30 - 20, ten tiles east.
		const Tile_pos dest(wrapped(at.x + (x + lift4) / 8 - (lift4 + get_game_width() / 2) / 8),
		                    wrapped(at.y + (y + lift4) / 8 - (lift4 + get_game_height() / 2) / 8), at.z);
		moving_barge->head_for(dest, speed / 2);
		return;
	}
	if (a == main_actor) {
		const int schedule = a->get_schedule_type();
		// Steering takes the main actor out of any schedule but following and combat, and calls
		// along party members who are awake, alive and not steered by a player of their own.
		if (schedule != walking_follow_schedule && schedule != walking_combat_schedule) {
			a->change_schedule(walking_follow_schedule);
			for (const int number : party_roster) {
				Actor* member = npc_by_number(number);
				if (member != nullptr && !member->get_flag(Ireg_game_object::asleep) && !member->get_flag(Ireg_game_object::dead) &&
				    player_of_companion(member) < 0) {
					member->change_schedule(walking_follow_schedule);
				}
			}
		}
	}
	aim_player_actor(x, y, speed);
}

void Game_window::aim_player_actor(int x, int y, int speed) {
	Actor* a = controlled_actor != nullptr ? controlled_actor : main_actor;
	if (a == nullptr || usecode_hold_flag || avatar_hold || session_hold_flag) {
		return;
	}
	if (a == main_actor) {
		last_barge = nullptr;
	}
	const Tile_pos p = a->get_tile_pos();
	int sx = 0;
	int sy = 0;
	tile_to_screen(p.x, p.y, p.z, sx, sy);
	const uint32_t kinds = a->get_type_flags();
	bool blocked[8];
	for (int d = 0; d < 8; d++) {
		Tile_pos t(wrapped(p.x + dir_dx[d]), wrapped(p.y + dir_dy[d]), p.z);
		// The test may change the lift in t to the one the step would end on, which is why t.z is
		// compared with p.z afterwards.
		blocked[d] = a->tile_is_blocked(t, &p, 0);
		if ((kinds & lift_free_kinds) == 0 && std::abs(t.z - p.z) > 1) {
			blocked[d] = true;
		}
	}
	// The first argument is turned round because screen y grows downward while the direction
	// counts up as north.
	int dir = direction_of_delta_plain(sy - y, x - sx);
	if (glide_log_file() != nullptr) {
		glide_log_print("%u aim dir %d from %d,%d to %d,%d  tile %d,%d", static_cast<uint32_t>(Ticks::now_ms()), dir,
		                sx, sy, x, y, p.x, p.y);
	}
	if (blocked[dir]) {
		if (!cheat.map_edit_mode) {
			Tile_pos ahead(wrapped(p.x + dir_dx[dir]), wrapped(p.y + dir_dy[dir]), p.z);
			Game_object* door = World_chunk::find_door_at(ahead);
			if (door != nullptr && door->is_shut_door()) {
				Door_bump& bump = last_door_bump();
				const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
				// The time is not renewed on a refused bump, so a door held since 1000 is refused
				// up to 2499 and tried again at 2500.
				if (bump.door.lock().get() == door && now - bump.ticks <= 1499) {
					return;
				}
				bump.door = door->weak_from_this();
				bump.ticks = now;
				// Of each four frames, the last two only show the locked message; the first two
				// let the door be used.
				const int frame = door->get_framenum() % 4;
				if (frame == 2 || frame == 3) {
					effects->add_text(Message_table::message_text(locked_message), door);
				} else {
					record_door_passage(a, door, p);
					use_door_for_actor(main_actor, companion_override_flag, a, door);
				}
				return;
			}
		}
		// Slides along an obstacle, clockwise first: a blocked north tries northeast, then
		// northwest. Adding 7 steps back by one without a negative index.
		if (!blocked[(dir + 1) % 8]) {
			dir = (dir + 1) % 8;
		} else if (!blocked[(dir + 7) % 8]) {
			dir = (dir + 7) % 8;
		} else {
			// With both neighbours blocked too, whatever is in the way may be asked to step aside,
			// but only while the actor's frame time is 0. If it does, the walk goes on in the
			// aimed direction.
			bool made_room = false;
			if (a->get_frame_time() == 0) {
				Game_object* in_way = Actor::find_object_in_direction(a, dir);
				made_room = in_way != nullptr && in_way->step_aside(a, dir);
			}
			if (!made_room) {
				stop_player_actor();
				// Stuck between floors: fall to the floor below, if the
				// actor's own tile is free further down.
				if (p.z % 5 != 0) {
					Tile_pos below = p;
					if (!World_chunk::is_blocked_at(below, 1, 0x20, 100, -1) && below.z < p.z) {
						a->move(below.x, below.y, below.z);
					}
				}
				return;
			}
		}
	}
	// The target lies step_tile_delta tiles ahead of the actor; the lift shift is added back
	// before dividing. With scroll 100, tile 110, lift 2 and delta 3, going east: 79 + 24 + 8 is
	// 111, column 13, tile 113.
	const int h = 8 * step_tile_delta;
	sx += h * dir_dx[dir];
	sy += h * dir_dy[dir];
	const Tile_pos target(wrapped((sx + 4 * p.z) / 8 + scrolltx), wrapped((sy + 4 * p.z) / 8 + scrollty), p.z);
	a->walk_straight_to_tile(target, speed, 0, 3);
	const bool companion_mode = a != main_actor && !companion_override_flag;
	if (a != main_actor && !companion_mode) {
		return;
	}
	// Has to follow the walk call, since the formation mark goes on the action the actor now has.
	// Without formation or an action, the followers are set going directly. A steered companion
	// leads the party only while companion_override_flag is off.
	if (formation && a->get_action() != nullptr) {
		a->get_action()->set_formation_walk(true);
	} else if (a == main_actor) {
		set_party_following(main_actor);
	} else {
		party_follow_player_actor();
	}
}

void Game_window::path_player_actor_to(int x, int y, int speed) {
	Actor* a = controlled_actor != nullptr ? controlled_actor : main_actor;
	if (a == nullptr || usecode_hold_flag || avatar_hold || session_hold_flag) {
		return;
	}
	// A steered companion may still take a path while the barge moves; only the main actor is held
	// back by it.
	if (a->get_flag(Ireg_game_object::asleep) || a->get_flag(Ireg_game_object::paralyzed) ||
	    a->get_schedule_type() == sleep_schedule || (moving_barge != nullptr && a == main_actor) ||
	    (!cheat.map_edit_mode && a->under_script_control())) {
		return;
	}
	const int lift = a->get_lift();
	// Wrapped as aiming wraps, so that a click past the world's east or
	// south seam names a tile of the world.
	const Tile_pos dest(wrapped((x + 4 * lift) / 8 + scrolltx), wrapped((y + 4 * lift) / 8 + scrollty), lift);
	if (a->walk_to_tile_by_path(a->get_tile_pos(), dest, speed, 0, 0, 3)) {
		if (touch_pathfind) {
			effects->add_effect(std::make_unique<Sprites_effect>(path_sprite, dest, 0, 0, 0, 0, -1));
		}
		if (a != main_actor && companion_override_flag) {
			return;
		}
		// The followers near a walking leader wait for its formation steps,
		// so a found path leads them as the aimed walk does.
		if (formation && a->get_action() != nullptr) {
			a->get_action()->set_formation_walk(true);
		} else if (a == main_actor) {
			set_party_following(main_actor);
		} else {
			party_follow_player_actor();
		}
		return;
	}
	std::cout << "Couldn't find path for controlled actor." << std::endl;
	// A failed search leaves the party alone; the pointer flashes only under touch_pathfind.
	if (touch_pathfind) {
		if (Pointer_cursor* pointer = Pointer_cursor::current()) {
			pointer->flash_shape(no_path_pointer);
		}
	}
}

// Aboard the moving barge, stopping the main actor means stopping the barge, and the party is left
// as it is. Otherwise the party is told to follow again, unless open gumps hold the game.
void Game_window::stop_player_actor() {
	Actor* a = controlled_actor != nullptr ? controlled_actor : main_actor;
	if (moving_barge != nullptr && a == main_actor) {
		moving_barge->stop_moving();
		return;
	}
	if (a == nullptr) {
		return;
	}
	a->stop_action();
	if (gumps_hold_game(gump_handler.get())) {
		return;
	}
	if (a == main_actor) {
		set_party_following(main_actor);
	} else if (!companion_override_flag) {
		party_follow_player_actor();
	}
}
