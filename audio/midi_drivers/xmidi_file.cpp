/*
 * Turns the bytes of a music file into lists of Midi_event. The constructor hands them to
 * extract_tracks, which picks a parser by signature: XMIDI, standard MIDI, MIDI wrapped in RIFF,
 * or else a bare timbre file or a built-in MT-32 setup. A parser creates its lists with
 * take_lists, then takes a track through begin_track, read_events, the timing passes and
 * store_track. In between, the track under construction lives in members such as list_head, cursor
 * and first_state, so lists are built one at a time. Conversion between instrument sets happens
 * while events are read.
 */
#include "audio/midi_drivers/xmidi_file.h"

#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/mt32_rhythm.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "gamemgr/game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>

namespace {
// The MT-32 program for each General MIDI program.
constexpr uint8_t gm_to_mt32[128] = {
	0, 1, 3, 7, 5, 6, 17, 21, 22, 101, 101, 98, 104, 103, 102, 105,
	12, 9, 10, 13, 14, 15, 87, 15, 59, 60, 59, 62, 61, 59, 62, 62,
	64, 67, 66, 71, 68, 69, 66, 70, 53, 52, 54, 56, 53, 51, 57, 112,
	48, 50, 48, 50, 34, 42, 33, 122, 88, 90, 94, 89, 92, 95, 89, 91,
	78, 79, 80, 81, 84, 85, 86, 83, 75, 73, 76, 77, 110, 107, 108, 72,
	47, 67, 75, 51, 61, 72, 52, 67, 32, 33, 67, 34, 32, 32, 33, 33,
	41, 36, 35, 37, 45, 33, 43, 32, 63, 105, 105, 105, 51, 81, 52, 81,
	23, 103, 103, 113, 117, 113, 116, 119, 124, 120, 119, 124, 123, 120, 119, 114};

// The General MIDI program for each MT-32 program.
constexpr uint8_t mt32_to_gm[128] = {
	0, 1, 2, 4, 4, 5, 5, 3, 16, 17, 18, 16, 19, 19, 19, 21,
	6, 6, 6, 7, 7, 7, 8, 8, 62, 63, 62, 63, 38, 39, 38, 39,
	88, 90, 52, 92, 97, 99, 14, 54, 98, 96, 68, 95, 81, 87, 112, 80,
	48, 48, 44, 45, 40, 40, 42, 42, 43, 46, 46, 24, 25, 26, 27, 104,
	32, 32, 33, 34, 36, 37, 35, 35, 73, 73, 72, 72, 74, 75, 64, 65,
	66, 67, 71, 71, 68, 69, 70, 22, 56, 56, 57, 57, 60, 60, 58, 61,
	61, 11, 11, 99, 112, 9, 14, 13, 12, 107, 111, 77, 78, 78, 76, 76,
	47, 117, 116, 118, 118, 116, 115, 119, 115, 112, 55, 124, 123, 94, 98, 121};

// A record is 246 bytes of timbre data and one byte holding the patch number it is for.
constexpr uint32_t timbre_record_size = 247;
constexpr uint32_t timbre_data_size = 246;

// The volume curve every reader shares, rebuilt only when the gamma changes.
struct Volume_curve {
	std::mutex mutex;
	double gamma = 1.0;
	std::array<uint8_t, 128> table = [] {
		std::array<uint8_t, 128> t{};
		for (int i = 0; i < 128; ++i) {
			t[i] = static_cast<uint8_t>(i);
		}
		return t;
	}();
};

Volume_curve& shared_curve() {
	static Volume_curve curve;
	return curve;
}


int32_t clamp_time(int64_t t) {
	return static_cast<int32_t>(std::clamp<int64_t>(t, 0, std::numeric_limits<int32_t>::max()));
}

uint8_t data_byte(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 0xFF)); }
}  // namespace

// Reads a byte range the way the engine's memory sources do: the position may
// run past the end, where every byte reads 0xFF. Kept inline and non-virtual
// since every byte of a music file passes through it.
struct XMidiFile::Reader {
	const uint8_t* data;
	size_t size;
	size_t pos = 0;

	uint32_t read_u8() {
		if (pos < size) {
			return data[pos++];
		}
		// The position moves on even past the end, so that pos > size tells a caller a read ran
		// over; read_track_events and read_sysex_event rely on this.
		++pos;
		return 0xFF;
	}
	uint32_t read_u16_le() {
		const uint32_t lo = read_u8();
		return lo | (read_u8() << 8);
	}
	uint32_t read_u16_be() {
		const uint32_t hi = read_u8();
		return (hi << 8) | read_u8();
	}
	uint32_t read_u32_be() {
		uint32_t v = 0;
		for (int i = 0; i < 4; ++i) {
			v = (v << 8) | read_u8();
		}
		return v;
	}
	uint32_t read_u32_le() {
		uint32_t v = 0;
		for (int i = 0; i < 4; ++i) {
			v |= read_u8() << (8 * i);
		}
		return v;
	}
	std::string read_id() {
		std::string id(4, '\0');
		for (char& c : id) {
			c = static_cast<char>(read_u8());
		}
		return id;
	}
	void read_bytes(uint8_t* out, size_t n) {
		for (size_t i = 0; i < n; ++i) {
			out[i] = static_cast<uint8_t>(read_u8());
		}
	}
	// Stops at the largest position instead of wrapping round, so a huge chunk length leads to the
	// end of the data and not back into it.
	void skip(uint64_t n) { pos = n > std::numeric_limits<size_t>::max() - pos ? std::numeric_limits<size_t>::max() : pos + n; }
	void back() { --pos; }
	bool at_end() const { return pos >= size; }
	size_t remaining() const { return pos < size ? size - pos : 0; }
	// A reader over the next n bytes (as many as there are).
	Reader sub(uint64_t n) const {
		const size_t avail = remaining();
		return Reader{data + std::min(pos, size), n < avail ? static_cast<size_t>(n) : avail};
	}

	// A variable-length quantity: 7 bits a byte, most significant first, at
	// most four bytes.
	uint32_t read_midi_vlq() {
		// The bytes 0x81 0x48 give 1 * 128 + 72 = 200. Four bytes can hold at most 0x0FFFFFFF.
		uint32_t v = 0;
		for (int i = 0; i < 4; ++i) {
			const uint32_t b = read_u8();
			v = (v << 7) | (b & 0x7F);
			if ((b & 0x80) == 0) {
				break;
			}
		}
		return v;
	}
	// An XMIDI delay: up to four bytes below 0x80, summed; a byte with bit 7
	// set ends it and is left for the status.
	uint32_t read_xmidi_interval() {
		uint32_t sum = 0;
		for (int i = 0; i < 4; ++i) {
			const uint32_t b = read_u8();
			if ((b & 0x80) != 0) {
				back();
				break;
			}
			sum += b;
		}
		return sum;
	}
};

// original_kind keeps the requested conversion, because extract_tracks resets convert_type to none
// for values above 5. A failed load is not reported to the caller: it leaves no tracks, and
// event_list then answers null.
XMidiFile::XMidiFile(IDataSource* source, int conversion, const std::string& name)
		: convert_type(conversion), original_kind(conversion), driver_name(name) {
	std::vector<uint8_t> bytes;
	if (source != nullptr) {
		const uint64_t left = source->remaining();
		bytes.resize(static_cast<size_t>(left));
		source->read_bytes(bytes.data(), bytes.size());
	}
	extract_tracks(bytes.data(), bytes.size(), 0);
	if (original_kind > 5 && num_tracks > 0) {
		add_display_text();
	}
}

XMidiFile::~XMidiFile() { free_event_lists(); }

void XMidiFile::free_event_lists() {
	for (Midi_event_list* list : lists) {
		if (list != nullptr) {
			list->release();
		}
	}
	lists.clear();
	num_tracks = 0;
}

Midi_event_list* XMidiFile::event_list(uint32_t track) {
	if (lists.empty()) {
		std::cerr << "No midi data in loaded." << std::endl;
		return nullptr;
	}
	if (track >= num_tracks) {
		std::cerr << "Can't retrieve MIDI data, track out of range" << std::endl;
		return nullptr;
	}
	return lists[track];
}

std::array<uint8_t, 128> XMidiFile::volume_curve() {
	Volume_curve& c = shared_curve();
	std::lock_guard lock(c.mutex);
	return c.table;
}

double XMidiFile::volume_curve_gamma() {
	Volume_curve& c = shared_curve();
	std::lock_guard lock(c.mutex);
	return c.gamma;
}

// Fills in missing settings and bounds the levels, writing the configuration back when a setting
// was missing or a level out of range. Must run before events are read, since they pass through
// the curve copied here.
void XMidiFile::read_settings() {
	bool save = false;
	// The general value, then the driver's own key with the general value as
	// its default, which is then stored under the driver's key.
	auto read = [&](const std::string& key, const char* def) {
		std::string value;
		config->get_string(key, value, def);
		if (!driver_name.empty()) {
			const std::string own = key + "_" + driver_name;
			if (!config->has_key(own)) {
				save = true;
			}
			config->get_string(own, value, value);
			config->set_string_for_key(own, value, false);
		}
		return value;
	};
	auto read_level = [&](const std::string& key, const std::string& fallback_key, const char* fallback) {
		// The mark "---" stands for an absent setting; read may have stored it under the driver's
		// own key, where the number set at the end replaces it.
		std::string value = read(key, "---");
		if (value == "---") {
			save = true;
			config->get_string(fallback_key, value, fallback);
		}
		const long parsed = std::strtol(value.c_str(), nullptr, 10);
		const int level = static_cast<int>(std::clamp<long>(parsed, 0, 127));
		if (level != parsed) {
			save = true;
		}
		if (!driver_name.empty()) {
			config->set_int_for_key(key + "_" + driver_name, level, false);
		}
		return level;
	};

	double gamma = 1.0;
	if (config != nullptr) {
		reverb_on = read("config/audio/midi/reverb/enabled", "no") == "yes";
		reverb_level = read_level("config/audio/midi/reverb/level", "config/audio/midi/reverb", "64");
		chorus_on = read("config/audio/midi/chorus/enabled", "no") == "yes";
		chorus_level = read_level("config/audio/midi/chorus/level", "config/audio/midi/chorus", "16");

		std::string text;
		config->get_string("config/audio/midi/volume_curve", text, "---");
		if (text == "---") {
			save = true;
			config->get_string("config/audio/midi/gamma", text, "1");
		}
		gamma = std::strtod(text.c_str(), nullptr);
		// Written as a negation so that NaN fails it too and becomes 0.001; the division 1 / gamma
		// below needs a value above zero.
		if (!(gamma >= 0.001)) {
			gamma = 0.001;
		}
		if (gamma > 1e6) {
			gamma = 1e6;
		}
		const long long scaled = std::llround(gamma * 10000.0);
		char formatted[48];
		std::snprintf(formatted, sizeof formatted, "%d.%04d", static_cast<int>(scaled / 10000),
		              static_cast<int>(scaled % 10000));
		config->set_string_for_key("config/audio/midi/volume_curve", formatted, false);
	} else {
		reverb_on = false;
		reverb_level = 64;
		chorus_on = false;
		chorus_level = 16;
	}

	Volume_curve& shared = shared_curve();
	{
		std::lock_guard lock(shared.mutex);
		if (gamma != shared.gamma) {
			shared.gamma = gamma;
			for (int i = 0; i < 128; ++i) {
				// The small lift keeps exact powers (gamma 1) from falling a
				// step short through rounding.
				const double v = 127.0 * std::pow(i / 127.0, 1.0 / gamma) + 1e-9;
				// With gamma 2, level 32 gives 127 * sqrt(32 / 127) = 63.7, cut to 63; 0 and 127
				// stay as they are.
				shared.table[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 127.0));
			}
		}
		curve = shared.table;
	}
	if (save && config != nullptr) {
		config->write_back();
	}
}

// Picks the parser from the first four bytes; data without a known signature is handled by the
// requested conversion kind. extract_rmid calls it again, one level deeper, on the data it
// unwraps.
bool XMidiFile::extract_tracks(const uint8_t* data, size_t size, int depth) {
	read_settings();
	if (convert_type > 5) {
		convert_type = convert_none;
	}
	Reader r{data, size};
	const std::string id = r.read_id();
	if (size >= 4 && id == "FORM") {
		return extract_xmidi(r);
	}
	if (size >= 4 && id == "MThd") {
		return extract_midi(r);
	}
	if (size >= 4 && id == "RIFF") {
		return extract_rmid(r, depth);
	}
	r.pos = 0;
	if (original_kind == convert_custom_timbres) {
		return read_custom_timbres(r);
	}
	if (original_kind == convert_mt32_setup) {
		build_mt32_setup();
		return true;
	}
	return false;
}

// A bare XMID form counts as one track. With a directory, the count comes from its INFO chunk, and
// the reader then jumps to the CAT chunk holding the tracks. Finding fewer tracks fails the whole
// load.
bool XMidiFile::extract_xmidi(Reader& r) {
	const uint32_t form_length = r.read_u32_be();
	const size_t form_start = r.pos;
	const std::string kind = r.read_id();
	uint32_t count = 0;
	if (kind == "XMID") {
		std::cerr << "Warning: XMidiFile doesn't have XDIR" << std::endl;
		count = 1;
	} else if (kind == "XDIR") {
		uint64_t counter = 4;
		while (counter < form_length && !r.at_end()) {
			const std::string chunk = r.read_id();
			const uint32_t len = r.read_u32_be();
			if (chunk == "INFO") {
				if (len >= 2) {
					count = r.read_u16_le();
				}
				break;
			}
			const uint64_t padded = (uint64_t(len) + 1) & ~uint64_t(1);
			r.skip(padded);
			counter += 9 + padded;
		}
		// Every track needs at least a chunk header of its own, so a count the
		// bytes cannot hold is no XMIDI directory.
		if (count == 0 || count > size_t(r.size / 8)) {
			std::cerr << "Not a valid XMID" << std::endl;
			return false;
		}
		r.pos = form_start;
		r.skip((uint64_t(form_length) + 1) & ~uint64_t(1));
		const std::string cat = r.read_id();
		if (cat != "CAT ") {
			std::cerr << "Not a recognised XMID (" << cat << ") should be (CAT )" << std::endl;
			return false;
		}
		r.skip(4);
		const std::string xmid = r.read_id();
		if (xmid != "XMID") {
			std::cerr << "Not a recognised XMID (" << xmid << ") should be (XMID)" << std::endl;
			return false;
		}
	} else {
		std::cerr << "Not a recognised XMID" << std::endl;
		return false;
	}

	take_lists(static_cast<uint16_t>(count));
	const int read = read_xmidi_form(r);
	if (read < int(count)) {
		std::cerr << "Error: unable to extract all (" << count
		          << ") tracks specified from XMidiFile. Only (" << read << ")" << std::endl;
		free_event_lists();
		return false;
	}
	return true;
}

bool XMidiFile::extract_midi(Reader& r) {
	const uint32_t header_length = r.read_u32_be();
	if (header_length < 6) {
		std::cerr << "Not a valid MIDI" << std::endl;
		return false;
	}
	const size_t header_start = r.pos;
	const uint32_t format = r.read_u16_be();
	const uint32_t count = r.read_u16_be();
	const uint32_t division = r.read_u16_be();
	// A division of 0 would make every tick last forever; a track count the
	// bytes cannot hold, each track needing a chunk header, is no file either.
	if (division == 0 || count > r.size / 8) {
		std::cerr << "Not a valid MIDI" << std::endl;
		return false;
	}
	r.pos = header_start;
	r.skip(header_length);

	const uint32_t list_count = format == 1 ? 1 : count;
	take_lists(static_cast<uint16_t>(list_count));
	const int read = read_midi_tracks(r, static_cast<uint16_t>(count), format, division);
	if (read != int(list_count)) {
		std::cerr << "Error: unable to extract all (" << list_count
		          << ") tracks specified from MIDI. Only (" << read << ")" << std::endl;
		free_event_lists();
		return false;
	}
	return true;
}

// Finds the data chunk of a RIFF file, whose lengths are little-endian unlike those of the MIDI
// inside, and passes its bytes to extract_tracks.
bool XMidiFile::extract_rmid(Reader& r, int depth) {
	const uint32_t riff_length = r.read_u32_le();
	if (r.read_id() != "RMID") {
		std::cerr << "Invalid RMID" << std::endl;
		return false;
	}
	uint64_t counter = 4;
	while (counter < riff_length && !r.at_end()) {
		const std::string chunk = r.read_id();
		const uint32_t len = r.read_u32_le();
		if (chunk == "data") {
			const Reader data = r.sub(len);
			// A RIFF file inside the data would be read again and again.
			if (depth > 0 || (data.size >= 4 && std::memcmp(data.data, "RIFF", 4) == 0)) {
				std::cerr << "Invalid RMID" << std::endl;
				return false;
			}
			return extract_tracks(data.data, data.size, depth + 1);
		}
		const uint64_t padded = (uint64_t(len) + 1) & ~uint64_t(1);
		r.skip(padded);
		counter += 9 + padded;
	}
	std::cerr << "Failed to find midi data in RIFF Midi" << std::endl;
	return false;
}

void XMidiFile::take_lists(uint16_t count) {
	free_event_lists();
	lists.resize(count);
	for (Midi_event_list*& list : lists) {
		list = new_midi_event_list();
	}
	num_tracks = count;
}

// Builds a track from an EVNT chunk and passes over other kinds. XMIDI delays are used as ticks
// unchanged, so convert_times is not called here.
int XMidiFile::read_xmidi_form(Reader& r) {
	int tracks = 0;
	while (!r.at_end() && tracks < num_tracks) {
		std::string id = r.read_id();
		uint32_t len = r.read_u32_be();
		if (id == "FORM") {
			r.skip(4);
			id = r.read_id();
			len = r.read_u32_be();
		}
		const uint64_t padded = (uint64_t(len) + 1) & ~uint64_t(1);
		if (id != "EVNT") {
			r.skip(padded);
			continue;
		}
		const size_t start = r.pos;
		// A reader of its own keeps the events within their chunk; afterwards the position is set
		// from start, since a track may end before its chunk does.
		Reader events = r.sub(len);
		begin_track();
		read_events(events, true);
		spread_setup_events();
		// Added after the spreading, so that the tempo event stays at time 0 and is not counted
		// among the events pushed apart.
		add_tempo_event();
		store_track(tracks, false);
		r.pos = start;
		r.skip(padded);
		++tracks;
	}
	return tracks;
}

int XMidiFile::read_midi_tracks(Reader& r, uint16_t count, uint32_t format, uint32_t division) {
	int tracks = 0;
	uint16_t merged_mask = 0;
	// Format 1: every track is read into a chain of its own, in order, and
	// the chains are merged at the end; inserting each track's events into
	// one list would walk the whole list once per track.
	std::vector<Midi_event*> chains;
	if (format == 1) {
		begin_track();
	}
	while (!r.at_end() && tracks < count) {
		const std::string id = r.read_id();
		const uint32_t len = r.read_u32_be();
		if (id != "MTrk") {
			r.skip(len);
			continue;
		}
		const size_t start = r.pos;
		Reader events = r.sub(len);
		// For format 1 the state was reset once before the loop: first_state, the timbre chain and
		// the channel mask gather over the tracks together.
		if (format != 1) {
			begin_track();
		}
		merged_mask |= read_events(events, false);
		if (format != 1) {
			apply_first_state();
			convert_times(division);
			spread_setup_events();
			store_track(tracks, false);
		} else {
			chains.push_back(list_head);
			list_head = nullptr;
			cursor = nullptr;
		}
		r.pos = start;
		r.skip(len);
		++tracks;
	}
	if (format == 1) {
		// Merged before the times are converted, because a tempo change in one track governs the
		// events of the others.
		list_head = merge_chains(chains);
		track_mask = merged_mask;
		apply_first_state();
		convert_times(division);
		spread_setup_events();
		store_track(0, false);
		return tracks == count ? 1 : 0;
	}
	return tracks;
}

// Repeatedly takes the earliest of the chain heads and links it to the tail, so the chains must be
// in time order. Times 0, 10 and 0, 5 come out as 0 from the first, 0 from the second, 5, 10.
Midi_event* XMidiFile::merge_chains(std::vector<Midi_event*>& chains) {
	// Stable: of events at one time, the earlier track's come first, as they
	// would had each track been inserted into the list after the ones before.
	Midi_event* head = nullptr;
	Midi_event** tail = &head;
	for (;;) {
		size_t pick = chains.size();
		for (size_t i = 0; i < chains.size(); ++i) {
			if (chains[i] != nullptr && (pick == chains.size() || chains[i]->time < chains[pick]->time)) {
				pick = i;
			}
		}
		if (pick == chains.size()) {
			break;
		}
		Midi_event* e = chains[pick];
		chains[pick] = e->next;
		*tail = e;
		tail = &e->next;
	}
	*tail = nullptr;
	return head;
}

// Drops the pointers without releasing events, so the chain must already belong to a list or have
// been released.
void XMidiFile::begin_track() {
	list_head = nullptr;
	cursor = nullptr;
	branch_head = nullptr;
	timbre_head = nullptr;
	timbre_tail = nullptr;
	track_length = 0;
	track_mask = 0;
	for (auto& row : first_state) {
		row.fill(nullptr);
	}
}

// Hands the built chain to a list, which owns it from then on; the branch and timbre chains are
// links through the same events and are not released apart. Without a list for the index the chain
// is released.
void XMidiFile::store_track(uint32_t index, bool sysex_only) {
	Midi_event_list* list = index < lists.size() ? lists[index] : nullptr;
	if (list == nullptr) {
		Midi_event::release_chain(list_head);
	} else {
		Midi_event::release_chain(list->events);
		list->events = list_head;
		list->branches = branch_head;
		list->timbres = timbre_head;
		list->chan_mask = track_mask;
		list->length = sysex_only ? 0 : static_cast<uint32_t>(track_length);
	}
	begin_track();
}

// Inserts a new event in time order, behind events of the same time, and makes it the cursor. A
// time before the head, or a negative one, goes to the front. Otherwise the place is found through
// last_at_time while a track is read, or by walking from the cursor. The caller fills in status
// and data.
Midi_event* XMidiFile::new_event_at(int64_t time) {
	Midi_event* e = new_midi_event();
	if (time < 0 || list_head == nullptr || time < list_head->time) {
		e->time = time < 0 ? 0 : clamp_time(time);
		e->next = list_head;
		list_head = e;
		if (time_index_on) {
			// Events already at time 0 stay after it, so only a new time
			// gets its first (and last) event.
			last_at_time.try_emplace(e->time, e);
		}
	} else if (time_index_on) {
		// The last event of the greatest time not after the new one: the
		// event the walk would stop at.
		e->time = clamp_time(time);
		// With events at 0, 10 and 20, a new time of 15 finds 20 and steps back to 10.
		auto at = last_at_time.upper_bound(e->time);
		--at;  // the head's time is not after the new one
		Midi_event* prev = at->second;
		e->next = prev->next;
		prev->next = e;
		last_at_time[e->time] = e;
	} else {
		e->time = clamp_time(time);
		Midi_event* prev = (cursor != nullptr && cursor->time <= e->time) ? cursor : list_head;
		while (prev->next != nullptr && prev->next->time <= e->time) {
			prev = prev->next;
		}
		e->next = prev->next;
		prev->next = e;
	}
	cursor = e;
	track_length = std::max(track_length, e->time);
	return e;
}

Midi_event* XMidiFile::add_channel_event(int32_t time, uint8_t status, uint8_t d0, uint8_t d1) {
	Midi_event* e = new_event_at(time);
	e->status = status;
	e->data[0] = d0;
	e->data[1] = d1;
	return e;
}

void XMidiFile::append_timbre_event(Midi_event* e) {
	if (timbre_tail != nullptr) {
		timbre_tail->next_timbre = e;
	} else {
		timbre_head = e;
	}
	timbre_tail = e;
}

// Rows of the first-state table.
namespace {
constexpr int first_program = 0;
constexpr int first_bank = 1;
constexpr int first_pan = 2;
constexpr int first_volume = 3;
}  // namespace

void XMidiFile::record_first(int row, Midi_event* e) {
	Midi_event*& slot = first_state[row][e->status & 0x0F];
	if (slot == nullptr || e->time < slot->time) {
		slot = e;
	}
}

uint16_t XMidiFile::read_events(Reader& r, bool xmidi) {
	// Note-offs placed ahead of the reading point make the walk from the
	// cursor quadratic in overlapping notes; the index finds the same place.
	last_at_time.clear();
	for (Midi_event* e = list_head; e != nullptr; e = e->next) {
		last_at_time[e->time] = e;
	}
	time_index_on = true;
	const uint16_t mask = read_track_events(r, xmidi);
	time_index_on = false;
	// Emptied at once, since the passes that follow change the event times the index is keyed by.
	last_at_time.clear();
	return mask;
}

// Reads until the data ends, an end-of-track event comes or a broken length is met. The returned
// mask has a bit for a channel with a note-on.
uint16_t XMidiFile::read_track_events(Reader& r, bool xmidi) {
	int64_t time = 0;
	uint8_t running = 0;  // the last channel status, for running status
	while (!r.at_end()) {
		uint8_t status;
		if (xmidi) {
			time += r.read_xmidi_interval();
			status = data_byte(r.read_u8());
		} else {
			time += r.read_midi_vlq();
			const uint32_t b = r.read_u8();
			// Running status: a byte below 0x80 is already data, so it is put back and the last
			// channel status applies again.
			if (b < 0x80) {
				r.back();
				status = running;
			} else {
				status = static_cast<uint8_t>(b);
				if (status < 0xF0) {
					running = status;
				}
			}
		}
		// The delay or status ran past the end, so the status is a filler 0xFF that would
		// otherwise be read as a meta event.
		if (r.pos > r.size) {
			break;
		}
		const int32_t t = clamp_time(time);
		switch (status >> 4) {
		case 0x8:
			read_note_event(r, status, t, xmidi);
			break;
		case 0x9:
			track_mask |= uint16_t(1u << (status & 0x0F));
			read_note_event(r, status, t, xmidi);
			break;
		case 0xA:
		case 0xB:
		case 0xC:
		case 0xD:
		case 0xE:
			read_channel_event(r, status, t);
			break;
		case 0xF: {
			bool ended = false;
			if (!read_sysex_event(r, status, t, xmidi, ended) || ended) {
				return track_mask;
			}
			break;
		}
		default:
			break;  // a data byte where a status belongs starts no event
		}
	}
	return track_mask;
}

// Reads the data bytes, applies the instrument conversion and the volume curve, and inserts the
// event. Bank selects and program changes come first, because a conversion can drop them, change
// them or put a bank select in front.
bool XMidiFile::read_channel_event(Reader& r, uint8_t status, int32_t time) {
	const uint8_t kind = status & 0xF0;
	const int channel = status & 0x0F;
	const uint8_t d0 = data_byte(r.read_u8());

	if (kind == 0xB0 && d0 == 0) {
		const uint8_t value = data_byte(r.read_u8());
		bank127[channel] = false;
		// Conversions from the MT-32 drop the file's own bank selects; those that need a bank add
		// one at the program change.
		if (convert_type == convert_mt32_to_gm || convert_type == convert_mt32_to_gs ||
		    convert_type == convert_mt32_to_gs127) {
			return true;
		}
		Midi_event* e = add_channel_event(time, status, 0, value);
		record_first(first_bank, e);
		if (convert_type == convert_gs127_to_gs && value == 127) {
			bank127[channel] = true;
		}
		return true;
	}

	if (kind == 0xC0) {
		uint8_t program = d0;
		// Channel 9, counted from 0, is the drum channel, and its program changes are dropped
		// under a conversion.
		if (channel == 9 && convert_type != convert_none) {
			return true;
		}
		// Called before the program change is added: events of one time keep their order of
		// insertion, so the bank arrives first.
		auto bank_select = [&](uint8_t value) {
			Midi_event* b = add_channel_event(time, uint8_t(0xB0 | channel), 0, value);
			record_first(first_bank, b);
		};
		const uint8_t index = program & 0x7F;
		switch (convert_type) {
		case convert_gm_to_mt32:
			program = gm_to_mt32[index];
			break;
		case convert_mt32_to_gm:
			program = mt32_to_gm[index];
			break;
		case convert_mt32_to_gs:
			bank_select(0);
			program = mt32_to_gm[index];
			break;
		case convert_mt32_to_gs127:
			bank_select(127);
			break;
		case convert_gs127_to_gs:
			// Program 24 after a bank select of 127 becomes bank 0, program 62; after another bank
			// it passes unchanged.
			if (bank127[channel]) {
				bank_select(0);
				program = mt32_to_gm[index];
			}
			break;
		default:
			break;
		}
		Midi_event* e = add_channel_event(time, status, program, 0);
		record_first(first_program, e);
		append_timbre_event(e);
		return true;
	}

	uint8_t d1 = 0;
	if (kind != 0xD0) {
		d1 = data_byte(r.read_u8());
	}
	if (kind == 0xB0 && d0 == 7 && convert_type != convert_gm_to_mt32) {
		d1 = curve[std::min<uint8_t>(d1, 127)];
	}
	Midi_event* e = add_channel_event(time, status, d0, d1);
	if (kind == 0xB0) {
		if (d0 == 7) {
			record_first(first_volume, e);
		} else if (d0 == 10) {
			record_first(first_pan, e);
		} else if (d0 == 120) {
			// Added at the front, so the chain runs from the branch point read last to the first.
			e->next_branch = branch_head;
			branch_head = e;
		} else if (d0 == 114) {
			append_timbre_event(e);
		}
	}
	return true;
}

void XMidiFile::read_note_event(Reader& r, uint8_t status, int32_t time, bool xmidi) {
	const bool note_on = (status & 0xF0) == 0x90;
	const uint8_t note = data_byte(r.read_u8());
	uint8_t velocity = data_byte(r.read_u8());
	if (note_on && velocity != 0 && convert_type != convert_gm_to_mt32) {
		velocity = curve[std::min<uint8_t>(velocity, 127)];
	}
	Midi_event* e = add_channel_event(time, status, note, velocity);
	if (note_on && convert_type == convert_none && (status & 0x0F) == 9 && velocity != 0) {
		append_timbre_event(e);
	}
	if (xmidi && note_on) {
		const uint32_t duration = r.read_midi_vlq();
		e->len = duration;
		// The note-off is a note-on with velocity 0: a note at 100 lasting 50 gets one at 150.
		add_channel_event(clamp_time(int64_t(time) + duration), status, note, 0);
		cursor = e;
	}
}

// False means the track is broken and reading stops; track_ended is set for the end-of-track
// event, which is still kept in the list.
bool XMidiFile::read_sysex_event(Reader& r, uint8_t status, int32_t time, bool xmidi, bool& track_ended) {
	uint8_t type = 0;
	if (status == 0xFF) {
		if (r.at_end()) {
			return false;
		}
		type = data_byte(r.read_u8());
	}
	const uint32_t len = r.read_midi_vlq();
	// A length beyond the bytes left is a broken track: it ends here rather
	// than taking room for data that is not there.
	if (r.pos > r.size || len > r.remaining()) {
		return false;
	}
	// XMIDI delays do not depend on the tempo, so the file's tempo events are dropped;
	// add_tempo_event later puts in a fixed one.
	if (xmidi && status == 0xFF && type == 0x51) {
		r.skip(len);
		return true;
	}
	Midi_event* e = new_event_at(time);
	e->status = status;
	e->data[0] = type;
	if (len != 0) {
		r.read_bytes(e->make_sysex_data(len), len);
	}
	if (status == 0xFF && type == 0x2F) {
		track_ended = true;
	}
	return true;
}

// Puts a block of controllers and the first program ahead of the music for a channel that has both
// a note-on and a program change. The values come from first_state, already converted and curved,
// and the recorded events stay in the list as well.
void XMidiFile::apply_first_state() {
	Midi_event* block_head = nullptr;
	Midi_event* block_tail = nullptr;
	auto add = [&](uint8_t status, uint8_t d0, uint8_t d1) {
		Midi_event* e = new_midi_event();
		e->status = status;
		e->data[0] = d0;
		e->data[1] = d1;
		if (block_tail != nullptr) {
			block_tail->next = e;
		} else {
			block_head = e;
		}
		block_tail = e;
		return e;
	};
	// With the program change at 10, a volume at 14 counts as belonging to it; one at 16 does not,
	// and the default is used. The times are still in the file's own units.
	auto near_program = [](const Midi_event* e, const Midi_event* program) {
		return e != nullptr && std::abs(int64_t(e->time) - program->time) <= 5;
	};
	for (int c = 0; c < 16; ++c) {
		const Midi_event* program = first_state[first_program][c];
		if ((track_mask & (1u << c)) == 0 || program == nullptr) {
			continue;
		}
		const auto status = [c](uint8_t kind) { return uint8_t(kind | c); };
		if (reverb_on) {
			add(status(0xB0), 91, uint8_t(reverb_level));
		}
		if (chorus_on) {
			add(status(0xB0), 93, uint8_t(chorus_level));
		}
		const Midi_event* bank = first_state[first_bank][c];
		add(status(0xB0), 0, near_program(bank, program) ? bank->data[1] : 0);
		const Midi_event* volume = first_state[first_volume][c];
		// Run through the curve like the file's own volumes, so that both are on one scale.
		const uint8_t default_volume = convert_type != convert_gm_to_mt32 ? curve[90] : 90;
		add(status(0xB0), 7, near_program(volume, program) ? volume->data[1] : default_volume);
		const Midi_event* pan = first_state[first_pan][c];
		add(status(0xB0), 10, near_program(pan, program) ? pan->data[1] : 64);
		add(status(0xC0), program->data[0], 0);
	}
	if (block_head != nullptr) {
		block_tail->next = list_head;
		list_head = block_head;
	}
}

// Rewrites the times from file units into ticks of 1/120 second, following the tempo changes on
// the way, and pairs notes to get their lengths. The sum is kept as whole hundredths of a second
// plus a rest in units of 1/u, so rounding does not add up over a long track. With division 480
// and tempo 500000, a delta of 480 gives 240000000 / 4800000 = 50 hundredths, or 60 ticks.
void XMidiFile::convert_times(uint32_t division) {
	const uint64_t d = division;
	const uint64_t u = d * 10000;
	uint64_t tempo = 500000;
	uint64_t hundredths = 0;
	uint64_t rest = 0;
	int32_t previous = 0;
	track_length = 0;
	// Open notes, stacked per channel and key through the notes themselves.
	std::vector<Midi_event*> open(16 * 128, nullptr);
	for (Midi_event* e = list_head; e != nullptr; e = e->next) {
		const int64_t delta = std::max<int64_t>(int64_t(e->time) - previous, 0);
		previous = e->time;
		const uint64_t p = tempo * uint64_t(delta);
		hundredths += p / u + (rest + p % u) / u;
		rest = (rest + p % u) % u;
		// Ticks are 6/5 of the hundredths, the fraction of a hundredth in
		// rest / u included; the fraction of 6H/5 is carried into the rest's
		// share so that no tick is lost to rounding twice.
		const uint64_t ticks = hundredths * 6 / 5 + ((hundredths * 6 % 5) * u + rest * 6) / (5 * u);
		e->time = clamp_time(int64_t(std::min<uint64_t>(ticks, uint64_t(std::numeric_limits<int32_t>::max()))));
		track_length = std::max(track_length, e->time);

		if (e->status == 0xFF && e->data[0] == 0x51 && e->len >= 3) {
			uint8_t* bytes = e->sysex_data();
			// The time of this event was worked out above with the old tempo; the new one counts
			// from the next delta.
			tempo = (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
			// The stored tempo becomes 0x07A120 = 500000, because the changes are now part of the
			// event times.
			bytes[0] = 0x07;
			bytes[1] = 0xA1;
			bytes[2] = 0x20;
		}
		const uint8_t kind = e->status & 0xF0;
		if (kind == 0x90 || kind == 0x80) {
			Midi_event*& top = open[size_t(e->status & 0x0F) * 128 + (e->data[0] & 0x7F)];
			if (kind == 0x90 && e->data[1] != 0) {
				// A note struck again before it ends is stacked on the earlier one; a note-off
				// closes the latest.
				e->note.next_note = top;
				top = e;
			} else if (top != nullptr) {
				Midi_event* on = top;
				top = on->note.next_note;
				on->note.next_note = nullptr;
				on->len = uint32_t(e->time - on->time);
			}
		}
	}
	for (Midi_event* top : open) {
		while (top != nullptr) {
			Midi_event* below = top->note.next_note;
			top->note.next_note = nullptr;
			top = below;
		}
	}
	cursor = list_head;
	add_tempo_event();
}

// Inserts a tempo of 500000 microseconds a quarter note at time 0, behind events already there.
// The cursor is reset because the list may have been relinked.
void XMidiFile::add_tempo_event() {
	cursor = list_head;
	Midi_event* e = new_event_at(0);
	e->status = 0xFF;
	e->data[0] = 0x51;
	uint8_t* bytes = e->make_sysex_data(3);
	bytes[0] = 0x07;
	bytes[1] = 0xA1;
	bytes[2] = 0x20;
}

// Works in two passes: the first numbers the events up to the first note-on, the second spreads
// runs of setup events after it over the gap they lie in.
void XMidiFile::spread_setup_events() {
	if (list_head == nullptr) {
		return;
	}
	// Numbers from the head up to the first note-on push every event a tick
	// apart, so no two land on one tick before the music starts.
	Midi_event* first_note = nullptr;
	int32_t k = 0;
	int32_t number = 0;
	for (Midi_event* e = list_head; e != nullptr; e = e->next, ++number) {
		if (first_note == nullptr) {
			if (number > 0) {
				// Four events at 0, the last a note-on, end up at 0, 1, 2 and 3.
				e->time = clamp_time(int64_t(e->time) + number);
			}
			if ((e->status & 0xF0) == 0x90) {
				first_note = e;
				k = number;
			}
		} else {
			// Events after the first note move by the same number as that note, so their distance
			// to it is kept.
			e->time = clamp_time(int64_t(e->time) + k);
		}
	}
	if (first_note == nullptr) {
		k = number - 1;
	}
	track_length = clamp_time(int64_t(track_length) + k);

	Midi_event* p = first_note != nullptr ? first_note : list_head;
	while (p != nullptr) {
		int run = 0;
		Midi_event* s = p->next;
		while (s != nullptr && s->is_setup_event()) {
			++run;
			s = s->next;
		}
		if (run == 0) {
			p = p->next;
			continue;
		}
		// An event at 100, three setup events and one at 140 give a step of 40 / 4 = 10, so the
		// three go to 110, 120 and 130. A run at the end uses the track length as its bound.
		const int64_t end = s != nullptr ? s->time : track_length;
		const int64_t step = (end - p->time) / (run + 1);
		if (step >= 1) {
			int64_t t = p->time;
			for (Midi_event* e = p->next; e != s; e = e->next) {
				t += step;
				e->time = clamp_time(t);
			}
		}
		p = s;
	}
}

// Builds a message that writes length bytes to an MT-32 memory address. The nine extra bytes are
// four of header, three of address, a checksum and the closing 0xF7; the leading 0xF0 is kept in
// status.
void XMidiFile::add_sysex(int32_t time, uint32_t base, uint32_t offset, uint32_t length, const uint8_t* data) {
	Midi_event* e = new_event_at(time);
	e->status = 0xF0;
	uint8_t* bytes = e->make_sysex_data(length + 9);
	bytes[0] = 0x41;
	bytes[1] = 0x10;
	bytes[2] = 0x16;
	bytes[3] = 0x12;
	// The offset is added before the split into 7-bit bytes, so that it carries from one to the
	// next: 256 adds 2 to the middle byte.
	const uint32_t address = Mt32::address(base) + offset;
	bytes[4] = uint8_t((address >> 14) & 0x7F);
	bytes[5] = uint8_t((address >> 7) & 0x7F);
	bytes[6] = uint8_t(address & 0x7F);
	if (data != nullptr && length != 0) {
		std::memcpy(bytes + 7, data, length);
	}
	uint32_t sum = 0;
	for (uint32_t i = 4; i < 7 + length; ++i) {
		sum += bytes[i];
	}
	// Makes address, data and checksum sum to a multiple of 128: a sum of 130 gives 126, and 128
	// gives 0 through the outer remainder.
	bytes[7 + length] = uint8_t((128 - sum % 128) % 128);
	bytes[8 + length] = 0xF7;
}

// Expects a count byte and that many records, and refuses another size before a list is made. The
// track holds a reset, then a timbre and a patch for each record, then the default rhythm setup.
bool XMidiFile::read_custom_timbres(Reader& r) {
	const uint32_t count = r.read_u8();
	std::cout << count << " custom timbres..." << std::endl;
	if (r.size != size_t(count) * timbre_record_size + 1) {
		std::cerr << "File size didn't match timbre count. Wont convert." << std::endl;
		return false;
	}
	take_lists(1);
	begin_track();
	const uint8_t reset = 1;
	add_sysex(0, 0x7F0000, 0, 1, &reset);
	uint8_t timbre[timbre_data_size];
	for (uint32_t i = 0; i < count; ++i) {
		r.read_bytes(timbre, timbre_data_size);
		const uint32_t patch_number = r.read_u8();
		add_sysex(32, 0x080000, i * 256, timbre_data_size, timbre);
		const uint8_t patch[8] = {0x02, uint8_t(i), 0x18, 0x32, 0x18, 0x00, 0x01, 0x00};
		// Patch numbers in the file count from 1, eight bytes apiece: patch 3 goes to offset 16.
		add_sysex(32, 0x050000, uint16_t((patch_number - 1) * 8), 8, patch);
	}
	// Runs of consecutive keys, at most six keys a message.
	size_t first = 0;
	int run = 0;
	const size_t keys = std::size(Mt32::default_rhythm);
	while (first < keys) {
		size_t last = first + 1;
		while (last < keys && last - first < 6 && Mt32::default_rhythm[last].key == Mt32::default_rhythm[last - 1].key + 1) {
			++last;
		}
		uint8_t setup[6 * 4];
		size_t n = 0;
		for (size_t k = first; k < last; ++k) {
			setup[n++] = Mt32::default_rhythm[k].timbre;
			setup[n++] = Mt32::default_rhythm[k].level;
			setup[n++] = Mt32::default_rhythm[k].pan;
			setup[n++] = Mt32::default_rhythm[k].reverb;
		}
		// Key 24 lies at offset 0 of the area, so key 36 is at 36 * 4 - 96 = 48. These messages
		// are spaced 32 ticks apart.
		add_sysex(32 * (run + 1), 0x030110, Mt32::default_rhythm[first].key * 4 - 96, uint32_t(n), setup);
		++run;
		first = last;
	}
	add_tempo_event();
	store_track(0, true);
	return true;
}

// Sends a reset and then system settings 32 ticks apart. The three blocks adjoin in memory: reverb
// at offsets 1 to 3, partial reserve at 4 to 12, channels at 13 to 21.
void XMidiFile::build_mt32_setup() {
	take_lists(1);
	begin_track();
	const uint8_t reset = 1;
	add_sysex(0, 0x7F0000, 0, 1, &reset);
	const uint8_t part_channels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	add_sysex(32, 0x100000, 13, 9, part_channels);
	// The nine reserves add up to 32, the number of partials an MT-32 has.
	const uint8_t partial_reserve[9] = {3, 4, 3, 4, 3, 4, 3, 4, 4};
	add_sysex(64, 0x100000, 4, 9, partial_reserve);
	const uint8_t reverb[3] = {0, 3, 2};
	add_sysex(96, 0x100000, 1, 3, reverb);
	add_tempo_event();
	store_track(0, true);
}

// Adds a master volume message behind the last event of track 0 and a display text ahead of its
// first. The members used for building a track are borrowed and cleared at the end, since the list
// still owns the events.
void XMidiFile::add_display_text() {
	if (lists.empty() || lists[0] == nullptr) {
		return;
	}
	Midi_event_list* list = lists[0];
	// Rebuild the track state over track 0 so the helpers can add to it.
	list_head = list->events;
	cursor = nullptr;
	int32_t last_time = 0;
	for (Midi_event* e = list_head; e != nullptr; e = e->next) {
		last_time = std::max(last_time, e->time);
		cursor = e;
	}
	const int32_t saved_length = track_length;
	const uint8_t master_volume = 70;
	add_sysex(clamp_time(int64_t(last_time) + 1), 0x100000, 0x16, 1, &master_volume);

	// Each text is exactly 20 characters, the count copied below.
	const char* text = game_type == BLACK_GATE     ? " U7: The Black Gate "
	                   : game_type == SERPENT_ISLE ? "U7: The Serpent Isle"
	                                               : "--==|  Orvan!  |==--";
	// The text is built in an emptied list and linked in front, because new_event_at would place
	// it behind events already at 0.
	Midi_event* rest = list_head;
	list_head = nullptr;
	cursor = nullptr;
	add_sysex(0, 0x200000, 0, 20, reinterpret_cast<const uint8_t*>(text));
	list_head->next = rest;
	list->events = list_head;
	track_length = saved_length;
	list_head = nullptr;
	cursor = nullptr;
}
