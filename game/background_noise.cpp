/*
 * Chooses background music and outdoor ambient sounds from the dungeon level, the weather and the
 * hour. Each timer run updates the combat music, works out the situation number, changes the track
 * if that is allowed, may play a bird or cricket sound, and queues the object again. The situation
 * last given a theme is kept in current_kind, so an unchanged situation leaves a playing track
 * alone.
 */
#include "game/background_noise.h"

#include "audio/audio.h"
#include "files/random.h"
#include "game/effects.h"
#include "game/effects_audio.h"
#include "game/gamewin.h"
#include "schedules/combat_schedule.h"
#include "world/game_clock.h"

#include <array>
#include <cstdint>

namespace {
// By day two birds and a bird again, by night crickets twice and silence.
constexpr std::array<uint8_t, 6> ambient_sounds{82, 85, 85, 61, 61, 255};
// Doubles as the track number passed to play_music when ambient music cannot play.
constexpr int silence = 255;

// Combat tracks keep playing, also in a dungeon.
bool is_combat_track(int track) {
	return (track >= translate_music_track(9) && track <= translate_music_track(12)) ||
	       (track >= translate_music_track(15) && track <= translate_music_track(18));
}

// Night, kind 3, has no case of its own and takes the default theme 7.
int theme_of(int kind) {
	switch (kind) {
	case 2:
		return 52;
	case 4:
		return 4;
	case 5:
		return 5;
	case 1:
		return 6;
	default:
		return 7;
	}
}
} // namespace

bool is_background_track(int track) {
	for (const int theme : {4, 5, 6, 7, 8, 52}) {
		if (track == translate_music_track(theme)) {
			return true;
		}
	}
	return false;
}

Background_noise::~Background_noise() {
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	while (queue != nullptr && in_queue() && queue->remove(this)) {
	}
}

// The order sets the priority: a dungeon hides the weather, and storm or snow hides the hour. Hour
// 20 is still day and 21 is night; without a clock it counts as noon.
int Background_noise::situation() const {
	const int hour = gwin->get_clock() != nullptr ? gwin->get_clock()->get_hour() : 12;
	const int weather = gwin->get_effects() != nullptr ? gwin->get_effects()->current_weather() : 0;
	if (gwin->get_dungeon_level() != 0) {
		return 2;
	}
	if (weather == 2) {
		return 4;
	}
	if (weather == 1) {
		return 5;
	}
	return hour >= 6 && hour <= 20 ? 1 : 3;
}

void Background_noise::on_timer(uint64_t now, uintptr_t udata) {
	Effect_audio& audio = Effect_audio::get();
	const int hour = gwin->get_clock() != nullptr ? gwin->get_clock()->get_hour() : 12;
	update_combat_music();
	const int kind = situation();
	int delay = 8000;
	const bool has_player = audio.has_music_player();
	const bool ambient_ok = has_player && audio.can_play_ambient();
	int cur = -1;
	if (has_player) {
		cur = audio.playing_track();
		// A track that has ended gives -1, so the theme starts again even though the kind is the
		// same.
		const bool same = cur != -1 && kind == current_kind;
		if (!same && audio.music_allowed() &&
		    (cur == -1 || is_background_track(cur) || (kind == 2 && !is_combat_track(cur)))) {
			current_kind = kind;
			const int track = ambient_ok ? translate_music_track(theme_of(kind)) : silence;
			audio.play_music(track, true, 0, "<STATIC>/mt32mus.dat");
		}
		if (!ambient_ok) {
			const int playing = audio.playing_track();
			if (playing == 4 || playing == 5 || playing == 6 || playing == 7 || playing == 52) {
				audio.stop_music_track();
			}
		}
		delay = 1000;
		cur = audio.playing_track();
	}
	if (gwin->get_main_actor() != nullptr && gwin->get_roof_lift() > 30 && kind != 2) {
		int sound = -1;
		if (repetitions < 1) {
			if (hour < 6 || hour > 20) {
				sound = ambient_sounds[static_cast<size_t>(Random::below(3) + 3)];
			} else if (!ambient_ok && (!has_player || cur == -1)) {
				sound = ambient_sounds[static_cast<size_t>(Random::below(3))];
			}
			last_sound = sound;
		} else {
			sound = last_sound;
		}
		if (sound >= 0 && sound != silence) {
			audio.play_sound(translate_sound_effect(sound), 192, 0, 0);
			++repetitions;
			// The chance of a quick repeat shrinks: one in two after the first sound, one in three
			// after the second.
			if (Random::below(repetitions + 1) == 0) {
				delay = 500 + Random::below(1000);
			} else {
				repetitions = 0;
				delay = 4000 + Random::below(3000);
			}
		} else {
			repetitions = 0;
		}
	}
	if (Timer_queue* queue = gwin->get_tqueue()) {
		queue->add(now + static_cast<uint64_t>(delay), this, udata);
	}
}
