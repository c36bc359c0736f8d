#ifndef LNTF_TESTS_SUPPORT_MIDI_FIXTURES_H
#define LNTF_TESTS_SUPPORT_MIDI_FIXTURES_H

#include "support/archive_fixtures.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Music files written byte by byte, without the engine's own writers: XMIDI
// directories and forms, standard MIDI files with running status, RIFF MIDI,
// custom timbre files and MT-32 timbre libraries.
namespace test_support {
// 7 bits a byte, most significant first.
Bytes vlq(uint32_t value);
// An XMIDI delay: bytes of 0x7F while more than 127 remain, then the rest.
Bytes xmidi_delay(uint32_t ticks);

// The body of an XMIDI EVNT chunk, event by event.
class Xmidi_track {
public:
	Xmidi_track& delay(uint32_t ticks);
	// A note-on with its duration.
	Xmidi_track& note(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t duration);
	Xmidi_track& controller(uint8_t channel, uint8_t controller, uint8_t value);
	Xmidi_track& program(uint8_t channel, uint8_t program);
	Xmidi_track& sysex(const Bytes& data);  // F0, length, data
	Xmidi_track& meta(uint8_t type, const Bytes& data);
	Xmidi_track& end();
	Xmidi_track& raw(const Bytes& bytes);
	const Bytes& bytes() const { return body; }

private:
	Bytes body;
};

// FORM XDIR (INFO with the track count), then CAT of one FORM XMID per track,
// each holding a TIMB chunk and the EVNT chunk.
Bytes xmidi_file(const std::vector<Bytes>& evnt_bodies);
// A lone FORM XMID with one EVNT chunk.
Bytes xmidi_form(const Bytes& evnt_body);

// A standard MIDI track body; channel events after the first leave out a
// status equal to the last one (running status).
class Smf_track {
public:
	Smf_track& event(uint32_t delta, std::initializer_list<uint8_t> message);
	Smf_track& note_on(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity);
	// A note-off (status 0x80) of velocity 64.
	Smf_track& note_off(uint32_t delta, uint8_t channel, uint8_t note);
	Smf_track& controller(uint32_t delta, uint8_t channel, uint8_t number, uint8_t value);
	Smf_track& program(uint32_t delta, uint8_t channel, uint8_t program);
	// The 14-bit value, low seven bits first.
	Smf_track& pitch_wheel(uint32_t delta, uint8_t channel, uint16_t value);
	// The bytes as they stand after the delta: data bytes alone play on the
	// last status (running status written by hand).
	Smf_track& raw(uint32_t delta, std::initializer_list<uint8_t> bytes);
	Smf_track& meta(uint32_t delta, uint8_t type, const Bytes& data);
	Smf_track& sysex(uint32_t delta, const Bytes& data);
	Smf_track& tempo(uint32_t delta, uint32_t microseconds_per_quarter);
	Smf_track& end(uint32_t delta = 0);
	const Bytes& bytes() const { return body; }

private:
	Bytes body;
	uint8_t running = 0;
};

// MThd (its length, format, track count, division; a longer header is
// padded with zeros), then one MTrk per body.
Bytes smf_file(uint16_t format, uint16_t division, const std::vector<Bytes>& track_bodies,
               uint32_t header_length = 6);
// A General MIDI piece at 120 beats a minute, 96 ticks a beat, two seconds a
// bar: piano chords (channel 0), a bass line (1), strings (2, volume 80) and
// a drum pattern (9), eight to fifteen notes at once; one beat of silence
// after the last bar.
Bytes gm_band_song(int bars);
// RIFF RMID around a standard MIDI file, with an optional chunk before "data".
Bytes rmid_file(const Bytes& smf, bool extra_chunk_first = false);

// A custom timbre file: a count byte, then per record 246 timbre bytes and
// the patch number (from 1).
struct Custom_timbre {
	std::array<uint8_t, 246> data;
	uint8_t patch;
};
Bytes custom_timbre_file(const std::vector<Custom_timbre>& timbres);
// Timbre data whose 10-byte name is given and whose other bytes count up from
// the seed.
std::array<uint8_t, 246> timbre_bytes(const std::string& name, uint8_t seed);

// An MT-32 timbre library as read by the patch index: 6-byte records (patch,
// bank, offset), a record of 0xFF, then per timbre its size (248) and its 246
// bytes.
struct Library_timbre {
	uint8_t patch;
	uint8_t bank;
	std::array<uint8_t, 246> data;
	uint16_t size = 248;
};
Bytes mt32_timbre_library(const std::vector<Library_timbre>& timbres);

// A Roland DT1 message body (after F0): 41 10 16 12, address, data, checksum,
// F7. The address is given as 0xHHMMLL.
Bytes roland_dt1(uint32_t address, const Bytes& data);
}  // namespace test_support

#endif
