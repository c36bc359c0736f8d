/*
 * Sound and music requests are forwarded to the audio singleton, or to its music player, which is
 * looked up afresh on each call. With no singleton, play and stop requests do nothing and sound
 * calls return -1, so callers need no check of their own. They reach these methods through get(),
 * which prefers the object last given to set().
 */
#include "game/effects_audio.h"

#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"

namespace {
// Not owned: the object must outlive its installation, until set() gets null or another one.
Effect_audio* installed = nullptr;
} // namespace

Effect_audio& Effect_audio::get() {
	static Effect_audio engine;
	return installed != nullptr ? *installed : engine;
}

void Effect_audio::set(Effect_audio* audio) {
	installed = audio;
}

int Effect_audio::play_sound(int num, int volume, int balance, int repeat) {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr ? audio->play_sound_effect(num, volume, balance, repeat) : -1;
}

int Effect_audio::play_sound_at(int num, const Tile_pos& pos, int volume) {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr ? audio->play_sound_effect_at(num, pos.x, pos.y, pos.z, volume) : -1;
}

int Effect_audio::move_sound(int instance, const Tile_pos& pos) {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr ? audio->move_sound_effect(instance, pos.x, pos.y, pos.z) : -1;
}

void Effect_audio::stop_sound(int instance) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_sound_effect(instance);
	}
}

bool Effect_audio::has_music_player() const {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->music_player() != nullptr;
}

int Effect_audio::playing_track() const {
	Audio* audio = Audio::get_ptr();
	// The player can be null even when the audio exists, so both are tested.
	Music_player* player = audio != nullptr ? audio->music_player() : nullptr;
	return player != nullptr ? player->playing_track() : -1;
}

bool Effect_audio::can_play_ambient() const {
	std::string digital = "no";
	if (config != nullptr) {
		config->get_string("config/audio/midi/use_oggs", digital, "no");
	}
	// The setting decides before any audio lookup, so "yes" gives true even without an audio
	// object; any other spelling, such as "Yes", falls through to the MT-32 test.
	if (digital == "yes") {
		return true;
	}
	Audio* audio = Audio::get_ptr();
	Music_player* player = audio != nullptr ? audio->music_player() : nullptr;
	return player != nullptr && player->is_mt32_output();
}

bool Effect_audio::music_allowed() const {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->is_open() && audio->is_audio_enabled() && audio->is_music_enabled();
}

void Effect_audio::play_music(int track, bool repeat, int mode, const std::string& file) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_track(track, repeat, mode, file);
	}
}

void Effect_audio::stop_music_track() {
	Audio* audio = Audio::get_ptr();
	if (Music_player* player = audio != nullptr ? audio->music_player() : nullptr) {
		player->stop_track(false);
	}
}
