// Sounds, music files, MT-32 timbres, TiMidity files, OPL register streams,
// zip archives and Friend Mode notices: well-formed inputs of each audio and
// archive target that had none, from the fixture writers.
#include "seeds.h"
#include "support/archive_fixtures.h"
#include "support/audio_fixtures.h"
#include "support/gus_patch_fixtures.h"
#include "support/midi_fixtures.h"
#include "support/zip_writer.h"

#include <string>
#include <vector>

namespace {
using fuzz_seeds::of_text;
using fuzz_seeds::Seed;
using fuzz_seeds::with_head;
using namespace test_support;

// The target puts the header in front by its first byte (0 VOC, 1 RIFF
// WAVE, 2 none), so a seed is its kind byte and what follows the header.
Seed after_header(uint8_t kind, const Bytes& file, size_t header) {
	return with_head({kind}, Bytes(file.begin() + static_cast<std::ptrdiff_t>(header), file.end()));
}

std::vector<Seed> audio_samples() {
	const Bytes voc = Voc_writer()
	                      .sound(voc_time_constant(11025), 0, sine_u8(440, 11025, 400))
	                      .continuation(sine_u8(440, 11025, 100))
	                      .silence(200, voc_time_constant(11025))
	                      .terminator()
	                      .bytes();
	const Bytes wav16 = wav_file(2, 22050, 16, sine_s16(440, 22050, 300, 2));
	const Bytes wav8 = Wav_writer().fmt(1, 1, 8000, 8).chunk("LIST", {1, 2, 3}).data(sine_u8(300, 8000, 101)).bytes();
	return {after_header(0, voc, 26), after_header(1, wav16, 12), after_header(1, wav8, 12), with_head({2}, wav16),
	        with_head({2}, voc)};
}

std::vector<Seed> raw_audio() {
	// Rate / 20 (two bytes), then the flags: bit 0 signed, 1 stereo, 2 16-bit, 3 big-endian.
	const Bytes mono16 = sine_s16(440, 22050, 200, 1);
	return {with_head({0x4D, 0x04, 0x05}, mono16), with_head({0x27, 0x02, 0x00}, sine_u8(440, 11025, 200)),
	        with_head({0x9A, 0x08, 0x07}, sine_s16(440, 44100, 100, 2)), with_head({0x4D, 0x04, 0x0D}, mono16)};
}

std::vector<Seed> xmidi_files() {
	const Bytes track = Xmidi_track()
	                        .program(0, 5)
	                        .controller(0, 7, 100)
	                        .note(0, 60, 100, 30)
	                        .delay(30)
	                        .note(9, 36, 90, 10)
	                        .sysex({0x41, 0x10, 0x16, 0x12, 0x7F, 0, 0, 1, 0xF7})
	                        .delay(60)
	                        .end()
	                        .bytes();
	const Bytes smf = smf_file(0, 96,
	                           {Smf_track()
	                                .tempo(0, 500000)
	                                .program(0, 0, 19)
	                                .note_on(0, 0, 64, 100)
	                                .pitch_wheel(24, 0, 0x3000)
	                                .note_off(48, 0, 64)
	                                .end()
	                                .bytes()});
	return {xmidi_file({track}), xmidi_file({track, track}), smf, rmid_file(smf), gm_band_song(2)};
}

std::vector<Seed> timbre_library() {
	// Custom timbres (the count byte, then 247 bytes each), which the target
	// reads both as the patch index and, cut to that size, as timbres.
	return {custom_timbre_file({{timbre_bytes("Lute      ", 3), 1}, {timbre_bytes("Harp      ", 40), 17}}),
	        custom_timbre_file({{timbre_bytes("Drum      ", 9), 128}}),
	        mt32_timbre_library({{1, 0, timbre_bytes("Organ     ", 5)}, {64, 1, timbre_bytes("Bell      ", 70)}})};
}

Gus_patch sine_patch(uint8_t modes, uint32_t loop_start, uint32_t loop_end) {
	Gus_sample s;
	s.data = pcm16(sine_frames(440, 44100, 200));
	s.loop_start = loop_start * 2;
	s.loop_end = loop_end * 2;
	s.modes = modes;
	Gus_patch p;
	p.samples = {s};
	return p;
}

std::vector<Seed> timidity_patches() {
	using namespace gus_mode;
	Gus_patch eight = sine_patch(looping, 50, 150);
	eight.samples[0].data = pcm8(sine_frames(220, 22050, 100), true);
	eight.samples[0].modes = looping | unsigned_data;
	Gus_patch two = sine_patch(bits16 | looping | pingpong, 20, 180);
	two.samples.push_back(sine_patch(bits16 | reverse, 0, 0).samples[0]);
	return {gus_patch_file(sine_patch(bits16, 0, 0)), gus_patch_file(sine_patch(bits16 | looping | envelope, 40, 160)),
	        gus_patch_file(two), gus_patch_file(eight)};
}

std::vector<Seed> timidity_configs() {
	return {of_text("dir /nowhere\nbank 0\n0 piano.pat amp=120 pan=left\n1 guitar note=60 keep=loop\n"
	                "drumset 0\n36 kick.pat strip=tail\nsource other.cfg\n"),
	        of_text("# comment\nbank 1\n5 a.pat pan=center\n6 b.pat pan=-40 strip=envelope\nbank 300\n"),
	        of_text("drumset 0\n38 snare.pat note=69\n 39 clap.pat amp=800 keep=env\n")};
}

std::vector<Seed> timidity_songs() {
	return {gm_band_song(1), smf_file(1, 480,
	                                  {Smf_track().tempo(0, 400000).end().bytes(),
	                                   Smf_track()
	                                       .program(0, 1, 40)
	                                       .controller(0, 1, 10, 20)
	                                       .note_on(10, 1, 70, 90)
	                                       .note_off(200, 1, 70)
	                                       .end()
	                                       .bytes()})};
}

std::vector<Seed> opl_registers() {
	// The set-up byte, then commands (low three bits): 0-3 a register and its
	// value, 4 and 5 renders, 6 a pan, 7 a timer.
	const Bytes tone{0x00, 0x20, 0x01, 0x00, 0x40, 0x10, 0x00, 0x60, 0xF0, 0x00, 0x80, 0x77, 0x00, 0xA0,
	                 0x98, 0x00, 0x23, 0x01, 0x00, 0x43, 0x00, 0x00, 0x63, 0xF0, 0x00, 0x83, 0x77, 0x00,
	                 0xB0, 0x31, 0x05, 0x40, 0x06, 0x03, 0x20, 0x04, 0x20};
	const Bytes timers{0x00, 0x02, 0xF0, 0x00, 0x04, 0x03, 0x07, 0x00, 0x05, 0x10, 0x0F, 0x01};
	return {with_head({0x00}, tone), with_head({0x18}, tone), with_head({0x28}, timers), with_head({0x03}, tone)};
}

std::vector<Seed> zip_archives() {
	return {build_zip({Zip_entry::folder("gamedat/"), Zip_entry::file("gamedat/npc.dat", "npcs"),
	                   Zip_entry::file("gamedat/u7ireg00", std::string(300, 'x'), true)}),
	        build_zip({Zip_entry::file("a.txt", "one")}, {"a comment", 0})};
}

std::vector<Seed> notices() {
	// Byte 1, the text number big-endian, then arguments each ended by 0.
	return {Seed{1, 0x10, 0x00, 'A', 'v', 'a', 't', 'a', 'r', 0},
	        Seed{1, 0x1F, 0xFF, 2, 'x', 0, 't', 'w', 'o', 0, '3', 0, '4', 0}, Seed{1, 0x0F, 0xFF, 'l', 'o', 'w', 0}};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_audio_samples, audio_samples);
LNTF_FUZZ_SEEDS(fuzz_raw_audio, raw_audio);
LNTF_FUZZ_SEEDS(fuzz_xmidi_file, xmidi_files);
LNTF_FUZZ_SEEDS(fuzz_timbre_library, timbre_library);
LNTF_FUZZ_SEEDS(fuzz_timidity_patch, timidity_patches);
LNTF_FUZZ_SEEDS(fuzz_timidity_config, timidity_configs);
LNTF_FUZZ_SEEDS(fuzz_timidity_song, timidity_songs);
LNTF_FUZZ_SEEDS(fuzz_opl_registers, opl_registers);
LNTF_FUZZ_SEEDS(fuzz_zip_extract, zip_archives);
LNTF_FUZZ_SEEDS(fuzz_notice, notices);
