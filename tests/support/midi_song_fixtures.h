#ifndef LNTF_TESTS_SUPPORT_MIDI_SONG_FIXTURES_H
#define LNTF_TESTS_SUPPORT_MIDI_SONG_FIXTURES_H

#include "support/archive_fixtures.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Standard MIDI files for the synthesizer's song mode, written byte by byte.
namespace test_support {
// 7 bits a byte, most significant first, bit 7 set on all but the last.
Bytes midi_varlen(uint32_t value);

// One MTrk body. Every event is written with its status byte unless `raw`
// leaves it out (running status).
class Midi_song_track {
public:
	Midi_song_track& raw(uint32_t delta, std::initializer_list<uint8_t> bytes);
	Midi_song_track& note_on(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity);
	Midi_song_track& note_off(uint32_t delta, uint8_t channel, uint8_t note);
	Midi_song_track& controller(uint32_t delta, uint8_t channel, uint8_t number, uint8_t value);
	Midi_song_track& program(uint32_t delta, uint8_t channel, uint8_t program);
	Midi_song_track& pitch_wheel(uint32_t delta, uint8_t channel, uint16_t value);
	Midi_song_track& tempo(uint32_t delta, uint32_t microseconds_per_quarter);
	Midi_song_track& meta(uint32_t delta, uint8_t type, const Bytes& data);
	Midi_song_track& sysex(uint32_t delta, const Bytes& data);
	Midi_song_track& end(uint32_t delta = 0);
	const Bytes& bytes() const { return body; }

private:
	Bytes body;
};

// MThd (its length, format, track count, division), then an MTrk per body.
Bytes midi_song_file(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks, uint32_t header_length = 6);
}  // namespace test_support

#endif
