/*
 * Keeps the user's audio settings and turns music and volume requests into calls on the mixer it
 * owns. start_up creates the single object, whose constructor reads the settings and stores some
 * back in plain form, then opens a mixer; shut_down drops the mixer but keeps the object for
 * another start_up, and destroy ends both. Two flags govern the rest: audio_enabled is the master
 * switch, open tells that a mixer was made. Track requests and stops pass the relay before they
 * reach the mixer's music player.
 */
#include "audio/audio.h"

#include "audio/audio_mixer.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/flex.h"
#include "friend/state_relays.h"

#include <algorithm>
#include <cassert>

Audio* Audio::self = nullptr;

namespace {
constexpr int mixer_channels = 32;

int limit_percent(int percent) {
	return std::clamp(percent, 0, 100);
}

// Audio switches count as off only when they say "no"; the defaults "---"
// leave them on.
bool read_switch(const char* key, const char* default_value) {
	std::string text = default_value;
	if (config != nullptr) {
		config->get_string_cstr(key, text, default_value);
	}
	return text != "no";
}

// A stored 150 comes back as 100 and -5 as 0; without a config the answer is 100.
int read_percent(const char* key) {
	int32_t value = 100;
	if (config != nullptr) {
		config->get_int_cstr(key, value, 100);
	}
	return limit_percent(value);
}

// The looping setting and the text it is stored as.
int read_looping(std::string& normal) {
	std::string text = "auto";
	if (config != nullptr) {
		config->get_string_cstr("config/audio/midi/looping", text, "auto");
	}
	if (text == "no" || text == "never") {
		normal = "never";
		return 0;
	}
	if (text == "limited" || text == "endless") {
		normal = text;
		return text == "limited" ? 1 : 3;
	}
	// Unknown text ends here too, so the constructor replaces it with "auto" in the settings.
	normal = "auto";
	return 2;
}
}  // namespace

Audio::Audio() : music_relay(relay_music) {
	assert(self == nullptr);
	audio_enabled = read_switch("config/audio/enabled", "yes");
	if (config != nullptr) {
		config->set_string("config/audio/enabled", audio_enabled ? "yes" : "no", false);
	}
	effects_volume = read_percent("config/audio/effects/sfx_volume");
	speech_volume = read_percent("config/audio/speech/speech_volume");
	if (config != nullptr) {
		config->set_int("config/audio/effects/sfx_volume", effects_volume, false);
		config->set_int("config/audio/speech/speech_volume", speech_volume, false);
	}
	speech_enabled = read_switch("config/audio/speech/enabled", "yes");
	speech_with_subs = read_switch("config/audio/speech/with_subs", "no");
	music_enabled = read_switch("config/audio/midi/enabled", "---");
	effects_enabled = read_switch("config/audio/effects/enabled", "---");
	std::string looping_text;
	music_looping = read_looping(looping_text);
	if (config != nullptr) {
		std::string stored;
		config->get_string_cstr("config/audio/midi/looping", stored, "");
		// A stored "no" becomes "never" here; text already in its normal form is not set again.
		if (!config->has_key("config/audio/midi/looping") || stored != looping_text) {
			config->set_string("config/audio/midi/looping", looping_text.c_str(), false);
		}
		config->write_back();
	}
}

// When destroy deletes the object, shut_down has already dropped the mixer, so the flush is then
// given a null one.
Audio::~Audio() {
	sfx_cache_flush(sample_cache, mixer.get());
	mixer.reset();
}

void Audio::start_up() {
	if (self == nullptr) {
		self = new Audio();
	}
	// While audio is switched off open_mixer returns early and open stays false, so a later
	// start_up tries again.
	if (!self->open) {
		self->open_from_settings();
	}
}

void Audio::shut_down() {
	if (self == nullptr || !self->open) {
		return;
	}
	// Has to come before the mixer goes, because the music player belongs to the mixer.
	self->stop_music();
	self->mixer.reset();
	self->open = false;
	// Ids of the old mixer would name the new mixer's sounds.
	self->speech_instance = -1;
	self->playing_effects.clear();
}

void Audio::destroy() {
	shut_down();
	delete self;
	self = nullptr;
}

void Audio::open_from_settings() {
	int32_t rate = 44100;
	bool stereo = true;
	if (config != nullptr) {
		config->get_int_cstr("config/audio/sample_rate", rate, 44100);
		config->get_bool_cstr("config/audio/stereo", stereo, true);
	}
	open_mixer(rate, stereo ? 2 : 1);
}

void Audio::open_mixer(int sample_rate, int channels) {
	if (!audio_enabled) {
		return;
	}
	// The new mixer is complete before the assignment deletes the old one, so both exist for a
	// moment; AudioMixer's destructor allows for that when it clears its instance pointer.
	auto fresh = std::make_unique<AudioMixer>(sample_rate, channels == 2, mixer_channels);
	mixer = std::move(fresh);
	mixer->open_music_player();
	// Tells that a mixer object exists, not that a device opened: a mixer without a device still
	// sets this, and its music_player() stays null.
	open = true;
}

void Audio::set_enabled(bool enabled) {
	if (enabled) {
		if (audio_enabled) {
			return;
		}
		audio_enabled = true;
		// Switching off leaves the mixer in place, so switching on again usually finds it open and
		// reuses it.
		if (!open) {
			open_from_settings();
		}
		return;
	}
	if (!audio_enabled || !open) {
		return;
	}
	sfx_cache_flush(sample_cache, mixer.get());
	playing_effects.clear();
	// stop_music reaches the player only while audio_enabled is still true, so the flag is cleared
	// after it.
	stop_music();
	audio_enabled = false;
}

bool Audio::play_music_track(int track, bool repeat, int mode, const std::string& file) {
	// A false answer from the relay means nothing changes locally, not even current_track.
	if (!music_relay(true, track, repeat, mode, file)) {
		return false;
	}
	// Remembered before the checks below, so current_music_track can name the track even when
	// music is off and nothing sounds.
	current_track = track == 255 ? -1 : track;
	Music_player* player = music_player();
	if (!audio_enabled || !music_enabled || player == nullptr) {
		return false;
	}
	// Looping mode 0 overrides the caller's repeat flag.
	return player->play_track(track, repeat && music_looping != 0, mode, file);
}

// Neither asks the relay nor touches current_track, unlike play_music_track.
bool Audio::play_music_file(const std::string& file, int track, bool repeat, int mode) {
	Music_player* player = music_player();
	if (!audio_enabled || !music_enabled || player == nullptr) {
		return false;
	}
	return player->play_named_file(file, track, repeat && music_looping != 0, mode);
}

void Audio::stop_music() {
	if (!music_relay(false, -1, false, 0, std::string())) {
		return;
	}
	current_track = -1;
	// music_enabled is not asked, so music still playing after that switch went off can be
	// stopped.
	if (Music_player* player = music_player(); audio_enabled && player != nullptr) {
		player->stop_track(true);
	}
}

// The player's own answer counts while music can sound; otherwise this is the last track
// requested, or -1.
int Audio::current_music_track() const {
	Music_player* player = music_player();
	if (audio_enabled && music_enabled && player != nullptr) {
		return player->playing_track();
	}
	return current_track;
}

bool Audio::is_music_track_playing(int track) const {
	Music_player* player = music_player();
	return player != nullptr && player->is_track_playing(track);
}

Music_player* Audio::music_player() const {
	return mixer ? mixer->get_music_player() : nullptr;
}

void Audio::reset_mixer() {
	if (audio_enabled && mixer) {
		mixer->reset();
	}
}

void Audio::pause_audio() {
	if (audio_enabled && mixer) {
		mixer->pause_all(true);
	}
}

void Audio::resume_audio() {
	if (audio_enabled && mixer) {
		mixer->pause_all(false);
	}
}

bool Audio::any_sound_playing() const {
	return mixer && mixer->is_voice_playing();
}

void Audio::set_speech_volume(int percent, bool store) {
	speech_volume = limit_percent(percent);
	if (mixer && speech_instance != -1 && mixer->is_instance_playing(speech_instance)) {
		// The mixer takes 0 to 255 here: 50 percent gives 50 * 255 / 100 = 127. Speech already
		// playing changes at once.
		const int volume = speech_volume * 255 / 100;
		mixer->set_volume(speech_instance, volume, volume);
	}
	if (store && config != nullptr) {
		config->set_int("config/audio/speech/speech_volume", speech_volume, false);
	}
}

// Changes only the stored percentage; unlike speech, effects already playing are not touched here.
void Audio::set_effects_volume(int percent, bool store) {
	effects_volume = limit_percent(percent);
	if (store && config != nullptr) {
		config->set_int("config/audio/effects/sfx_volume", effects_volume, false);
	}
}
