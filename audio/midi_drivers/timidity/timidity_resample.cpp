/*
 * Turns a voice's sample data into 16-bit frames for the mixer, stepping through it in 20.12 fixed
 * point with linear interpolation. timidity_recompute_freq sets the step from the voice's note and
 * its channel's bend; timidity_resample_voice then picks plain, looped or ping-pong playback and
 * fills the shared resample buffer. With vibrato on, it works in short runs and asks
 * timidity_update_vibrato for a new step between them. Position, step and countdown stay in the
 * voice, so the next call goes on from there.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
enum class Play_mode { plain, loop, pingpong };

// Reads src[i + 1] even at the last frame, which is why the data carries guard frames. Between 100
// and 200, a fraction of 2048 gives 100 + (100 * 2048 >> 12) = 150.
inline int16_t interpolate(const int16_t* src, int32_t ofs) {
	const int32_t i = ofs >> timidity_fraction_bits;
	const int32_t v1 = src[i], v2 = src[i + 1];
	return static_cast<int16_t>(v1 + (((v2 - v1) * (ofs & timidity_fraction_mask)) >> timidity_fraction_bits));
}

// An increment the 20.12 positions can carry without overflowing, and that
// always moves on.
int32_t limit_increment(double a) {
	const float f = static_cast<float>(a);
	if (!(f >= 1.0f)) {
		return 1;
	}
	if (f >= static_cast<float>(timidity_max_increment)) {
		return timidity_max_increment;
	}
	return static_cast<int32_t>(f);
}

void free_voice(Timidity_voice& v) { v.status = timidity_voice_free; }

// A ping-pong loop's backward step may end before the data's start, to turn
// there on the next call; a voice that leaves its loop in between (its note
// released) turns there at once, rather than reading before the data.
int32_t turned_at_start(int32_t ofs, int32_t end) {
	return ofs < 0 ? static_cast<int32_t>(std::min<int64_t>(-int64_t(ofs), end)) : ofs;
}

// Frames produced before the end of the data; frees the voice at the end.
int32_t produce_plain(Timidity_voice& v, int16_t* dest, int32_t n, int32_t inc) {
	const Timidity_sample& sp = *v.sample;
	const int16_t* src = sp.data.get();
	const int32_t end = sp.data_length;
	int32_t ofs = turned_at_start(v.sample_offset, end);
	// The stored step may still be negative from a ping-pong pass; plain playing goes forward.
	inc = inc < 0 ? -inc : inc;
	int32_t i = 0;
	while (i < n) {
		if (ofs >= end) {
			if (ofs == end) {
				dest[i++] = src[end >> timidity_fraction_bits];
			}
			free_voice(v);
			break;
		}
		// Steps until the position reaches the end, rounded up, so the inner loop needs no bounds
		// test. With 960 left and a step of 500 it is (960 + 499) / 500 = 2.
		const int32_t run = static_cast<int32_t>(std::min<int64_t>(n - i, (int64_t(end) - ofs + inc - 1) / inc));
		for (int32_t k = 0; k < run; ++k) {
			dest[i++] = interpolate(src, ofs);
			ofs += inc;
		}
	}
	v.sample_offset = ofs;
	return i;
}

int32_t produce_loop(Timidity_voice& v, int16_t* dest, int32_t n, int32_t inc) {
	const Timidity_sample& sp = *v.sample;
	const int16_t* src = sp.data.get();
	const int32_t ls = sp.loop_start, le = sp.loop_end, ll = le - ls;
	int32_t ofs = turned_at_start(v.sample_offset, le);
	inc = inc < 0 ? -inc : inc;
	int32_t i = 0;
	while (i < n) {
		if (ofs >= le) {
			// One step may jump several loops, so whole lengths come off at once. For a loop from
			// 4096 to 12288 and a position of 30000, 17712 / 8192 + 1 = 3 lengths leave 5424.
			ofs = static_cast<int32_t>(ofs - ((int64_t(ofs) - le) / ll + 1) * ll);
		}
		const int32_t run = static_cast<int32_t>(std::min<int64_t>(n - i, (int64_t(le) - ofs + inc - 1) / inc));
		for (int32_t k = 0; k < run; ++k) {
			dest[i++] = interpolate(src, ofs);
			ofs += inc;
		}
	}
	v.sample_offset = ofs;
	return i;
}

// The sign of inc is the direction of travel, so it is a reference and the caller stores it back.
// Turning mirrors the position about the loop's edge: with the end at 12288, 12788 becomes 11788.
int32_t produce_pingpong(Timidity_voice& v, int16_t* dest, int32_t n, int32_t& inc) {
	const Timidity_sample& sp = *v.sample;
	const int16_t* src = sp.data.get();
	const int32_t ls = sp.loop_start, le = sp.loop_end;
	int32_t ofs = v.sample_offset;
	int32_t i = 0;
	while (i < n) {
		int64_t run;
		if (inc > 0) {
			if (ofs >= le) {
				// A step longer than the loop would fold past its start.
				ofs = static_cast<int32_t>(std::max<int64_t>(2 * int64_t(le) - ofs, ls));
				inc = -inc;
				continue;
			}
			run = (int64_t(le) - ofs + inc - 1) / inc;
		} else {
			// When the n frames run out, the position may be left below the loop start; it is
			// mirrored here before the next read.
			if (ofs <= ls) {
				ofs = static_cast<int32_t>(std::min<int64_t>(2 * int64_t(ls) - ofs, le));
				inc = -inc;
				continue;
			}
			run = (int64_t(ofs) - ls - inc - 1) / -inc;
		}
		run = std::min<int64_t>(run, n - i);
		for (int64_t k = 0; k < run; ++k) {
			dest[i++] = interpolate(src, ofs);
			ofs += inc;
		}
	}
	v.sample_offset = ofs;
	return i;
}

int32_t produce(Play_mode mode, Timidity_voice& v, int16_t* dest, int32_t n, int32_t& inc) {
	switch (mode) {
	case Play_mode::loop:
		return produce_loop(v, dest, n, inc);
	case Play_mode::pingpong:
		return produce_pingpong(v, dest, n, inc);
	default:
		return produce_plain(v, dest, n, inc);
	}
}
} // namespace

void timidity_recompute_freq(Timidity_voice& v) {
	const Timidity_state& s = timidity_state();
	const Timidity_sample* sp = v.sample;
	if (!sp || sp->sample_rate == 0) {
		return;
	}
	if (v.vibrato_control_ratio) {
		std::fill(std::begin(v.vibrato_sample_increment), std::end(v.vibrato_sample_increment), 0);
	}
	Timidity_channel& ch = timidity_state().channel[v.channel & 0x0F];
	const int pb = ch.pitchbend;
	if (pb == 0x2000 || pb < 0 || pb > 0x3FFF) {
		v.frequency = v.orig_frequency;
	} else {
		const int d = pb - 0x2000;
		// Zero marks the channel's factor as not worked out; it is reused until something sets it
		// back to zero. A bend of 0x3000 with sensitivity 2 gives i = 8192, so fine entry 0 and
		// coarse entry 1.
		if (ch.pitchfactor == 0) {
			const int i = std::abs(d) * ch.pitchsens;
			ch.pitchfactor = static_cast<float>(timidity_bend_fine[(i >> 5) & 0xFF] *
			                                    timidity_bend_coarse[std::min(i >> 13, 127)]);
		}
		v.frequency = static_cast<int32_t>(d > 0 ? v.orig_frequency * double(ch.pitchfactor)
		                                         : v.orig_frequency / double(ch.pitchfactor));
	}
	const double a =
	    double(sp->sample_rate) * double(v.frequency) / (double(sp->root_freq) * double(s.rate)) * 4096.0;
	const int32_t inc = limit_increment(a);
	// Keeping the sign lets a ping-pong voice on its way back go on backward when its pitch
	// changes.
	v.sample_increment = v.sample_increment < 0 ? -inc : inc;
}

int32_t timidity_update_vibrato(Timidity_voice& v, int sign) {
	const Timidity_state& s = timidity_state();
	if (++v.vibrato_phase >= 64) {
		v.vibrato_phase = 0;
	}
	const int phase = v.vibrato_phase;
	// Folds 64 phases onto 32 slots, as the sine takes nearly the same values rising and falling:
	// phases 10 and 21 both use slot 5.
	const int slot = phase < 16 ? 15 - phase : (phase < 48 ? phase - 16 : 79 - phase);
	if (v.vibrato_sample_increment[slot]) {
		return sign < 0 ? -v.vibrato_sample_increment[slot] : v.vibrato_sample_increment[slot];
	}
	const Timidity_sample& sp = *v.sample;
	const int32_t depth = timidity_swept_depth(sp.vibrato_depth, v.vibrato_sweep, v.vibrato_sweep_position);
	double a = static_cast<float>(double(sp.sample_rate) * double(v.frequency) /
	                              (double(sp.root_freq) * double(s.rate)) * 4096.0);
	const int b = static_cast<int>(std::sin(2 * std::numbers::pi * phase / 64.0) * depth);
	if (b >= 0) {
		a *= timidity_bend_fine[(b >> 5) & 0xFF] * timidity_bend_coarse[b >> 13];
	} else {
		a /= timidity_bend_fine[((-b) >> 5) & 0xFF] * timidity_bend_coarse[(-b) >> 13];
	}
	const int32_t inc = limit_increment(a);
	// During the sweep the depth still grows, so a step is stored only once the sweep has ended.
	// Zero means an empty slot, which limit_increment never returns.
	if (!v.vibrato_sweep) {
		v.vibrato_sample_increment[slot] = inc;
	}
	return sign < 0 ? -inc : inc;
}

// On return, count is the number of frames given, fewer than asked if the data ran out. The result
// points into the sample itself or the shared resample buffer, so use it before resampling another
// voice and do not free it.
const int16_t* timidity_resample_voice(Timidity_voice& v, int32_t& count) {
	Timidity_state& s = timidity_state();
	const Timidity_sample& sp = *v.sample;
	if (sp.sample_rate == 0) {
		const int32_t ofs = v.sample_offset >> timidity_fraction_bits;
		const int32_t left = std::max((sp.data_length >> timidity_fraction_bits) - ofs, 0);
		if (count >= left) {
			count = left;
			free_voice(v);
		}
		v.sample_offset += count << timidity_fraction_bits;
		return sp.data.get() + ofs;
	}
	Play_mode mode = Play_mode::plain;
	// Without the envelope mode, a released voice leaves its loop and plays on to the end of the
	// data, where it is freed.
	if ((sp.modes & timidity_mode_looping) &&
	    ((sp.modes & timidity_mode_envelope) || v.status == timidity_voice_on || v.status == timidity_voice_sustained)) {
		mode = (sp.modes & timidity_mode_pingpong) ? Play_mode::pingpong : Play_mode::loop;
	}
	int16_t* dest = s.resample_buffer.get();
	int32_t inc = v.sample_increment;
	if (!v.vibrato_control_ratio) {
		count = produce(mode, v, dest, count, inc);
		v.sample_increment = inc;
		return dest;
	}
	int32_t cc = v.vibrato_control_counter;
	int32_t done = 0;
	while (done < count) {
		// The countdown carries over between calls, so the vibrato's pace does not depend on the
		// block size. With a ratio of 100, a countdown of 30 and 256 frames wanted, the runs are
		// 30, 100, 100 and 26, leaving 74.
		if (cc == 0) {
			cc = v.vibrato_control_ratio;
			inc = timidity_update_vibrato(v, inc < 0 ? -1 : 1);
		}
		const int32_t run = std::min(cc, count - done);
		const int32_t got = produce(mode, v, dest + done, run, inc);
		done += got;
		cc -= got;
		if (v.status == timidity_voice_free) {
			break;
		}
	}
	v.vibrato_control_counter = cc;
	v.sample_increment = inc;
	count = done;
	return dest;
}
