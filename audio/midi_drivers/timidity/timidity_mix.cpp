/*
 * Turns the sounding voices into summed 64-bit samples. timidity_compute_data clears the common
 * buffer and has timidity_mix_voice add each voice that is not free. Gain is built in two steps:
 * timidity_recompute_amp derives float amplitudes from velocity, channel and panning, then
 * timidity_apply_envelope_to_amp folds in tremolo and envelope and stores the integer factors used
 * for mixing. The second step needs the first, but is repeated alone as the envelope and tremolo
 * move.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// The divisors keep the panning cases comparable. 127 * 127 * 127 is just under 1 << 21, so a
// centred voice at full settings gets about 0.98 of the sample and master volume on each side, and
// a hard-panned one twice that on its single side. Panning 32 gives the left 95 / (1 << 27), about
// 0.74 of the hard-left gain. Outside the last case right_amp is not updated and left_amp alone
// holds the gain.
void timidity_recompute_amp(Timidity_voice& v) {
	const Timidity_state& s = timidity_state();
	const Timidity_channel& ch = s.channel[v.channel & 0x0F];
	const double t = double(v.velocity) * ch.volume * ch.expression;
	const double g = t * double(v.sample->volume) * s.master_volume;
	if (timidity_is_mono() || (v.panning > 60 && v.panning < 68)) {
		v.panned = timidity_panned_center;
		v.left_amp = static_cast<float>(g / (1 << 21));
	} else if (v.panning < 5) {
		v.panned = timidity_panned_left;
		v.left_amp = static_cast<float>(g / (1 << 20));
	} else if (v.panning > 123) {
		v.panned = timidity_panned_right;
		v.left_amp = static_cast<float>(g / (1 << 20));
	} else {
		v.panned = timidity_panned_mystery;
		v.left_amp = static_cast<float>(g / (1 << 27) * (127 - v.panning));
		v.right_amp = static_cast<float>(g / (1 << 27) * v.panning);
	}
}

void timidity_apply_envelope_to_amp(Timidity_voice& v) {
	double l = v.left_amp;
	double r = v.right_amp;
	const bool both = v.panned == timidity_panned_mystery;
	if (v.tremolo_phase_increment) {
		l *= v.tremolo_volume;
		r *= v.tremolo_volume;
	}
	if (v.sample->modes & timidity_mode_envelope) {
		const double e = timidity_vol_table[static_cast<size_t>(std::clamp(v.envelope_volume >> 23, 0, 127))];
		l *= e;
		r *= e;
	}
	// 4096 stands for unity gain, so 0.5 becomes 2048. The cap of 8191 keeps the product with a
	// 16-bit sample inside int32_t: 32768 * 8191 is 268402688.
	auto factor = [](double x) { return static_cast<int32_t>(std::clamp(x * 4096.0, 0.0, 8191.0)); };
	v.left_mix = factor(l);
	if (both) {
		v.right_mix = factor(r);
	}
}

// envelope_stage names the stage to enter next, and a stage whose target already equals the volume
// is skipped at once. With an envelope, a held or sustained voice stops before stage 3 with its
// increment zeroed, until timidity_finish_note changes its status. Past stage 5 the voice is
// freed, and 1 tells the caller to stop mixing it.
int timidity_recompute_envelope(Timidity_voice& v) {
	for (;;) {
		const int stage = v.envelope_stage;
		if (stage > 5) {
			v.status = timidity_voice_free;
			return 1;
		}
		if ((v.sample->modes & timidity_mode_envelope) &&
		    (v.status == timidity_voice_on || v.status == timidity_voice_sustained) && stage > 2) {
			v.envelope_increment = 0;
			return 0;
		}
		v.envelope_stage = stage + 1;
		if (v.envelope_volume == v.sample->envelope_offset[stage]) {
			continue;
		}
		v.envelope_target = v.sample->envelope_offset[stage];
		v.envelope_increment = v.sample->envelope_rate[stage];
		if (v.envelope_target < v.envelope_volume) {
			v.envelope_increment = -v.envelope_increment;
		}
		return 0;
	}
}

namespace {
int update_envelope(Timidity_voice& v) {
	v.envelope_volume += v.envelope_increment;
	if ((v.envelope_increment < 0 && v.envelope_volume <= v.envelope_target) ||
	    (v.envelope_increment > 0 && v.envelope_volume >= v.envelope_target)) {
		v.envelope_volume = v.envelope_target;
		if (timidity_recompute_envelope(v)) {
			return 1;
		}
	}
	return 0;
}

void update_tremolo(Timidity_voice& v) {
	const int32_t depth = timidity_swept_depth(v.sample->tremolo_depth, v.tremolo_sweep, v.tremolo_sweep_position);
	// One turn of the sine is 1024 << 5 phase units; the wrap changes no value.
	v.tremolo_phase = (v.tremolo_phase + v.tremolo_phase_increment) & ((1024 << 5) - 1);
	// The sine plus one runs from 0 to 2, so a depth of 32768 swings the volume between 1.0 and
	// 0.5.
	v.tremolo_volume = static_cast<float>(
	    1.0 - (std::sin(2 * std::numbers::pi * (v.tremolo_phase >> 5) / 1024.0) + 1.0) * depth / double(1 << 17));
}

enum class Target { mono, center, left, right, both };

Target target_of(const Timidity_voice& v) {
	if (timidity_is_mono()) {
		return Target::mono;
	}
	switch (v.panned) {
	case timidity_panned_center:
		return Target::center;
	case timidity_panned_left:
		return Target::left;
	case timidity_panned_right:
		return Target::right;
	default:
		return Target::both;
	}
}

void mix_run(int64_t* out, const int16_t* src, int32_t n, Target t, int32_t lm, int32_t rm) {
	switch (t) {
	case Target::mono:
		for (int32_t i = 0; i < n; ++i) {
			out[i] += int64_t(src[i] * lm);
		}
		break;
	case Target::center:
		for (int32_t i = 0; i < n; ++i) {
			const int32_t s = src[i] * lm;
			out[2 * i] += s;
			out[2 * i + 1] += s;
		}
		break;
	case Target::left:
		for (int32_t i = 0; i < n; ++i) {
			out[2 * i] += src[i] * lm;
		}
		break;
	case Target::right:
		for (int32_t i = 0; i < n; ++i) {
			out[2 * i + 1] += src[i] * lm;
		}
		break;
	case Target::both:
		for (int32_t i = 0; i < n; ++i) {
			out[2 * i] += src[i] * lm;
			out[2 * i + 1] += src[i] * rm;
		}
		break;
	}
}

// A cut voice fades out over the frames it is given (at most 20).
void ramp_out(int64_t* out, const int16_t* src, int32_t n, Target t, const Timidity_voice& v) {
	if (n <= 0) {
		return;
	}
	int32_t left = v.left_mix;
	// With a factor of 4096 and 20 frames the step is -204, and the last frame is mixed at 16. A
	// factor smaller than n would give a step of 0 and never fall, hence the minimum of -1.
	int32_t left_step = -(left / n);
	if (left_step == 0) {
		left_step = -1;
	}
	if (t == Target::both) {
		int32_t right = v.right_mix;
		int32_t right_step = -(right / n);
		if (right_step == 0) {
			right_step = -1;
		}
		for (int32_t i = 0; i < n; ++i) {
			left = std::max(left + left_step, 0);
			right = std::max(right + right_step, 0);
			out[2 * i] += src[i] * left;
			out[2 * i + 1] += src[i] * right;
		}
		return;
	}
	for (int32_t i = 0; i < n; ++i) {
		left += left_step;
		if (left < 0) {
			return;
		}
		const int32_t s = src[i] * left;
		switch (t) {
		case Target::mono:
			out[i] += s;
			break;
		case Target::center:
			out[2 * i] += s;
			out[2 * i + 1] += s;
			break;
		case Target::left:
			out[2 * i] += s;
			break;
		default:
			out[2 * i + 1] += s;
			break;
		}
	}
}
} // namespace

int timidity_update_signal(Timidity_voice& v) {
	if (v.envelope_increment && update_envelope(v)) {
		return 1;
	}
	if (v.tremolo_phase_increment) {
		update_tremolo(v);
	}
	timidity_apply_envelope_to_amp(v);
	return 0;
}

void timidity_mix_voice(int64_t* buffer, Timidity_voice& v, int32_t count) {
	const Timidity_state& s = timidity_state();
	if (v.status == timidity_voice_die) {
		count = std::min(count, 20);
		const int16_t* src = timidity_resample_voice(v, count);
		ramp_out(buffer, src, count, target_of(v), v);
		v.status = timidity_voice_free;
		return;
	}
	const int16_t* src = timidity_resample_voice(v, count);
	const int channels = timidity_is_mono() ? 1 : 2;
	// With no envelope step and no tremolo the factors cannot change within the block, so a single
	// run is enough.
	if (!v.envelope_increment && !v.tremolo_phase_increment) {
		mix_run(buffer, src, count, target_of(v), v.left_mix, v.right_mix);
		return;
	}
	// The counter holds the frames left until the next envelope and tremolo update. It carries
	// over between calls, so the update rate does not depend on the block size. With a ratio of
	// 44, a counter of 0 and 100 frames, the runs are 44, 44 and 12, and 32 is saved.
	int32_t cc = v.control_counter;
	while (count > 0) {
		if (cc == 0) {
			if (timidity_update_signal(v)) {
				return;
			}
			cc = s.control_ratio;
		}
		const int32_t run = std::min(cc, count);
		mix_run(buffer, src, run, target_of(v), v.left_mix, v.right_mix);
		buffer += size_t(run) * channels;
		src += run;
		count -= run;
		cc -= run;
	}
	v.control_counter = cc;
}

void timidity_compute_data(int32_t frames) {
	Timidity_state& s = timidity_state();
	frames = std::min(frames, s.buffer_size);
	if (frames <= 0) {
		return;
	}
	const int channels = timidity_is_mono() ? 1 : 2;
	std::memset(s.common_buffer.get(), 0, size_t(frames) * channels * sizeof(int64_t));
	for (int i = 0; i < s.voices; ++i) {
		Timidity_voice& v = s.voice[i];
		if (v.status != timidity_voice_free) {
			timidity_mix_voice(s.common_buffer.get(), v, frames);
		}
	}
}
