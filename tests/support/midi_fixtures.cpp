/*
 * Builds XMIDI, standard MIDI, RMID and timbre data in memory, byte by byte. The two track classes
 * collect event bytes in body through chained calls, and xmidi_form, xmidi_file or smf_file then
 * wrap such bodies in chunks. Neither track class adds an end event by itself. Byte order differs
 * by format: FORM and MThd sizes are big-endian, RIFF sizes and the timbre index little-endian.
 * The SMF track also remembers the last status, on which the bytes of its next event depend.
 */
#include "support/midi_fixtures.h"

namespace test_support {
namespace {
void put_id(Bytes& out, const char* id) {
	for (int i = 0; i < 4; ++i) {
		out.push_back(uint8_t(id[i]));
	}
}

void put_chunk_be(Bytes& out, const char* id, const Bytes& data) {
	put_id(out, id);
	put_u32_be(out, uint32_t(data.size()));
	out.insert(out.end(), data.begin(), data.end());
	// IFF chunks keep an even length: 3 data bytes get a zero after them, while the size field
	// still says 3.
	if (data.size() % 2 != 0) {
		out.push_back(0);
	}
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
}  // namespace

// Seven bits a byte, highest group first, with the top bit set on all but the last: 200 gives 0x81
// 0x48. The loop runs at least once, so 0 gives one zero byte.
Bytes vlq(uint32_t value) {
	Bytes groups;
	do {
		groups.insert(groups.begin(), uint8_t(value & 0x7F));
		value >>= 7;
	} while (value != 0);
	for (size_t i = 0; i + 1 < groups.size(); ++i) {
		groups[i] |= 0x80;
	}
	return groups;
}

// XMIDI adds up delay bytes below 0x80 instead of using a variable-length number: 300 gives 127,
// 127, 46, and 0 gives no bytes at all.
Bytes xmidi_delay(uint32_t ticks) {
	Bytes out;
	while (ticks > 127) {
		out.push_back(0x7F);
		ticks -= 127;
	}
	if (ticks > 0) {
		out.push_back(uint8_t(ticks));
	}
	return out;
}

Xmidi_track& Xmidi_track::delay(uint32_t ticks) {
	append(body, xmidi_delay(ticks));
	return *this;
}

Xmidi_track& Xmidi_track::note(uint8_t channel, uint8_t n, uint8_t velocity, uint32_t duration) {
	body.push_back(uint8_t(0x90 | channel));
	body.push_back(n);
	body.push_back(velocity);
	append(body, vlq(duration));
	return *this;
}

Xmidi_track& Xmidi_track::controller(uint8_t channel, uint8_t c, uint8_t value) {
	body.insert(body.end(), {uint8_t(0xB0 | channel), c, value});
	return *this;
}

Xmidi_track& Xmidi_track::program(uint8_t channel, uint8_t p) {
	body.insert(body.end(), {uint8_t(0xC0 | channel), p});
	return *this;
}

Xmidi_track& Xmidi_track::sysex(const Bytes& data) {
	body.push_back(0xF0);
	append(body, vlq(uint32_t(data.size())));
	append(body, data);
	return *this;
}

Xmidi_track& Xmidi_track::meta(uint8_t type, const Bytes& data) {
	body.push_back(0xFF);
	body.push_back(type);
	append(body, vlq(uint32_t(data.size())));
	append(body, data);
	return *this;
}

Xmidi_track& Xmidi_track::end() { return meta(0x2F, {}); }

Xmidi_track& Xmidi_track::raw(const Bytes& bytes) {
	append(body, bytes);
	return *this;
}

Bytes xmidi_form(const Bytes& evnt_body) {
	Bytes inner;
	put_id(inner, "XMID");
	put_chunk_be(inner, "EVNT", evnt_body);
	Bytes out;
	put_chunk_be(out, "FORM", inner);
	return out;
}

Bytes xmidi_file(const std::vector<Bytes>& evnt_bodies) {
	Bytes dir;
	put_id(dir, "XDIR");
	Bytes info;
	put_u16_le(info, uint32_t(evnt_bodies.size()));
	put_chunk_be(dir, "INFO", info);
	Bytes out;
	put_chunk_be(out, "FORM", dir);

	Bytes cat;
	put_id(cat, "XMID");
	for (const Bytes& body : evnt_bodies) {
		Bytes form;
		put_id(form, "XMID");
		put_chunk_be(form, "TIMB", {0, 0});
		put_chunk_be(form, "EVNT", body);
		put_chunk_be(cat, "FORM", form);
	}
	put_chunk_be(out, "CAT ", cat);
	return out;
}

// Applies running status: a second note-on in a row for the same channel drops its status byte and
// writes only delta, note and velocity. The message must hold at least the status, which is read
// unconditionally.
Smf_track& Smf_track::event(uint32_t delta, std::initializer_list<uint8_t> message) {
	append(body, vlq(delta));
	auto it = message.begin();
	const uint8_t status = *it++;
	if (status != running) {
		body.push_back(status);
	}
	running = status;
	body.insert(body.end(), it, message.end());
	return *this;
}

Smf_track& Smf_track::note_on(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
	return event(delta, {uint8_t(0x90 | channel), note, velocity});
}

Smf_track& Smf_track::note_off(uint32_t delta, uint8_t channel, uint8_t note) {
	return event(delta, {uint8_t(0x80 | channel), note, 64});
}

Smf_track& Smf_track::controller(uint32_t delta, uint8_t channel, uint8_t number, uint8_t value) {
	return event(delta, {uint8_t(0xB0 | channel), number, value});
}

Smf_track& Smf_track::program(uint32_t delta, uint8_t channel, uint8_t program) {
	return event(delta, {uint8_t(0xC0 | channel), program});
}

Smf_track& Smf_track::pitch_wheel(uint32_t delta, uint8_t channel, uint16_t value) {
	// The value has 14 bits, low seven first: the centre 0x2000 becomes 0x00 0x40.
	return event(delta, {uint8_t(0xE0 | channel), uint8_t(value & 0x7F), uint8_t((value >> 7) & 0x7F)});
}

Smf_track& Smf_track::raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
	append(body, vlq(delta));
	body.insert(body.end(), bytes.begin(), bytes.end());
	// A channel status becomes the running one and a system byte (0xF0 up) clears it. Bytes that
	// begin with data leave it alone, so raw can write events that rely on it.
	if (bytes.size() > 0 && *bytes.begin() >= 0x80) {
		running = *bytes.begin() < 0xF0 ? *bytes.begin() : 0;
	}
	return *this;
}

Smf_track& Smf_track::meta(uint32_t delta, uint8_t type, const Bytes& data) {
	append(body, vlq(delta));
	body.push_back(0xFF);
	body.push_back(type);
	append(body, vlq(uint32_t(data.size())));
	append(body, data);
	// Meta events cancel running status, so the next event must write its status in full.
	running = 0;
	return *this;
}

Smf_track& Smf_track::sysex(uint32_t delta, const Bytes& data) {
	append(body, vlq(delta));
	body.push_back(0xF0);
	append(body, vlq(uint32_t(data.size())));
	append(body, data);
	running = 0;
	return *this;
}

Smf_track& Smf_track::tempo(uint32_t delta, uint32_t us) {
	return meta(delta, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

Smf_track& Smf_track::end(uint32_t delta) { return meta(delta, 0x2F, {}); }

Bytes smf_file(uint16_t format, uint16_t division, const std::vector<Bytes>& track_bodies, uint32_t header_length) {
	Bytes out;
	put_id(out, "MThd");
	put_u32_be(out, header_length);
	out.insert(out.end(), {uint8_t(format >> 8), uint8_t(format), uint8_t(track_bodies.size() >> 8),
	                       uint8_t(track_bodies.size()), uint8_t(division >> 8), uint8_t(division)});
	// A header_length of 10 adds four zero bytes, which a reader must skip to find the first
	// track.
	out.insert(out.end(), header_length > 6 ? header_length - 6 : 0, 0);
	for (const Bytes& body : track_bodies) {
		put_id(out, "MTrk");
		put_u32_be(out, uint32_t(body.size()));
		append(out, body);
	}
	return out;
}

Bytes gm_band_song(int bars) {
	Smf_track t;
	t.tempo(0, 500000).program(0, 0, 0).program(0, 1, 32).program(0, 2, 48).controller(0, 2, 7, 80);
	const uint8_t chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
	for (int bar = 0; bar < bars; ++bar) {
		const auto& c = chords[bar % 4];
		for (int beat = 0; beat < 4; ++beat) {
			// The chord's lowest note two octaves down, and a fifth above that on odd beats: 60
			// gives 36, 43, 36, 43.
			const uint8_t bass = uint8_t(c[0] - 24 + (beat % 2) * 7);
			const uint8_t kick_or_snare = beat % 2 ? 38 : 36;
			for (uint8_t note : c) {
				t.note_on(0, 0, note, 90);
			}
			t.note_on(0, 1, bass, 100);
			if (beat == 0) {
				t.note_on(0, 2, uint8_t(c[0] + 12), 70).note_on(0, 2, uint8_t(c[2] + 12), 70);
			}
			t.note_on(0, 9, kick_or_snare, 110).note_on(0, 9, 42, 80);
			// Only these two steps of 48 ticks move time within a beat, together the division of
			// 96; all other notes have delta 0.
			t.note_off(48, 9, 42).note_on(0, 9, 42, 60).note_off(48, 9, 42);
			for (uint8_t note : c) {
				t.note_off(0, 0, note);
			}
			t.note_off(0, 1, bass).note_off(0, 9, kick_or_snare);
			if (beat == 3) {
				t.note_off(0, 2, uint8_t(c[0] + 12)).note_off(0, 2, uint8_t(c[2] + 12));
			}
		}
	}
	t.end(96);
	return smf_file(0, 96, {t.bytes()});
}

Bytes rmid_file(const Bytes& smf, bool extra_chunk_first) {
	Bytes chunks;
	put_id(chunks, "RMID");
	if (extra_chunk_first) {
		put_id(chunks, "LIST");
		// The size of 3 leaves out the pad byte, so a reader must step 4 bytes to reach the data
		// chunk.
		put_u32_le(chunks, 3);
		chunks.insert(chunks.end(), {'a', 'b', 'c', 0});
	}
	put_id(chunks, "data");
	put_u32_le(chunks, uint32_t(smf.size()));
	append(chunks, smf);
	Bytes out;
	put_id(out, "RIFF");
	put_u32_le(out, uint32_t(chunks.size()));
	append(out, chunks);
	return out;
}

std::array<uint8_t, 246> timbre_bytes(const std::string& name, uint8_t seed) {
	std::array<uint8_t, 246> data{};
	for (size_t i = 0; i < data.size(); ++i) {
		// Ten name bytes, cut or padded with spaces, then a 7-bit pattern: seed 5 gives 15 at
		// index 10 and wraps to 0 at index 123.
		data[i] = i < 10 ? (i < name.size() ? uint8_t(name[i]) : ' ') : uint8_t((seed + i) & 0x7F);
	}
	return data;
}

Bytes custom_timbre_file(const std::vector<Custom_timbre>& timbres) {
	Bytes out{uint8_t(timbres.size())};
	for (const Custom_timbre& t : timbres) {
		out.insert(out.end(), t.data.begin(), t.data.end());
		out.push_back(t.patch);
	}
	return out;
}

Bytes mt32_timbre_library(const std::vector<Library_timbre>& timbres) {
	// Six bytes per entry plus the end entry: two timbres give 18, so they start at 18 and 266.
	// The step of 248 is 2 size bytes and 246 of data, whatever the size field says.
	const size_t index_size = 6 * (timbres.size() + 1);
	Bytes out;
	for (size_t i = 0; i < timbres.size(); ++i) {
		out.push_back(timbres[i].patch);
		out.push_back(timbres[i].bank);
		put_u32_le(out, uint32_t(index_size + i * 248));
	}
	out.insert(out.end(), {0xFF, 0xFF, 0, 0, 0, 0});
	for (const Library_timbre& t : timbres) {
		put_u16_le(out, t.size);
		out.insert(out.end(), t.data.begin(), t.data.end());
	}
	return out;
}

// The leading 0xF0 is not part of the result, so the address stands at bytes 4 to 6, where
// address_of reads it.
Bytes roland_dt1(uint32_t address, const Bytes& data) {
	Bytes out{0x41, 0x10, 0x16, 0x12, uint8_t((address >> 16) & 0x7F), uint8_t((address >> 8) & 0x7F),
	          uint8_t(address & 0x7F)};
	append(out, data);
	uint32_t sum = 0;
	for (size_t i = 4; i < out.size(); ++i) {
		sum += out[i];
	}
	// Address, data and checksum add up to a multiple of 128: a sum of 33 gives 95. The outer
	// remainder turns 128 into 0 when the sum already is such a multiple.
	out.push_back(uint8_t((128 - sum % 128) % 128));
	out.push_back(0xF7);
	return out;
}
}  // namespace test_support
