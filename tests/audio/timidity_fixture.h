#ifndef LNTF_TESTS_AUDIO_TIMIDITY_FIXTURE_H
#define LNTF_TESTS_AUDIO_TIMIDITY_FIXTURE_H

#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "conf/config_store.h"
#include "support/gus_patch_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each test starts from a synthesizer as it is at program start, with the
// engine's settings naming a configuration file in the test's own folder.
class Timidity_test : public ::testing::Test {
protected:
	static constexpr uint32_t rate = 44100;
	static constexpr int stereo16 = timidity_encoding_16bit | timidity_encoding_signed;

	void SetUp() override {
		timidity_close();
		timidity_reset_state();
		settings.set_string("config/audio/midi/timiditycfg", cfg_path().c_str(), false);
		config = &settings;
		timidity_set_message_observer(
		    [this](int, int, const std::string& text) { messages.push_back(text); });
	}
	void TearDown() override {
		timidity_close();
		timidity_set_message_observer(nullptr);
		timidity_reset_state();
		config = nullptr;
	}

	std::string cfg_path() const { return dir.str() + "/timidity.cfg"; }
	std::string write_cfg(const std::string& text) const { return dir.write("timidity.cfg", text); }
	std::string write_patch(const std::string& name, const test_support::Gus_patch& patch) const {
		return dir.write(name, test_support::gus_patch_file(patch));
	}
	// Opens the synthesizer on a configuration of these lines.
	void open_with(const std::string& cfg, uint32_t at_rate = rate, int encoding = stereo16,
	               int32_t buffer = 65536) {
		write_cfg(cfg);
		ASSERT_EQ(timidity_open(at_rate, buffer, encoding), 0) << timidity_last_message();
	}
	// Opens with tone bank 0 mapping the given patch files to programs 0, 1, ...
	void open_with_programs(const std::vector<test_support::Gus_patch>& patches, const std::string& extra = {}) {
		std::string cfg = "dir " + dir.str() + "\nbank 0\n";
		for (size_t i = 0; i < patches.size(); ++i) {
			write_patch("p" + std::to_string(i) + ".pat", patches[i]);
			cfg += std::to_string(i) + " p" + std::to_string(i) + extra + "\n";
		}
		open_with(cfg);
		bool tones[128] = {}, drums[128] = {};
		for (size_t i = 0; i < patches.size(); ++i) {
			tones[i] = true;
		}
		timidity_start(tones, drums);
	}
	// Renders frames as interleaved signed 16-bit samples.
	std::vector<int16_t> render(int32_t frames) {
		const int channels = (timidity_state().encoding & timidity_encoding_mono) ? 1 : 2;
		std::vector<int16_t> out(size_t(frames) * channels);
		timidity_render(out.data(), frames);
		return out;
	}
	bool saw(const std::string& text) const {
		for (const std::string& m : messages) {
			if (m.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	static Timidity_voice& voice(int i) { return timidity_state().voice[i]; }
	static const Timidity_tone& tone(int bank, int program) { return timidity_state().tonebank[bank]->tone[program]; }
	static const Timidity_tone& drum(int set, int note) { return timidity_state().drumset[set]->tone[note]; }

	test_support::Temp_dir dir;
	Config_store settings;
	std::vector<std::string> messages;
};

// A 16-bit signed looping patch of one sample: `frames` frames of a constant
// level, looped over the whole data, without an envelope.
inline test_support::Gus_patch constant_patch(int16_t level = 16384, int frames = 4410,
                                               uint8_t modes = test_support::gus_mode::bits16 |
                                                               test_support::gus_mode::looping) {
	test_support::Gus_sample s;
	s.data = test_support::pcm16(std::vector<int16_t>(size_t(frames), level));
	s.loop_start = 0;
	s.loop_end = static_cast<uint32_t>(s.data.size());
	s.modes = modes;
	s.root_freq = 440000;
	test_support::Gus_patch patch;
	patch.samples = {s};
	return patch;
}

// A sine recorded at 441 Hz: a whole number of periods (100 frames each)
// loops cleanly, and each note sounds at its own frequency.
inline test_support::Gus_patch sine_patch() {
	test_support::Gus_sample s;
	s.data = test_support::pcm16(test_support::sine_frames(441, 44100, 1000));
	s.loop_start = 0;
	s.loop_end = static_cast<uint32_t>(s.data.size());
	s.root_freq = 441000;
	s.modes = test_support::gus_mode::bits16 | test_support::gus_mode::looping;
	test_support::Gus_patch p;
	p.samples = {s};
	return p;
}

#endif
