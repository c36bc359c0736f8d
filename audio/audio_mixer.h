#ifndef LNTF_AUDIO_AUDIO_MIXER_H
#define LNTF_AUDIO_AUDIO_MIXER_H

#include "audio/audio_sample.h"
#include "audio/mixer_channel.h"

#include <SDL3/SDL_audio.h>

#include <cstdint>
#include <memory>
#include <vector>

class Music_player;

// The software mixer: an SDL3 audio stream pulls signed 16-bit samples, into
// which the music player's MIDI driver renders first and then every playing
// channel adds its sample. Samples are steered by instance id; every
// main-thread operation takes the stream's lock, which SDL also holds around
// the callback, so a channel never changes in the middle of a mix.
class AudioMixer {
public:
	// The priorities callers start their samples with.
	static constexpr int effect_priority = 0;
	static constexpr int speech_priority = 128;
	static constexpr int music_priority = 2147483647;
	static constexpr uint32_t unit_pitch = 0x10000;
	// Rates a device can play; any other asks for the default instead, so
	// that no buffer is sized from a stray setting.
	static constexpr int lowest_rate = 8000;
	static constexpr int highest_rate = 192000;
	static constexpr int default_rate = 44100;

	// Opens the default playback device. A mixer whose device did not open
	// stays closed and answers every operation neutrally. With start_device
	// false the device is opened but held paused, so that the caller pulls the
	// mix itself.
	AudioMixer(int sample_rate, bool stereo, int num_channels, bool start_device = true);
	~AudioMixer();
	AudioMixer(const AudioMixer&) = delete;
	AudioMixer& operator=(const AudioMixer&) = delete;

	// The mixer from its construction to its destruction; null otherwise.
	static AudioMixer* get_instance() { return instance; }

	bool is_open() const { return open; }
	int get_sample_rate() const { return sample_rate; }
	bool get_stereo() const { return stereo; }
	Music_player* get_music_player() const { return music_player.get(); }
	size_t scratch_size() const { return scratch.size(); }
	size_t channel_count() const { return channels.size(); }

	void open_music_player();
	void destroy_midi();

	// loop: -1 for ever, 0 once, N plays N + 1 times; pitch 16.16 (0x10000
	// plays at the sample's own rate); volumes 0 to 256. -1 when no channel
	// of lower priority is free, or the sample cannot be played.
	int play_sample(Corvath::AudioSample* sample, int loop, int priority, bool paused, int pitch, int left_volume,
	                int right_volume);
	// The id after `counter`; ids wrap to 0 past the largest int.
	static int next_instance_id(int counter) { return counter == 2147483647 ? 0 : counter + 1; }

	bool is_instance_playing(int instance);
	void stop_instance(int instance);
	int loop_count(int instance);
	void set_loop_count(int instance, int count);
	void set_paused(int instance, bool paused);
	bool is_paused(int instance);
	void set_volume(int instance, int left, int right);
	void get_volume(int instance, int& left, int& right);
	// Distance 0 full volume, 256 or more silent; angle -256 fully left to
	// 256 fully right. True while the channel still holds its sample.
	bool set_position(int instance, int distance, int angle);
	void get_position(int instance, int& distance, int& angle);
	int sample_length_ms(int instance);
	int sample_position_ms(int instance);

	void stop_sample(Corvath::AudioSample* sample);
	void reset();
	void pause_all(bool paused);
	// A voice is a sample of the speech format.
	bool is_voice_playing();

	void mix_all(int16_t* buffer, uint32_t bytes);
	static void SDLCALL stream_callback(void* userdata, SDL_AudioStream* stream, int additional_amount,
	                                    int total_amount);

private:
	// The channel that carries the id, or null (also when closed).
	Mixer_channel* find_instance(int instance);

	struct Device {
		SDL_AudioDeviceID id = 0;
		SDL_AudioStream* stream = nullptr;
	};

	// Holds the stream lock for a scope; does nothing without a stream.
	class Lock {
	public:
		explicit Lock(SDL_AudioStream* s) : stream(s) {
			if (stream != nullptr) {
				SDL_LockAudioStream(stream);
			}
		}
		~Lock() {
			if (stream != nullptr) {
				SDL_UnlockAudioStream(stream);
			}
		}
		Lock(const Lock&) = delete;
		Lock& operator=(const Lock&) = delete;

	private:
		SDL_AudioStream* stream;
	};

	static AudioMixer* instance;

	bool open = false;
	int sample_rate = 0;
	bool stereo = false;
	std::unique_ptr<Music_player> music_player;
	std::vector<int16_t> scratch;
	std::vector<std::unique_ptr<Mixer_channel>> channels;
	int instance_counter = 0;
	std::unique_ptr<Device> device;
	SDL_AudioStream* stream = nullptr;
};

#endif
