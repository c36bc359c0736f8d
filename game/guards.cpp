// Guards, witnesses and attacks on the Avatar: what a theft, the usecode's
// calls for the guards and an attacked NPC's reaction set going.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "schedules/schedule.h"

#include <array>

namespace {
constexpr int hound_schedule = 9;
constexpr int arrest_avatar_schedule = 34;
// Guards appear this far east and south of the Avatar and walk in.
constexpr int guard_offset = 128;
constexpr int guard_alignment = Actor::unknown_align;

// The tracks of the combat kinds 0-7 by their standard numbers; the game's
// music table translates them.
constexpr std::array<int, 8> combat_tracks{9, 11, 12, 15, 16, 10, 18, 17};
constexpr int attack_kind = 5;

// The kind indexes the table unchecked and must be 0 to 7.
int combat_track(int kind) {
	return translate_music_track(combat_tracks[static_cast<size_t>(kind)]);
}

// Off the view east and south of the Avatar, across the seam.
Tile_pos guard_start(const Actor& avatar) {
	const Tile_pos at = avatar.get_tile_pos();
	// Wrapped, so an Avatar at x 3000 has guards start at x 56.
	return Tile_pos(wrap_tile(at.x + guard_offset), wrap_tile(at.y + guard_offset), at.z);
}

void play_attack_music() {
	Audio* audio = Audio::get_ptr();
	// Leaves any combat track already playing alone, so repeated calls do not restart the music.
	if (audio != nullptr && !Game_window::is_combat_music(audio->current_music_track())) {
		audio->play_music_track(Game_window::attack_music_track(), true, Music_player::mode_either,
		                        "<STATIC>/mt32mus.dat");
	}
}
} // namespace

bool Game_window::is_combat_music(int track) {
	// The two ranges also take in the kinds not named. If translation left the numbers unchanged
	// they would be 9 to 12 and 15 to 18, covering kind 5 (10) and kind 7 (17), but not 13 or 14.
	return (track >= combat_track(0) && track <= combat_track(2)) ||
	       (track >= combat_track(3) && track <= combat_track(6));
}

int Game_window::attack_music_track() {
	return combat_track(attack_kind);
}

// A negative result means no guards serve the place, and callers test for that. In Serpent Isle
// the shape depends on where the main actor stands.
int Game_window::guard_shape_for_avatar_area() const {
	if (game_type != SERPENT_ISLE) {
		return 946;
	}
	if (main_actor == nullptr) {
		return -1;
	}
	struct Area {
		int x0, x1, y0, y1, shape;
	};
	static constexpr std::array<Area, 3> areas{{
	    {2054, 2589, 1698, 2386, 259},
	    {895, 1172, 1604, 1959, 381},
	    {670, 1134, 2430, 2799, 228},
	}};
	const Tile_pos at = main_actor->get_tile_pos();
	for (const Area& a : areas) {
		// Bounds are inclusive and the areas do not overlap, so their order is free: tile 1000,
		// 1700 gives shape 381 and tile 1000, 2500 gives 228.
		if (at.x >= a.x0 && at.x <= a.x1 && at.y >= a.y0 && at.y <= a.y1) {
			return a.shape;
		}
	}
	return -1;
}

// Returns the nearest suitable NPC that sees the thief, or null. An NPC facing away can only
// become second, which is reset to null at the start. A null thief stands for the main actor.
Actor* Game_window::find_witness(Actor*& second, int alignment, Actor* thief) {
	second = nullptr;
	if (thief == nullptr) {
		thief = main_actor;
	}
	if (thief == nullptr || thief->get_chunk() == nullptr) {
		return nullptr;
	}
	Actor_vector nearby;
	thief->search_nearby_actors(nearby, c_any_shapenum, 12);
	const int guard = guard_shape_for_avatar_area();
	Actor* witness = nullptr;
	int best = 5000;
	int second_best = 5000;
	for (Actor* npc : nearby) {
		// Party members never bear witness, and guards do so only when alignment 0 is asked for.
		if (npc == thief || npc->get_flag(Ireg_game_object::in_party) || !npc->is_intelligent() ||
		    !npc->is_able_to_act() || npc->effective_alignment() != alignment ||
		    (alignment != 0 && npc->get_shapenum() == guard)) {
			continue;
		}
		const int dist = npc->distance_to(*thief);
		if (dist >= best || !npc->can_reach_object(thief)) {
			continue;
		}
		// Eighths of a turn between the NPC's facing and the thief: 0 to 2, 6 and 7 are seen, 3 to
		// 5 are not. Facing 6 with the thief toward 1 gives 3, unseen. On the hound schedule the
		// facing does not matter.
		const int behind = (npc->direction_to(*thief) - npc->get_facing_dir() + 8) % 8;
		const bool sees = (behind < 3 || behind > 5) || npc->get_schedule_type() == hound_schedule;
		if (sees) {
			witness = npc;
			best = dist;
		} else if (dist < second_best) {
			second = npc;
			second_best = dist;
		}
	}
	return witness;
}

// Brings in n guards where guards serve and the Avatar is not in a dungeon, then turns nearby NPCs
// on the Avatar. The music starts even if nobody joins.
void Game_window::start_attack_on_avatar(int n, int alignment) {
	if (armageddon || main_actor == nullptr) {
		return;
	}
	Actor* avatar = main_actor;
	const int guard = guard_shape_for_avatar_area();
	const bool guards_come = guard >= 0 && dungeon_level == 0;
	if (guards_come) {
		for (int i = 0; i < n; ++i) {
			const auto made = Monster_actor::create_and_place(guard, guard_start(*avatar), Actor::combat_schedule,
			                                                  guard_alignment, true, true);
			watch_npc_proximity(made.get());
			made->set_attack_target(avatar, true);
			made->approach_from_offscreen(avatar, false);
		}
	}
	Actor_vector nearby;
	avatar->search_nearby_actors(nearby, c_any_shapenum, 20);
	int joined = 0;
	for (Actor* npc : nearby) {
		if (npc == avatar || !npc->is_able_to_act() || npc->get_flag(Ireg_game_object::in_party) ||
		    !npc->is_intelligent()) {
			continue;
		}
		const bool joins = (npc->get_shapenum() == guard && guards_come) || npc->effective_alignment() == alignment;
		if (!joins || !npc->can_reach_object(avatar)) {
			continue;
		}
		npc->set_attack_target(avatar, true);
		// Only those who actually attack count toward the limit of three.
		if (++joined == 3) {
			break;
		}
	}
	play_attack_music();
}

void Game_window::summon_guards(Actor* speaker, bool caught) {
	if (armageddon || dungeon_level != 0 || main_actor == nullptr) {
		return;
	}
	const int guard = guard_shape_for_avatar_area();
	int alignment = 0;
	// Without a speaker a witness of alignment 0 is looked for, and alignment stays 0 even if none
	// is found. A given speaker passes on its own alignment.
	if (speaker == nullptr) {
		Actor* second = nullptr;
		speaker = find_witness(second, 0, nullptr);
	} else {
		alignment = speaker->effective_alignment();
	}
	if (speaker != nullptr) {
		if (speaker->has_creature_cries()) {
			if (guard < 0) {
				speaker->say_message(210);
			} else if (caught) {
				speaker->say_message(201);
			} else {
				speaker->say_random_message(198, 199);
			}
		} else if (speaker->can_talk()) {
			if (guard < 0) {
				speaker->say_random_message(48, 51);
			} else if (caught) {
				speaker->say_random_message(60, 62);
			} else {
				speaker->say_random_message(108, 109);
			}
		}
	}
	// Where no guards serve, the call becomes an attack by nearby NPCs of that alignment, with no
	// guards made.
	if (guard < 0) {
		start_attack_on_avatar(0, alignment);
		return;
	}
	Actor* avatar = main_actor;
	// A negative x means there is no room for a guard near the Avatar. None come then, though the
	// speaker has already called out.
	if (World_chunk::find_free_spot(avatar->get_tile_pos(), 5, guard, 0, 0, -1).x < 0) {
		return;
	}
	const int n = Random::below(3) + 1;
	for (int i = 0; i < n; ++i) {
		// These guards come to arrest: unlike those of start_attack_on_avatar, they get the arrest
		// schedule and no attack target.
		const auto made = Monster_actor::create_and_place(guard, guard_start(*avatar), arrest_avatar_schedule,
		                                                  guard_alignment, true, true);
		watch_npc_proximity(made.get());
		made->approach_from_offscreen(avatar, false);
	}
	play_attack_music();
}

bool Game_window::hostile_npc_nearby() const {
	std::vector<Actor*> watched;
	collect_nearby_npcs(watched);
	for (const Actor* npc : watched) {
		const Schedule* s = npc->get_schedule();
		// The null test on the schedule must stay ahead of the started_battle call below.
		if (npc->get_flag(Ireg_game_object::dead) || s == nullptr || npc->effective_alignment() <= Actor::friendly) {
			continue;
		}
		const int type = npc->get_schedule_type();
		// An NPC in combat counts only once its battle has started, whereas one coming to arrest
		// counts at once.
		if ((type == Actor::combat_schedule && s->started_battle()) || type == arrest_avatar_schedule) {
			return true;
		}
	}
	return false;
}
