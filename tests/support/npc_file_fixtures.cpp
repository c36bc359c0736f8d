/*
 * Builds the bytes of NPC, monster and schedule files, low byte first. A test starts from
 * npc_fixture, changes fields, and passes the result to npc_record; npc_content and
 * attribute_entry make pieces for its variable parts. npc_dat and monsnpcs_dat then put counts
 * before the joined records. schedule_dat stands apart and writes one of three layouts.
 */
#include "support/npc_file_fixtures.h"

#include "support/world_shapes.h"

namespace test_support {

namespace {
void put8(Bytes& out, unsigned v) {
	out.push_back(static_cast<uint8_t>(v & 0xff));
}
void put16le(Bytes& out, unsigned v) {
	put8(out, v);
	put8(out, v >> 8);
}
void put32le(Bytes& out, uint32_t v) {
	put16le(out, v & 0xffff);
	put16le(out, v >> 16);
}
void zeros(Bytes& out, size_t n) {
	out.insert(out.end(), n, 0);
}
void npc_fixtures_append(Bytes& out, const Bytes& more) {
	out.insert(out.end(), more.begin(), more.end());
}
} // namespace

// The usecode number follows from the NPC number: 5 gives 1029.
Npc_fixture npc_fixture(int num, int x, int y) {
	Npc_fixture f;
	f.x = x;
	f.y = y;
	f.shape = world_shape::person;
	f.shape64 = world_shape::person;
	f.usecode = 1024 + num;
	f.alt_npc = num;
	return f;
}

Bytes npc_record(const Npc_fixture& f) {
	Bytes out;
	// A negative coordinate keeps chunk 255 on both axes, which marks an NPC that is nowhere on
	// the map.
	int cx = 255;
	int cy = 255;
	int tx = 0;
	int ty = 0;
	if (f.x >= 0 && f.y >= 0) {
		cx = f.x / 16;
		cy = f.y / 16;
		tx = f.x % 16;
		ty = f.y % 16;
	}
	// Position takes three bytes: chunk within superchunk and tile here, superchunk further down.
	// For x 1000, y 500 the chunks are 62 and 31 and the tiles 8 and 4, giving 232, 244 and
	// superchunk 1 * 12 + 3 = 15.
	put8(out, static_cast<unsigned>((cx % 16) * 16 + tx));
	put8(out, static_cast<unsigned>((cy % 16) * 16 + ty));
	// Shape in the low ten bits, frame above: shape 400, frame 2 gives 2448.
	put16le(out, static_cast<unsigned>((f.shape & 0x3ff) | (f.frame << 10)));
	const bool name_stored = !f.usecode_name.empty();
	unsigned flags = 0;
	if (!f.contents.empty()) {
		flags |= 1;
	}
	if (f.special_follow) {
		flags |= 2;
	}
	// A stored name wins over the assigned bit; the two are never set together here.
	if (name_stored) {
		flags |= 8;
	} else if (f.usecode_assigned) {
		flags |= 4;
	}
	if (f.skin_valid) {
		flags |= 16;
	}
	// An override changes this word alone. The name and contents below still follow the fixture,
	// so a test can make flags and body disagree.
	put16le(out, f.record_flags.value_or(flags));
	put8(out, static_cast<unsigned>((cy / 16) * 12 + cx / 16));
	put8(out, static_cast<unsigned>(f.map));
	// Twelve bits of usecode, then the lift: 1029 at lift 3 gives 13317.
	put16le(out, static_cast<unsigned>((f.usecode & 0xfff) | (f.lift << 12)));
	put8(out, static_cast<unsigned>(f.health));
	put8(out, 0);
	put16le(out, 0);
	put16le(out, f.in_use ? 1 : 0);
	put16le(out, f.status);
	put8(out, f.strength);
	put8(out, f.dexterity);
	put8(out, f.intelligence);
	put8(out, f.combat);
	put8(out, f.schedule_type);
	put8(out, f.attack);
	put8(out, f.alignment);
	put8(out, f.magic);
	put8(out, f.mana);
	put8(out, f.temperature);
	put8(out, f.byte28);
	put16le(out, static_cast<unsigned>(f.alt_npc));
	put8(out, 0);
	put32le(out, f.experience);
	put8(out, f.training);
	// The zero runs hold the later fields at their offsets; shape64, for one, must start at byte
	// 64.
	zeros(out, 4);
	put16le(out, static_cast<unsigned>(f.oppressor));
	zeros(out, 4);
	put16le(out, static_cast<unsigned>(f.schedule_x));
	put16le(out, static_cast<unsigned>(f.schedule_y));
	put16le(out, f.type_flags);
	zeros(out, 5);
	put8(out, f.next_schedule);
	zeros(out, 5);
	put16le(out, static_cast<unsigned>(f.shape64));
	put16le(out, static_cast<unsigned>(f.shape66));
	put32le(out, f.flags0);
	put8(out, static_cast<unsigned>(f.schedule_z));
	put8(out, 0);
	put32le(out, f.flags1);
	// Everything before this is a fixed 78 bytes; a stored name shifts all that follows. Its
	// length has one byte, so it can be 255 at most.
	if (name_stored) {
		put8(out, static_cast<unsigned>(f.usecode_name.size()));
		out.insert(out.end(), f.usecode_name.begin(), f.usecode_name.end());
	}
	put8(out, f.skin);
	zeros(out, 14);
	put8(out, f.food);
	zeros(out, 7);
	// Zero-padded to 16 bytes; a longer name is cut, and one of exactly 16 has no ending zero.
	Bytes name(16, 0);
	for (size_t i = 0; i < f.name.size() && i < name.size(); ++i) {
		name[i] = static_cast<uint8_t>(f.name[i]);
	}
	npc_fixtures_append(out, name);
	if (!f.contents.empty()) {
		npc_fixtures_append(out, f.contents);
		// Closes the contents list; with no contents, neither list nor closing byte is written.
		put8(out, 1);
	}
	npc_fixtures_append(out, f.special);
	if (f.end_mark) {
		put8(out, 255);
		put8(out, 2);
	}
	return out;
}

// One carried object for Npc_fixture::contents. Several may be joined; npc_record adds the closing
// byte.
Bytes npc_content(int spot, const Bytes& ireg) {
	Bytes out{2};
	put16le(out, static_cast<unsigned>(spot));
	npc_fixtures_append(out, ireg);
	return out;
}

// The values are gathered first because their total length precedes them. "a" with 5 gives FF 03,
// 04 00, 61 00 05 00.
Bytes attribute_entry(const std::vector<std::pair<std::string, int>>& values) {
	Bytes data;
	for (const auto& [name, value] : values) {
		data.insert(data.end(), name.begin(), name.end());
		data.push_back(0);
		put16le(data, static_cast<unsigned>(value));
	}
	Bytes out{255, 3};
	put16le(out, static_cast<unsigned>(data.size()));
	npc_fixtures_append(out, data);
	return out;
}

// Both counts are written as given, not taken from the records, so they may differ from what
// follows.
Bytes npc_dat(int first_group, int further, const std::vector<Bytes>& records) {
	Bytes out;
	put16le(out, static_cast<unsigned>(first_group));
	put16le(out, static_cast<unsigned>(further));
	for (const Bytes& record : records) {
		npc_fixtures_append(out, record);
	}
	return out;
}

Bytes monsnpcs_dat(int count, const std::vector<Bytes>& records) {
	Bytes out;
	put16le(out, static_cast<unsigned>(count));
	for (const Bytes& record : records) {
		npc_fixtures_append(out, record);
	}
	return out;
}

Bytes schedule_dat(Schedule_form form, const std::vector<std::vector<Schedule_fixture_entry>>& lists,
                   const std::vector<std::string>& names) {
	Bytes out;
	// One more than the lists, since the offset table has a leading 0 and then a running sum after
	// each list. Sizes 2, 0, 3 give n = 4 and offsets 0, 2, 2, 5; an empty list repeats its
	// offset.
	const unsigned n = static_cast<unsigned>(lists.size() + 1);
	switch (form) {
	case Schedule_form::packed:
		put32le(out, n);
		break;
	case Schedule_form::full:
		put32le(out, 0xffffffffu);
		put32le(out, n);
		break;
	case Schedule_form::with_names:
		put32le(out, 0xfffffffeu);
		put32le(out, n);
		put16le(out, static_cast<unsigned>(names.size()));
		break;
	}
	unsigned sum = 0;
	put16le(out, 0);
	for (const auto& list : lists) {
		sum += static_cast<unsigned>(list.size());
		put16le(out, sum);
	}
	// With no names the count of 0 stands alone, without a total. The total includes each two-byte
	// length: "ab" and "c" give 7.
	if (form == Schedule_form::with_names && !names.empty()) {
		unsigned total = 0;
		for (const std::string& name : names) {
			total += 2 + static_cast<unsigned>(name.size());
		}
		put16le(out, total);
		for (const std::string& name : names) {
			put16le(out, static_cast<unsigned>(name.size()));
			out.insert(out.end(), name.begin(), name.end());
		}
	}
	for (const auto& list : lists) {
		for (const Schedule_fixture_entry& e : list) {
			// Packed entries take four bytes and drop z and file_byte; the others take eight. Type
			// 11 at time 3 packs to 91, and the position splits into tile within superchunk and
			// superchunk number.
			if (form == Schedule_form::packed) {
				put8(out, static_cast<unsigned>((e.type << 3) | (e.time & 7)));
				put8(out, static_cast<unsigned>(e.x % 256));
				put8(out, static_cast<unsigned>(e.y % 256));
				put8(out, static_cast<unsigned>((e.y / 256) * 12 + e.x / 256));
			} else {
				put16le(out, static_cast<unsigned>(e.x));
				put16le(out, static_cast<unsigned>(e.y));
				put8(out, static_cast<unsigned>(e.z));
				put8(out, static_cast<unsigned>(e.time));
				put8(out, static_cast<unsigned>(e.type));
				put8(out, static_cast<unsigned>(e.file_byte));
			}
		}
	}
	return out;
}

} // namespace test_support
