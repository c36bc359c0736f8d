/*
 * Builds standard MIDI files in memory. Track calls append a delta and one event to the body and
 * return the track, so they chain; channel messages go straight through raw, while meta and sysex
 * add a length and data after it. The finished bodies go to midi_song_file, which adds the header
 * and chunk lengths but no end event, so a track calls end last.
 */
#include "support/midi_song_fixtures.h"

namespace test_support {
// Builds from the low seven bits upwards, putting each higher group in front. 200 gives 0x48, then
// 0x81 before it: 81 48. Zero still gives one byte.
Bytes midi_varlen(uint32_t value) {
	Bytes out{static_cast<uint8_t>(value & 0x7F)};
	while (value >>= 7) {
		out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
	}
	return out;
}

Midi_song_track& Midi_song_track::raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
	const Bytes d = midi_varlen(delta);
	body.insert(body.end(), d.begin(), d.end());
	body.insert(body.end(), bytes.begin(), bytes.end());
	return *this;
}

// The channel is ORed in unmasked, so it must be 0 to 15 here and in the other channel events.
Midi_song_track& Midi_song_track::note_on(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
	return raw(delta, {static_cast<uint8_t>(0x90 | channel), note, velocity});
}

Midi_song_track& Midi_song_track::note_off(uint32_t delta, uint8_t channel, uint8_t note) {
	return raw(delta, {static_cast<uint8_t>(0x80 | channel), note, 64});
}

Midi_song_track& Midi_song_track::controller(uint32_t delta, uint8_t channel, uint8_t number, uint8_t value) {
	return raw(delta, {static_cast<uint8_t>(0xB0 | channel), number, value});
}

Midi_song_track& Midi_song_track::program(uint32_t delta, uint8_t channel, uint8_t program) {
	return raw(delta, {static_cast<uint8_t>(0xC0 | channel), program});
}

// The centre, 8192, is written as 0 then 64; bits above the fourteenth are dropped.
Midi_song_track& Midi_song_track::pitch_wheel(uint32_t delta, uint8_t channel, uint16_t value) {
	return raw(delta, {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7F),
	                   static_cast<uint8_t>((value >> 7) & 0x7F)});
}

// Three bytes, high first: 500000 becomes 07 A1 20.
Midi_song_track& Midi_song_track::tempo(uint32_t delta, uint32_t us) {
	return meta(delta, 0x51, {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

Midi_song_track& Midi_song_track::meta(uint32_t delta, uint8_t type, const Bytes& data) {
	raw(delta, {0xFF, type});
	const Bytes len = midi_varlen(static_cast<uint32_t>(data.size()));
	body.insert(body.end(), len.begin(), len.end());
	body.insert(body.end(), data.begin(), data.end());
	return *this;
}

// No closing F7 is added; data that needs one must hold it, and the length then counts it.
Midi_song_track& Midi_song_track::sysex(uint32_t delta, const Bytes& data) {
	raw(delta, {0xF0});
	const Bytes len = midi_varlen(static_cast<uint32_t>(data.size()));
	body.insert(body.end(), len.begin(), len.end());
	body.insert(body.end(), data.begin(), data.end());
	return *this;
}

Midi_song_track& Midi_song_track::end(uint32_t delta) { return meta(delta, 0x2F, {}); }

Bytes midi_song_file(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks, uint32_t header_length) {
	Bytes out = bytes_of("MThd");
	put_u32_be(out, header_length);
	for (uint16_t v : {format, static_cast<uint16_t>(tracks.size()), division}) {
		out.push_back(static_cast<uint8_t>(v >> 8));
		out.push_back(static_cast<uint8_t>(v));
	}
	// Padding keeps the first MTrk where the stated length puts it: a length of 10 adds four
	// zeros.
	out.insert(out.end(), header_length > 6 ? header_length - 6 : 0, 0);
	for (const Bytes& t : tracks) {
		const Bytes id = bytes_of("MTrk");
		out.insert(out.end(), id.begin(), id.end());
		put_u32_be(out, static_cast<uint32_t>(t.size()));
		out.insert(out.end(), t.begin(), t.end());
	}
	return out;
}
}  // namespace test_support
