/*
 * Plays one reference-counted sample at a time, resampling it to the output rate and adding it to
 * a 16-bit mix buffer. Starting a sound places the decoder state and two decoded frames in one
 * buffer, decodes both frames ahead and primes the interpolation history. Each mixing call then
 * consumes the current frame, swaps to the frame already waiting and decodes the one after it,
 * until the output is full or the sound ends. Having the next frame ready lets the interpolator
 * look three input samples ahead across a frame boundary. Format and step are recomputed at each
 * mixing call and each frame swap, so pitch and rate changes take effect there.
 */
#include "audio/mixer_channel.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t one = 0x10000;  // 1.0 in 16.16
// Keeps fraction + step inside 32 bits however large the pitch.
constexpr uint64_t max_step = 0x7fff0000u;
// A looping sample whose frames hold no whole input frame would otherwise
// keep the audio thread switching frames for ever.
constexpr int max_empty_frames = 8;

// Rounds up to a multiple of 16: 20 gives 35 & ~15 = 32, and 32 stays 32.
uint32_t round16(uint32_t n) {
	return (n + 15u) & ~15u;
}

int clamp16(int v) {
	return std::clamp(v, -32768, 32767);
}

// Mixing adds to what the output already holds, so a sum past the 16-bit range is held at its
// limit instead of wrapping round.
int16_t saturate(int v) {
	return static_cast<int16_t>(clamp16(v));
}

// The effective left and right volumes of a channel: distance fades both,
// the angle takes the far side down.
void effective_volumes(int left_volume, int right_volume, int distance, int angle, int& l, int& r) {
	if (distance > 255) {
		l = 0;
		r = 0;
		return;
	}
	// Results run from 0 to 256, where 256 is full volume. Distance 128, angle 64 and both volumes
	// at 256 give near = 128 and left_factor = 192, so l = 128 * 256 * 192 / 65536 = 96 and r =
	// 128.
	const int near = 256 - std::max(distance, 0);
	int left_factor = 256;
	int right_factor = 256;
	if (angle < 0) {
		right_factor = 256 + std::max(angle, -256);
	} else if (angle > 0) {
		left_factor = angle > 256 ? 0 : 256 - angle;
	}
	// Volumes are 0 to 256; anything outside would only overflow the products.
	l = (near * std::clamp(left_volume, 0, 256) * left_factor) / 65536;
	r = (near * std::clamp(right_volume, 0, 256) * right_factor) / 65536;
}
}  // namespace

// Coefficients of a cubic that runs from y1 to y2, with y0 and y3 shaping its slope. They are
// scaled by six to stay whole numbers, and the lower powers carry extra factors of 256 to match
// the shifts in value().
void Mixer_channel::Cubic::set_coefficients() {
	c3 = -2 * y0 + 5 * y1 - 4 * y2 + y3;
	c2 = (3 * y0 - 6 * y1 + 3 * y2) * 512;
	c1 = (-4 * y0 + y1 + 4 * y2 - y3) * 256;
	c0 = 1536 * y1;
}

void Mixer_channel::Cubic::advance(int next) {
	y0 = y1;
	y1 = y2;
	y2 = y3;
	y3 = next;
	set_coefficients();
}

// Evaluates the cubic by Horner's rule. frac must be below 0x10000, which leaves t in 0 to 255 and
// the products within an int. At frac 0, v is 6 * y1, the division gives 2 * y1 and the rounded
// halving returns exactly y1. The curve can overshoot the 16-bit range between samples, so callers
// saturate after scaling.
int Mixer_channel::Cubic::value(uint32_t frac) const {
	const int t = static_cast<int>(frac >> 8);
	const int a = (t * c3 + c2) >> 8;
	const int b = (t * a + c1) >> 8;
	const int v = (t * b + c0) >> 8;
	return ((v / 3) + 1) >> 1;
}

Mixer_channel::Mixer_channel(uint32_t rate, bool stereo) : output_rate(std::max(rate, 1u)), stereo_output(stereo) {}

Mixer_channel::~Mixer_channel() {
	stop();
}

void Mixer_channel::stop() {
	if (sample == nullptr) {
		return;
	}
	// The decoder is stopped while the reference is still held, since the release may be the last
	// one. The buffer stays allocated for the next sound.
	sample->stop_decoding(decoder);
	release_sample();
}

void Mixer_channel::release_sample() {
	// The member is cleared before the release, so the channel never points at a sample it no
	// longer owns.
	Corvath::AudioSample* old = std::exchange(sample, nullptr);
	if (old != nullptr) {
		old->release();
	}
}

// Any sound already playing is stopped first. A loop count of 0 plays once, 2 plays three passes
// and -1 repeats without end. Returns false for a null sample or an unplayable rate, and the
// channel is then idle.
bool Mixer_channel::play(Corvath::AudioSample* new_sample, int loop, int prio, bool pause, uint32_t new_pitch,
                         int lvol, int rvol, int instance) {
	stop();
	if (new_sample == nullptr) {
		return false;
	}
	new_sample->add_ref();
	sample = new_sample;
	loop_count = loop;
	paused = pause;
	priority = prio;
	pitch = new_pitch;
	instance_id = instance;
	left_volume = lvol;
	right_volume = rvol;
	distance = 0;
	angle = 0;
	frames_played = 0;
	next_starts_pass = false;

	const uint32_t alignment = std::max(sample->get_decoder_alignment(), 4u);
	const uint32_t decoder_bytes = round16(sample->get_decoder_size());
	const uint32_t frame_bytes = round16(sample->get_frame_size());
	// The extra alignment bytes leave room to move the decoder state up to an aligned address: a
	// start of 1004 with alignment 16 moves to 1008. The buffer grows when needed and is otherwise
	// reused.
	const size_t needed = size_t{decoder_bytes} + alignment + 2 * size_t{frame_bytes};
	if (buffer_size < needed) {
		buffer = std::make_unique<uint8_t[]>(needed);
		buffer_size = needed;
	}
	const auto start = reinterpret_cast<uintptr_t>(buffer.get());
	const uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
	decoder = buffer.get() + (aligned - start);
	frames[0] = static_cast<uint8_t*>(decoder) + decoder_bytes;
	frames[1] = frames[0] + frame_bytes;

	try {
		sample->start_decoding(decoder);
	} catch (...) {
		// The decoder never started, so there is nothing to stop.
		release_sample();
		throw;
	}
	current_frame = 0;
	position = 0;
	fraction = 0;
	update_format();
	if (!Corvath::AudioSample::playable_rate(sample->get_rate())) {
		stop();
		return false;
	}
	current_bytes = sample->decode_frame(decoder, frames[0]);
	decode_next();
	update_format();
	prime_history();
	return true;
}

void Mixer_channel::update_format() {
	in_bits = sample->get_bits();
	in_stereo = sample->is_stereo();
	// Input frames per output frame in 16.16: pitch 0x10000 with a 22050 Hz sample on a 44100 Hz
	// output gives 0x8000, half a frame. The product needs 64 bits, and the lower limit of 1 keeps
	// a tiny pitch from freezing the position.
	const uint64_t s = uint64_t{pitch} * sample->get_rate() / output_rate;
	step = static_cast<uint32_t>(std::clamp<uint64_t>(s, 1, max_step));
}

// Fills the frame that is not playing. Zero bytes mean the end of a pass: either the decoder stops
// and next_bytes stays 0, which ends the sound once the current frame is used up, or the sample
// restarts and its first frame follows without a gap.
void Mixer_channel::decode_next() {
	uint8_t* spare = frames[current_frame ^ 1];
	next_bytes = sample->decode_frame(decoder, spare);
	if (next_bytes != 0) {
		return;
	}
	if (loop_count == 0) {
		sample->stop_decoding(decoder);
		return;
	}
	if (loop_count != -1) {
		--loop_count;
	}
	// The position starts again when this frame starts to play, not now,
	// while the end of the pass before it still plays.
	next_starts_pass = true;
	sample->restart(decoder);
	next_bytes = sample->decode_frame(decoder, spare);
}

// Reads one input sample as a 16-bit value, with frame counted from the start of the current frame
// and running on into the next. Past both it returns INT32_MIN, which no real sample can equal.
template <int Bits, bool InStereo>
int Mixer_channel::fetch(uint32_t frame, int channel) const {
	constexpr uint32_t values = InStereo ? 2 : 1;
	constexpr uint32_t in_frame = (Bits / 8) * values;
	const uint8_t* data;
	const uint32_t current_count = current_bytes / in_frame;
	if (frame < current_count) {
		data = frames[current_frame];
	} else {
		frame -= current_count;
		if (frame >= next_bytes / in_frame) {
			return INT32_MIN;
		}
		data = frames[current_frame ^ 1];
	}
	const uint32_t index = frame * values + static_cast<uint32_t>(channel);
	if constexpr (Bits == 8) {
		// Spreads 0 to 255 over the full signed range: 0 gives -32768 and 255 gives 65535 - 32768
		// = 32767.
		return 257 * data[index] - 32768;
	} else {
		int16_t v;
		std::memcpy(&v, data + 2 * index, 2);
		return v;
	}
}

// Loads the first three samples as y1 to y3, so playback begins exactly on the first one. The
// missing sample before it is extended in a straight line: 100 and 300 give y0 = -100. From here
// on y3 is the sample at position + 2, which is why mix_loop fetches position + 3.
void Mixer_channel::prime_history() {
	auto prime = [&](Cubic& c, int channel) {
		int s[3];
		for (uint32_t i = 0; i < 3; ++i) {
			if (in_bits == 16) {
				s[i] = in_stereo ? fetch<16, true>(i, channel) : fetch<16, false>(i, channel);
			} else {
				s[i] = in_stereo ? fetch<8, true>(i, channel) : fetch<8, false>(i, channel);
			}
		}
		// A sound shorter than three input samples: hold or extend what there is.
		if (s[0] == INT32_MIN) {
			s[0] = 0;
		}
		if (s[1] == INT32_MIN) {
			s[1] = s[0];
		}
		if (s[2] == INT32_MIN) {
			s[2] = clamp16(2 * s[1] - s[0]);
		}
		c.y1 = s[0];
		c.y2 = s[1];
		c.y3 = s[2];
		c.y0 = 2 * c.y1 - c.y2;
		c.set_coefficients();
	};
	if (in_bits != 8 && in_bits != 16) {
		return;
	}
	prime(left, 0);
	if (in_stereo) {
		prime(right, 1);
	}
}

// Mixes from the current frame until the output is full or the frame is used up, and returns true
// in the second case. The output pointer and remaining count are moved on for the caller, so the
// next frame continues where this one ended.
template <int Bits, bool InStereo, bool OutStereo>
bool Mixer_channel::mix_loop(int16_t*& output, uint32_t& out_frames) {
	constexpr uint32_t values = InStereo ? 2 : 1;
	constexpr uint32_t in_frame = (Bits / 8) * values;
	const uint32_t count = current_bytes / in_frame;
	const uint8_t* const data = frames[current_frame];
	uint32_t pos = position / in_frame;
	int l;
	int r;
	effective_volumes(left_volume, right_volume, distance, angle, l, r);
	const int both = (l + r) / 2;
	// The loop's state lives in locals, so that stores to the output cannot
	// make the compiler reload it.
	Cubic cl = left;
	Cubic cr = right;
	uint32_t frac = fraction;
	const uint32_t stp = step;
	uint32_t advanced = 0;
	int16_t* out = output;
	uint32_t left_to_fill = out_frames;
	bool used_up = pos >= count;
	auto next_value = [&](const Cubic& c, int channel) {
		const uint32_t k = pos + 3;
		int v;
		if (k < count) {
			const uint32_t index = k * values + static_cast<uint32_t>(channel);
			if constexpr (Bits == 8) {
				v = 257 * data[index] - 32768;
			} else {
				int16_t s16;
				std::memcpy(&s16, data + 2 * index, 2);
				v = s16;
			}
		} else {
			v = fetch<Bits, InStereo>(k, channel);
		}
		// Past the end of the sound the last two samples are extended in a line: 100 then 120
		// gives 140.
		return v != INT32_MIN ? v : clamp16(2 * c.y3 - c.y2);
	};
	// Interpolated values are gathered a block at a time and then scaled into
	// the output in a loop of their own, which the compiler can vectorise.
	constexpr uint32_t block = 64;
	int yl[block];
	int yr[block];
	while (!used_up && left_to_fill > 0) {
		uint32_t n = 0;
		const uint32_t wanted = std::min(block, left_to_fill);
		while (n < wanted) {
			// Each whole unit in frac moves the history on by one input frame. If the frame runs
			// out midway, the units still owed stay in frac and are taken from the next frame.
			while (frac > 0xffff) {
				cl.advance(next_value(cl, 0));
				if constexpr (InStereo) {
					cr.advance(next_value(cr, 1));
				}
				frac -= one;
				++pos;
				++advanced;
				if (pos >= count) {
					used_up = true;
					break;
				}
			}
			if (used_up) {
				break;
			}
			yl[n] = cl.value(frac);
			if constexpr (InStereo) {
				yr[n] = cr.value(frac);
			}
			++n;
			frac += stp;
		}
		auto scale_into = [&](uint32_t values_now) {
			for (uint32_t i = 0; i < values_now; ++i) {
				if constexpr (OutStereo) {
					// For mono input yr is never filled, so the right side uses the left values.
					const int right_value = InStereo ? yr[i] : yl[i];
					out[2 * i] = saturate(out[2 * i] + (l * yl[i]) / 256);
					out[2 * i + 1] = saturate(out[2 * i + 1] + (r * right_value) / 256);
				} else if constexpr (InStereo) {
					// Dividing by 512 rather than 256 averages the two sides into one.
					out[i] = saturate(out[i] + (l * yl[i] + r * yr[i]) / 512);
				} else {
					out[i] = saturate(out[i] + (both * yl[i]) / 256);
				}
			}
		};
		// A whole block has a count the compiler knows, and is vectorised
		// even where it weighs the cost of a loop of unknown length.
		if (n == block) {
			scale_into(block);
		} else {
			scale_into(n);
		}
		out += n * (OutStereo ? 2 : 1);
		left_to_fill -= n;
	}
	left = cl;
	right = cr;
	fraction = frac;
	frames_played += advanced;
	position = pos * in_frame;
	output = out;
	out_frames = left_to_fill;
	return used_up;
}

bool Mixer_channel::mix_frame(int16_t*& output, uint32_t& out_frames) {
	// One bit each for 16-bit input, stereo input and stereo output: 16-bit mono into stereo is 4
	// + 1 = 5.
	const int kind = (in_bits == 16 ? 4 : 0) + (in_stereo ? 2 : 0) + (stereo_output ? 1 : 0);
	switch (kind) {
	case 0:
		return mix_loop<8, false, false>(output, out_frames);
	case 1:
		return mix_loop<8, false, true>(output, out_frames);
	case 2:
		return mix_loop<8, true, false>(output, out_frames);
	case 3:
		return mix_loop<8, true, true>(output, out_frames);
	case 4:
		return mix_loop<16, false, false>(output, out_frames);
	case 5:
		return mix_loop<16, false, true>(output, out_frames);
	case 6:
		return mix_loop<16, true, false>(output, out_frames);
	default:
		return mix_loop<16, true, true>(output, out_frames);
	}
}

// Adds the sound to the buffer and leaves the rest of it untouched when the sound ends early. A
// paused channel keeps its position.
void Mixer_channel::mix_into(int16_t* output, uint32_t bytes) {
	if (sample == nullptr || paused) {
		return;
	}
	update_format();
	uint32_t out_frames = bytes / (stereo_output ? 4u : 2u);
	int empty_frames = 0;
	for (;;) {
		if (!Corvath::AudioSample::playable_rate(sample->get_rate())) {
			stop();
			return;
		}
		if (in_bits != 8 && in_bits != 16) {
			return;
		}
		if (!mix_frame(output, out_frames)) {
			return;
		}
		if (next_bytes == 0) {
			stop();
			return;
		}
		// The swap must come before decode_next, which overwrites whichever frame is not current.
		current_frame ^= 1;
		current_bytes = next_bytes;
		position = 0;
		if (next_starts_pass) {
			next_starts_pass = false;
			frames_played = 0;
		}
		decode_next();
		// A new frame may come at another rate or channel count.
		update_format();
		const uint32_t in_frame = static_cast<uint32_t>(in_bits / 8) * (in_stereo ? 2u : 1u);
		if (in_frame == 0 || current_bytes < in_frame) {
			if (++empty_frames > max_empty_frames) {
				stop();
				return;
			}
		} else {
			empty_frames = 0;
		}
		if (out_frames == 0) {
			return;
		}
	}
}

int Mixer_channel::length_ms() const {
	if (sample == nullptr) {
		return -1;
	}
	const uint32_t rate = sample->get_rate();
	return rate == 0 ? 0 : static_cast<int>(int64_t{sample->get_length()} * 1000 / rate);
}

int Mixer_channel::position_ms() const {
	if (sample == nullptr) {
		return -1;
	}
	// Counts input frames of the present pass, so the result is time within the sample whatever
	// the pitch: 11025 frames at 22050 Hz are 500 ms. The 64-bit product keeps long sounds from
	// overflowing.
	const uint32_t rate = sample->get_rate();
	return rate == 0 ? 0 : static_cast<int>(int64_t{frames_played} * 1000 / rate);
}
