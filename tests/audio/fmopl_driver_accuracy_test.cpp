// MIDI music played on the FM driver the factory starts: sequenced notes come
// out of renderSamples at 44,100 Hz stereo with their spectral peak at
// f x 2^(block - 20) x multiple x clock / 72.
#include "audio/midi_drivers/fmopl_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/opl_fixture.h"
#include "files/data_source.h"
#include "support/adlib_timbre_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/midi_fakes.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using namespace test_support;

namespace {
constexpr int rate = 44100;
constexpr int lead_frames = 4410;    // past the attack
constexpr int probe_frames = 22050;  // 2 Hz bins

// Sine timbres in programs 10 to 14, at multiples 1, 2, 4, 1/2 and 8.
constexpr uint8_t multiple_regs[] = {1, 2, 4, 0, 8};

class Started_driver {
public:
	Started_driver() {
		std::ostringstream sink;
		std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
		driver = MidiDriver::createMidiDriver("FMOpl", rate, true);
		std::cout.rdbuf(out);
		std::vector<Timbre_record> records;
		for (int i = 0; i < 5; ++i) {
			records.push_back({sine_timbre(multiple_regs[i]), 0, uint8_t(10 + i)});
		}
		const Bytes file = timbre_record_file(records);
		IBufferDataView source(file.data(), file.size());
		if (driver) {
			driver->readTimbreLibrary(&source, 0);
		}
	}
	~Started_driver() {
		if (driver) {
			close_while_rendering(*driver);
		}
	}

	void play(List_builder& b) {
		Midi_event_list* list = b.take();
		driver->playSequence(0, list, false, 255, -1);
		list->release();
	}
	// Interleaved stereo frames from the start of the music.
	std::vector<int16_t> render(int frames) {
		std::vector<int16_t> out(2 * size_t(frames));
		// In mixer-sized pieces, as the audio callback asks.
		for (int done = 0; done < frames; done += 1024) {
			const int n = std::min(1024, frames - done);
			driver->renderSamples(out.data() + 2 * size_t(done), uint32_t(n * 4));
		}
		return out;
	}

	std::shared_ptr<MidiDriver> driver;
};

std::vector<int16_t> probe(const std::vector<int16_t>& side) { return {side.begin() + lead_frames, side.end()}; }

double peak_near(const std::vector<int16_t>& samples, double expected) {
	return dft_peak_hz(samples, rate, expected * 0.9, expected * 1.1);
}
}  // namespace

TEST(FmDriverAccuracy, SequencedNotesPeakWhereTheyBelong) {
	const struct Case {
		int note, program, fnum, block;
		double multiple;
		int bend;
	} cases[] = {
		{69, 10, 577, 4, 1.0, 8192},   // 438 Hz
		{50, 11, 385, 3, 2.0, 8192},   // 292 Hz
		{84, 12, 686, 5, 4.0, 8192},   // 4163 Hz
		{100, 13, 432, 7, 0.5, 8192},  // 1311 Hz
		{30, 14, 485, 1, 8.0, 8192},   // 368 Hz
		{60, 0, 686, 3, 1.0, 8192},    // the built-in piano, 260 Hz
		{60, 10, 384, 4, 1.0, 16383},  // bent up two semitones, 291 Hz
	};
	for (const Case& c : cases) {
		const double expected = opl_test::tone_hz(c.fnum, c.block, c.multiple);
		SCOPED_TRACE(testing::Message() << "note " << c.note << " at " << expected << " Hz");
		Started_driver s;
		ASSERT_NE(s.driver, nullptr);
		List_builder b;
		b.event(0, 0xC3, uint8_t(c.program)).event(0, 0xE3, uint8_t(c.bend & 0x7F), uint8_t(c.bend >> 7));
		b.note(0, 3, uint8_t(c.note), 127, 120);
		s.play(b);
		const auto out = s.render(lead_frames + probe_frames);
		for (int side = 0; side < 2; ++side) {
			const auto samples = probe(opl_test::side(out, side));
			EXPECT_GT(opl_test::peak(samples), 2000);
			EXPECT_NEAR(peak_near(samples, expected), expected, expected * 0.005);
		}
	}
}

TEST(FmDriverAccuracy, AChannelPannedHardLeftIsSilentOnTheRight) {
	Started_driver s;
	ASSERT_NE(s.driver, nullptr);
	List_builder b;
	b.event(0, 0xC0, 10).controller(0, 0, 9, 0).note(0, 0, 69, 127, 120);
	// Another channel in the middle sounds on both sides, at its own pitch.
	b.event(0, 0xC1, 11).note(0, 1, 50, 127, 120);
	s.play(b);
	const auto out = s.render(lead_frames + probe_frames);
	const auto left = probe(opl_test::side(out, 0));
	const auto right = probe(opl_test::side(out, 1));
	const double left_tone = opl_test::tone_hz(577, 4, 1.0), middle_tone = opl_test::tone_hz(385, 3, 2.0);
	EXPECT_GT(tone_level(left, rate, left_tone), 50 * tone_level(right, rate, left_tone));
	EXPECT_NEAR(peak_near(right, middle_tone), middle_tone, middle_tone * 0.005);
	EXPECT_NEAR(peak_near(left, left_tone), left_tone, left_tone * 0.005);

	// Alone, it leaves the right side silent.
	Started_driver alone;
	List_builder one;
	one.event(0, 0xC0, 10).controller(0, 0, 9, 0).note(0, 0, 69, 127, 120);
	alone.play(one);
	const auto solo = alone.render(lead_frames + 2048);
	EXPECT_EQ(opl_test::peak(opl_test::side(solo, 1)), 0);
	EXPECT_GT(opl_test::peak(opl_test::side(solo, 0)), 2000);
}

TEST(FmDriverAccuracy, ANoteEndsWithItsDurationAndTheMusicFallsSilent) {
	Started_driver s;
	ASSERT_NE(s.driver, nullptr);
	List_builder b;
	// A quarter second of a sine that releases at once (release rate 15).
	b.event(0, 0xC0, 10).note(0, 0, 69, 127, 30);
	s.play(b);
	const auto out = s.render(rate / 2);
	const auto early = std::vector<int16_t>(out.begin(), out.begin() + 2 * rate / 5);
	const auto late = std::vector<int16_t>(out.end() - 2 * rate / 10, out.end());
	EXPECT_GT(opl_test::peak(early), 2000);
	EXPECT_LT(opl_test::peak(late), opl_test::peak(early) / 20);
	EXPECT_FALSE(s.driver->sequenceIsPlaying(0));
}
