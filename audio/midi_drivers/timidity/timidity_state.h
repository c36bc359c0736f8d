#ifndef LNTF_AUDIO_MIDI_DRIVERS_TIMIDITY_TIMIDITY_STATE_H
#define LNTF_AUDIO_MIDI_DRIVERS_TIMIDITY_TIMIDITY_STATE_H

#include "audio/midi_drivers/timidity/timidity.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The synthesizer's module-level state: banks, voices, channels, buffers and
// settings, in one object so that it can be put back to its start at once.

// Sample modes.
inline constexpr uint8_t timidity_mode_16bit = 0x01;
inline constexpr uint8_t timidity_mode_unsigned = 0x02;
inline constexpr uint8_t timidity_mode_looping = 0x04;
inline constexpr uint8_t timidity_mode_pingpong = 0x08;
inline constexpr uint8_t timidity_mode_reverse = 0x10;
inline constexpr uint8_t timidity_mode_sustain = 0x20;
inline constexpr uint8_t timidity_mode_envelope = 0x40;

inline constexpr int timidity_fraction_bits = 12;
inline constexpr int32_t timidity_fraction_mask = (1 << timidity_fraction_bits) - 1;
// Frames after each sample's data that interpolation may read (copies of the last).
inline constexpr int32_t timidity_guard_frames = 4;
// The longest sample whose 20.12 positions, with the largest increment added,
// stay inside 32 bits.
inline constexpr int32_t timidity_max_sample_frames = (1 << 19) - 8192;
inline constexpr int32_t timidity_max_increment = 1 << 24;
inline constexpr size_t timidity_max_alloc = 2097152;

struct Timidity_free_deleter {
	void operator()(void* p) const { std::free(p); }
};

struct Timidity_sample {
	int32_t loop_start = 0, loop_end = 0, data_length = 0;
	int32_t sample_rate = 0, low_freq = 0, high_freq = 0, root_freq = 0;
	int32_t envelope_rate[6] = {};
	int32_t envelope_offset[6] = {};
	float volume = 1.0f;
	// data_length >> 12 frames, then the guard frames.
	std::unique_ptr<int16_t[], Timidity_free_deleter> data;
	int32_t tremolo_sweep_increment = 0, tremolo_phase_increment = 0;
	int32_t vibrato_sweep_increment = 0, vibrato_control_ratio = 0;
	uint8_t tremolo_depth = 0, vibrato_depth = 0, modes = 0;
	int8_t panning = 0, note_to_use = 0;
};

struct Timidity_instrument {
	std::vector<Timidity_sample> samples;
};

struct Timidity_tone {
	std::string name; // empty: none
	std::unique_ptr<Timidity_instrument> instrument;
	bool load_marked = false; // the to-load marker (then instrument is null)
	int note = -1, amp = -1, pan = -1;
	int strip_loop = -1, strip_envelope = -1, strip_tail = -1;

	bool empty() const { return !instrument && !load_marked; }
};

struct Timidity_bank {
	std::array<Timidity_tone, 128> tone;
};

enum Timidity_voice_status : uint8_t {
	timidity_voice_free = 0,
	timidity_voice_on = 1,
	timidity_voice_sustained = 2,
	timidity_voice_off = 3,
	timidity_voice_die = 4
};

enum Timidity_panned : int { timidity_panned_mystery = 0, timidity_panned_left = 1, timidity_panned_right = 2, timidity_panned_center = 3 };

struct Timidity_voice {
	uint8_t status = timidity_voice_free, channel = 0, note = 0, velocity = 0;
	const Timidity_sample* sample = nullptr;
	int32_t orig_frequency = 0, frequency = 0;
	int32_t sample_offset = 0, sample_increment = 0;
	int32_t envelope_volume = 0, envelope_target = 0, envelope_increment = 0;
	int32_t tremolo_sweep = 0, tremolo_sweep_position = 0, tremolo_phase = 0, tremolo_phase_increment = 0;
	int32_t vibrato_sweep = 0, vibrato_sweep_position = 0;
	int32_t left_mix = 0, right_mix = 0;
	float left_amp = 0, right_amp = 0, tremolo_volume = 1.0f;
	int32_t vibrato_sample_increment[32] = {};
	int32_t vibrato_phase = 0, vibrato_control_ratio = 0, vibrato_control_counter = 0;
	int32_t envelope_stage = 0, control_counter = 0;
	int32_t panning = 64;
	int32_t panned = timidity_panned_center;
};

struct Timidity_channel {
	int bank = 0, program = 0, volume = 90, sustain = 0, panning = -1, pitchbend = 0x2000, expression = 127,
	    pitchsens = 2;
	float pitchfactor = 0;
};

enum Timidity_event_type : uint8_t {
	timidity_event_none = 0,
	timidity_event_note_on = 1,
	timidity_event_note_off = 2,
	timidity_event_key_pressure = 3,
	timidity_event_main_volume = 4,
	timidity_event_pan = 5,
	timidity_event_sustain = 6,
	timidity_event_expression = 7,
	timidity_event_pitch_wheel = 8,
	timidity_event_program = 9,
	timidity_event_tempo = 10,
	timidity_event_pitch_sens = 11,
	timidity_event_all_sounds_off = 12,
	timidity_event_reset_controllers = 13,
	timidity_event_all_notes_off = 14,
	timidity_event_tone_bank = 15,
	timidity_event_eot = 99
};

struct Timidity_event {
	int32_t time = 0; // output frames once groomed
	uint8_t channel = 0, type = timidity_event_none, a = 0, b = 0;
};

struct Timidity_song {
	std::vector<Timidity_event> events; // ends with an end-of-track event
	int32_t length = 0;                 // frames
};

// An output conversion: `count` mixed values into the output.
using Timidity_convert = void (*)(void* output, const int64_t* values, int32_t count);

struct Timidity_state {
	// Message sink and control interface.
	char message[1024] = {};
	std::function<void(int, int, const std::string&)> observer;
	bool control_opened = false;

	// Files.
	// The last directory added is tried first; appending keeps each "dir"
	// line constant-time however many a configuration holds.
	std::vector<std::string> search_path; // back is tried first
	std::string current_filename;

	// Configuration and instruments.
	std::array<std::unique_ptr<Timidity_bank>, 128> tonebank;
	std::array<std::unique_ptr<Timidity_bank>, 128> drumset;
	std::string default_instrument_name;
	std::unique_ptr<Timidity_instrument> default_instrument;
	int default_program = 0;
	int config_nesting = 0;
	// The files now being read, outermost first, as device and inode, and
	// how many files the outermost one has sourced so far.
	std::vector<std::pair<uint64_t, uint64_t>> config_chain;
	int configs_sourced = 0;

	// Output.
	uint32_t rate = 0;
	int encoding = 0;
	int32_t control_ratio = 0;
	int amplification = timidity_default_amplification;
	double master_volume = timidity_default_amplification / 100.0;
	int32_t buffer_size = 0;
	std::unique_ptr<int16_t[], Timidity_free_deleter> resample_buffer;
	// Two values a frame in stereo; 64 bits so that many loud voices clip
	// instead of wrapping.
	std::unique_ptr<int64_t[], Timidity_free_deleter> common_buffer;
	Timidity_convert convert = nullptr;
	int bytes_per_sample = 2;

	// Voices and channels.
	std::array<Timidity_voice, timidity_voice_array_size> voice;
	int voices = timidity_voices_in_use;
	std::array<Timidity_channel, 16> channel;
	uint16_t drumchannels = 1u << 9;
	int32_t lost_notes = 0, cut_notes = 0;

	// Playing (real time and song mode).
	bool playing = false;
	const Timidity_event* event_list = nullptr;
	const Timidity_event* current_event = nullptr;
	int32_t sample_count = 0;
	int32_t current_sample = 0;

	Timidity_state();
};

Timidity_state& timidity_state();

// A tremolo's or vibrato's depth (its depth byte << 7) one step further into
// its sweep: growing with the sweep position until that reaches 65536, where
// the sweep ends and the full depth stays.
inline int32_t timidity_swept_depth(uint8_t depth_byte, int32_t& sweep, int32_t& position) {
	const int32_t depth = static_cast<int32_t>(depth_byte) << 7;
	if (!sweep) {
		return depth;
	}
	position += sweep;
	if (position >= (1 << 16)) {
		sweep = 0;
		return depth;
	}
	return static_cast<int32_t>((int64_t(depth) * position) >> 16);
}

bool timidity_is_drum_channel(int channel);
bool timidity_is_mono();

// Tables.
extern const std::array<int32_t, 128> timidity_freq_table;
extern const std::array<double, 256> timidity_bend_fine;
extern const std::array<double, 128> timidity_bend_coarse;
extern const std::array<double, 128> timidity_vol_table;
// Indexed by a 13-bit signed value + 4096.
extern const std::array<uint8_t, 8192> timidity_ulaw_table;

// The output conversion for an encoding; null when the encoding is refused.
Timidity_convert timidity_output_conversion(int encoding, int& bytes_per_sample);

#endif
