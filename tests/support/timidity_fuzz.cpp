/*
 * Gives the fuzz entries a shared temporary directory, a freshly opened synthesizer and a way to
 * play whatever was loaded. The patch and configuration are written once per process, while the
 * close, reset and open steps run on every call. Playing looks at bank 0 and drum set 0, so the
 * synthesizer must be open first.
 */
#include "support/timidity_fuzz.h"

#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "conf/config_store.h"
#include "support/gus_patch_fixtures.h"
#include "support/temp_dir.h"

#include <cstdlib>

namespace test_support {
namespace {
Temp_dir& fuzz_dir() {
	// Made on first use and shared by every call, so the inputs, the tone and the configuration
	// lie together.
	static Temp_dir dir;
	return dir;
}
}  // namespace

std::string timidity_fuzz_file(const std::vector<uint8_t>& bytes, const char* name) {
	return fuzz_dir().write(name, bytes);
}

void timidity_fuzz_open() {
	static Config_store settings;
	static const bool ready = [] {
		// A looping tone with envelope, tremolo and vibrato, for songs to play.
		Gus_sample tone;
		tone.data = pcm16(sine_frames(441, 44100, 1000));
		tone.loop_start = 200;
		tone.loop_end = 1800;
		tone.modes = gus_mode::bits16 | gus_mode::looping | gus_mode::envelope;
		tone.envelope_rates = {60, 40, 30, 20, 20, 20};
		tone.tremolo_rate = tone.tremolo_depth = tone.vibrato_rate = tone.vibrato_depth = 40;
		Gus_patch patch;
		patch.samples = {tone};
		fuzz_dir().write("tone.pat", gus_patch_file(patch));
		const std::string cfg = fuzz_dir().write(
		    "timidity.cfg", "dir " + fuzz_dir().str() + "\nbank 0\n0 tone.pat\n1 tone.pat\ndrumset 0\n35 tone.pat\n");
		settings.set_string("config/audio/midi/timiditycfg", cfg.c_str(), false);
		return true;
	}();
	(void)ready;
	config = &settings;
	// The old session is closed while its state still exists; only then is the state reset and
	// opened again.
	timidity_close();
	timidity_reset_state();
	if (timidity_open(44100, 4096, timidity_encoding_16bit | timidity_encoding_signed) != 0) {
		std::abort();
	}
}

void timidity_fuzz_play() {
	Timidity_state& s = timidity_state();
	// Room for two channels of 3000 frames, the longest render below.
	std::vector<int16_t> out(2 * 3000);
	for (int program = 0; program < 128; ++program) {
		// The number serves both as a melodic program and as a drum note, so either one being
		// loaded is enough to play it.
		if (!s.tonebank[0]->tone[program].instrument && !s.drumset[0]->tone[program].instrument) {
			continue;
		}
		timidity_send_event(0xC0, static_cast<uint8_t>(program), 0);
		for (int note : {0, 60, 127}) {
			timidity_send_event(0x90, static_cast<uint8_t>(note), 127);
			timidity_send_event(0x99, static_cast<uint8_t>(program), 127);
		}
		// Bends the pitch fully up, so the render also runs at a shifted rate.
		timidity_send_event(0xE0, 0x7F, 0x7F);
		timidity_render(out.data(), 1500);
		// All notes off lets the releases sound during the long render; all sound off and the
		// controller reset then clear the channel, bend included, for the next program.
		timidity_send_event(0xB0, 123, 0);
		timidity_render(out.data(), 3000);
		timidity_send_event(0xB0, 120, 0);
		timidity_send_event(0xB0, 121, 0);
		timidity_render(out.data(), 100);
	}
}
}  // namespace test_support
