#ifndef LNTF_AUDIO_MIDI_DRIVERS_TIMIDITY_TIMIDITY_H
#define LNTF_AUDIO_MIDI_DRIVERS_TIMIDITY_TIMIDITY_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The engine's own General MIDI synthesizer: GUS patches mapped to programs
// and drum notes by a TiMidity configuration file. It is one module-level
// instance serving one user at a time, and answers integers (0 success,
// negative failure) rather than raising exceptions; what went wrong is in
// timidity_last_message.
//
// A driver uses it as: timidity_open (rate, buffer frames, encoding), then
// timidity_start with the programs and drum notes to load, then
// timidity_send_event for every channel message and timidity_render for every
// block of audio, and timidity_close at the end.

struct Timidity_instrument;
struct Timidity_sample;
struct Timidity_voice;
struct Timidity_song;

// Output encoding bits.
inline constexpr int timidity_encoding_mono = 0x01;
inline constexpr int timidity_encoding_signed = 0x02;
inline constexpr int timidity_encoding_16bit = 0x04;
inline constexpr int timidity_encoding_ulaw = 0x08;
inline constexpr int timidity_encoding_byteswap = 0x10;

// Message types and levels of the message sink.
enum Timidity_message_type { timidity_info = 0, timidity_warning = 1, timidity_error = 2, timidity_fatal = 3, timidity_text = 8 };
enum Timidity_message_level {
	timidity_normal = 0,
	timidity_verbose = 1,
	timidity_noisy = 2,
	timidity_debug = 3,
	timidity_debug_silly = 4
};

// The settings the synthesizer runs with.
inline constexpr int timidity_default_amplification = 70;
inline constexpr int timidity_max_amplification = 800;
inline constexpr int timidity_voices_in_use = 32;
inline constexpr int timidity_voice_array_size = 48;
inline constexpr int timidity_max_config_nesting = 50;
// Files one configuration may source in all: a tree of files that each
// source the next several times grows without a loop.
inline constexpr int timidity_max_sourced_files = 1000;

// Opening and closing (configuration, output format, buffers).
int timidity_open(uint32_t rate, int32_t buffer_frames, int encoding);
void timidity_close();

// The message sink: the last stored message, and an optional observer that
// sees every stored message as it is stored (tests and diagnostics).
const char* timidity_last_message();
void timidity_message(int type, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void timidity_set_message_observer(std::function<void(int type, int level, const std::string& text)> observer);

// Files and memory.
FILE* timidity_open_file(const char* name, int noise_mode);
void timidity_close_file(FILE* file);
void timidity_skip(FILE* file, size_t bytes);
// Null, with the message stored, for a failed or oversized (over 2 MiB) request.
void* timidity_alloc(size_t bytes);
void timidity_add_to_path(const char* directory);
const char* timidity_current_file_name();

// Configuration and instruments.
int timidity_parse_config(const char* name);
Timidity_instrument* timidity_load_patch(const char* name, int pan, int amp, int note_to_use, int strip_loop,
                                         int strip_envelope, int strip_tail);
void timidity_free_instrument(Timidity_instrument* instrument);
void timidity_pre_resample(Timidity_sample& sample);
int timidity_load_bank(bool drum, int bank);
int timidity_load_missing();
int timidity_set_default_instrument(const char* name);
void timidity_free_instruments();

// Voices and rendering.
void timidity_render(void* output, int32_t frames);
void timidity_compute_data(int32_t frames);
void timidity_recompute_freq(Timidity_voice& voice);
void timidity_recompute_amp(Timidity_voice& voice);
int timidity_recompute_envelope(Timidity_voice& voice);
int timidity_update_signal(Timidity_voice& voice);
void timidity_apply_envelope_to_amp(Timidity_voice& voice);
const int16_t* timidity_resample_voice(Timidity_voice& voice, int32_t& count);
int32_t timidity_update_vibrato(Timidity_voice& voice, int sign);
void timidity_mix_voice(int64_t* buffer, Timidity_voice& voice, int32_t count);

// MIDI input.
void timidity_start(const bool tone_flags[128], const bool drum_flags[128]);
void timidity_send_event(uint8_t status, uint8_t data1, uint8_t data2);
void timidity_reset_midi(int32_t position);
void timidity_note_on(int channel, int note, int velocity);
void timidity_note_off(int channel, int note);
void timidity_start_note(int channel, int note, int velocity, int voice);
void timidity_finish_note(Timidity_voice& voice);
void timidity_all_notes_off(int channel);
void timidity_all_sounds_off(int channel);
void timidity_adjust_volume(int channel);
void timidity_adjust_panning(int channel);
void timidity_adjust_pressure(int channel, int note, int pressure);

// Song mode: a standard MIDI file read into timed events and played on its
// own. The game does not use it; tests and the benchmark do.
Timidity_song* timidity_load_song(const char* name);
Timidity_song* timidity_read_midi(FILE* file);
uint32_t timidity_read_varlen(FILE* file);
void timidity_start_song(Timidity_song* song);
// Renders up to `frames` frames of the playing song into the output; gives
// the frames written, fewer once the song has ended.
int32_t timidity_play_file(void* output, int32_t frames);
bool timidity_song_active();
void timidity_stop_song();
void timidity_free_song(Timidity_song* song);
void timidity_set_volume(int amplification);

// Puts the whole synthesizer back as it is at program start: no instruments,
// banks, search path, default instrument, song or control ratio.
void timidity_reset_state();

#endif
