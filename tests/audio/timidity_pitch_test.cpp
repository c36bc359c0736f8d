// What the synthesizer sounds like: the pitch of a recorded sine, and a real
// patch set (Debian's freepats) playing a song.
#include "audio/timidity_fixture.h"
#include "support/audio_fixtures.h"
#include "support/midi_fixtures.h"

#include <cmath>
#include <filesystem>

using namespace test_support;

namespace {
// Judges rendered audio by measurement: notes go in as raw MIDI bytes, render returns interleaved
// stereo, this helper keeps the left samples after dropping skip_frames frames (two values each),
// and dft_peak_hz finds the strongest frequency in a band. The Pitch tests do this with a recorded
// sine as program 0. The Freepats tests load an installed patch set and play a generated song. The
// order is fixed: choose the configuration, open, start the wanted instruments, then send notes.
std::vector<int16_t> left_channel(const std::vector<int16_t>& stereo, size_t skip_frames) {
	std::vector<int16_t> out;
	for (size_t i = 2 * skip_frames; i < stereo.size(); i += 2) {
		out.push_back(stereo[i]);
	}
	return out;
}

using Pitch = Timidity_test;

TEST_F(Pitch, EachNoteSoundsAtItsFrequency) {
	open_with_programs({sine_patch()}, " pan=center");
	for (int note : {33, 45, 57, 64, 69, 76, 81, 93, 100}) {
		SCOPED_TRACE(note);
		const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
		timidity_send_event(0x90, static_cast<uint8_t>(note), 100);
		// After the 1000 skipped frames, 11025 remain, a quarter of a second. A DFT over that
		// length resolves 4 Hz, which is where the fixed part of the tolerance comes from.
		const std::vector<int16_t> tone = left_channel(render(44100 / 4 + 1000), 1000);
		EXPECT_NEAR(dft_peak_hz(tone, 44100, hz * 0.8, hz * 1.2), hz, 4.0 + hz * 0.001);
		// Controller 120 cuts the note, and the 100 frames let it fade out so it can't leak into
		// the next measurement.
		timidity_send_event(0xB0, 120, 0);
		render(100);
	}
}

TEST_F(Pitch, BendAndOutputRateMoveThePitch) {
	open_with_programs({sine_patch()}, " pan=center");
	// The bytes make 0x60 << 7 = 12288, 4096 above the centre of 8192. That is half of the upward
	// range of two semitones.
	timidity_send_event(0xE0, 0x00, 0x60);  // up one semitone
	timidity_send_event(0x90, 69, 100);
	std::vector<int16_t> tone = left_channel(render(44100 / 4 + 1000), 1000);
	EXPECT_NEAR(dft_peak_hz(tone, 44100, 400, 520), 440 * std::pow(2.0, 1 / 12.0), 4.0);
	timidity_close();

	// At 22050 Hz out the same note keeps its pitch.
	timidity_reset_state();
	write_patch("p0.pat", sine_patch());
	open_with("dir " + dir.str() + "\nbank 0\n0 p0.pat pan=center\n", 22050);
	// The initializer sets element 0 alone, so just program 0 is asked for.
	bool tones[128] = {true}, drums[128] = {};
	timidity_start(tones, drums);
	timidity_send_event(0x90, 69, 100);
	tone = left_channel(render(22050 / 4 + 500), 500);
	EXPECT_NEAR(dft_peak_hz(tone, 22050, 350, 550), 440, 4.0);
}

TEST_F(Pitch, VibratoSpreadsThePitchAroundTheNote) {
	Gus_patch p = sine_patch();
	p.samples[0].vibrato_rate = 40;
	p.samples[0].vibrato_depth = 120;
	open_with_programs({p}, " pan=center");
	timidity_send_event(0x90, 69, 100);
	// One vibrato period is about a second (64 steps of 654 frames); over it
	// the pitch swings to either side of the note, up to about two semitones.
	const std::vector<int16_t> all = left_channel(render(44100), 0);
	std::vector<double> peaks;
	double sum = 0;
	for (int k = 0; k < 10; ++k) {
		// Pieces of 4410 frames last a tenth of a second and resolve 10 Hz, hence the 10 Hz of
		// slack around the limits of about 392 and 494 Hz.
		const std::vector<int16_t> piece(all.begin() + k * 4410, all.begin() + (k + 1) * 4410);
		peaks.push_back(dft_peak_hz(piece, 44100, 350, 550));
		sum += peaks.back();
		EXPECT_GE(peaks.back(), 440 * std::pow(2.0, -2 / 12.0) - 10);
		EXPECT_LE(peaks.back(), 440 * std::pow(2.0, 2 / 12.0) + 10);
	}
	EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()) - *std::min_element(peaks.begin(), peaks.end()), 40.0);
	EXPECT_NEAR(sum / 10, 440, 15);
}

// Debian's freepats, as the package installs it.
constexpr const char* timidity_pitch_freepats_cfg = "/etc/timidity/freepats.cfg";

class Freepats : public Timidity_test {
protected:
	void SetUp() override {
		Timidity_test::SetUp();
		if (!std::filesystem::exists(timidity_pitch_freepats_cfg)) {
			// GTEST_SKIP returns from SetUp, and the test body is then not run.
			GTEST_SKIP() << "freepats is not installed (scripts/setup installs it)";
		}
		settings.set_string("config/audio/midi/timiditycfg", timidity_pitch_freepats_cfg, false);
	}
};

TEST_F(Freepats, EveryMappedPatchLoadsAsTheDriverAsksForThem) {
	ASSERT_EQ(timidity_open(44100, 65536, stereo16), 0) << timidity_last_message();
	bool tones[128], drums[128];
	std::fill(std::begin(tones), std::end(tones), true);
	std::fill(std::begin(drums), std::end(drums), true);
	timidity_start(tones, drums);
	int loaded = 0;
	for (int bank_drums = 0; bank_drums < 2; ++bank_drums) {
		for (int i = 0; i < 128; ++i) {
			const Timidity_tone& t = bank_drums ? drum(0, i) : tone(0, i);
			SCOPED_TRACE(t.name);
			// Checked both ways: a mapped entry must have loaded, and an unmapped one must hold no
			// instrument.
			EXPECT_EQ(!t.name.empty(), t.instrument != nullptr);
			loaded += t.instrument != nullptr;
		}
	}
	// Without this floor, an empty mapping would pass the loop above.
	EXPECT_GT(loaded, 100);
	EXPECT_FALSE(saw("Couldn't load instrument"));
}

TEST_F(Freepats, ASongRendersNonSilent) {
	ASSERT_EQ(timidity_open(44100, 65536, stereo16), 0) << timidity_last_message();
	Smf_track t;
	t.program(0, 0, 0).program(0, 1, 40).controller(0, 1, 10, 20);
	for (int i = 0; i < 8; ++i) {
		t.note_on(i ? 0 : 0, 0, static_cast<uint8_t>(60 + i), 100)
		    .note_on(0, 1, static_cast<uint8_t>(48 + i), 90)
		    .note_on(0, 9, i % 2 ? 38 : 36, 110)
		    .note_off(48, 0, static_cast<uint8_t>(60 + i))
		    .note_off(0, 1, static_cast<uint8_t>(48 + i));
	}
	t.end(96);
	const std::string path = dir.write("song.mid", smf_file(0, 96, {t.bytes()}));
	Timidity_song* song = timidity_load_song(path.c_str());
	ASSERT_NE(song, nullptr) << timidity_last_message();
	timidity_start_song(song);
	std::vector<int16_t> out(2 * 44100 * 3);
	const int32_t frames = timidity_play_file(out.data(), 44100 * 3);
	EXPECT_EQ(frames, song->length);
	int peak_left = 0, peak_right = 0;
	double energy = 0;
	for (int32_t i = 0; i < frames; ++i) {
		peak_left = std::max(peak_left, std::abs(int(out[2 * i])));
		peak_right = std::max(peak_right, std::abs(int(out[2 * i + 1])));
		energy += double(out[2 * i]) * out[2 * i];
	}
	EXPECT_GT(peak_left, 1000);
	EXPECT_GT(peak_right, 1000);
	EXPECT_LT(peak_left, 32767);  // loud, but not clipped
	EXPECT_GT(std::sqrt(energy / frames), 200.0);
	timidity_free_song(song);
}
} // namespace
