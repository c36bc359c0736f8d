/*
 * Drives the voices from MIDI input, either live or from a stored song. timidity_send_event
 * decodes raw MIDI bytes and play_event takes song events; both update channel settings and call
 * the same note and controller functions, which pick voices and refresh their pitch and gain.
 * timidity_start prepares live use, while timidity_start_song and timidity_play_file interleave
 * events with rendering on the current_sample clock. A voice goes from on, perhaps through
 * sustained, to off or die, and then to free.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <algorithm>

namespace {
// The song-mode end a real-time player never reaches.
constexpr int32_t endless_song = (1 << 27) - 1;

// Program, bank, panning and pitch sensitivity are left alone here; reset_channels sets those.
// 0x2000 is the centre of the 14-bit bend range, which arrives as data bytes 0 and 64: 0 + 64 *
// 128.
void reset_controllers(int c) {
	Timidity_channel& ch = timidity_state().channel[c];
	ch.volume = 90;
	ch.expression = 127;
	ch.sustain = 0;
	ch.pitchbend = 0x2000;
	ch.pitchfactor = 0;
}

void reset_channels() {
	Timidity_state& s = timidity_state();
	for (int c = 0; c < 16; ++c) {
		Timidity_channel& ch = s.channel[c];
		reset_controllers(c);
		ch.program = s.default_program;
		// -1 makes timidity_start_note use the sample's own panning until a pan message arrives.
		ch.panning = -1;
		ch.pitchsens = 2;
		ch.bank = 0;
	}
}

// A lone sample is used whatever its range. Otherwise the first whose range holds f wins, and
// failing that the one with the nearest root frequency, the earlier on a tie. If no range holds f
// = 500 and the roots are 300 and 600, the second is taken, 100 against 200. The caller rules out
// an empty list, which would give null.
const Timidity_sample* select_sample(const Timidity_instrument& ip, int32_t f) {
	if (ip.samples.size() == 1) {
		return &ip.samples[0];
	}
	for (const Timidity_sample& sp : ip.samples) {
		if (sp.low_freq <= f && sp.high_freq >= f) {
			return &sp;
		}
	}
	const Timidity_sample* closest = nullptr;
	int64_t best = 0;
	for (const Timidity_sample& sp : ip.samples) {
		const int64_t diff = std::abs(int64_t(sp.root_freq) - f);
		if (!closest || diff < best) {
			closest = &sp;
			best = diff;
		}
	}
	return closest;
}

const Timidity_instrument* bank_instrument(const std::array<std::unique_ptr<Timidity_bank>, 128>& banks, int bank,
                                           int entry) {
	const Timidity_bank* b = (bank >= 0 && bank < 128) ? banks[bank].get() : nullptr;
	if (b && b->tone[entry].instrument) {
		return b->tone[entry].instrument.get();
	}
	// Bank 0 must exist: it is the fallback both for an absent bank and for a single missing
	// instrument. The result can still be null.
	return banks[0]->tone[entry].instrument.get();
}

void finish_or_sustain(Timidity_voice& v) {
	if (timidity_state().channel[v.channel].sustain) {
		v.status = timidity_voice_sustained;
	} else {
		timidity_finish_note(v);
	}
}

int voice_level(const Timidity_voice& v) {
	// right_mix is current only for a voice panned between the sides; otherwise left_mix carries
	// the whole gain.
	if (v.panned == timidity_panned_mystery && v.right_mix > v.left_mix) {
		return v.right_mix;
	}
	return v.left_mix;
}
} // namespace

// Fills slot i, which timidity_note_on has found or made free. The early returns come before the
// voice is overwritten, so a note without an instrument leaves the slot free and makes no sound.
void timidity_start_note(int channel, int note, int velocity, int i) {
	Timidity_state& s = timidity_state();
	Timidity_voice& v = s.voice[i];
	const Timidity_channel& ch = s.channel[channel];
	const Timidity_sample* sp = nullptr;
	int32_t base;
	if (timidity_is_drum_channel(channel)) {
		const Timidity_instrument* ip = bank_instrument(s.drumset, ch.bank, note);
		if (!ip || ip->samples.empty()) {
			return;
		}
		if (ip->samples.size() != 1) {
			timidity_message(timidity_warning, timidity_verbose, "Strange: percussion instrument with %d samples!",
			                 static_cast<int>(ip->samples.size()));
		}
		sp = &ip->samples[0];
		base = timidity_freq_table[sp->note_to_use ? (sp->note_to_use & 0x7F) : note];
	} else {
		const Timidity_instrument* ip = ch.program == -1 ? s.default_instrument.get()
		                                                 : bank_instrument(s.tonebank, ch.bank, ch.program & 0x7F);
		if (!ip || ip->samples.empty()) {
			return;
		}
		// A non-zero fixed note in the first sample replaces the played key for the whole
		// instrument, because the frequency must be known before a sample can be chosen by its
		// range.
		const int8_t fixed = ip->samples[0].note_to_use;
		base = timidity_freq_table[fixed ? (fixed & 0x7F) : note];
		sp = select_sample(*ip, base);
	}

	v = Timidity_voice{};
	v.status = timidity_voice_on;
	v.channel = static_cast<uint8_t>(channel);
	v.note = static_cast<uint8_t>(note);
	v.velocity = static_cast<uint8_t>(velocity);
	v.sample = sp;
	v.orig_frequency = base;
	v.tremolo_phase_increment = sp->tremolo_phase_increment;
	v.tremolo_sweep = sp->tremolo_sweep_increment;
	v.vibrato_sweep = sp->vibrato_sweep_increment;
	v.vibrato_control_ratio = sp->vibrato_control_ratio;
	v.panning = ch.panning != -1 ? ch.panning : sp->panning;

	// The order matters: amplitudes first, then the opening envelope stage, then the mix factors
	// that combine them. A control_counter of 0 makes timidity_mix_voice update the envelope
	// before the first frame.
	timidity_recompute_freq(v);
	timidity_recompute_amp(v);
	if (sp->modes & timidity_mode_envelope) {
		v.envelope_stage = 0;
		v.envelope_volume = 0;
		v.control_counter = 0;
		timidity_recompute_envelope(v);
	} else {
		v.envelope_increment = 0;
	}
	timidity_apply_envelope_to_amp(v);
}

// The scan goes on after finding a free voice, because each older voice on the same key must be
// cut. Those are marked as dying, not free, so the mixer can fade them out, and the new note needs
// another slot. Scanning downwards leaves the lowest free index in lowest.
void timidity_note_on(int channel, int note, int velocity) {
	Timidity_state& s = timidity_state();
	int lowest = -1;
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.status == timidity_voice_free) {
			lowest = i;
		} else if (v.channel == channel && v.note == note) {
			v.status = timidity_voice_die;
		}
	}
	if (lowest != -1) {
		timidity_start_note(channel, note, velocity, lowest);
		return;
	}
	// No free voice: take over the quietest one that is already released.
	int quietest = -1;
	int level = 0;
	for (int i = s.voices - 1; i >= 0; --i) {
		const Timidity_voice& v = s.voice[i];
		if (v.status == timidity_voice_on || v.status == timidity_voice_die) {
			continue;
		}
		const int l = voice_level(v);
		// With levels 300, 120 and 120 at indices 5, 3 and 1, index 3 is taken, since a tie keeps
		// the earlier find. Held and dying voices are not candidates; if there are no others, the
		// new note is lost.
		if (quietest == -1 || l < level) {
			quietest = i;
			level = l;
		}
	}
	if (quietest != -1) {
		++s.cut_notes;
		s.voice[quietest].status = timidity_voice_free;
		timidity_start_note(channel, note, velocity, quietest);
	} else {
		++s.lost_notes;
	}
}

void timidity_note_off(int channel, int note) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.status == timidity_voice_on && v.channel == channel && v.note == note) {
			finish_or_sustain(v);
			return;
		}
	}
}

void timidity_finish_note(Timidity_voice& v) {
	if (v.sample->modes & timidity_mode_envelope) {
		// Release starts at stage 3. The status must change before the call, since
		// timidity_recompute_envelope keeps an on or sustained voice waiting there. The call may
		// free the voice at once if no remaining stage changes the volume.
		v.envelope_stage = 3;
		v.status = timidity_voice_off;
		timidity_recompute_envelope(v);
		timidity_apply_envelope_to_amp(v);
	} else {
		// Without an envelope the voice leaves its loop and plays to the end.
		v.status = timidity_voice_off;
	}
}

void timidity_all_notes_off(int channel) {
	Timidity_state& s = timidity_state();
	timidity_message(timidity_info, timidity_debug, "All notes off on channel %d", channel);
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.status == timidity_voice_on && v.channel == channel) {
			finish_or_sustain(v);
		}
	}
}

// Ignores the sustain pedal, unlike timidity_all_notes_off, and leaves the mixer's short ramp to
// end each voice.
void timidity_all_sounds_off(int channel) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.channel == channel && v.status != timidity_voice_free && v.status != timidity_voice_die) {
			v.status = timidity_voice_die;
		}
	}
}

void timidity_adjust_pressure(int channel, int note, int pressure) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.status == timidity_voice_on && v.channel == channel && v.note == note) {
			v.velocity = static_cast<uint8_t>(pressure);
			timidity_recompute_amp(v);
			timidity_apply_envelope_to_amp(v);
			return;
		}
	}
}

// Released voices keep the gain they had; only held and sustained ones follow the channel.
void timidity_adjust_volume(int channel) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.channel == channel && (v.status == timidity_voice_on || v.status == timidity_voice_sustained)) {
			timidity_recompute_amp(v);
			timidity_apply_envelope_to_amp(v);
		}
	}
}

void timidity_adjust_panning(int channel) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.channel == channel && (v.status == timidity_voice_on || v.status == timidity_voice_sustained)) {
			v.panning = s.channel[channel].panning;
			timidity_recompute_amp(v);
			timidity_apply_envelope_to_amp(v);
		}
	}
}

namespace {
void adjust_pitchbend(int channel) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.status != timidity_voice_free && v.channel == channel) {
			timidity_recompute_freq(v);
		}
	}
}

void drop_sustain(int channel) {
	Timidity_state& s = timidity_state();
	for (int i = s.voices - 1; i >= 0; --i) {
		Timidity_voice& v = s.voice[i];
		if (v.status == timidity_voice_sustained && v.channel == channel) {
			timidity_finish_note(v);
		}
	}
}

void set_sustain(int channel, int value) {
	timidity_state().channel[channel].sustain = value;
	// Any non-zero value counts as pedal down, so only 0 releases the voices that
	// finish_or_sustain has kept waiting.
	if (!value) {
		drop_sustain(channel);
	}
}

void set_pitchwheel(int channel, int value) {
	Timidity_channel& ch = timidity_state().channel[channel];
	ch.pitchbend = value;
	ch.pitchfactor = 0;
	adjust_pitchbend(channel);
}
} // namespace

void timidity_send_event(uint8_t status, uint8_t data1, uint8_t data2) {
	Timidity_state& s = timidity_state();
	const int channel = status & 0x0F;
	// Masking keeps the data bytes in 0 to 127, as the tone and frequency lookups need. Status
	// 0x93 decodes to message 1 on channel 3.
	const int a = data1 & 0x7F, b = data2 & 0x7F;
	Timidity_channel& ch = s.channel[channel];
	switch ((status >> 4) & 7) {
	case 0:
		timidity_note_off(channel, a);
		break;
	case 1:
		if (b) {
			timidity_note_on(channel, a, b);
		} else {
			timidity_note_off(channel, a);
		}
		break;
	case 2:
		timidity_adjust_pressure(channel, a, b);
		break;
	case 3:
		switch (a) {
		case 7:
			ch.volume = b;
			timidity_adjust_volume(channel);
			break;
		case 10:
			ch.panning = b;
			timidity_adjust_panning(channel);
			break;
		case 11:
			ch.expression = b;
			timidity_adjust_volume(channel);
			break;
		case 64:
			set_sustain(channel, b);
			break;
		case 120:
			timidity_all_sounds_off(channel);
			break;
		case 121:
			reset_controllers(channel);
			break;
		case 123:
			timidity_all_notes_off(channel);
			break;
		default:
			break;
		}
		break;
	case 4:
		// Drum channels ignore program changes here, whereas play_event uses them to select the
		// drum bank.
		if (!timidity_is_drum_channel(channel)) {
			ch.program = a;
		}
		break;
	case 6:
		set_pitchwheel(channel, a + b * 128);
		break;
	default:
		break;
	}
}

namespace {
// Plays one song event at the current frame; false at the end of the song.
bool play_event(const Timidity_event& e) {
	Timidity_state& s = timidity_state();
	const int c = e.channel & 0x0F;
	Timidity_channel& ch = s.channel[c];
	switch (e.type) {
	case timidity_event_note_on:
		timidity_note_on(c, e.a, e.b);
		break;
	case timidity_event_note_off:
		timidity_note_off(c, e.a);
		break;
	case timidity_event_key_pressure:
		timidity_adjust_pressure(c, e.a, e.b);
		break;
	case timidity_event_main_volume:
		ch.volume = e.a;
		timidity_adjust_volume(c);
		break;
	case timidity_event_pan:
		ch.panning = e.a;
		timidity_adjust_panning(c);
		break;
	case timidity_event_sustain:
		set_sustain(c, e.a);
		break;
	case timidity_event_expression:
		ch.expression = e.a;
		timidity_adjust_volume(c);
		break;
	case timidity_event_pitch_wheel:
		set_pitchwheel(c, e.a + e.b * 128);
		break;
	case timidity_event_program:
		if (timidity_is_drum_channel(c)) {
			ch.bank = e.a;
		} else {
			ch.program = e.a;
		}
		break;
	case timidity_event_pitch_sens:
		ch.pitchsens = e.a;
		ch.pitchfactor = 0;
		break;
	case timidity_event_all_sounds_off:
		timidity_all_sounds_off(c);
		break;
	case timidity_event_reset_controllers:
		reset_controllers(c);
		break;
	case timidity_event_all_notes_off:
		timidity_all_notes_off(c);
		break;
	case timidity_event_tone_bank:
		ch.bank = e.a;
		break;
	case timidity_event_eot:
		timidity_message(timidity_info, timidity_verbose, "Playing time: ~%d seconds",
		                 static_cast<int>(s.current_sample / s.rate + 2));
		timidity_message(timidity_info, timidity_verbose, "Notes cut: %d", s.cut_notes);
		timidity_message(timidity_info, timidity_verbose, "Notes lost totally: %d", s.lost_notes);
		return false;
	default:
		break;
	}
	return true;
}
} // namespace

// Restores the starting state and, for a positive position in a song, replays the parameter events
// before it. With a program change at 500, a note at 800, a pan at 1000 and position 1000, the
// first is applied, the second skipped and the third left for timidity_play_file. Voices are freed
// at once, without a fade.
void timidity_reset_midi(int32_t position) {
	Timidity_state& s = timidity_state();
	if (position < s.current_sample) {
		s.current_sample = 0;
	}
	reset_channels();
	for (Timidity_voice& v : s.voice) {
		v.status = timidity_voice_free;
	}
	s.current_event = s.event_list;
	if (position <= 0 || !s.current_event) {
		return;
	}
	// Seeking: the parameters the skipped events set, without their sound
	// (every voice is free, so changing them sounds nothing either).
	const Timidity_event* e = s.current_event;
	// The list must contain an end event, since nothing else bounds this walk if the position lies
	// past the last event.
	for (; e->time < position && e->type != timidity_event_eot; ++e) {
		if (e->type != timidity_event_note_on && e->type != timidity_event_note_off &&
		    e->type != timidity_event_key_pressure) {
			play_event(*e);
		}
	}
	s.current_event = e;
	s.current_sample = position;
}

void timidity_start(const bool tone_flags[128], const bool drum_flags[128]) {
	Timidity_state& s = timidity_state();
	for (int i = 0; i < 128; ++i) {
		Timidity_tone& tone = s.tonebank[0]->tone[i];
		if (tone_flags && tone_flags[i] && !tone.instrument) {
			tone.load_marked = true;
		}
		Timidity_tone& drum = s.drumset[0]->tone[i];
		if (drum_flags && drum_flags[i] && !drum.instrument) {
			drum.load_marked = true;
		}
	}
	timidity_load_missing();
	s.sample_count = endless_song;
	// Cleared before timidity_reset_midi copies it to current_event, so timidity_play_file has
	// nothing to play in live mode.
	s.event_list = nullptr;
	s.lost_notes = s.cut_notes = 0;
	s.master_volume = s.amplification / 100.0;
	timidity_reset_midi(0);
	s.playing = true;
}

void timidity_set_volume(int amplification) {
	Timidity_state& s = timidity_state();
	s.amplification = std::clamp(amplification, 0, timidity_max_amplification);
	s.master_volume = s.amplification / 100.0;
	for (int i = 0; i < s.voices; ++i) {
		Timidity_voice& v = s.voice[i];
		if (v.status != timidity_voice_free) {
			timidity_recompute_amp(v);
			timidity_apply_envelope_to_amp(v);
		}
	}
}

// Song mode.

void timidity_start_song(Timidity_song* song) {
	Timidity_state& s = timidity_state();
	timidity_load_missing();
	s.sample_count = song ? song->length : 0;
	// The state keeps a pointer into the song's events, not a copy, so the song must stay alive
	// and its list unchanged while it is in use. A null or empty song leaves playing false.
	s.event_list = song && !song->events.empty() ? song->events.data() : nullptr;
	s.lost_notes = s.cut_notes = 0;
	s.master_volume = s.amplification / 100.0;
	s.current_sample = 0;
	timidity_reset_midi(0);
	s.playing = s.event_list != nullptr;
}


// Returns the frames written; when the song ends early, the rest of the output is untouched. Due
// events run before the next piece, so each event falls on a piece boundary. From sample 0, with
// events at 300 and 1000, a 512-frame buffer and 1024 frames asked for, the pieces are 300, 512,
// 188 and 24.
int32_t timidity_play_file(void* output, int32_t frames) {
	Timidity_state& s = timidity_state();
	if (!s.playing || !s.current_event || !s.common_buffer || !output) {
		return 0;
	}
	const int channels = timidity_is_mono() ? 1 : 2;
	auto* out = static_cast<uint8_t*>(output);
	int32_t written = 0;
	while (written < frames) {
		while (s.current_event->time <= s.current_sample) {
			if (!play_event(*s.current_event)) {
				s.playing = false;
				return written;
			}
			++s.current_event;
		}
		// The inner loop stops at a later event, so this is at least 1 and each pass makes
		// progress.
		const int64_t until_event = int64_t(s.current_event->time) - s.current_sample;
		const int32_t n = static_cast<int32_t>(std::min<int64_t>({until_event, frames - written, s.buffer_size}));
		timidity_compute_data(n);
		s.convert(out, s.common_buffer.get(), n * channels);
		out += size_t(n) * channels * s.bytes_per_sample;
		written += n;
		s.current_sample += n;
	}
	return written;
}

bool timidity_song_active() { return timidity_state().playing; }

// Only the flag changes: timidity_play_file then returns 0, while voices and position stay as they
// were.
void timidity_stop_song() { timidity_state().playing = false; }

void timidity_free_song(Timidity_song* song) {
	Timidity_state& s = timidity_state();
	// The state must let go of the events before they are deleted with the song.
	if (song && s.event_list == song->events.data()) {
		s.playing = false;
		s.event_list = s.current_event = nullptr;
	}
	delete song;
}
