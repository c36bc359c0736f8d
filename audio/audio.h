#ifndef LNTF_AUDIO_AUDIO_H
#define LNTF_AUDIO_AUDIO_H

#include "audio/sfx_cache.h"
#include "files/file_spec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AudioMixer;
class Flex;
class Music_player;

// Full volume of a sound effect, as callers pass it (the mixer's unity gain).
constexpr int AUDIO_MAX_VOLUME = 256;

// The one object through which the engine makes sound: the user's audio
// settings, the mixer it owns (which owns the music player), music requests
// through the Friend Mode hook, sound effects from the game's effect pack
// with their place in the world, and speech. Main thread only; every call
// into the mixer takes the mixer's own lock.
class Audio {
public:
	// Music may or may not change locally: the Friend Mode hook by default.
	using Music_relay = bool (*)(bool playing, int track, bool repeat, int mode, const std::string& file);
	// Called with 50 (milliseconds) while speech plays; a value above 0 ends
	// the wait and the speech.
	using Speech_wait = std::function<int(int ms)>;

	// Creates the object when there is none and opens it with the configured
	// rate and channels; nothing when it exists and is open.
	static void start_up();
	// Stops the music and deletes the mixer; a later start_up opens it again.
	static void shut_down();
	// Null until start_up.
	static Audio* get_ptr() { return self; }
	// Shuts down and deletes the object, for the program's end and for
	// starting again from other settings.
	static void destroy();

	Audio(const Audio&) = delete;
	Audio& operator=(const Audio&) = delete;

	void open_mixer(int sample_rate, int channels);
	void set_enabled(bool enabled);

	// Music. Track 255 stands for no track.
	bool play_music_track(int track, bool repeat, int mode, const std::string& file);
	bool play_music_file(const std::string& file, int track, bool repeat, int mode);
	void stop_music();
	int current_music_track() const;
	bool is_music_track_playing(int track) const;
	Music_player* music_player() const;

	void reset_mixer();
	void pause_audio();
	void resume_audio();
	// Whether a voice (speech-format) sample plays.
	bool any_sound_playing() const;

	// Percent, limited to 0..100; store writes the setting (the file is not saved).
	void set_speech_volume(int percent, bool store);
	void set_effects_volume(int percent, bool store);

	bool is_audio_enabled() const { return audio_enabled; }
	bool is_speech_enabled() const { return speech_enabled; }
	bool is_music_enabled() const { return music_enabled; }
	bool are_effects_enabled() const { return effects_enabled; }
	void set_speech_enabled(bool on) { speech_enabled = on; }
	void set_music_enabled(bool on) { music_enabled = on; }
	void set_effects_enabled(bool on) { effects_enabled = on; }
	bool is_speech_with_subs() const { return speech_with_subs; }
	void set_speech_with_subs(bool on) { speech_with_subs = on; }
	bool is_open() const { return open; }
	int get_speech_volume() const { return speech_volume; }
	int get_effects_volume() const { return effects_volume; }
	// 0 never, 1 limited, 2 auto, 3 endless.
	int get_music_looping() const { return music_looping; }
	void set_music_looping(int mode) { music_looping = mode >= 0 && mode <= 3 ? mode : 2; }
	AudioMixer* get_mixer() const { return mixer.get(); }
	void set_music_relay(Music_relay relay) { music_relay = relay; }

	// Sound effects: numbers are entries of the effect pack; volume 0..256;
	// balance negative left, positive right; repeat is the mixer's loop count;
	// distance 0 full, 256 silent.
	void open_sound_effect_pack();
	int play_sound_effect(int num, int volume = AUDIO_MAX_VOLUME, int balance = 0, int repeat = 0, int distance = 0);
	// At a tile of the world, placed by its distance to the view.
	int play_sound_effect_at(int num, int tx, int ty, int tz, int volume = AUDIO_MAX_VOLUME, int repeat = 0);
	// Sees every effect asked for at a tile (whether or not it can sound),
	// for whoever records what the world played; null for none.
	using Effect_watch = void (*)(int num, int tx, int ty, int tz, int volume);
	void set_effect_watch(Effect_watch watch) { effect_watch = watch; }
	template <class Position>
		requires requires(const Position& p) { p.x + p.y + p.z; }
	int play_sound_effect_at(int num, const Position& pos, int volume = AUDIO_MAX_VOLUME, int repeat = 0) {
		return play_sound_effect_at(num, pos.x, pos.y, pos.z, volume, repeat);
	}
	// At the footprint centre of the object's outermost owner, so a sound in
	// a backpack comes from whoever carries it.
	template <class Object>
	int play_sound_effect_from_object(int num, const Object* obj, int volume = AUDIO_MAX_VOLUME, int repeat = 0) {
		if (obj == nullptr) {
			return -1;
		}
		const auto pos = obj->get_top_owner_const()->footprint_center();
		return play_sound_effect_at(num, pos.x, pos.y, pos.z, volume, repeat);
	}
	// Re-places a playing effect; -1 when it has ended or the place is out of
	// hearing (it is then stopped).
	int move_sound_effect(int instance, int tx, int ty, int tz);
	template <class Position>
		requires requires(const Position& p) { p.x + p.y + p.z; }
	int move_sound_effect(int instance, const Position& pos) {
		return move_sound_effect(instance, pos.x, pos.y, pos.z);
	}
	template <class Object>
	int move_sound_effect_with_object(int instance, const Object* obj) {
		if (obj == nullptr) {
			return -1;
		}
		const auto pos = obj->get_top_owner_const()->footprint_center();
		return move_sound_effect(instance, pos.x, pos.y, pos.z);
	}
	void stop_sound_effect(int instance);
	bool sound_effect_playing(int num);
	void flush_sound_effects();
	// Entry `num` of another archive, uncached.
	int play_sound_effect_from_file(const File_spec& file, int num, int volume = AUDIO_MAX_VOLUME, int balance = 0,
	                                int repeat = 0, int distance = 0);
	// A sample held in memory (copied) at volume x effects volume / 100.
	int play_effect_data(const uint8_t* bytes, size_t length, bool repeat, int volume);

	// Speech. The repeat flags are accepted and not applied: speech plays once.
	bool play_speech(int num, bool repeat = false);
	int play_speech_data(const uint8_t* bytes, size_t length, bool repeat, int volume);
	int play_speech_entry(const File_spec& file, const File_spec& patch, bool repeat, int volume);
	void cancel_speech();
	bool speech_playing() const;
	// -1 without speech, 0 when it ended by itself, else the callback's answer.
	int wait_for_speech(const Speech_wait& callback = {});
	// Takes the bytes; starts them at once with speech priority.
	int play_sample_buffer(std::unique_ptr<uint8_t[]> bytes, size_t length, bool repeat, int volume);

	int get_speech_instance() const { return speech_instance; }
	const Sfx_cache& get_sample_cache() const { return sample_cache; }
	const std::map<int, std::vector<int>>& get_playing_effects() const { return playing_effects; }
	bool has_sound_effect_pack() const { return sfx_file != nullptr; }

private:
	Audio();
	~Audio();

	// Opens the mixer with the configured rate and channels.
	void open_from_settings();
	Corvath::AudioSample* cached_sound_effect(Flex& archive, int num);
	int play_sound_effect_now(int num, int volume, int balance, int repeat, int distance);
	// Starts a sample paused, places it, then lets it play.
	int start_placed(Corvath::AudioSample* sample, int volume, int balance, int repeat, int distance);

	static Audio* self;

	bool speech_enabled = true;
	bool music_enabled = true;
	bool effects_enabled = true;
	bool speech_with_subs = false;
	int current_track = -1;
	int speech_volume = 100;
	int effects_volume = 100;
	Sfx_cache sample_cache;
	bool open = false;
	std::unique_ptr<AudioMixer> mixer;
	int speech_instance = -1;
	bool audio_enabled = true;
	std::unique_ptr<Flex> sfx_file;
	int music_looping = 2;
	std::map<int, std::vector<int>> playing_effects;
	Music_relay music_relay;
	Effect_watch effect_watch = nullptr;
};

// The effect pack lookups the options dialog and the start menu show.
bool find_sfx_pack_file(const std::string& name, std::string& out);
bool find_configured_sfx_pack(const std::string& game_name, std::string& out);
bool find_sqsfx_pack(int game, std::string& out);
bool find_jmsfx_pack(int game, std::string& out);
bool find_other_sfx_pack(int game, std::string& out);

// Distance (0 to 256, 257 out of hearing) and balance of a sound at a tile,
// seen from the view centre at the lift of the actor the view follows.
void sound_volume_for_position(int tx, int ty, int tz, int& distance, int& balance);

// The engine names tracks and effects by their Black Gate numbers; under
// Serpent Isle these tables translate them (-1: no counterpart). Null under
// every other game.
extern const int32_t* si_track_translation;
extern const int32_t* si_sfx_translation;
constexpr int si_track_translation_count = 71;
constexpr int si_sfx_translation_count = 117;
// The number to play: translated where a table is set and covers it.
int translate_music_track(int track);
int translate_sound_effect(int num);

#endif
