/*
 * Loads a standard MIDI file into a Timidity_song whose event times are output frames.
 * timidity_load_song opens the file and timidity_read_midi checks its header, then has
 * timidity_read_track merge the tracks, still timed in ticks, into the list in Reader. A last
 * pass, groom, follows tempo, bank and program changes through that list, converts the times,
 * drops redundant events and marks the tones that need loading. It reads the output rate, banks
 * and default program from the shared state, so these must be set up first. A read failure inside
 * an event is thrown as Read_failure and ends the load with null.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

// The standard MIDI file reader of song mode: tracks read into one
// time-ordered list, then groomed into the event array the player walks.

namespace {
// Ticks are 64-bit because a track adds up many deltas of up to 28 bits each. The event's own time
// stays unset until groom.
struct Read_event {
	int64_t time; // ticks
	Timidity_event event;
};

using Event_list = std::list<Read_event>;

struct Reader {
	FILE* file;
	const char* name;
	Event_list list;
	// Which kind of parameter number data entry acts on, and the numbers.
	bool nrpn = false;
	// Starting at zero, these select parameter 0,0, so a data entry that comes before any
	// parameter number sets the pitch bend sensitivity.
	uint8_t rpn_msb[16] = {}, rpn_lsb[16] = {}, nrpn_msb[16] = {}, nrpn_lsb[16] = {};
};

// A read failure inside an event: end of file or a system error.
struct Read_failure {};

// Throws at the end of the data, so read_event can use each byte without a test of its own.
uint8_t read_byte(Reader& r) {
	const int c = std::fgetc(r.file);
	if (c == EOF) {
		throw Read_failure{};
	}
	return static_cast<uint8_t>(c);
}

const char* failure_text(FILE* file) { return std::ferror(file) ? std::strerror(errno) : "Unexpected end of file"; }

// Indexed by meta event type. Entry 0 just keeps the numbering straight, since read_event passes
// types 1 to 15.
const char* const text_labels[8] = {"Text: ", "Text: ", "Copyright: ", "Track name: ",
                                    "Instrument: ", "Lyric: ", "Marker: ", "Cue point: "};

void read_text(Reader& r, int type, uint32_t length) {
	// Only what fits the message buffer is kept; the rest is skipped.
	std::string text;
	const uint32_t kept = std::min<uint32_t>(length, 1000);
	text.reserve(kept);
	for (uint32_t i = 0; i < kept; ++i) {
		const uint8_t c = read_byte(r);
		text += c < 32 ? '.' : static_cast<char>(c);
	}
	if (length > kept) {
		timidity_skip(r.file, length - kept);
		if (std::feof(r.file)) {
			throw Read_failure{};
		}
	}
	timidity_message(timidity_text, timidity_verbose, "%s%s", type < 8 ? text_labels[type] : "Text event: ",
	                 text.c_str());
}

Timidity_event make(uint8_t type, uint8_t channel, uint8_t a, uint8_t b = 0) {
	Timidity_event e;
	e.type = type;
	e.channel = channel;
	e.a = a;
	e.b = b;
	return e;
}

// One event of a track. Gives false for end of track; `out` holds an event
// when `has_event` is set.
bool read_event(Reader& r, uint8_t& running_status, Timidity_event& out, bool& has_event) {
	has_event = false;
	uint8_t me = read_byte(r);
	if (me == 0xF0 || me == 0xF7) {
		const uint32_t len = timidity_read_varlen(r.file);
		timidity_skip(r.file, len);
		if (std::feof(r.file)) {
			throw Read_failure{};
		}
		return true;
	}
	if (me == 0xFF) {
		const uint8_t type = read_byte(r);
		const uint32_t len = timidity_read_varlen(r.file);
		if (type > 0 && type < 16) {
			read_text(r, type, len);
		} else if (type == 0x2F) {
			timidity_skip(r.file, len);
			return false;
		} else if (type == 0x51 && len >= 3) {
			const uint8_t a = read_byte(r), b = read_byte(r), c = read_byte(r);
			timidity_skip(r.file, len - 3);
			// The three tempo bytes do not fit a and b, so the lowest travels in the channel
			// field. A tempo of 500000 is 07 A1 20 in hex: a = 0x07, b = 0xA1, channel = 0x20.
			// groom puts them together again.
			out = make(timidity_event_tempo, c, a, b);
			has_event = true;
		} else {
			timidity_message(timidity_info, timidity_debug, "(Meta event type 0x%02x, length %u)", type, len);
			timidity_skip(r.file, len);
		}
		if (std::feof(r.file)) {
			throw Read_failure{};
		}
		return true;
	}
	uint8_t a = me;
	// A byte without the high bit is already the first data byte, and the track's last status
	// applies again: after 90 3C 40, the bytes 3E 40 are another note on for channel 0.
	if (a & 0x80) {
		running_status = a;
		a = read_byte(r);
	}
	a &= 0x7F;
	const uint8_t channel = running_status & 0x0F;
	switch ((running_status >> 4) & 7) {
	case 0:
		out = make(timidity_event_note_off, channel, a, read_byte(r) & 0x7F);
		has_event = true;
		break;
	case 1:
		out = make(timidity_event_note_on, channel, a, read_byte(r) & 0x7F);
		has_event = true;
		break;
	case 2:
		out = make(timidity_event_key_pressure, channel, a, read_byte(r) & 0x7F);
		has_event = true;
		break;
	case 3: {
		const uint8_t b = read_byte(r) & 0x7F;
		// 0xFF is no event type, so it stands for a controller that gives no event here.
		uint8_t type = 0xFF;
		switch (a) {
		case 7:
			type = timidity_event_main_volume;
			break;
		case 10:
			type = timidity_event_pan;
			break;
		case 11:
			type = timidity_event_expression;
			break;
		case 64:
			type = timidity_event_sustain;
			break;
		case 120:
			type = timidity_event_all_sounds_off;
			break;
		case 121:
			type = timidity_event_reset_controllers;
			break;
		case 123:
			type = timidity_event_all_notes_off;
			break;
		case 0:
			type = timidity_event_tone_bank;
			break;
		case 32:
			if (b != 0) {
				timidity_message(timidity_info, timidity_debug, "(Strange: tone bank change 0x20%02x)", b);
			} else {
				type = timidity_event_tone_bank;
			}
			break;
		case 101:
			r.rpn_msb[channel] = b;
			r.nrpn = false;
			break;
		case 100:
			r.rpn_lsb[channel] = b;
			r.nrpn = false;
			break;
		case 99:
			r.nrpn_msb[channel] = b;
			r.nrpn = true;
			break;
		case 98:
			r.nrpn_lsb[channel] = b;
			r.nrpn = true;
			break;
		case 6:
			if (r.nrpn) {
				timidity_message(timidity_info, timidity_debug, "(Data entry (MSB) for NRPN %02x,%02x: %d)",
				                 r.nrpn_msb[channel], r.nrpn_lsb[channel], b);
			} else if (r.rpn_msb[channel] == 0 && r.rpn_lsb[channel] == 0) {
				out = make(timidity_event_pitch_sens, channel, b);
				has_event = true;
			} else if (r.rpn_msb[channel] == 0x7F && r.rpn_lsb[channel] == 0x7F) {
				// Puts back the sensitivity a Timidity_channel starts with.
				out = make(timidity_event_pitch_sens, channel, 2);
				has_event = true;
			} else {
				timidity_message(timidity_info, timidity_debug, "(Data entry (MSB) for RPN %02x,%02x: %d)",
				                 r.rpn_msb[channel], r.rpn_lsb[channel], b);
			}
			break;
		default:
			timidity_message(timidity_info, timidity_debug, "(Control %d: %d)", a, b);
			break;
		}
		if (type != 0xFF) {
			out = make(type, channel, b);
			has_event = true;
		}
		break;
	}
	case 4:
		out = make(timidity_event_program, channel, a);
		has_event = true;
		break;
	case 5:
		// The message's single data byte was already taken into a, so the stream is in step for
		// the next event.
		break;
	case 6:
		out = make(timidity_event_pitch_wheel, channel, a, read_byte(r) & 0x7F);
		has_event = true;
		break;
	default:
		timidity_message(timidity_error, timidity_normal, "*** Can't happen: status 0x%02X, channel 0x%02X",
		                 running_status, channel);
		break;
	}
	return true;
}

// Reads one track into the list from `cursor` on; false when the song fails.
bool timidity_read_track(Reader& r, bool append, int32_t& event_count) {
	// The track length in the last four bytes is not used; reading goes on until the end-of-track
	// meta event.
	uint8_t header[8];
	if (std::fread(header, 1, sizeof header, r.file) != sizeof header) {
		timidity_message(timidity_error, timidity_normal, "%s: Can't read track header.", r.name);
		return false;
	}
	if (std::memcmp(header, "MTrk", 4) != 0) {
		timidity_message(timidity_error, timidity_normal, "%s: Corrupt MIDI file.", r.name);
		return false;
	}
	// Each track walks the list from the start (or, appended, from its end),
	// so that its events go before earlier tracks' events of the same time.
	auto cursor = append ? std::prev(r.list.end()) : r.list.begin();
	// An appended track starts at the time of the last event so far, so the tracks play one after
	// another. std::prev needs a list that is not empty, which the placeholder from
	// timidity_read_midi ensures.
	int64_t time = append ? cursor->time : 0;
	uint8_t running_status = 0;
	try {
		for (;;) {
			time += timidity_read_varlen(r.file);
			// timidity_read_varlen returns a partial value when the data ends, so only the stream
			// can tell a failure.
			if (std::feof(r.file) || std::ferror(r.file)) {
				throw Read_failure{};
			}
			Timidity_event e;
			bool has_event = false;
			if (!read_event(r, running_status, e, has_event)) {
				return true;
			}
			if (!has_event) {
				continue;
			}
			auto next = std::next(cursor);
			// The cursor only moves forward, as a track's times never decrease, so a merge is one
			// walk of the list. The test is strict: an event at tick 96 goes before an earlier
			// track's event at 96, but after this track's own, because the cursor stands on the
			// one just inserted.
			while (next != r.list.end() && next->time < time) {
				cursor = next++;
			}
			cursor = r.list.insert(next, Read_event{time, e});
			++event_count;
		}
	} catch (const Read_failure&) {
		timidity_message(timidity_error, timidity_normal, "%s: read_midi_event: %s", r.name, failure_text(r.file));
		return false;
	}
}

// Frames per tick in 16.16 fixed point.
int64_t timidity_compute_sample_increment(int32_t tempo, int32_t divisions) {
	// Tempo is microseconds per quarter note and divisions is ticks per quarter note. At 500000,
	// 44100 Hz and 480 divisions a tick is 45.9375 frames, so the result is 45 << 16 plus 61440.
	const double f = double(tempo) * double(timidity_state().rate) * 65536.0 / 1000000.0 / double(divisions);
	const int64_t v = static_cast<int64_t>(f);
	timidity_message(timidity_info, timidity_debug, "Samples per delta-t: %lld (correction %lld)",
	                 static_cast<long long>(v >> 16), static_cast<long long>(v & 0xFFFF));
	return v;
}

Timidity_song* groom(Reader& r, int32_t divisions) {
	Timidity_state& s = timidity_state();
	auto song = std::make_unique<Timidity_song>();
	song->events.reserve(r.list.size() + 1);
	int bank[16] = {}, program[16];
	std::fill(std::begin(program), std::end(program), s.default_program);
	int32_t tempo = 500000;
	int64_t per_tick = timidity_compute_sample_increment(tempo, divisions);
	int64_t frame_time = 0, fraction = 0, last_tick = 0;
	// Time stands still until the first note on, so silence at the start is dropped and that note
	// falls on frame 0.
	bool counting = false;
	constexpr int64_t latest = INT32_MAX - 1;
	for (const Read_event& re : r.list) {
		Timidity_event e = re.event;
		timidity_message(timidity_info, timidity_debug_silly, "%6d: ch %2d: event %d (%d,%d)",
		                 static_cast<int>(re.time), e.channel, e.type, e.a, e.b);
		// The time since the last event is converted before this event is handled, so a tempo
		// change affects later ticks only.
		if (counting) {
			const int64_t dt = re.time - last_tick;
			frame_time += dt * (per_tick >> 16);
			// Carrying the fraction keeps rounding from adding up over the song. Ten ticks of
			// 45.9375 frames give 450 whole frames and a fraction of 614400, which yields 9 more
			// and leaves 24576.
			fraction += dt * (per_tick & 0xFFFF);
			frame_time += fraction >> 16;
			fraction &= 0xFFFF;
			frame_time = std::min(frame_time, latest);
		}
		last_tick = re.time;
		const int c = e.channel & 0x0F;
		bool keep = e.type != timidity_event_none;
		switch (e.type) {
		case timidity_event_tempo:
			tempo = e.channel + e.b * 256 + e.a * 65536;
			// A tempo of zero would make ticks last no time at all, hence the lower bound of 1.
			per_tick = timidity_compute_sample_increment(std::max(tempo, 1), divisions);
			keep = false;
			break;
		case timidity_event_program:
			if (timidity_is_drum_channel(c)) {
				int set = e.a;
				if (!s.drumset[set]) {
					timidity_message(timidity_warning, timidity_verbose, "Drum set %d is undefined", set);
					// The event is rewritten too, so that the player selects the same set as the
					// one tracked here.
					set = e.a = 0;
				}
				keep = bank[c] != set;
				bank[c] = set;
			} else {
				// A program of -1, from the default program, stays in force: the song's program
				// changes on that channel are dropped.
				keep = program[c] != -1 && program[c] != e.a;
				if (keep) {
					program[c] = e.a;
				}
			}
			break;
		case timidity_event_note_on: {
			counting = true;
			Timidity_tone* tone = nullptr;
			if (timidity_is_drum_channel(c)) {
				if (s.drumset[bank[c]]) {
					tone = &s.drumset[bank[c]]->tone[e.a];
				}
			} else if (program[c] != -1 && s.tonebank[bank[c]]) {
				tone = &s.tonebank[bank[c]]->tone[program[c]];
			}
			// Drums are looked up by note within the drum set, other channels by program within
			// the bank. A tone already loaded or marked is left as it is; this only sets the mark
			// and loads nothing.
			if (tone && tone->empty()) {
				tone->load_marked = true;
			}
			break;
		}
		case timidity_event_tone_bank:
			if (timidity_is_drum_channel(c)) {
				// On a drum channel bank[c] holds the drum set, which program changes select, so a
				// bank change must not touch it.
				keep = false;
			} else {
				int b = e.a;
				if (!s.tonebank[b]) {
					timidity_message(timidity_warning, timidity_verbose, "Tone bank %d is undefined", b);
					b = e.a = 0;
				}
				keep = bank[c] != b;
				bank[c] = b;
			}
			break;
		default:
			break;
		}
		if (keep) {
			e.time = static_cast<int32_t>(frame_time);
			song->events.push_back(e);
		}
	}
	// The closing event takes the time of the last event in the list, even a dropped one. A delta
	// before the end-of-track meta event does not count, as the track reader passes no event for
	// it.
	Timidity_event eot;
	eot.type = timidity_event_eot;
	eot.time = static_cast<int32_t>(frame_time);
	song->events.push_back(eot);
	song->length = eot.time;
	return song.release();
}
} // namespace

// Each byte adds seven bits, highest first, and a clear top bit marks the last: 81 48 in hex gives
// (1 << 7) + 72 = 200. At end of file the bits so far are returned, so callers must check the
// stream.
uint32_t timidity_read_varlen(FILE* file) {
	uint32_t value = 0;
	// Four bytes carry the 28 bits the format allows; more are garbage.
	for (int i = 0; i < 4; ++i) {
		const int c = std::fgetc(file);
		if (c == EOF) {
			return value;
		}
		value = (value << 7) | (static_cast<uint32_t>(c) & 0x7F);
		if (!(c & 0x80)) {
			return value;
		}
	}
	return value;
}

Timidity_song* timidity_read_midi(FILE* file) {
	// This copy must live as long as the Reader below, which keeps a bare pointer to its text.
	const std::string file_name = timidity_current_file_name();
	const char* name = file_name.c_str();
	uint8_t head[8];
	if (std::fread(head, 1, sizeof head, file) != sizeof head) {
		if (std::ferror(file)) {
			timidity_message(timidity_error, timidity_normal, "%s: %s", name, std::strerror(errno));
		} else {
			timidity_message(timidity_error, timidity_normal, "%s: Not a MIDI file!", name);
		}
		return nullptr;
	}
	const int32_t length = static_cast<int32_t>((uint32_t(head[4]) << 24) | (uint32_t(head[5]) << 16) |
	                                            (uint32_t(head[6]) << 8) | head[7]);
	// A length of 2^31 or more turns negative in the signed type and is refused here as well.
	if (std::memcmp(head, "MThd", 4) != 0 || length < 6) {
		timidity_message(timidity_error, timidity_normal, "%s: Not a MIDI file!", name);
		return nullptr;
	}
	uint8_t fields[6];
	if (std::fread(fields, 1, sizeof fields, file) != sizeof fields) {
		timidity_message(timidity_error, timidity_normal, "%s: Not a MIDI file!", name);
		return nullptr;
	}
	const int format = (fields[0] << 8) | fields[1];
	const int tracks = (fields[2] << 8) | fields[3];
	int32_t divisions = static_cast<int16_t>((fields[4] << 8) | fields[5]);
	if (divisions < 0) {
		divisions = -(divisions / 256) * (divisions & 0xFF);
	}
	if (length > 6) {
		timidity_message(timidity_warning, timidity_normal, "%s: MIDI file header size %d bytes", name, length);
		timidity_skip(file, static_cast<size_t>(length - 6));
	}
	if (format > 2) {
		timidity_message(timidity_error, timidity_normal, "%s: Unknown MIDI file format %d", name, format);
		return nullptr;
	}
	// Every tick length divides by it.
	if (divisions <= 0) {
		timidity_message(timidity_error, timidity_normal, "%s: MIDI file has no time division", name);
		return nullptr;
	}
	timidity_message(timidity_info, timidity_verbose, "Format: %d  Tracks: %d  Divisions: %d", format, tracks,
	                 divisions);

	Reader r{file, name, {}};
	// A placeholder at tick 0 gives every track an element to insert after; groom drops it because
	// its type is timidity_event_none.
	r.list.push_back(Read_event{0, Timidity_event{}});
	int32_t count = 0;
	// Format 0 holds a single track, whatever count its header gives.
	const int to_read = format == 0 ? 1 : tracks;
	for (int i = 0; i < to_read; ++i) {
		if (!timidity_read_track(r, format == 2, count)) {
			return nullptr;
		}
	}
	return groom(r, divisions);
}

Timidity_song* timidity_load_song(const char* name) {
	FILE* f = timidity_open_file(name, 2);
	if (!f) {
		return nullptr;
	}
	Timidity_song* song = timidity_read_midi(f);
	// Closed before the result is looked at, so a failed read does not leave the file open.
	timidity_close_file(f);
	// Only the closing end of track: nothing to play.
	if (song && song->events.size() <= 1) {
		timidity_free_song(song);
		return nullptr;
	}
	return song;
}
