#ifndef LNTF_AUDIO_MIXER_CHANNEL_H
#define LNTF_AUDIO_MIXER_CHANNEL_H

#include "audio/audio_sample.h"

#include <cstdint>
#include <memory>

// One voice of the mixer: plays a sample at any pitch into the 16-bit output,
// converting its rate by cubic interpolation in fixed point, with volume,
// distance and angle, looping and pausing. Mixing and decoding run on the
// audio thread; the main thread starts, stops and steers a channel only under
// the mixer's lock.
class Mixer_channel {
public:
	Mixer_channel(uint32_t output_rate, bool stereo_output);
	~Mixer_channel();
	Mixer_channel(const Mixer_channel&) = delete;
	Mixer_channel& operator=(const Mixer_channel&) = delete;

	// Starts the sample (taking a reference), ending what played before.
	// False, with the channel free, when the sample has no playable rate;
	// whatever the sample's start throws passes on with the channel free.
	bool play(Corvath::AudioSample* sample, int loop, int priority, bool paused, uint32_t pitch, int left_volume,
	          int right_volume, int instance);
	void stop();
	// Adds this channel's sound to `bytes` bytes of output.
	void mix_into(int16_t* output, uint32_t bytes);

	bool is_playing() const { return sample != nullptr; }
	Corvath::AudioSample* get_sample() const { return sample; }
	// Milliseconds; -1 without a sample.
	int length_ms() const;
	int position_ms() const;

	int get_instance() const { return instance_id; }
	int get_priority() const { return priority; }
	int get_loop_count() const { return loop_count; }
	void set_loop_count(int count) { loop_count = count; }
	bool is_paused() const { return paused; }
	void set_paused(bool flag) { paused = flag; }
	void get_volume(int& left, int& right) const {
		left = left_volume;
		right = right_volume;
	}
	void set_volume(int left, int right) {
		left_volume = left;
		right_volume = right;
	}
	void get_position(int& dist, int& ang) const {
		dist = distance;
		ang = angle;
	}
	void set_position(int dist, int ang) {
		distance = dist;
		angle = ang;
	}
	uint32_t get_step() const { return step; }

	// Cubic history and coefficients of one input channel.
	struct Cubic {
		int y0, y1, y2, y3;
		int c3, c2, c1, c0;
		void set_coefficients();
		void advance(int next);
		int value(uint32_t fraction) const;
	};

private:
	void decode_next();
	void release_sample();
	void prime_history();
	void update_format();
	// Runs the loop for the sample's format on the current frame; true when
	// the frame was used up before the output was full.
	bool mix_frame(int16_t*& output, uint32_t& out_frames);
	template <int Bits, bool InStereo, bool OutStereo>
	bool mix_loop(int16_t*& output, uint32_t& out_frames);
	// Input frame `frame` counted from the start of the current frame buffer,
	// running on into the frame decoded ahead; INT32_MIN past both.
	template <int Bits, bool InStereo>
	int fetch(uint32_t frame, int channel) const;

	std::unique_ptr<uint8_t[]> buffer;
	void* decoder = nullptr;
	uint8_t* frames[2] = {nullptr, nullptr};
	size_t buffer_size = 0;
	uint32_t output_rate;
	bool stereo_output;
	int loop_count = 0;
	Corvath::AudioSample* sample = nullptr;
	int current_frame = 0;
	uint32_t current_bytes = 0;
	uint32_t next_bytes = 0;
	uint32_t position = 0;
	uint32_t frames_played = 0;
	// The frame decoded ahead is the first of another pass of a loop.
	bool next_starts_pass = false;
	int left_volume = 0;
	int right_volume = 0;
	int distance = 0;
	int angle = 0;
	uint32_t pitch = 0;
	int priority = 0;
	bool paused = false;
	int instance_id = -1;
	Cubic left{};
	Cubic right{};
	uint32_t fraction = 0;
	uint32_t step = 0;
	// The format of the frame now playing.
	int in_bits = 0;
	bool in_stereo = false;
};

#endif
