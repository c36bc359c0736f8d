/*
 * Drives Mixer_channel from sample to output: a test builds a small sample in memory, starts it
 * with play, pulls output through mix_into and compares the 16-bit result with values worked out
 * beforehand. The channel adds to what the buffer already holds and keeps its place in the sample
 * between calls, so the mix helper chooses both the starting content and the size of the calls.
 * Samples are reference counted and shared between test and channel, which lets some tests watch
 * the count to see when the channel takes and drops its hold.
 */
#include "audio/mixer_channel.h"
#include "audio/raw_audio_sample.h"
#include "sample_helpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace audio_test;
using test_support::Voc_writer;

namespace {
// Pitch and step are fixed point with 16 fraction bits, so 0x10000 is 1.0: the sample plays at its
// own rate.
constexpr uint32_t unit = 0x10000;

// The returned reference adopts the count the new sample starts with, so a sample that no channel
// plays has a count of 1.
Corvath::Sample_ref raw_sample(const Bytes& bytes, uint32_t rate, int bits, bool stereo, bool is_signed) {
	auto copy = heap_copy(bytes);
	return Corvath::Sample_ref::adopt(
		new Corvath::RawAudioSample(copy, bytes.size(), rate, is_signed, stereo, bits));
}

Corvath::Sample_ref s16_sample(const std::vector<int16_t>& values, uint32_t rate, bool stereo = false) {
	return raw_sample(test_support::s16_bytes(values), rate, 16, stereo, true);
}

std::vector<int16_t> constant(size_t n, int16_t v) {
	return std::vector<int16_t>(n, v);
}

// Output frames mixed in calls of `chunk` frames each.
std::vector<int16_t> mix(Mixer_channel& channel, size_t frames, bool stereo, size_t chunk = 4096,
                         int16_t start = 0) {
	// Sizes come in three units here: frames for the caller, 16-bit values for the vector, bytes
	// for mix_into. One stereo frame is 2 values and 4 bytes.
	const size_t width = stereo ? 2 : 1;
	std::vector<int16_t> out(frames * width, start);
	for (size_t done = 0; done < frames; done += chunk) {
		// The last call takes only the rest, so 10 frames in chunks of 4 are mixed as 4, 4 and 2
		// and the buffer is never overrun.
		const size_t n = std::min(chunk, frames - done);
		channel.mix_into(out.data() + done * width, uint32_t(n * width * 2));
	}
	return out;
}

// Widens an unsigned 8-bit sample to the full 16-bit range: 0 gives -32768 and 255 gives 32767.
// The factor 257 makes both ends exact, at the price that the middle value 128 becomes 128 and not
// 0.
int convert8(uint8_t b) {
	return 257 * b - 32768;
}
}  // namespace

TEST(MixerChannel, StepIsPitchTimesRateOverOutputRate) {
	struct Case {
		uint32_t rate;
		uint32_t output;
		uint32_t pitch;
		uint32_t step;
	};
	// Step is pitch * rate / output: 65536 * 22050 / 44100 = 0x8000, half an input frame for each
	// output frame.
	const std::vector<Case> cases{
		{22050, 44100, unit, 0x8000},
		{44100, 44100, unit, 0x10000},
		{11025, 44100, 2 * unit, 0x8000},
		// Beyond 32 bits on the way.
		{1000000, 8000, unit, 8192000},
		// Limited, so that fraction and step stay inside 32 bits.
		{1000000, 8000, 0x7fffffff, 0x7fff0000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.rate);
		Mixer_channel channel(c.output, false);
		auto sample = s16_sample(constant(100, 1), c.rate);
		ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, c.pitch, 256, 256, 1));
		EXPECT_EQ(channel.get_step(), c.step);
	}
}

TEST(MixerChannel, RefusesRatesNoChannelCanPlay) {
	// One rate below and one above the accepted range; 1000000 itself is played in the test before
	// this one.
	for (uint32_t rate : {0u, 1000001u}) {
		Mixer_channel channel(44100, true);
		auto sample = s16_sample(constant(100, 1), rate);
		EXPECT_FALSE(channel.play(sample.get(), 0, 0, false, unit, 256, 256, 1));
		EXPECT_FALSE(channel.is_playing());
		// A refused play must not keep a reference, or the sample would outlive its last user.
		EXPECT_EQ(sample->get_refcount(), 1);
		EXPECT_EQ(channel.length_ms(), -1);
	}
}

TEST(MixerChannel, EachLoopAddsItsInputAtTheOutputRate) {
	struct Case {
		std::string name;
		int bits;
		bool in_stereo;
		bool out_stereo;
	};
	const std::vector<Case> cases{
		{"8 mono to mono", 8, false, false},     {"8 mono to stereo", 8, false, true},
		{"8 stereo to mono", 8, true, false},    {"8 stereo to stereo", 8, true, true},
		{"16 mono to mono", 16, false, false},   {"16 mono to stereo", 16, false, true},
		{"16 stereo to mono", 16, true, false},  {"16 stereo to stereo", 16, true, true},
	};
	const Bytes bytes8{0, 40, 90, 128, 200, 255, 17, 99, 3, 250};
	const std::vector<int16_t> values16{-32768, -20000, -5, 0, 7, 12345, 32767, -1, 300, -300};
	// The two volumes differ so that swapped sides or a forgotten volume change the result.
	const int lv = 256;
	const int rv = 128;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const size_t values = 10;
		// The same 10 values make 10 mono frames or 5 stereo frames. The lambda below indexes
		// values, not frames.
		const size_t frames = c.in_stereo ? values / 2 : values;
		auto input = [&](size_t i) { return c.bits == 8 ? convert8(bytes8[i]) : int(values16[i]); };
		auto sample = c.bits == 8 ? raw_sample(bytes8, 22050, 8, c.in_stereo, false)
		                          : s16_sample(values16, 22050, c.in_stereo);
		// Input and output rates are equal, so the step is exactly one frame and no interpolation
		// blurs the expected values.
		Mixer_channel channel(22050, c.out_stereo);
		ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, unit, lv, rv, 1));
		// Three frames more than the sample holds, to show that nothing is added after its end.
		const std::vector<int16_t> out = mix(channel, frames + 3, c.out_stereo);
		for (size_t f = 0; f < frames; ++f) {
			const int yl = c.in_stereo ? input(2 * f) : input(f);
			const int yr = c.in_stereo ? input(2 * f + 1) : yl;
			if (c.out_stereo) {
				EXPECT_EQ(out[2 * f], (lv * yl) / 256) << f;
				// Division truncates toward zero, which a right shift would not do for negative
				// input: -5 at volume 128 is -640 / 256 = -2, while a shift gives -3.
				EXPECT_EQ(out[2 * f + 1], (rv * yr) / 256) << f;
			} else if (c.in_stereo) {
				// The sum is divided once, by 512, so no fraction is lost per side. The first
				// 16-bit pair gives (256 * -32768 + 128 * -20000) / 512 = -21384.
				EXPECT_EQ(out[f], (lv * yl + rv * yr) / 512) << f;
			} else {
				EXPECT_EQ(out[f], ((lv + rv) / 2 * yl) / 256) << f;
			}
		}
		// The sample ends with its last input frame.
		for (size_t i = frames * (c.out_stereo ? 2 : 1); i < out.size(); ++i) {
			EXPECT_EQ(out[i], 0) << i;
		}
		EXPECT_FALSE(channel.is_playing());
	}
}

TEST(MixerChannel, UpsamplingARampInterpolatesAcrossFramesAndCalls) {
	// 600 16-bit values fill three frames; doubling the rate must put the
	// midpoints between them, also where the look-ahead comes from the frame
	// decoded ahead and where it is extrapolated past the end.
	std::vector<int16_t> ramp;
	for (int k = 0; k < 600; ++k) {
		ramp.push_back(int16_t(-30000 + 100 * k));
	}
	// Calls of 7 and 1 frames stop between two input values, so the fraction of the position has
	// to survive from call to call.
	for (size_t chunk : {4096u, 7u, 1u}) {
		SCOPED_TRACE(chunk);
		auto sample = s16_sample(ramp, 22050);
		Mixer_channel channel(44100, false);
		ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, unit, 256, 256, 1));
		EXPECT_EQ(channel.get_step(), 0x8000u);
		const std::vector<int16_t> out = mix(channel, 1204, false, chunk);
		for (size_t j = 0; j < 1200; ++j) {
			// Output 1 lies halfway between -30000 and -29900, at -29950. The last one, 1199, lies
			// beyond the final input 29900 and must continue the slope to 29950. The tolerance of
			// 1 allows for rounding.
			EXPECT_NEAR(out[j], -30000 + 50 * int(j), 1) << j;
		}
		EXPECT_EQ(out[1200], 0);
		EXPECT_FALSE(channel.is_playing());
	}
}

TEST(MixerChannel, HowTheSoundIsCutIntoFramesDoesNotChangeIt) {
	// The same 600 samples of a tone as one block (frames of 512 and 88) and
	// as six blocks of 100 (six frames): interpolating at twice the rate must
	// take its look-ahead from the next frame, never guess it.
	const Bytes tone = test_support::sine_u8(1300, 10000, 600, 0.9);
	Voc_writer split;
	// A VOC rate byte of 156 means 1000000 / (256 - 156) = 10000 Hz, half the output rate used
	// below.
	split.sound(156, 0, Bytes(tone.begin(), tone.begin() + 100));
	for (size_t at = 100; at < 600; at += 100) {
		split.continuation(Bytes(tone.begin() + at, tone.begin() + at + 100));
	}
	auto whole = make_sample(Voc_writer().sound(156, 0, tone).bytes());
	auto pieces = make_sample(split.bytes());
	ASSERT_TRUE(whole && pieces);
	// Makes sure the pieces really decode as six frames; otherwise the comparison below would
	// prove nothing.
	EXPECT_EQ(decode_all(*pieces).frames.size(), 6u);
	std::vector<std::vector<int16_t>> outs;
	for (auto* sample : {whole.get(), pieces.get()}) {
		Mixer_channel channel(20000, false);
		ASSERT_TRUE(channel.play(sample, 0, 0, false, unit, 256, 256, 1));
		// 600 inputs at double rate give 1200 outputs, plus 10 of silence. Calls of 77 do not line
		// up with the block borders.
		outs.push_back(mix(channel, 1210, false, 77));
	}
	EXPECT_EQ(outs[0], outs[1]);
}

TEST(MixerChannel, DistanceAndAngleShapeTheVolumes) {
	struct Case {
		std::string name;
		int left_volume;
		int right_volume;
		int distance;
		int angle;
		int left;
		int right;
	};
	// Distance scales both sides by (256 - distance) / 256, and angle takes from one side only.
	// Volumes 128 and 64 at distance 64 become 96 and 48, so 10000 gives 3750 and 1875. Distance
	// 255 leaves a volume of 1: 10000 / 256 = 39.
	const std::vector<Case> cases{
		{"centre", 256, 256, 0, 0, 10000, 10000},
		{"angle 128 takes the left half down", 256, 256, 0, 128, 5000, 10000},
		{"angle -128 takes the right half down", 256, 256, 0, -128, 10000, 5000},
		{"angle -300 silences the right", 256, 256, 0, -300, 10000, 0},
		{"angle 300 silences the left", 256, 256, 0, 300, 0, 10000},
		{"half distance", 256, 256, 128, 0, 5000, 5000},
		{"distance 255", 256, 256, 255, 0, 39, 39},
		{"distance 256 is silent", 256, 256, 256, 0, 0, 0},
		{"volumes and distance multiply", 128, 64, 64, 0, 3750, 1875},
		{"no distance below 0", 256, 256, -100, 0, 10000, 10000},
		{"no volume above unity", 1000, -5, 0, 0, 10000, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto sample = s16_sample(constant(50, 10000), 8000);
		Mixer_channel channel(8000, true);
		ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, unit, c.left_volume, c.right_volume, 1));
		channel.set_position(c.distance, c.angle);
		const std::vector<int16_t> out = mix(channel, 60, true);
		EXPECT_EQ(out[0], c.left);
		EXPECT_EQ(out[1], c.right);
		// Silent or not, the sound moves on and ends on time.
		EXPECT_EQ(out[98], c.left);
		EXPECT_EQ(out[100], 0);
		EXPECT_FALSE(channel.is_playing());
	}
	auto sample = s16_sample(constant(50, 10000), 8000);
	Mixer_channel mono(8000, false);
	ASSERT_TRUE(mono.play(sample.get(), 0, 0, false, unit, 256, 128, 1));
	mono.set_position(0, 128);
	// Mono output takes the mean of both effective volumes: (128 + 128) / 2.
	EXPECT_EQ(mix(mono, 1, false)[0], 5000);
}

TEST(MixerChannel, AddingSaturates) {
	struct Case {
		int16_t already;
		int16_t value;
		int16_t result;
	};
	// 30000 + 32767 = 62767 would wrap to -2769 in 16 bits, so it has to stop at 32767. The third
	// sum stays in range and must come out unchanged.
	for (const Case c : {Case{30000, 32767, 32767}, Case{-30000, -32768, -32768}, Case{30000, -32768, -2768}}) {
		SCOPED_TRACE(c.already);
		auto sample = s16_sample(constant(10, c.value), 8000);
		Mixer_channel channel(8000, false);
		ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, unit, 256, 256, 1));
		EXPECT_EQ(mix(channel, 1, false, 4096, c.already)[0], c.result);
	}
}

TEST(MixerChannel, LoopsReplayAndRestartThePosition) {
	Bytes bytes(100, 200);
	auto sample = raw_sample(bytes, 1000, 8, false, false);
	Mixer_channel channel(1000, false);
	// A loop count of 2 means two repeats after the first pass, so 300 frames in all.
	ASSERT_TRUE(channel.play(sample.get(), 2, 0, false, unit, 256, 256, 1));
	EXPECT_EQ(channel.length_ms(), 100);
	std::vector<int> positions;
	std::vector<int16_t> out;
	for (int pass = 0; pass < 4; ++pass) {
		for (int half = 0; half < 2; ++half) {
			const std::vector<int16_t> part = mix(channel, 50, false);
			out.insert(out.end(), part.begin(), part.end());
			if (half == 0) {
				// Read in the middle of each pass. At 1000 Hz a frame lasts 1 ms, so after 50
				// frames the position is that of the last one mixed, 49, and it starts over with
				// each loop. In the fourth pass the sound has ended and the answer is -1.
				positions.push_back(channel.position_ms());
			}
		}
	}
	const int16_t level = int16_t(convert8(200));
	EXPECT_EQ(std::count(out.begin(), out.end(), level), 300);
	EXPECT_EQ(std::count(out.begin() + 300, out.end(), 0), 100);
	EXPECT_EQ(positions[0], 49);
	EXPECT_EQ(positions[1], 49);
	EXPECT_EQ(positions[2], 49);
	EXPECT_EQ(positions[3], -1);
	EXPECT_FALSE(channel.is_playing());
}

TEST(MixerChannel, ForeverLoopsKeepGoing) {
	auto sample = raw_sample(Bytes(10, 220), 1000, 8, false, false);
	Mixer_channel channel(1000, false);
	ASSERT_TRUE(channel.play(sample.get(), -1, 0, false, unit, 256, 256, 1));
	// A call of 33 frames is longer than the 10-frame sample, so a single call has to rewind
	// several times without leaving a gap.
	const std::vector<int16_t> out = mix(channel, 1000, false, 33);
	EXPECT_EQ(std::count(out.begin(), out.end(), int16_t(convert8(220))), 1000);
	EXPECT_TRUE(channel.is_playing());
	EXPECT_EQ(channel.get_loop_count(), -1);
}

TEST(MixerChannel, APausedChannelHoldsItsPlace) {
	std::vector<int16_t> values;
	for (int i = 0; i < 20; ++i) {
		values.push_back(int16_t(i * 100));
	}
	auto sample = s16_sample(values, 8000);
	Mixer_channel channel(8000, false);
	ASSERT_TRUE(channel.play(sample.get(), 0, 0, true, unit, 256, 256, 1));
	// The channel starts paused. Mixing then adds nothing and uses up no input, so the next call
	// still begins with the first value.
	EXPECT_EQ(mix(channel, 5, false), constant(5, 0));
	channel.set_paused(false);
	EXPECT_EQ(mix(channel, 3, false), (std::vector<int16_t>{0, 100, 200}));
	channel.set_paused(true);
	EXPECT_EQ(mix(channel, 3, false), constant(3, 0));
	channel.set_paused(false);
	// Goes on with 300, the value right after the last one heard, although three frames were mixed
	// during the pause.
	EXPECT_EQ(mix(channel, 2, false), (std::vector<int16_t>{300, 400}));
}

TEST(MixerChannel, PlaysVocFramesAsTheyDecode) {
	// PCM across a frame boundary, silence, an ADPCM block and its
	// continuation, all at the output rate.
	const Bytes file = Voc_writer()
	                       .sound(156, 0, test_support::sine_u8(700, 10000, 700))
	                       .silence(100, 156)
	                       .sound(156, 1, {0x80, 0x77, 0x0f, 0x19, 0x91})
	                       .continuation({0x44, 0xc3})
	                       .terminator()
	                       .bytes();
	auto sample = make_sample(file);
	ASSERT_TRUE(sample);
	// The expected bytes come from decoding the same sample object first, so playing it afterwards
	// must start again from the beginning.
	const Decoded decoded = decode_all(*sample);
	// The ADPCM block's first byte is the starting reference and its other four hold two samples
	// each, giving 8. The continuation has no reference byte, so its 2 bytes give 4.
	ASSERT_EQ(decoded.bytes.size(), 700u + 100u + 8u + 4u);
	Mixer_channel channel(10000, false);
	ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, unit, 256, 256, 1));
	const std::vector<int16_t> out = mix(channel, decoded.bytes.size() + 10, false, 300);
	for (size_t i = 0; i < decoded.bytes.size(); ++i) {
		EXPECT_EQ(out[i], convert8(decoded.bytes[i])) << i;
	}
	EXPECT_FALSE(channel.is_playing());
}

TEST(MixerChannel, StartingAgainReplacesTheSample) {
	auto first = s16_sample(constant(100, 1000), 8000);
	auto second = s16_sample(constant(100, 2000), 8000);
	Mixer_channel channel(8000, false);
	ASSERT_TRUE(channel.play(first.get(), 0, 5, false, unit, 256, 256, 1));
	// One count belongs to the test and one to the channel.
	EXPECT_EQ(first->get_refcount(), 2);
	mix(channel, 10, false);
	ASSERT_TRUE(channel.play(second.get(), 0, 7, false, unit, 256, 256, 2));
	// Starting the second sample must release the first, even though it was only 10 frames into
	// its 100.
	EXPECT_EQ(first->get_refcount(), 1);
	EXPECT_EQ(second->get_refcount(), 2);
	EXPECT_EQ(channel.get_instance(), 2);
	EXPECT_EQ(channel.get_priority(), 7);
	EXPECT_EQ(mix(channel, 1, false)[0], 2000);
	channel.stop();
	EXPECT_EQ(second->get_refcount(), 1);
	// Stopping drops the sample but keeps the instance number.
	EXPECT_EQ(channel.get_instance(), 2);
}

TEST(MixerChannel, AnEmptySampleEndsAtTheFirstMix) {
	auto sample = make_sample(test_support::wav_file(1, 8000, 16, {}));
	ASSERT_TRUE(sample);
	Mixer_channel channel(8000, true);
	// Looping forever is the hard case: rewinding a sample without data makes no progress, so the
	// channel has to end instead of trying again.
	ASSERT_TRUE(channel.play(sample.get(), -1, 0, false, unit, 256, 256, 1));
	EXPECT_EQ(mix(channel, 4, true), constant(8, 0));
	EXPECT_FALSE(channel.is_playing());
}

TEST(MixerChannel, PartialInputFramesAreNotPlayed) {
	// 16-bit stereo data of 10 bytes: two whole frames and half a frame.
	auto sample = raw_sample({1, 0, 2, 0, 3, 0, 4, 0, 5, 0}, 8000, 16, true, true);
	Mixer_channel channel(8000, true);
	ASSERT_TRUE(channel.play(sample.get(), 0, 0, false, unit, 256, 256, 1));
	// At full volume and equal rates the output equals the input, so a leftover 5 would show up in
	// the fifth place if the half frame were played.
	EXPECT_EQ(mix(channel, 4, true), (std::vector<int16_t>{1, 2, 3, 4, 0, 0, 0, 0}));
	EXPECT_FALSE(channel.is_playing());
}
