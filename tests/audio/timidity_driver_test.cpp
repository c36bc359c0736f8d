// The "Timidity" MIDI driver: the synthesizer behind the low-level driver,
// fed by the sequencer from the mixer's render call.
#include "audio/midi_drivers/midi_driver.h"
#include "audio/midi_drivers/timidity_midi_driver.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "audio/timidity_fixture.h"
#include "files/data_source.h"
#include "support/audio_fixtures.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace test_support;

namespace {
constexpr const char* freepats_cfg = "/etc/timidity/freepats.cfg";

class TimidityDriver : public Timidity_test {
protected:
	// Tone bank 0 maps program 0 to the recorded sine.
	void write_sine_config() {
		write_patch("p0.pat", sine_patch());
		write_cfg("dir " + dir.str() + "\nbank 0\n0 p0.pat pan=center\n");
	}

	// Plays a standard MIDI file on sequence 0 and renders `frames` frames in
	// blocks of the mixer's size. `guard` samples after the output are set to
	// a mark, so a render past the end shows.
	static std::vector<int16_t> play(MidiDriver& driver, const Bytes& smf, uint32_t frames, int channels,
	                                 size_t guard = 0) {
		IBufferDataView source(smf.data(), smf.size());
		XMidiFile reader(&source, XMidiFile::convert_none, "");
		Midi_event_list* list = reader.event_list(0);
		EXPECT_NE(list, nullptr);
		driver.playSequence(0, list, false, 255, -1);
		std::vector<int16_t> out(size_t(frames) * channels + guard, guard_mark);
		for (uint32_t done = 0; done < frames;) {
			const uint32_t n = std::min<uint32_t>(1024, frames - done);
			driver.renderSamples(out.data() + size_t(done) * channels, n * uint32_t(channels) * 2);
			done += n;
		}
		return out;
	}

	static std::vector<int16_t> span(const std::vector<int16_t>& samples, double from_s, double to_s) {
		return {samples.begin() + long(from_s * rate), samples.begin() + long(to_s * rate)};
	}

	static constexpr int16_t guard_mark = 12345;
};

// The driver with its device operations in reach, to send a message or
// render without a sequence.
class Exposed_timidity_driver : public TimidityMidiDriver {
public:
	using TimidityMidiDriver::renderDeviceSamples;
	using TimidityMidiDriver::send;
};

TEST_F(TimidityDriver, TheFactoryStartsItOnFreepatsAndAFixturePlays) {
	if (!std::filesystem::exists(freepats_cfg)) {
		GTEST_SKIP() << "freepats is not installed (scripts/setup installs it)";
	}
	settings.set_string("config/audio/midi/timiditycfg", freepats_cfg, false);

	testing::internal::CaptureStdout();
	std::shared_ptr<MidiDriver> driver = MidiDriver::createMidiDriver("timidity", rate, true);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Trying config specified Midi driver: `Timidity'\nSuccess!\nMidi Output: Enabled\n");
	ASSERT_TRUE(driver);
	EXPECT_EQ(driver->getName(), "Timidity");
	EXPECT_TRUE(driver->producesSamples());
	EXPECT_TRUE(driver->needsNoTimbres());

	// The driver asks for the whole of tone bank 0 and drum set 0.
	int loaded = 0;
	for (int i = 0; i < 128; ++i) {
		for (const Timidity_tone* t : {&tone(0, i), &drum(0, i)}) {
			SCOPED_TRACE(t->name);
			EXPECT_EQ(!t->name.empty(), t->instrument != nullptr);
			loaded += t->instrument != nullptr;
		}
	}
	EXPECT_GT(loaded, 100);

	const std::vector<int16_t> out = play(*driver, gm_band_song(2), 3 * rate, 2);
	EXPECT_TRUE(driver->sequenceIsPlaying(0));
	for (int side = 0; side < 2; ++side) {
		SCOPED_TRACE(side);
		const std::vector<int16_t> channel = channel_of(out, 2, side);
		int peak = 0;
		double energy = 0;
		for (int16_t v : channel) {
			peak = std::max(peak, std::abs(int(v)));
			energy += double(v) * v;
		}
		EXPECT_GT(peak, 1000);
		EXPECT_LT(peak, 32767);
		EXPECT_GT(std::sqrt(energy / double(channel.size())), 200.0);
		// Every half second of it sounds: the sequencer steps on through the renders.
		for (double t = 0; t + 0.5 <= 3.0; t += 0.5) {
			const std::vector<int16_t> piece = span(channel, t, t + 0.5);
			EXPECT_GT(*std::max_element(piece.begin(), piece.end()), 500) << t;
		}
	}
	EXPECT_TRUE(close_while_rendering(*driver));
	EXPECT_FALSE(driver->isOpen());
}

TEST_F(TimidityDriver, NotesSoundAtTheirPitchInStereoAndInMono) {
	write_sine_config();
	// 96 ticks are half a second: A4 for a second, then A5 for a second.
	Smf_track t;
	t.program(0, 0, 0).note_on(0, 0, 69, 100).note_off(192, 0, 69).note_on(0, 0, 81, 100).note_off(192, 0, 81).end();
	const Bytes song = smf_file(0, 96, {t.bytes()});
	for (const bool stereo : {true, false}) {
		SCOPED_TRACE(stereo ? "stereo" : "mono");
		auto driver = create_timidity_driver();
		testing::internal::CaptureStdout();
		ASSERT_EQ(driver->startMidiDriver(rate, stereo), 0) << timidity_last_message();
		testing::internal::GetCapturedStdout();
		const int channels = stereo ? 2 : 1;
		const size_t guard = 64;
		std::vector<int16_t> out = play(*driver, song, 2 * rate, channels, guard);
		EXPECT_TRUE(std::all_of(out.end() - long(guard), out.end(), [](int16_t v) { return v == guard_mark; }));
		out.resize(out.size() - guard);

		const std::vector<int16_t> left = channel_of(out, channels, 0);
		EXPECT_NEAR(dft_peak_hz(span(left, 0.3, 0.55), rate, 350, 530), 440, 4.5);
		EXPECT_NEAR(dft_peak_hz(span(left, 1.3, 1.55), rate, 700, 1060), 880, 4.5);
		if (stereo) {
			// Centred: both sides alike.
			const std::vector<int16_t> right = channel_of(out, 2, 1);
			const double l = tone_level(span(left, 0.2, 0.9), rate, 440);
			EXPECT_GT(l, 1000);
			EXPECT_NEAR(tone_level(span(right, 0.2, 0.9), rate, 440), l, l * 0.05);
		}
		EXPECT_TRUE(close_while_rendering(*driver));
	}
}

TEST_F(TimidityDriver, DataBytesReachTheSynthesizerAsSevenBits) {
	write_sine_config();
	auto driver = std::make_shared<Exposed_timidity_driver>();
	testing::internal::CaptureStdout();
	ASSERT_EQ(driver->startMidiDriver(rate, true), 0) << timidity_last_message();
	testing::internal::GetCapturedStdout();
	// Program 128 and note 197 are program 0 and note 69 once the top bit goes.
	driver->send(msg(0xC0, 0x80));
	driver->send(msg(0x90, 69 | 0x80, 100 | 0x80));
	std::vector<int16_t> out(2 * size_t(rate) / 2);
	driver->renderDeviceSamples(out.data(), rate / 2);
	EXPECT_NEAR(dft_peak_hz(span(channel_of(out, 2, 0), 0.2, 0.45), rate, 350, 530), 440, 4.5);
	EXPECT_EQ(voice(0).note, 69);
	EXPECT_EQ(voice(0).velocity, 100);
	EXPECT_TRUE(close_while_rendering(*driver));
}

TEST_F(TimidityDriver, ClosingFreesTheInstrumentsAndAnotherOpenLoadsThemAgain) {
	write_sine_config();
	auto driver = create_timidity_driver();
	Smf_track t;
	t.program(0, 0, 0).note_on(0, 0, 69, 100).note_off(96, 0, 69).end();
	const Bytes song = smf_file(0, 96, {t.bytes()});
	for (int round = 0; round < 2; ++round) {
		SCOPED_TRACE(round);
		testing::internal::CaptureStdout();
		ASSERT_EQ(driver->startMidiDriver(rate, true), 0) << timidity_last_message();
		testing::internal::GetCapturedStdout();
		EXPECT_NE(tone(0, 0).instrument, nullptr);
		const std::vector<int16_t> left = channel_of(play(*driver, song, rate / 2, 2), 2, 0);
		EXPECT_NEAR(dft_peak_hz(span(left, 0.15, 0.4), rate, 350, 530), 440, 4.5);
		EXPECT_TRUE(close_while_rendering(*driver));
		EXPECT_EQ(tone(0, 0).instrument, nullptr);
	}
}

std::shared_ptr<MidiDriver> timidity_next_driver() { return Fake_midi_driver::make(true, 0, "Next"); }
const MidiDriverDescriptor timidity_entry{"Timidity", create_timidity_driver};
const MidiDriverDescriptor next_entry{"Next", timidity_next_driver};

// The factory's table is the test's own while this lives.
class Driver_table_in_use {
public:
	explicit Driver_table_in_use(std::vector<const MidiDriverDescriptor*> table)
	    : saved(MidiDriver::replaceDriverTable(std::move(table))) {}
	~Driver_table_in_use() { MidiDriver::replaceDriverTable(std::move(saved)); }

private:
	std::vector<const MidiDriverDescriptor*> saved;
};

TEST_F(TimidityDriver, AFailedOpenIsReportedAndTheFactoryMovesOn) {
	write_sine_config();
	enum Cfg { none, text, folder };
	const struct {
		const char* what;
		Cfg kind;
		std::string cfg;
		uint32_t rate;
		const char* message;  // the synthesizer's, on standard error
	} cases[] = {
		{"no configuration file", none, "", rate, "timidity.cfg: No such file or directory\n"},
		{"a broken line", text, "bank 0\n0\n", rate, "timidity.cfg: No such file or directory\n"},
		{"a folder in its place", folder, "", rate, "timidity.cfg: No such file or directory\n"},
		{"an output format it refuses", text, "dir " + dir.str() + "\nbank 0\n0 p0.pat\n", 0,
		 "Unsupported audio format\n"},
	};
	const Driver_table_in_use table({&timidity_entry, &next_entry});
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		timidity_reset_state();
		std::filesystem::remove_all(cfg_path());
		if (c.kind == folder) {
			std::filesystem::create_directory(cfg_path());
		} else if (c.kind == text) {
			write_cfg(c.cfg);
		}
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		std::shared_ptr<MidiDriver> driver = MidiDriver::createMidiDriver("Timidity", c.rate, true);
		const std::string out = testing::internal::GetCapturedStdout();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(out,
		          "Trying config specified Midi driver: `Timidity'\nFailed!\n"
		          "Trying: `Timidity'\nFailed!\nTrying: `Next'\nSuccess!\nMidi Output: Enabled\n");
		const std::string failure = std::string(c.message) + "Failed to initialize midi player (code: 1)\n";
		EXPECT_NE(err.find(failure), std::string::npos) << err;
		ASSERT_TRUE(driver);
		EXPECT_EQ(driver->getName(), "Next");
		// At a rate of 0 no render steps the fake, so nothing takes its close.
		static_cast<Fake_midi_driver&>(*driver).set_close_wait_ms(0);
		testing::internal::CaptureStderr();
		driver->destroyMidiDriver();
		testing::internal::GetCapturedStderr();
	}
	std::filesystem::remove_all(cfg_path());

	// Nothing of the failures stays in the way of a good configuration.
	write_sine_config();
	auto driver = create_timidity_driver();
	testing::internal::CaptureStdout();
	EXPECT_EQ(driver->startMidiDriver(rate, true), 0) << timidity_last_message();
	testing::internal::GetCapturedStdout();
	EXPECT_NE(tone(0, 0).instrument, nullptr);
	EXPECT_TRUE(close_while_rendering(*driver));
}
}  // namespace
