/*
 * Mixes the music and a fixed set of sample channels into one SDL audio stream. The constructor
 * opens the stream and makes the channels; play_sample puts a sound on one of them and returns an
 * id, by which the other calls find that channel again. SDL's audio thread asks for data through
 * stream_callback, which has mix_all fill scratch and hands it to the stream. Channels and the
 * music player pointer are shared with that thread, so callers change them under a Lock on the
 * stream. If no device opens, open stays false and play_sample returns -1.
 */
#include "audio/audio_mixer.h"

#include "audio/music_player.h"

#include <SDL3/SDL_init.h>

#include <cstring>
#include <exception>
#include <iostream>

AudioMixer* AudioMixer::instance = nullptr;

AudioMixer::AudioMixer(int rate, bool want_stereo, int num_channels, bool start_device) {
	instance = this;
	std::cout << "Creating AudioMixer..." << std::endl;
	if (rate < lowest_rate || rate > highest_rate) {
		std::cerr << "Sample rate " << rate << " Hz is outside " << lowest_rate << " to " << highest_rate
		          << " Hz; using " << default_rate << " Hz" << std::endl;
		rate = default_rate;
	}

	const SDL_AudioSpec wanted{SDL_AUDIO_S16, want_stereo ? 2 : 1, rate};
	// About 1/30 s of output, rounded up to a power of two.
	uint32_t frames = 1;
	if (rate >= 30) {
		// At 44100 Hz least is 1470 and frames ends at 2048. The test is <=, so a least that is
		// itself a power of two still moves up to the next one.
		const uint32_t least = static_cast<uint32_t>(rate) / 30;
		while (frames <= least) {
			frames <<= 1;
		}
	}

	if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
		return;
	}
	stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &wanted, stream_callback, this);
	if (stream == nullptr) {
		// Balances the successful init here, because the destructor quits the subsystem only when
		// there is a stream.
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
		return;
	}
	open = true;
	SDL_AudioSpec got{};
	SDL_GetAudioStreamFormat(stream, &got, nullptr);
	std::cout << "Audio opened using format: " << got.freq << " Hz from desired " << rate << " Hz " << got.channels
	          << " Channels" << std::endl;
	device = std::make_unique<Device>(Device{SDL_GetAudioStreamDevice(stream), stream});
	{
		Lock lock(stream);
		sample_rate = got.freq;
		stereo = got.channels == 2;
		// Two samples per frame, enough for stereo: 2048 frames give 4096 samples. The callback
		// enlarges it when SDL asks for more.
		scratch.assign(2 * size_t{frames}, 0);
		for (int i = 0; i < num_channels; ++i) {
			channels.push_back(std::make_unique<Mixer_channel>(static_cast<uint32_t>(sample_rate), stereo));
		}
	}
	if (start_device) {
		// SDL opens the device paused, so no sound is drawn until this call, when the channels
		// exist.
		SDL_ResumeAudioDevice(device->id);
	}
}

AudioMixer::~AudioMixer() {
	std::cout << "Destroying AudioMixer..." << std::endl;
	// Goes first, while the stream still exists, because destroy_midi locks it.
	if (music_player) {
		destroy_midi();
	}
	if (stream != nullptr) {
		// The stream closes the device it opened; after this the callback
		// never runs again.
		SDL_DestroyAudioStream(stream);
		stream = nullptr;
		SDL_QuitSubSystem(SDL_INIT_AUDIO);
	}
	// A mixer that replaced this one keeps the pointer.
	if (instance == this) {
		instance = nullptr;
	}
	device.reset();
	// Only now, with the stream gone, can no callback be walking the channels.
	channels.clear();
}

void AudioMixer::open_music_player() {
	if (music_player || !open) {
		return;
	}
	// Built before the lock is taken, and the timbres are loaded after it is released, so the
	// audio thread waits only for the pointer to be set.
	auto player = std::make_unique<Music_player>();
	Music_player* made = player.get();
	{
		Lock lock(stream);
		music_player = std::move(player);
	}
	made->load_timbre_set();
}

void AudioMixer::destroy_midi() {
	std::cout << "Destroying MidiDriver..." << std::endl;
	if (!music_player) {
		return;
	}
	music_player->stop_track(true);
	music_player->close_driver();
	// Declared outside the locked block: the player is detached under the lock, but its destructor
	// runs after the lock is released.
	std::unique_ptr<Music_player> gone;
	{
		Lock lock(stream);
		gone = std::move(music_player);
	}
}

// Returns the id of the started sound, or -1 when it cannot start. The first idle channel is
// taken; with none idle, a sound of lower priority has to give way.
int AudioMixer::play_sample(Corvath::AudioSample* sample, int loop, int priority, bool paused, int pitch,
                            int left_volume, int right_volume) {
	if (!open || channels.empty() || sample == nullptr || pitch <= 0) {
		return -1;
	}
	Lock lock(stream);
	Mixer_channel* chosen = nullptr;
	for (const auto& channel : channels) {
		if (!channel->is_playing()) {
			chosen = channel.get();
			break;
		}
	}
	if (chosen == nullptr) {
		chosen = channels.front().get();
		for (const auto& channel : channels) {
			// Among equals the first channel stays chosen. With busy channels at 5, 2 and 2, a new
			// sound of priority 3 takes the second, while one of priority 2 is turned down.
			if (channel->get_priority() < chosen->get_priority()) {
				chosen = channel.get();
			}
		}
		if (priority <= chosen->get_priority()) {
			return -1;
		}
	}
	const int id = next_instance_id(instance_counter);
	try {
		if (!chosen->play(sample, loop, priority, paused, static_cast<uint32_t>(pitch), left_volume, right_volume,
		                  id)) {
			return -1;
		}
	} catch (const std::exception& err) {
		std::cerr << err.what() << std::endl;
		return -1;
	}
	// The counter moves on only after a successful start, so a failed one uses up no id.
	instance_counter = id;
	return id;
}

// The caller holds the Lock, since the channel returned is used after this ends. Negative ids find
// nothing, so the -1 of a failed play_sample can be passed on as an id.
Mixer_channel* AudioMixer::find_instance(int id) {
	if (id < 0 || !open) {
		return nullptr;
	}
	for (const auto& channel : channels) {
		if (channel->get_instance() == id) {
			return channel.get();
		}
	}
	return nullptr;
}

bool AudioMixer::is_instance_playing(int id) {
	Lock lock(stream);
	Mixer_channel* channel = find_instance(id);
	// A channel is matched by its id whether or not it still plays, so both are asked.
	return channel != nullptr && channel->is_playing();
}

void AudioMixer::stop_instance(int id) {
	Lock lock(stream);
	if (Mixer_channel* channel = find_instance(id)) {
		channel->stop();
	}
}

int AudioMixer::loop_count(int id) {
	Lock lock(stream);
	Mixer_channel* channel = find_instance(id);
	return channel != nullptr ? channel->get_loop_count() : 0;
}

void AudioMixer::set_loop_count(int id, int count) {
	Lock lock(stream);
	if (Mixer_channel* channel = find_instance(id)) {
		channel->set_loop_count(count);
	}
}

void AudioMixer::set_paused(int id, bool paused) {
	Lock lock(stream);
	if (Mixer_channel* channel = find_instance(id)) {
		channel->set_paused(paused);
	}
}

bool AudioMixer::is_paused(int id) {
	Lock lock(stream);
	Mixer_channel* channel = find_instance(id);
	return channel != nullptr && channel->is_paused();
}

void AudioMixer::set_volume(int id, int left, int right) {
	Lock lock(stream);
	if (Mixer_channel* channel = find_instance(id)) {
		channel->set_volume(left, right);
	}
}

// For an unknown id left and right keep the values the caller gave them; get_position treats its
// arguments the same way.
void AudioMixer::get_volume(int id, int& left, int& right) {
	Lock lock(stream);
	if (Mixer_channel* channel = find_instance(id)) {
		channel->get_volume(left, right);
	}
}

bool AudioMixer::set_position(int id, int distance, int angle) {
	Lock lock(stream);
	Mixer_channel* channel = find_instance(id);
	if (channel == nullptr) {
		return false;
	}
	channel->set_position(distance, angle);
	// False tells the caller that the sound has ended, even though its channel was still found.
	return channel->is_playing();
}

void AudioMixer::get_position(int id, int& distance, int& angle) {
	Lock lock(stream);
	if (Mixer_channel* channel = find_instance(id)) {
		channel->get_position(distance, angle);
	}
}

int AudioMixer::sample_length_ms(int id) {
	Lock lock(stream);
	Mixer_channel* channel = find_instance(id);
	return channel != nullptr ? channel->length_ms() : -1;
}

int AudioMixer::sample_position_ms(int id) {
	Lock lock(stream);
	Mixer_channel* channel = find_instance(id);
	return channel != nullptr ? channel->position_ms() : -1;
}

// One sample may play on several channels at once, so the loop does not end at the first match.
void AudioMixer::stop_sample(Corvath::AudioSample* sample) {
	if (!open || sample == nullptr) {
		return;
	}
	Lock lock(stream);
	for (const auto& channel : channels) {
		if (channel->get_sample() == sample) {
			channel->stop();
		}
	}
}

void AudioMixer::reset() {
	if (!open) {
		return;
	}
	std::cout << "Resetting AudioMixer..." << std::endl;
	if (music_player) {
		music_player->stop_track(false);
	}
	Lock lock(stream);
	for (const auto& channel : channels) {
		channel->stop();
	}
	// Drops what is already queued, so that a reset falls silent at once.
	SDL_ClearAudioStream(stream);
}

// Sets every channel alike: resuming also wakes a channel that was paused by itself through
// set_paused.
void AudioMixer::pause_all(bool paused) {
	if (!open || channels.empty()) {
		return;
	}
	Lock lock(stream);
	for (const auto& channel : channels) {
		channel->set_paused(paused);
	}
	if (music_player) {
		music_player->set_midi_paused(paused);
	}
}

bool AudioMixer::is_voice_playing() {
	if (!open) {
		return false;
	}
	Lock lock(stream);
	for (const auto& channel : channels) {
		// The sample is looked at only on a playing channel, as an idle one may have none.
		if (channel->is_playing() && channel->get_sample()->rate_may_change()) {
			return true;
		}
	}
	return false;
}

// Runs inside the stream callback and takes no Lock itself. The buffer is cleared first, so with
// no music and no playing channel the result is silence; bytes counts bytes, not samples.
void AudioMixer::mix_all(int16_t* buffer, uint32_t bytes) {
	std::memset(buffer, 0, bytes);
	if (music_player) {
		music_player->produce_midi_samples(buffer, bytes);
	}
	for (const auto& channel : channels) {
		if (channel->is_playing()) {
			channel->mix_into(buffer, bytes);
		}
	}
}

void SDLCALL AudioMixer::stream_callback(void* userdata, SDL_AudioStream* out, int additional_amount,
                                         int total_amount) {
	(void)total_amount;
	auto* self = static_cast<AudioMixer*>(userdata);
	if (additional_amount < 0) {
		return;
	}
	// Nothing may escape into SDL's audio thread; a failed mix puts nothing.
	try {
		// SDL takes whole sample frames only: anything else it refuses
		// outright, and the device would run dry.
		const uint32_t frame = self->stereo ? 4u : 2u;
		// Rounds up to whole frames: a stereo request for 4097 bytes becomes 4100, which is 2050
		// samples in scratch.
		const uint32_t bytes = (static_cast<uint32_t>(additional_amount) + frame - 1) / frame * frame;
		const size_t needed = bytes / 2;
		// The buffer grows and never shrinks, so later requests of the same size allocate nothing.
		// A request for 0 bytes needs no growth and leaves through the branch below.
		if (self->scratch.size() < needed) {
			self->scratch.resize(needed, 0);
		} else if (additional_amount == 0) {
			return;
		}
		if (self->open) {
			self->mix_all(self->scratch.data(), bytes);
		}
		SDL_PutAudioStreamData(out, self->scratch.data(), static_cast<int>(bytes));
	} catch (...) {
	}
}
