// GUS patches as the synthesizer loads them, and the banks that load them.
#include "audio/timidity_fixture.h"

using namespace test_support;
namespace mode = test_support::gus_mode;

namespace {
// Opens the synthesizer with a configuration that only names the test's directory, so patches
// written there are found by file name and can be loaded directly, without a bank entry.
class Patch : public Timidity_test {
protected:
	void SetUp() override {
		Timidity_test::SetUp();
		open_with("dir " + dir.str() + "\n");
	}
	// Writes the patch and loads it with the given options.
	std::unique_ptr<Timidity_instrument> load(const Gus_patch& patch, int pan = -1, int amp = -1, int note = -1,
	                                          int strip_loop = -1, int strip_envelope = -1, int strip_tail = -1) {
		// Every call overwrites the same t.pat, so a test can change its sample and load it again.
		// Messages from the loader therefore name t.pat.
		write_patch("t.pat", patch);
		// The loader hands over a plain pointer that the caller owns, or null on failure, so the
		// result must be checked before use. An option of -1 leaves the choice to the patch.
		return std::unique_ptr<Timidity_instrument>(
		    timidity_load_patch("t.pat", pan, amp, note, strip_loop, strip_envelope, strip_tail));
	}
	static Gus_patch one(const Gus_sample& s) {
		Gus_patch p;
		p.samples = {s};
		return p;
	}
	// Lengths and loop points are fixed-point numbers with 12 fraction bits: 4 frames are stored
	// as 4 << 12, or 16384. Frames stored after the data are not returned.
	static std::vector<int16_t> frames_of(const Timidity_sample& s) {
		return std::vector<int16_t>(s.data.get(), s.data.get() + (s.data_length >> 12));
	}
};

// Takes loop points in frames and doubles them, because the file counts bytes and a frame here has
// two. Frame 8 becomes byte 16. The modes passed in must therefore include bits16.
Gus_sample looped(const std::vector<int16_t>& frames, uint32_t loop_start_frame, uint32_t loop_end_frame,
                  uint8_t modes = mode::bits16 | mode::looping) {
	Gus_sample s;
	s.data = pcm16(frames);
	s.loop_start = loop_start_frame * 2;
	s.loop_end = loop_end_frame * 2;
	s.modes = modes;
	return s;
}

TEST_F(Patch, EightBitUnsignedLoopingDataBecomesSigned16BitWithDoubledLoop) {
	Gus_sample s;
	s.data = {0x80, 0xC0, 0x40, 0xFF};
	s.loop_start = 1;
	s.loop_end = 3;
	s.modes = mode::unsigned_data | mode::looping;
	auto ip = load(one(s));
	ASSERT_TRUE(ip);
	ASSERT_EQ(ip->samples.size(), 1u);
	const Timidity_sample& sp = ip->samples[0];
	// Each byte loses 0x80 and moves to the high half: 0xC0 gives 0x40 and then 0x4000, and 0xFF
	// gives 0x7F and then 0x7F00.
	EXPECT_EQ(frames_of(sp), (std::vector<int16_t>{0, 0x4000, -0x4000, 0x7F00}));
	EXPECT_EQ(sp.data_length, 4 << 12);
	// With one byte a frame, byte 1 of the file is also frame 1. If the loop were not converted
	// along with the data, it would end up at half that position.
	EXPECT_EQ(sp.loop_start, 1 << 12);
	EXPECT_EQ(sp.loop_end, 3 << 12);
	// The modes still describe the data as it was in the file: unsigned_data stays and bits16 is
	// not added, although the frames are now signed 16-bit.
	EXPECT_EQ(sp.modes, mode::unsigned_data | mode::looping | mode::sustain);
	// Guard frames after the data repeat its last frame.
	EXPECT_EQ(sp.data[4], 0x7F00);
	EXPECT_EQ(sp.data[5], 0x7F00);
}

TEST_F(Patch, SixteenBitDataSignedAndUnsigned) {
	// Both ends of the 16-bit range are included, because a wrong sign conversion would wrap there
	// first.
	const std::vector<int16_t> frames{0, 1000, -1000, 32767, -32768};
	for (bool unsigned_data : {false, true}) {
		SCOPED_TRACE(unsigned_data);
		Gus_sample s;
		s.data = pcm16(frames, unsigned_data);
		s.modes = mode::bits16 | (unsigned_data ? mode::unsigned_data : 0);
		auto ip = load(one(s));
		ASSERT_TRUE(ip);
		EXPECT_EQ(frames_of(ip->samples[0]), frames);
	}
}

TEST_F(Patch, LoopAndEnvelopeModes) {
	const std::array<uint8_t, 6> rates{10, 20, 30, 40, 50, 60};
	const std::array<uint8_t, 6> unknown{'?', '?', '?', '?', '?', '?'};
	const std::array<uint8_t, 6> offsets{200, 200, 200, 10, 10, 10};
	const std::array<uint8_t, 6> loud_end{200, 200, 200, 10, 10, 100};
	const struct {
		const char* what;
		uint8_t modes;
		// For both options -1 lets the loader decide, 0 keeps the feature and 1 strips it. The
		// loop is dealt with before the envelope, so stripping the loop can also cost the envelope
		// unless that is kept explicitly.
		int strip_loop, strip_envelope;
		std::array<uint8_t, 6> rates, offsets;
		uint8_t expected;
	} cases[] = {
			{"a loop gets the sustain bit", mode::looping | mode::envelope, -1, -1, rates, offsets,
			 mode::looping | mode::sustain | mode::envelope},
			{"no loop: sustain and envelope go", mode::sustain | mode::envelope, -1, -1, rates, offsets, 0},
			{"rates all '?': envelope goes", mode::looping | mode::envelope, -1, -1, unknown, offsets,
			 mode::looping | mode::sustain},
			{"sixth offset 100: envelope goes", mode::looping | mode::envelope, -1, -1, rates, loud_end,
			 mode::looping | mode::sustain},
			{"ping-pong without sustain: envelope goes", mode::pingpong | mode::envelope, -1, -1, rates, offsets,
			 mode::pingpong},
			{"strip env", mode::looping | mode::envelope, -1, 1, rates, offsets, mode::looping | mode::sustain},
			{"keep env without a loop", mode::envelope, -1, 0, rates, offsets, mode::envelope},
			{"strip loop, then no loop to keep the envelope", mode::looping | mode::pingpong | mode::envelope, 1, -1,
			 rates, offsets, 0},
			{"strip loop, keep env", mode::looping | mode::sustain | mode::envelope, 1, 0, rates, offsets,
			 mode::envelope},
			{"keep loop", mode::looping, 0, 0, rates, offsets, mode::looping | mode::sustain},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// The loop from frame 8 to 56 lies well inside the 64 frames, so no loop flag is lost for
		// having bad loop points. The table leaves out bits16, which is added here and again in
		// the comparison.
		Gus_sample s = looped(std::vector<int16_t>(64, 1000), 8, 56, static_cast<uint8_t>(mode::bits16 | c.modes));
		s.envelope_rates = c.rates;
		s.envelope_offsets = c.offsets;
		auto ip = load(one(s), -1, -1, -1, c.strip_loop, c.strip_envelope);
		ASSERT_TRUE(ip);
		EXPECT_EQ(ip->samples[0].modes, mode::bits16 | c.expected);
	}
}

TEST_F(Patch, EnvelopeRatesAndOffsetsAtTheControlRatio) {
	// The expected rates below have 44 written into them, so another control ratio would make all
	// of them wrong.
	ASSERT_EQ(timidity_state().control_ratio, 44);
	Gus_sample s = looped(std::vector<int16_t>(16, 1000), 0, 16, mode::bits16 | mode::looping | mode::envelope);
	s.envelope_rates = {0x3F, 0xC1, 0x41, 0x81, 0x00, 0x7F};
	s.envelope_offsets = {255, 128, 1, 0, 10, 250};
	auto ip = load(one(s));
	ASSERT_TRUE(ip);
	const Timidity_sample& sp = ip->samples[0];
	// ((byte & 63) << 3 (3 - top bits)) × 44100 / rate × control ratio << 9
	const int32_t rates[6] = {(63 << 9) * 44 << 9, 1 * 44 << 9, (1 << 6) * 44 << 9, (1 << 3) * 44 << 9, 0,
	                          ((63 << 6) * 44) << 9};
	for (int j = 0; j < 6; ++j) {
		EXPECT_EQ(sp.envelope_rate[j], rates[j]) << j;
		// Shifting by 22 puts the largest byte, 255, at 1069547520, which still fits in a signed
		// 32-bit number.
		EXPECT_EQ(sp.envelope_offset[j], s.envelope_offsets[j] << 22) << j;
	}
}

TEST_F(Patch, TremoloVibratoPanningAndFractions) {
	Gus_sample s = looped(std::vector<int16_t>(32, 1000), 4, 28);
	s.tremolo_sweep = 10;
	s.tremolo_rate = 20;
	s.tremolo_depth = 30;
	s.vibrato_sweep = 10;
	s.vibrato_rate = 20;
	s.vibrato_depth = 40;
	s.panning = 15;
	// The low half of the byte belongs to the loop start and the high half to the loop end, both
	// in sixteenths of a frame. 0x53 adds 3/16 to the start and 5/16 to the end.
	s.fractions = 0x53;
	auto ip = load(one(s));
	ASSERT_TRUE(ip);
	const Timidity_sample& sp = ip->samples[0];
	EXPECT_EQ(sp.tremolo_sweep_increment, 248);  // (44 × 38 << 16) / (44100 × 10)
	EXPECT_EQ(sp.tremolo_phase_increment, 17);   // (1024 × 44 × 20 << 5) / (38 × 44100)
	EXPECT_EQ(sp.tremolo_depth, 30);
	EXPECT_EQ(sp.vibrato_control_ratio, 1309);   // 38 × 44100 / (20 × 64)
	// The product before the division is about 3.26 billion, more than int32_t can hold, so the
	// calculation needs a type with more room.
	EXPECT_EQ(sp.vibrato_sweep_increment, 7392); // 1309 × 38 × 65536 / (44100 × 10)
	EXPECT_EQ(sp.vibrato_depth, 40);
	EXPECT_EQ(sp.panning, 124);                  // 15 × 8 + 4
	// 3 << 8 is 768, and 768 of 4096 is 3/16 of a frame.
	EXPECT_EQ(sp.loop_start, (4 << 12) | (3 << 8));
	EXPECT_EQ(sp.loop_end, (28 << 12) | (5 << 8));

	// A rate or a depth of 0 means none at all.
	s.tremolo_depth = 0;
	s.vibrato_rate = 0;
	// The sweep is a divisor in the formulas above, so 0 has to be handled apart and give an
	// increment of 0.
	s.tremolo_sweep = s.vibrato_sweep = 0;
	// A pan option of 0 is a real value, hard left, and replaces the patch's own 15. Only -1 would
	// leave that in place.
	ip = load(one(s), 0);
	ASSERT_TRUE(ip);
	EXPECT_EQ(ip->samples[0].tremolo_phase_increment, 0);
	EXPECT_EQ(ip->samples[0].tremolo_sweep_increment, 0);
	EXPECT_EQ(ip->samples[0].vibrato_control_ratio, 0);
	EXPECT_EQ(ip->samples[0].vibrato_sweep_increment, 0);
	EXPECT_EQ(ip->samples[0].panning, 0);
	ip = load(one(s), 200);
	// The option is cut to seven bits, so 200 becomes 72.
	EXPECT_EQ(ip->samples[0].panning, 200 & 0x7F);
}

// Without an amp option the volume brings the loudest frame to full scale: 32768 / 16384 is 2. The
// peak is taken without its sign, so -32768 gives 1. An amp option replaces this with a percentage
// and ignores the peak, and 0 counts as an option that was given.
TEST_F(Patch, VolumeCompensation) {
	const struct {
		std::vector<int16_t> frames;
		int amp;
		float volume;
	} cases[] = {
			{{0, 16384, -100}, -1, 2.0f},
			{{0, -32768, 100}, -1, 1.0f},
			{{0, 8192, -4096}, -1, 4.0f},
			{{0, 0, 0}, -1, 1.0f},  // silent: unity, not a division by zero
			{{0, 16384, -100}, 50, 0.5f},
			{{0, 16384, -100}, 0, 0.0f},
	};
	for (const auto& c : cases) {
		Gus_sample s;
		s.data = pcm16(c.frames);
		auto ip = load(one(s), -1, c.amp);
		ASSERT_TRUE(ip);
		EXPECT_FLOAT_EQ(ip->samples[0].volume, c.volume);
	}
}

TEST_F(Patch, AReversedSampleIsTurnedAroundAndLoopsForward) {
	// Only the reverse flag is set here, not looping. The loader has to add looping itself once
	// the frames are turned around.
	Gus_sample s = looped({1, 2, 3, 4, 5, 6, 7, 8}, 2, 5, mode::bits16 | mode::reverse);
	auto ip = load(one(s));
	ASSERT_TRUE(ip);
	const Timidity_sample& sp = ip->samples[0];
	EXPECT_EQ(frames_of(sp), (std::vector<int16_t>{8, 7, 6, 5, 4, 3, 2, 1}));
	// Frame k moves to 7 - k, so the loop's two ends change places. Frames 2 to 4, with the values
	// 3, 4, 5, now sit at 3 to 5 as 5, 4, 3. The end is exclusive and becomes 6.
	EXPECT_EQ(sp.loop_start, 3 << 12);  // 8 − 5
	EXPECT_EQ(sp.loop_end, 6 << 12);    // 8 − 2
	EXPECT_TRUE(sp.modes & mode::looping);
	EXPECT_FALSE(sp.modes & mode::reverse);
	EXPECT_TRUE(saw("Reverse loop in t.pat"));
}

TEST_F(Patch, LoopPointsAreKeptInsideTheData) {
	const struct {
		const char* what;
		uint32_t loop_start, loop_end;  // frames
		uint8_t fractions;
		int32_t expected_start, expected_end;
		bool loops;
	} cases[] = {
			{"inside", 2, 6, 0, 2 << 12, 6 << 12, true},
			{"end past the data", 2, 100, 0, 2 << 12, 8 << 12, true},
			{"end fraction past the data", 2, 8, 0xF0, 2 << 12, 8 << 12, true},
			{"start past the end", 7, 3, 0, 3 << 12, 3 << 12, false},
			{"empty", 4, 4, 0, 4 << 12, 4 << 12, false},
			{"both past the data", 50, 60, 0, 8 << 12, 8 << 12, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Gus_sample s = looped(std::vector<int16_t>(8, 1000), c.loop_start, c.loop_end,
		                      mode::bits16 | mode::looping | mode::pingpong);
		s.fractions = c.fractions;
		auto ip = load(one(s), -1, -1, -1, -1, 0);
		ASSERT_TRUE(ip);
		const Timidity_sample& sp = ip->samples[0];
		EXPECT_EQ(sp.loop_start, c.expected_start);
		EXPECT_EQ(sp.loop_end, c.expected_end);
		EXPECT_LE(sp.loop_end, sp.data_length);
		// The patch has both flags set, and an empty loop must lose both. One left behind would
		// make this true.
		EXPECT_EQ((sp.modes & (mode::looping | mode::pingpong)) != 0, c.loops);
	}
}

TEST_F(Patch, StripTailEndsTheDataAtTheLoopEnd) {
	Gus_sample s = looped(std::vector<int16_t>(100, 1000), 10, 60);
	auto ip = load(one(s), -1, -1, -1, -1, -1, 1);
	ASSERT_TRUE(ip);
	// The 40 frames after the loop end are dropped, so the data now ends exactly where the loop
	// does.
	EXPECT_EQ(ip->samples[0].data_length, 60 << 12);
}

TEST_F(Patch, AFixedNoteSampleIsPreResampledForItsNote) {
	// Recorded at 220 Hz, to be played at note 69 (440 Hz): half the frames.
	Gus_sample s;
	// A ramp rises by 20 a frame, so each resampled value shows which position in the source it
	// was read from.
	s.data = pcm16(ramp_frames(1000, 20));
	s.root_freq = 220000;
	s.loop_start = 100 * 2;
	s.loop_end = 800 * 2;
	s.modes = mode::bits16;
	auto ip = load(one(s), -1, -1, 69);
	ASSERT_TRUE(ip);
	const Timidity_sample& sp = ip->samples[0];
	// A sample rate of 0 marks a sample that is already at the pitch of its note.
	EXPECT_EQ(sp.sample_rate, 0);
	EXPECT_EQ(sp.data_length, 500 << 12);
	// The loop points shrink with the data by 220 / 440: 100 becomes 50 and 800 becomes 400. They
	// are scaled even though this sample has no looping flag.
	EXPECT_EQ(sp.loop_start, 50 << 12);
	EXPECT_EQ(sp.loop_end, 400 << 12);
	EXPECT_EQ(sp.note_to_use, 69);
	// The step is (1000 − 1) frames over 499 steps; a straight line stays straight.
	for (int i = 0; i < 500; ++i) {
		// The step is about 2.002 source frames rather than 2, so that output frame 499 falls
		// exactly on the last source frame, 999. The tolerance covers the rounding of positions
		// and values.
		const double position = i * (999.0 * 4096 / 499) / 4096.0;
		EXPECT_NEAR(sp.data[i], position * 20, 1.5) << i;
	}

	// A looping sample keeps its own rate: the loop would play at the wrong pitch otherwise.
	s.modes = mode::bits16 | mode::looping;
	ip = load(one(s), -1, -1, 69);
	ASSERT_TRUE(ip);
	EXPECT_EQ(ip->samples[0].sample_rate, 44100);
}

TEST_F(Patch, PreResamplingToFewerThanThreeFramesKeepsTheSample) {
	Gus_sample s;
	s.data = pcm16({100, 200, 300, 400});
	s.root_freq = 110000;  // note 69 is four times higher: one frame
	auto ip = load(one(s), -1, -1, 69);
	ASSERT_TRUE(ip);
	// 4 frames × 110 / 440 leaves one, too few to resample. The sample keeps its rate and all its
	// frames, and the load still succeeds.
	EXPECT_EQ(ip->samples[0].sample_rate, 44100);
	EXPECT_EQ(ip->samples[0].data_length, 4 << 12);
}

TEST_F(Patch, BadPatchesFailWithTheirMessages) {
	Gus_sample good;
	good.data = pcm16(std::vector<int16_t>(16, 500));
	const Bytes header_only = gus_patch_file(Gus_patch{});
	// Starts each time from a patch that loads, applies a single change and returns the bytes of
	// the file, so a case can fail only for the reason it names.
	const auto with = [&](auto change) {
		Gus_patch p;
		p.samples = {good};
		change(p);
		return gus_patch_file(p);
	};
	const struct {
		const char* what;
		Bytes file;
		const char* message;
	} cases[] = {
			{"magic", with([](Gus_patch& p) { p.version = "GF1PATCH200"; }), "t.pat: not an instrument"},
			{"id", with([](Gus_patch& p) { p.id = "ID#000003"; }), "t.pat: not an instrument"},
			{"short header", Bytes(header_only.begin(), header_only.begin() + 100),
			 "t.pat: not an instrument"},
			{"instruments", with([](Gus_patch& p) { p.instruments = 2; }), "Can't handle patches with 2 instruments"},
			{"layers", with([](Gus_patch& p) { p.layers = 3; }), "Can't handle instruments with 3 layers"},
			{"missing sample", with([](Gus_patch& p) { p.sample_count_field = 2; }), "Error reading sample 1"},
			{"data past the file", with([](Gus_patch& p) { p.samples[0].data_length_field = 0xFFFFFFF0u; }),
			 "Error reading sample 0"},
			{"data one byte short", with([](Gus_patch& p) { p.samples[0].data_length_field = 33; }),
			 "Error reading sample 0"},
			{"root frequency 0", with([](Gus_patch& p) { p.samples[0].root_freq = 0; }),
			 "t.pat: sample 0 has no root frequency"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Clearing the messages first keeps those of an earlier case from being found by saw()
		// below.
		messages.clear();
		dir.write("t.pat", c.file);
		EXPECT_EQ(timidity_load_patch("t.pat", -1, -1, -1, -1, -1, -1), nullptr);
		EXPECT_STREQ(timidity_last_message(), c.message);
		// Refused before any allocation was tried.
		EXPECT_FALSE(saw("Strange, I feel like allocating"));
	}
	Bytes cut = with([](Gus_patch&) {});
	// The patch header takes 239 bytes, so the file breaks off 50 bytes later, inside the header
	// of sample 0. The count promises a sample that cannot be read in full.
	cut.resize(239 + 50);
	dir.write("t.pat", cut);
	EXPECT_EQ(timidity_load_patch("t.pat", -1, -1, -1, -1, -1, -1), nullptr);
	EXPECT_STREQ(timidity_last_message(), "Error reading sample 0");
}

TEST_F(Patch, OldVersionAndNoInstrumentFieldsAreAccepted) {
	Gus_patch p;
	p.version = "GF1PATCH100";
	// Both fields are 0 here. The loader accepts this, although it refuses counts such as 2
	// instruments or 3 layers.
	p.instruments = 0;
	p.layers = 0;
	Gus_sample s;
	s.data = pcm16({1, 2, 3});
	p.samples = {s, s};
	auto ip = load(p);
	ASSERT_TRUE(ip);
	EXPECT_EQ(ip->samples.size(), 2u);
}

TEST_F(Patch, ASampleTooLongForItsPositionsIsRefused) {
	Gus_sample s;
	s.modes = 0;  // 8-bit: one byte a frame
	// Just one frame over the limit. A frame count is shifted left by 12 to become a position, so
	// the integer holding that position limits how long a sample may be.
	s.data = Bytes(size_t(timidity_max_sample_frames) + 1, 0x10);
	auto ip = load(one(s));
	EXPECT_FALSE(ip);
	EXPECT_NE(std::string(timidity_last_message()).find("sample 0 is too long"), std::string::npos);
}

TEST_F(Patch, MissingPatchesAndTheDotPatName) {
	EXPECT_EQ(timidity_load_patch("nothing", -1, -1, -1, -1, -1, -1), nullptr);
	EXPECT_STREQ(timidity_last_message(), "Instrument `nothing' can't be found.");
	Gus_sample s;
	s.data = pcm16({1, 2, 3});
	write_patch("named.pat", one(s));
	// The name is given without an extension. The loader finds named.pat for it, and the current
	// file name then reports the full path it opened.
	std::unique_ptr<Timidity_instrument> ip(timidity_load_patch("named", -1, -1, -1, -1, -1, -1));
	EXPECT_TRUE(ip);
	EXPECT_STREQ(timidity_current_file_name(), (dir.str() + "/named.pat").c_str());
}

// Loads patches through bank and drum set entries, with a configuration written by each test,
// instead of calling the loader directly.
class Banks : public Timidity_test {};

TEST_F(Banks, DrumPatchesPlayAtTheirNoteWithLoopAndEnvelopeStripped) {
	Gus_sample s = looped(std::vector<int16_t>(400, 1000), 10, 300,
	                      mode::bits16 | mode::looping | mode::envelope | mode::sustain);
	// This is middle C, 261.626 Hz. Drum 35 sounds at about 61.7 Hz, so the resampled data is
	// roughly 4.2 times as long.
	s.root_freq = 261626;
	Gus_patch p;
	p.samples = {s};
	write_patch("kick.pat", p);
	open_with("dir " + dir.str() + "\ndrumset 0\n35 kick.pat\n");
	bool tones[128] = {}, drums[128] = {};
	drums[35] = true;
	timidity_start(tones, drums);
	ASSERT_TRUE(drum(0, 35).instrument);
	const Timidity_sample& sp = drum(0, 35).instrument->samples[0];
	// The entry gives no note option, so the drum's own number serves as its note.
	EXPECT_EQ(sp.note_to_use, 35);
	EXPECT_EQ(sp.modes & (mode::looping | mode::sustain | mode::envelope), 0);
	// Resampling is refused for looping samples, so the loop has to be stripped first. In the
	// other order the rate would still be 44100.
	EXPECT_EQ(sp.sample_rate, 0);  // pre-resampled for note 35
}

TEST_F(Banks, AnEntryWithoutANameInAnotherBankMarksBankZero) {
	write_patch("piano.pat", constant_patch());
	open_with("dir " + dir.str() + "\nbank 0\n5 piano.pat\nbank 8\n");
	Timidity_state& s = timidity_state();
	// The line "bank 8" in the configuration is enough to create the bank, though it has no
	// entries. Without it there would be no bank to mark an entry in.
	s.tonebank[8]->tone[5].load_marked = true;
	// The one failure counted is the missing entry in bank 8. Marking and loading the entry in
	// bank 0 instead does not cancel it.
	EXPECT_EQ(timidity_load_missing(), 1);
	EXPECT_TRUE(saw("No instrument mapped to tone bank 8, program 5"));
	EXPECT_FALSE(s.tonebank[8]->tone[5].load_marked);
	EXPECT_FALSE(s.tonebank[8]->tone[5].instrument);
	// Bank 0 comes last in the pass, so its marked entry loads at once.
	EXPECT_TRUE(tone(0, 5).instrument);
}

TEST_F(Banks, FailuresAreCountedAndNamed) {
	open_with("dir " + dir.str() + "\nbank 0\n3 absent.pat\ndrumset 0\n40 nothing.pat\n");
	bool tones[128] = {}, drums[128] = {};
	// Program 3 has an entry whose file is absent, while program 4 has no entry at all. Both fail,
	// but with different messages.
	tones[3] = tones[4] = true;
	drums[40] = true;
	timidity_start(tones, drums);
	EXPECT_TRUE(saw("Couldn't load instrument absent.pat (tone bank 0, program 3)"));
	EXPECT_TRUE(saw("Couldn't load instrument nothing.pat (drum set 0, program 40)"));
	EXPECT_TRUE(saw("No instrument mapped to tone bank 0, program 4 - this instrument will not be heard"));
	EXPECT_FALSE(tone(0, 3).instrument);
	// The mark is cleared after a failure as well, so a later pass does not try the same file
	// again.
	EXPECT_FALSE(tone(0, 3).load_marked);

	Timidity_state& s = timidity_state();
	// The marks have to be set again because the first attempt cleared them. The result of 2
	// counts both kinds of failure.
	s.tonebank[0]->tone[3].load_marked = true;
	s.tonebank[0]->tone[4].load_marked = true;
	EXPECT_EQ(timidity_load_bank(false, 0), 2);
	// A bank that does not exist adds no failures to the count. Only the message tells it apart
	// from a bank that loaded completely.
	EXPECT_EQ(timidity_load_bank(false, 77), 0);
	EXPECT_STREQ(timidity_last_message(), "Huh. Tried to load instruments in non-existent tone bank 77");
	EXPECT_EQ(timidity_load_bank(true, 77), 0);
	EXPECT_STREQ(timidity_last_message(), "Huh. Tried to load instruments in non-existent drumset 77");
}

TEST_F(Banks, EntryOptionsReachTheLoader) {
	Gus_sample s = looped(std::vector<int16_t>(100, 8000), 10, 60,
	                      mode::bits16 | mode::looping | mode::envelope);
	Gus_patch p;
	p.samples = {s};
	write_patch("x.pat", p);
	// note=60 works only together with strip=loop, since a looping sample keeps its own rate.
	// keep=env is needed as well, because the envelope would otherwise go with the loop.
	open_with("dir " + dir.str() + "\nbank 0\n1 x.pat amp=200 pan=left strip=loop keep=env strip=tail note=60\n");
	bool tones[128] = {}, drums[128] = {};
	tones[1] = true;
	timidity_start(tones, drums);
	ASSERT_TRUE(tone(0, 1).instrument);
	const Timidity_sample& sp = tone(0, 1).instrument->samples[0];
	// amp=200 sets the volume directly. Going by the peak of 8000, it would have been about 4.1.
	EXPECT_FLOAT_EQ(sp.volume, 2.0f);
	EXPECT_EQ(sp.panning, 0);
	EXPECT_EQ(sp.modes & (mode::looping | mode::sustain), 0);
	EXPECT_TRUE(sp.modes & mode::envelope);
	EXPECT_EQ(sp.note_to_use, 60);
	EXPECT_EQ(sp.sample_rate, 0);
}

TEST_F(Banks, ANewDefaultInstrumentReplacesTheOld) {
	write_patch("a.pat", constant_patch(1000));
	// Its 50 frames against the 4410 of a.pat show by length alone which patch is the default.
	write_patch("b.pat", constant_patch(2000, 50));
	open_with("dir " + dir.str() + "\ndefault a.pat\n");
	ASSERT_TRUE(timidity_state().default_instrument);
	EXPECT_EQ(timidity_state().default_instrument->samples[0].data_length, 4410 << 12);
	EXPECT_EQ(timidity_set_default_instrument("b.pat"), 0);
	EXPECT_EQ(timidity_state().default_instrument->samples[0].data_length, 50 << 12);
	// The old instrument is given up only once the new one has loaded, so after a failure the
	// default set by b.pat is still there.
	EXPECT_EQ(timidity_set_default_instrument("none.pat"), -1);
	EXPECT_EQ(timidity_state().default_instrument->samples[0].data_length, 50 << 12);
}
} // namespace
