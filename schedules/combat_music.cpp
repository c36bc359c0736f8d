// The music of fights: the kinds and their tracks, following the battle
// outside combat mode, and the end of a battle.
#include "schedules/combat_schedule.h"

#include "actors/actor.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"

#include <array>
#include <vector>

namespace {
// The tracks of kinds 0-7 by their standard numbers.
constexpr std::array<int, 8> kind_tracks{9, 11, 12, 15, 16, 10, 18, 17};
constexpr uint32_t long_battle_ms = 15999;

// The kind whose track plays; -1 for a track of no kind.
int kind_of_track(int track) {
	// The comparison uses translated numbers, since the playing track was started with one. If two
	// kinds translate to the same track, the lower kind wins.
	for (int kind = 0; kind < static_cast<int>(kind_tracks.size()); kind++) {
		if (combat_music_track(kind) == track) {
			return kind;
		}
	}
	return -1;
}
} // namespace

int combat_music_track(int kind) {
	if (kind < 0 || kind >= static_cast<int>(kind_tracks.size())) {
		return -1;
	}
	return translate_music_track(kind_tracks[static_cast<size_t>(kind)]);
}

void play_combat_music(int kind, bool repeat) {
	Audio* audio = Audio::get_ptr();
	const int track = combat_music_track(kind);
	if (audio == nullptr || track < 0) {
		return;
	}
	audio->play_music_track(track, repeat, Music_player::mode_either, "<STATIC>/mt32mus.dat");
}

void update_combat_music() {
	const Game_window* gwin = Game_window::get_instance();
	const Audio* audio = Audio::get_ptr();
	if (gwin == nullptr || audio == nullptr || gwin->in_combat()) {
		return;
	}
	const bool hostile = gwin->hostile_npc_nearby();
	// Kinds 1, 2 and 5 give way to a single run of kind 6 once no hostile NPC is near. Kinds 0, 3,
	// 4, 6 and 7 are left to play. Other music yields to kind 5 when a hostile appears, and the
	// next call finds that playing and does not restart it.
	switch (kind_of_track(audio->current_music_track())) {
	case 0: case 3: case 4: case 6: case 7:
		break;
	case 1: case 2: case 5:
		if (!hostile) {
			play_combat_music(6, false);
		}
		break;
	default:
		if (hostile) {
			play_combat_music(5, true);
		}
		break;
	}
}

void play_combat_end_music() {
	if (!Combat_schedule::battle_running()) {
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	std::vector<Actor*> nearby;
	gwin->collect_nearby_npcs(nearby);
	for (const Actor* actor : nearby) {
		// One living opponent nearby keeps the battle going, unless its attack mode is 7.
		if (actor != nullptr && !actor->get_flag(Ireg_game_object::dead) && actor->get_attack_mode() != 7 &&
		    actor->effective_alignment() > Actor::friendly) {
			return;
		}
	}
	const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
	Combat_schedule::battle_end_time = now;
	// Unsigned subtraction gives the right length even if the clock wrapped during the battle.
	const uint32_t length = now - Combat_schedule::battle_start_time;
	if (length > long_battle_ms) {
		const int seconds = static_cast<int>(length / 1000);
		// The chance of kind 0 grows with the length: 30 seconds give 30 in 60, and from 60
		// seconds on it is certain.
		play_combat_music(Random::below(60) < seconds ? 0 : 3, false);
	} else {
		play_combat_music(3, false);
	}
}
