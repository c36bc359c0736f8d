// Single notes rendered by the OPL2 chip sound at the pitch their block,
// frequency number and multiple name: f x 2^(block - 20) x multiple x clock / 72.
#include "audio/opl_fixture.h"
#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

using namespace opl_test;

namespace {
constexpr int probe_frames = 22050;  // 2 Hz bins

// Past the attack, so the probe sees the steady tone.
std::vector<int16_t> steady(std::vector<int16_t> samples, int skip) {
	return {samples.begin() + skip, samples.end()};
}

double peak_near(const std::vector<int16_t>& samples, double expected) {
	return test_support::dft_peak_hz(samples, fm_rate, expected * 0.6, expected * 1.6);
}

const struct Note {
	int fnum, block, multiple_reg;
	double multiple;
} notes[] = {
		{577, 4, 1, 1},      // about 438 Hz
		{686, 3, 2, 2},      // 520 Hz
		{363, 5, 1, 1},      // 551 Hz
		{1000, 2, 15, 15},   // 2845 Hz
		{500, 6, 0, 0.5},    // 759 Hz
		{900, 1, 11, 10},    // 853 Hz, the register's second 10
		{300, 7, 1, 1},      // 1821 Hz
		{1023, 0, 12, 12},   // 582 Hz
		{430, 4, 5, 5},      // 1630 Hz
};
}  // namespace

TEST(OplAccuracy, SingleNotesPeakWhereTheyBelong) {
	for (const Note& n : notes) {
		const double expected = tone_hz(n.fnum, n.block, n.multiple);
		SCOPED_TRACE(expected);
		Chip chip = fm_chip();
		sine_voice(*chip, 4, n.fnum, n.block, n.multiple_reg);
		const auto out = steady(mono(*chip, probe_frames + 64), 64);
		EXPECT_GT(peak(out), 8000);
		EXPECT_NEAR(peak_near(out, expected), expected, expected * 0.005);
	}
}

TEST(OplAccuracy, AChannelPannedHardLeftIsSilentOnTheRight) {
	const Note& n = notes[2];
	const double expected = tone_hz(n.fnum, n.block, n.multiple);
	Chip chip = fm_chip();
	sine_voice(*chip, 8, n.fnum, n.block, n.multiple_reg);
	chip->set_channel_pan(8, 0);
	const auto out = stereo(*chip, probe_frames + 64);
	const auto right = side(out, 1);
	EXPECT_EQ(peak(right), 0);
	const auto left = steady(side(out, 0), 64);
	EXPECT_NEAR(peak_near(left, expected), expected, expected * 0.005);
}

TEST(OplAccuracy, OtherClocksRatesAndTableResolutions) {
	// A chip built with coarser tables, another clock and rate keeps its pitch.
	ASSERT_EQ(init_opl_tables(12, 1024), 0);
	{
		const int clock = 4000000, rate = 22050;
		Chip chip(create_opl_chip(1, clock, rate));
		ASSERT_NE(chip, nullptr);
		EXPECT_EQ(opl_envelope_steps(), 1024);
		const Note& n = notes[0];
		const double expected = tone_hz(n.fnum, n.block, n.multiple, clock);
		sine_voice(*chip, 0, n.fnum, n.block, n.multiple_reg);
		std::vector<int16_t> out(rate / 2 + 32);
		chip->render_mono(out.data(), static_cast<int>(out.size()));
		out.erase(out.begin(), out.begin() + 32);
		EXPECT_GT(peak(out), 8000);
		EXPECT_NEAR(test_support::dft_peak_hz(out, rate, expected * 0.6, expected * 1.6), expected, expected * 0.005);
	}
	ASSERT_EQ(init_opl_tables(16, 4096), 0);
}
