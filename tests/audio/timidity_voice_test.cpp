// Voices as the synthesizer renders them: loops, envelopes, vibrato, the
// dying ramp, pitch bend, panning and the output conversions.
#include "audio/timidity_fixture.h"

#include <cmath>
#include <set>

using namespace test_support;
namespace mode = test_support::gus_mode;

namespace {
// Looks inside the synthesizer's voices while they play. Ramp samples carry their own frame number
// as level, so positions() can call the resampler directly and tell which frames it read; constant
// samples give a steady level for checking mixing, fades and panning through render(). A test
// opens a patch, sends raw events and then inspects voice 0, the one a first note takes. Both ways
// of rendering advance the same voice, so the order of calls matters. The last tests cover output
// encodings and drum samples resampled while loading.
constexpr int note_a = 69;  // 440 Hz: with a root of 440 Hz at 44100 Hz, one frame a frame

// A sample whose frame i holds i × step, so that a resampled frame shows its position.
Gus_patch ramp_patch(int frames, uint32_t loop_start, uint32_t loop_end, uint8_t modes, int step = 100) {
	// The highest level, (frames - 1) × step, has to fit in 16 bits, or the ramp would wrap and
	// positions would be misread.
	Gus_sample s;
	s.data = pcm16(ramp_frames(frames, step));
	// Callers give loop points in frames, but the patch stores them in bytes, and a 16-bit frame
	// has two.
	s.loop_start = loop_start * 2;
	s.loop_end = loop_end * 2;
	s.modes = modes;
	Gus_patch p;
	p.samples = {s};
	return p;
}

class Voice : public Timidity_test {
protected:
	// The positions the next `count` resampled frames of voice 0 come from.
	std::vector<int> positions(int count, int step = 100) {
		// The count goes in as the number wanted and comes back as the number delivered, which is
		// smaller when the voice ends on the way.
		int32_t n = count;
		const int16_t* frames = timidity_resample_voice(voice(0), n);
		std::vector<int> out;
		for (int32_t i = 0; i < n; ++i) {
			// Interpolated values lie between two frames, and the division rounds them down: a
			// level of 250 with a step of 100 counts as frame 2.
			out.push_back(frames[i] / step);
		}
		return out;
	}
	static std::vector<int> range(int from, int to) {  // inclusive, either direction
		std::vector<int> out;
		for (int i = from;; i += from <= to ? 1 : -1) {
			out.push_back(i);
			// The test comes after the push, so both ends are included and range(5, 5) gives one
			// element.
			if (i == to) {
				break;
			}
		}
		return out;
	}
	// The sample as drum 38 of drum set 0, loaded and started.
	void start_snare(const Gus_sample& s) {
		Gus_patch p;
		p.samples = {s};
		write_patch("snare.pat", p);
		open_with("dir " + dir.str() + "\ndrumset 0\n38 snare.pat note=69\n");
		bool tones[128] = {}, drums[128] = {};
		// Just this drum is requested; no tone is loaded.
		drums[38] = true;
		timidity_start(tones, drums);
	}
	static std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
		std::vector<int> out;
		for (const auto& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}
};

TEST_F(Voice, AForwardLoopRepeatsWhileTheNoteIsOn) {
	open_with_programs({ramp_patch(100, 20, 40, mode::bits16 | mode::looping)}, " amp=100");
	timidity_send_event(0x90, note_a, 100);
	ASSERT_EQ(voice(0).status, timidity_voice_on);
	// Positions are fixed point with 12 fraction bits, so 4096 is exactly one frame per output
	// frame.
	EXPECT_EQ(voice(0).sample_increment, 4096);
	// The loop end is exclusive here: frame 39 is followed by 20. That makes 40 frames up to the
	// first jump and 20 for each further round, 80 in all.
	EXPECT_EQ(positions(80), concat({range(0, 39), range(20, 39), range(20, 39)}));
}

TEST_F(Voice, AReleasedVoiceWithoutEnvelopeLeavesItsLoopAndEndsAtTheEndOfItsData) {
	open_with_programs({ramp_patch(100, 20, 40, mode::bits16 | mode::looping)}, " amp=100");
	timidity_send_event(0x90, note_a, 100);
	EXPECT_EQ(positions(30), range(0, 29));
	timidity_send_event(0x80, note_a, 0);
	EXPECT_EQ(voice(0).status, timidity_voice_off);
	// From 30 straight on to the last frame, then the guard frame at the end
	// (a copy of the last).
	std::vector<int> after = positions(200);
	EXPECT_EQ(after, concat({range(30, 99), {99}}));
	EXPECT_EQ(voice(0).status, timidity_voice_free);
}

TEST_F(Voice, AReleasedVoiceWithEnvelopeLoopsUntilItsEnvelopeHasRunOut) {
	Gus_patch p = ramp_patch(300, 100, 200, mode::bits16 | mode::looping | mode::envelope, 50);
	// The first three stages lead to the level held while the note is on; the last three lead down
	// to zero after release.
	p.samples[0].envelope_rates = {0x3F, 0x3F, 0x3F, 0x05, 0x05, 0x05};
	p.samples[0].envelope_offsets = {250, 250, 250, 0, 0, 0};
	open_with_programs({p}, " amp=100");
	timidity_send_event(0x90, note_a, 100);
	// Long enough for the quick opening stages to finish, so that the release starts from the held
	// level.
	render(1000);
	EXPECT_EQ(voice(0).status, timidity_voice_on);
	EXPECT_EQ(voice(0).envelope_stage, 3);  // held at the sustain point
	EXPECT_EQ(voice(0).envelope_increment, 0);
	timidity_send_event(0x80, note_a, 0);
	EXPECT_EQ(voice(0).status, timidity_voice_off);
	EXPECT_EQ(voice(0).envelope_stage, 4);
	EXPECT_LT(voice(0).envelope_increment, 0);
	int frames = 0;
	// The cap on frames ends the loop with a failure, instead of hanging, if the voice isn't
	// freed.
	while (voice(0).status != timidity_voice_free && frames < 44100) {
		render(10);
		frames += 10;
		if (voice(0).status != timidity_voice_free) {
			// The shift turns frame numbers into fixed point. A released voice with an envelope
			// has to stay within its loop, unlike the one in the test before.
			EXPECT_GE(voice(0).sample_offset, 100 << 12);
			EXPECT_LE(voice(0).sample_offset, 200 << 12);
		}
	}
	// Longer than the data would last, shorter than a second.
	EXPECT_GT(frames, 300);
	EXPECT_LT(frames, 44100);
	// There are six stages, 0 to 5, so 6 means the last one has been completed.
	EXPECT_EQ(voice(0).envelope_stage, 6);
}

TEST_F(Voice, APingPongLoopGoesForwardBackwardAndForwardAgain) {
	open_with_programs({ramp_patch(100, 20, 40, mode::bits16 | mode::looping | mode::pingpong)}, " amp=100");
	timidity_send_event(0x90, note_a, 100);
	// A turning point is played once per turn. The four runs have 41, 20, 20 and 19 frames, 100
	// together, and stop one frame before the lower end.
	EXPECT_EQ(positions(100), concat({range(0, 40), range(39, 20), range(21, 40), range(39, 21)}));
	// The sign of the increment holds the direction, which is how the next call knows which way to
	// continue.
	EXPECT_LT(voice(0).sample_increment, 0);
	// The direction is kept between calls.
	EXPECT_EQ(positions(3), (std::vector<int>{20, 21, 22}));
}

TEST_F(Voice, APingPongLoopWithVibratoStaysBetweenItsEnds) {
	Gus_patch p = ramp_patch(200, 50, 120, mode::bits16 | mode::looping | mode::pingpong);
	p.samples[0].vibrato_rate = 200;
	p.samples[0].vibrato_depth = 200;
	open_with_programs({p}, " amp=100");
	timidity_send_event(0x90, note_a, 100);
	// A ratio of 0 would mean that no vibrato is active, and the test would then check the plain
	// loop.
	ASSERT_GT(voice(0).vibrato_control_ratio, 0);
	const std::vector<int> pos = positions(3000);
	ASSERT_EQ(pos.size(), 3000u);
	int turns_at_end = 0, turns_at_start = 0, direction = 0;
	std::set<int32_t> increments;
	for (size_t i = 0; i + 1 < pos.size(); ++i) {
		// Playback starts at frame 0 and needs about 50 frames to enter the loop, so the bounds
		// don't hold before that.
		if (i > 60) {
			EXPECT_GE(pos[i], 49) << i;
			EXPECT_LE(pos[i], 121) << i;
		}
		const int d = pos[i + 1] - pos[i];
		// With a step shorter than a frame, two neighbouring outputs can round to the same
		// position. That is no turn, and the last real direction is kept.
		if (d == 0) {
			continue;
		}
		if (direction > 0 && d < 0) {
			++turns_at_end;
			EXPECT_GE(pos[i], 115) << i;
		} else if (direction < 0 && d > 0) {
			++turns_at_start;
			EXPECT_LE(pos[i], 55) << i;
		}
		direction = d;
	}
	// One way through the loop is 70 frames, so 3000 frames hold roughly 21 turns at each end. Ten
	// leaves room for the changing speed.
	EXPECT_GE(turns_at_end, 10);
	EXPECT_GE(turns_at_start, 10);
	// The vibrato moved the pitch: the cached steps differ.
	for (int32_t inc : voice(0).vibrato_sample_increment) {
		// Entries that are 0 are left out, so that they don't count as a step of their own.
		if (inc) {
			increments.insert(inc);
		}
	}
	EXPECT_GT(increments.size(), 4u);
}

TEST_F(Voice, ADyingVoiceFadesOutWithinTwentyFramesAndIsFreed) {
	open_with_programs({constant_patch(16384)}, " amp=100");
	timidity_send_event(0xB0, 10, 64);
	timidity_send_event(0x90, note_a, 127);
	const std::vector<int16_t> steady = render(100);
	// Index 198 is the left sample of frame 99, the last before the cut, and serves as the
	// reference for the fade.
	const int16_t level = steady[198];
	ASSERT_GT(level, 1000);
	timidity_send_event(0xB0, 120, 0);  // all sounds off
	EXPECT_EQ(voice(0).status, timidity_voice_die);
	const std::vector<int16_t> out = render(100);
	EXPECT_EQ(voice(0).status, timidity_voice_free);
	for (int i = 0; i < 20; ++i) {
		// Strictly falling, starting below the steady level: frame 0 is already at 95 percent and
		// frame 19 reaches zero.
		EXPECT_LT(out[2 * i], i ? out[2 * (i - 1)] : level) << i;
		EXPECT_EQ(out[2 * i], out[2 * i + 1]);
		// Linear: frame i is at (19 − i) / 20 of the level, within the step's rounding.
		EXPECT_NEAR(out[2 * i], level * (19 - i) / 20.0, level / 20.0) << i;
	}
	for (int i = 20; i < 100; ++i) {
		EXPECT_EQ(out[2 * i], 0) << i;
	}
}

TEST_F(Voice, ADyingVoicePannedToBothSidesRampsEachSide) {
	open_with_programs({constant_patch(16384)}, " amp=100");
	// Off centre but not at an edge, so both sides sound with different mix values and need a ramp
	// of their own.
	timidity_send_event(0xB0, 10, 30);
	timidity_send_event(0x90, note_a, 127);
	render(10);
	ASSERT_EQ(voice(0).panned, timidity_panned_mystery);
	const int32_t right_mix = voice(0).right_mix;
	ASSERT_GT(voice(0).left_mix, right_mix);
	timidity_send_event(0x90, note_a, 127);  // the same note again: the old voice dies
	EXPECT_EQ(voice(0).status, timidity_voice_die);
	timidity_all_sounds_off(1);  // another channel: untouched
	EXPECT_EQ(voice(1).status, timidity_voice_on);
	// The first voice is already dying, and this makes the second one die too. Both fades are then
	// mixed in the same render.
	timidity_send_event(0xB0, 120, 0);
	EXPECT_EQ(voice(1).status, timidity_voice_die);
	const std::vector<int16_t> out = render(40);
	for (int i = 1; i < 20; ++i) {
		// The quieter right side may stay level or fall, but not rise or cross zero, so its ramp
		// must stop at zero and not overshoot.
		EXPECT_LE(out[2 * i + 1], out[2 * (i - 1) + 1]) << i;
		EXPECT_GE(out[2 * i + 1], 0) << i;
	}
	EXPECT_EQ(out[2 * 30], 0);
	EXPECT_EQ(out[2 * 30 + 1], 0);
}

TEST_F(Voice, PitchBendLimits) {
	open_with_programs({constant_patch()});
	timidity_send_event(0x90, note_a, 100);
	// Frequencies are kept in thousandths of a hertz, so 440000 is 440 Hz.
	const int32_t base = voice(0).orig_frequency;
	ASSERT_EQ(base, 440000);
	// The two bytes join to msb × 128 + lsb, with 8192 as the centre. The largest value, 16383, is
	// 8191 above it, so the full upward bend falls just short of two semitones, while the downward
	// one reaches them.
	const struct {
		uint8_t lsb, msb;
		double semitones;
	} cases[] = {
			{0x00, 0x40, 0.0},
			{0x7F, 0x7F, 2.0 * 8191 / 8192},
			{0x00, 0x00, -2.0},
			{0x00, 0x60, 1.0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.semitones);
		timidity_send_event(0xE0, c.lsb, c.msb);
		const double expected = base * std::pow(2.0, c.semitones / 12);
		EXPECT_NEAR(voice(0).frequency, expected, expected * 5e-4);
		// The increment must follow the voice's actual frequency, so it is compared with that and
		// not with the ideal value.
		EXPECT_NEAR(voice(0).sample_increment, 4096.0 * voice(0).frequency / base, 1.0);
	}
	timidity_send_event(0xE0, 0x7F, 0x7F);
	EXPECT_LT(voice(0).frequency, base * std::pow(2.0, 2.0 / 12));
	// Out of the 14-bit range: no bend at all.
	timidity_state().channel[0].pitchbend = 0x4000;
	// The factor left by the last bend is cleared too, so the result depends on the bend value
	// alone.
	timidity_state().channel[0].pitchfactor = 0;
	timidity_recompute_freq(voice(0));
	EXPECT_EQ(voice(0).frequency, base);
	timidity_state().channel[0].pitchbend = -1;
	timidity_recompute_freq(voice(0));
	EXPECT_EQ(voice(0).frequency, base);
}

TEST_F(Voice, PanningCentreLeftRightAndBoth) {
	open_with_programs({constant_patch(16384)}, " amp=100");
	// The pan is sent before the note so that the voice starts with it. The value comes from frame
	// 40, and the closing cut with 50 more frames frees voice 0 for the next call.
	const auto frame_at = [&](int pan) {
		timidity_send_event(0xB0, 10, static_cast<uint8_t>(pan));
		timidity_send_event(0x90, note_a, 127);
		const std::vector<int16_t> out = render(50);
		timidity_send_event(0xB0, 120, 0);
		render(50);
		return std::pair<int, int>(out[80], out[81]);
	};
	const auto [centre_l, centre_r] = frame_at(64);
	EXPECT_GT(centre_l, 1000);
	EXPECT_EQ(centre_l, centre_r);
	// The voice has been freed by now, but its panning field still holds what the note used.
	EXPECT_EQ(voice(0).panned, timidity_panned_center);
	const auto [left_l, left_r] = frame_at(0);
	// A voice on one side gets the full level there, twice what a centred voice gives to each
	// side.
	EXPECT_NEAR(left_l, 2 * centre_l, 2);
	EXPECT_EQ(left_r, 0);
	EXPECT_EQ(voice(0).panned, timidity_panned_left);
	const auto [right_l, right_r] = frame_at(127);
	EXPECT_EQ(right_l, 0);
	EXPECT_NEAR(right_r, 2 * centre_l, 2);
	const auto [both_l, both_r] = frame_at(32);
	EXPECT_EQ(voice(0).panned, timidity_panned_mystery);
	// Between the edges the sides share the level as 127 - pan to pan, here 95 to 32.
	EXPECT_NEAR(double(both_l) / both_r, 95.0 / 32.0, 0.05);
	const auto [near_l, near_r] = frame_at(61);
	EXPECT_EQ(near_l, near_r);  // 61 to 67 count as centre
}

TEST_F(Voice, MonoMixesEveryVoiceIntoOneChannelWithoutPanning) {
	write_patch("p0.pat", constant_patch(16384));
	open_with("dir " + dir.str() + "\nbank 0\n0 p0.pat amp=100\n", rate, stereo16 | timidity_encoding_mono);
	bool tones[128] = {true}, drums[128] = {};
	timidity_start(tones, drums);
	timidity_send_event(0xB0, 10, 0);
	timidity_send_event(0x90, note_a, 127);
	const std::vector<int16_t> left = render(50);
	// Mono output has one value per frame, so 50 frames give 50 values and not 100.
	ASSERT_EQ(left.size(), 50u);
	timidity_send_event(0xB0, 10, 64);
	timidity_send_event(0x90, 70, 127);
	timidity_send_event(0x80, note_a, 0);
	// Both notes are silenced, and the following render lets them fade, so the second measurement
	// again hears a single voice.
	timidity_send_event(0xB0, 120, 0);
	render(50);
	timidity_send_event(0x90, note_a, 127);
	const std::vector<int16_t> centre = render(50);
	EXPECT_GT(left[40], 1000);
	// The same note at pan 0 and at pan 64 gives the same level, which shows that panning plays no
	// part in mono.
	EXPECT_EQ(left[40], centre[40]);
}

TEST_F(Voice, RenderingInPiecesGivesTheSameAsOneLongRender) {
	// Loop, envelope, tremolo and vibrato all keep counters that run on between calls. Losing or
	// restarting one at a boundary would make the outputs differ.
	Gus_patch p = ramp_patch(3000, 500, 2500, mode::bits16 | mode::looping | mode::envelope, 10);
	p.samples[0].envelope_rates = {0x10, 0x10, 0x10, 0x08, 0x08, 0x08};
	p.samples[0].envelope_offsets = {250, 200, 180, 0, 0, 0};
	p.samples[0].tremolo_rate = 50;
	p.samples[0].tremolo_depth = 100;
	p.samples[0].vibrato_rate = 60;
	p.samples[0].vibrato_depth = 50;
	p.samples[0].vibrato_sweep = 20;
	const auto play = [&](int32_t buffer, const std::vector<int32_t>& calls) {
		// The synthesizer is closed and reset on each run, so that runs start from the same state
		// and can be compared value by value.
		timidity_close();
		timidity_reset_state();
		write_patch("p0.pat", p);
		open_with("dir " + dir.str() + "\nbank 0\n0 p0.pat\n", rate, stereo16, buffer);
		bool tones[128] = {true}, drums[128] = {};
		timidity_start(tones, drums);
		timidity_send_event(0x90, 60, 100);
		timidity_send_event(0x90, 67, 90);
		std::vector<int16_t> all;
		for (int32_t n : calls) {
			const std::vector<int16_t> part = render(n);
			all.insert(all.end(), part.begin(), part.end());
		}
		return all;
	};
	const std::vector<int16_t> whole = play(65536, {150000});
	ASSERT_EQ(whole.size(), 300000u);
	// This is frame 100000, left side. The notes must still sound there, or the comparisons would
	// be partly of silence.
	EXPECT_NE(whole[200000], 0);
	// The pieces add up to 150000: 1007, twice 65536, and 17921.
	EXPECT_EQ(play(65536, {1, 7, 999, 65536, 65536, 17921}), whole);
	// A buffer of 1000 frames splits the single call into 150 internal passes.
	EXPECT_EQ(play(1000, {150000}), whole);
}

TEST_F(Voice, ManyLoudVoicesClipInsteadOfWrapping) {
	open_with_programs({constant_patch(32767)}, " amp=800");
	timidity_send_event(0xB0, 7, 127);
	for (int n = 0; n < 32; ++n) {
		timidity_send_event(0x90, static_cast<uint8_t>(40 + n), 127);
	}
	ASSERT_EQ(voice(31).status, timidity_voice_on);
	// The mix has a ceiling of 8191, and this patch at this volume reaches it. The sum of 32 such
	// voices lies far beyond 16 bits.
	ASSERT_EQ(voice(0).left_mix, 8191);
	const std::vector<int16_t> out = render(100);
	for (size_t i = 40; i < out.size(); ++i) {
		EXPECT_EQ(out[i], 32767) << i;
	}
}

TEST_F(Voice, TremoloMovesTheLevelWithinHalfItsDepth) {
	Gus_patch p = constant_patch(16384);
	p.samples[0].tremolo_rate = 100;
	p.samples[0].tremolo_depth = 255;
	open_with_programs({p}, " amp=100");
	timidity_send_event(0x90, note_a, 127);
	int lowest = 8191, highest = 0;
	for (int i = 0; i < 200; ++i) {
		// The mix changes during rendering, so it is sampled every 100 frames, over 20000 frames
		// in total.
		render(100);
		lowest = std::min(lowest, voice(0).left_mix);
		highest = std::max(highest, voice(0).left_mix);
	}
	// The mix the voice would have without tremolo, on the scale where 4096 stands for an
	// amplitude of 1.
	const int full = static_cast<int>(voice(0).left_amp * 4096);
	EXPECT_GE(lowest, full / 2 - 2);
	// The dip has to come close to half as well as stay above it; otherwise a tremolo that does
	// nothing would pass.
	EXPECT_LT(lowest, full * 6 / 10);
	EXPECT_GT(highest, full * 95 / 100);
}

TEST_F(Voice, OutputConversions) {
	// Mixed values carry 13 fraction bits, so 1 << 13 is one step of 16-bit output and 1 << 21 is
	// 256 steps, or one step in 8 bits. The two huge values must saturate. The small negative one
	// rounds down, giving -1 even in 8 bits.
	const std::vector<int64_t> values{0, 1 << 13, -(1 << 13), int64_t(1) << 40, -(int64_t(1) << 40), 1 << 21};
	// Adding 16 to an encoding swaps the two bytes of a sample, and the unsigned forms differ from
	// the signed ones in the top bit. In the last row, 256 divided by 8 is 32, hence the table
	// index 4096 + 32.
	const struct {
		int encoding;
		Bytes expected;
	} cases[] = {
			{6, {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x01}},
			{4, {0, 0x80, 1, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x81}},
			{22, {0, 0, 0, 1, 0xFF, 0xFF, 0x7F, 0xFF, 0x80, 0x00, 0x01, 0x00}},
			{20, {0x80, 0, 0x80, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x00}},
			{2, {0, 0, 0xFF, 0x7F, 0x80, 1}},
			{0, {0x80, 0x80, 0x7F, 0xFF, 0x00, 0x81}},
			{8, {0xFF, 0xFF, 0x7E, 0x80, 0x00, timidity_ulaw_table[4096 + 32]}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.encoding);
		int bytes = 0;
		Timidity_convert convert = timidity_output_conversion(c.encoding, bytes);
		ASSERT_NE(convert, nullptr);
		// The filler makes bytes that the conversion leaves unwritten stand out in the comparison.
		Bytes out(values.size() * bytes, 0xAA);
		convert(out.data(), values.data(), static_cast<int32_t>(values.size()));
		EXPECT_EQ(out, c.expected);
	}
}

TEST_F(Voice, TheMuLawTableIsALinearToMuLawEncoding) {
	// The table is indexed by the 16-bit level divided by 8, plus 4096, so silence sits in the
	// middle. The codes are stored inverted, which is why silence is 0xFF and louder levels have
	// smaller codes.
	EXPECT_EQ(timidity_ulaw_table[4096], 0xFF);  // 0
	EXPECT_EQ(timidity_ulaw_table[8191], 0x80);  // largest positive
	EXPECT_EQ(timidity_ulaw_table[0], 0x00);     // largest negative
	EXPECT_EQ(timidity_ulaw_table[4095], 0x7E);  // -8 in 16 bits: the first step below 0
	// Codes fall with the level on each side, in the sixteen-step segments of G.711.
	for (int i = 4097; i < 8192; ++i) {
		EXPECT_LE(timidity_ulaw_table[i], timidity_ulaw_table[i - 1]) << i;
	}
	for (int i = 1; i < 4096; ++i) {
		EXPECT_GE(timidity_ulaw_table[i], timidity_ulaw_table[i - 1]) << i;
	}
	// The same magnitude on either side differs in the sign bit alone.
	for (int k = 1; k < 4096; ++k) {
		EXPECT_EQ(timidity_ulaw_table[4096 + k], timidity_ulaw_table[4096 - k] | 0x80) << k;
	}
	// 1000 / 8 = 125, so this entry is 125 above the middle.
	EXPECT_EQ(timidity_ulaw_table[4096 + 125], 0xCE);  // G.711 of +1000
}

TEST_F(Voice, ThePreResampledSampleIsPlayedFrameByFrameAndEnds) {
	Gus_sample s;
	s.data = pcm16(ramp_frames(400, 50));
	s.root_freq = 440000;
	s.modes = mode::bits16;
	start_snare(s);
	// A rate of 0 marks a sample that was converted to the output rate while loading, so it is
	// played without resampling.
	ASSERT_EQ(drum(0, 38).instrument->samples[0].sample_rate, 0);
	timidity_send_event(0x99, 38, 100);
	ASSERT_EQ(voice(0).status, timidity_voice_on);
	// Whatever the note, the frames come as they are.
	EXPECT_EQ(positions(5, 50), (std::vector<int>{0, 1, 2, 3, 4}));
	const std::vector<int> rest = positions(1000, 50);
	// Five of the 400 frames were taken above, so 395 are left. No extra guard frame follows on
	// this path.
	EXPECT_EQ(rest.size(), 395u);
	EXPECT_EQ(voice(0).status, timidity_voice_free);
}
} // namespace

namespace {
// A ping-pong step longer than the loop ends before the data's start, to
// turn on the next call; released in between, the voice leaves its loop from
// there and turns at the start instead of reading before the data.
TEST_F(Voice, AVoiceReleasedBeforeItsStartTurnsThereAndPlaysOn) {
	open_with_programs({ramp_patch(100, 0, 3, mode::bits16 | mode::looping | mode::pingpong)}, " amp=100");
	// Two octaves up means four times the speed, longer than the three-frame loop.
	timidity_send_event(0x90, note_a + 24, 100); // four frames a step
	ASSERT_EQ(voice(0).sample_increment, 4 * 4096);
	// From 0 the next step lands on 4, one past the loop end at 3, and is reflected to 2. The step
	// back from there reaches -2, below the start of the data.
	EXPECT_EQ(positions(2), (std::vector<int>{0, 2}));
	ASSERT_LT(voice(0).sample_offset, 0);
	timidity_send_event(0x80, note_a + 24, 0);
	const std::vector<int> after = positions(200);
	ASSERT_FALSE(after.empty());
	// The position -2 is reflected at frame 0 to 2, and from there the voice goes on forward by
	// four frames: 6, then 10.
	EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 3), (std::vector<int>{2, 6, 10}));
	for (int p : after) {
		EXPECT_GE(p, 0);
		EXPECT_LE(p, 99);
	}
}

// A pre-resampled sample whose ratio is tiny: the loop points, scaled by it,
// stay inside the new data instead of overflowing.
TEST_F(Voice, PreResampledLoopPointsStayInsideTheData) {
	Gus_sample s;
	s.data = pcm16(ramp_frames(25, 50));
	s.loop_start = 50; // the last frame, both points, with every fraction bit
	s.loop_end = 50;
	s.fractions = 0xFF;
	// A rate of 1 against a high root frequency makes the ratio tiny, so the 25 frames are
	// stretched into far more.
	s.sample_rate = 1;
	s.root_freq = 205931;
	s.modes = mode::bits16;
	start_snare(s);
	const Timidity_sample& sp = drum(0, 38).instrument->samples[0];
	ASSERT_EQ(sp.sample_rate, 0); // pre-resampled
	EXPECT_GT(sp.data_length, 25 << 12);
	EXPECT_GE(sp.loop_start, 0);
	// Scaling the loop points can pass the range of 32 bits. A wrapped result would show up as
	// negative or as lying beyond the data.
	EXPECT_LE(sp.loop_start, sp.data_length);
	EXPECT_GE(sp.loop_end, 0);
	EXPECT_LE(sp.loop_end, sp.data_length);
}
} // namespace
