/*
 * Builds world files in memory as byte vectors, with no file access. Small helpers encode single
 * fields, the rest functions encode what follows a record's header, and ireg_record puts the
 * header and length in front. The whole-record functions combine these, and Ireg_superchunk
 * collects the results by chunk before joining them in order. The formats built of indexed entries
 * are handed to flex_file for their container.
 */
#include "support/world_files.h"

#include "support/archive_fixtures.h"

#include <algorithm>

namespace test_support {
namespace {
// Low byte first. The masks keep 16 bits, so -1 is written as FF FF.
void put16(Bytes& out, int v) {
	out.push_back(static_cast<uint8_t>(v & 0xff));
	out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
} // namespace

Bytes u7map_file(const Chunk_patterns& patterns) {
	// Laid out once: the map is written again after every change to a world.
	std::vector<int> grid(192 * 192, 0);
	for (const auto& [at, pattern] : patterns) {
		// Places outside the map are dropped, since they could otherwise land in another row:
		// (192, 0) would index 192, which is chunk (0, 1).
		if (at.first >= 0 && at.first < 192 && at.second >= 0 && at.second < 192) {
			grid[static_cast<size_t>(at.second * 192 + at.first)] = pattern;
		}
	}
	Bytes out;
	out.reserve(144 * 512);
	for (int s = 0; s < 144; s++) {
		for (int r = 0; r < 16; r++) {
			for (int c = 0; c < 16; c++) {
				// Superchunk 13 is column 1, row 1 of the 12 by 12 map. Its row 2, column 3 is
				// therefore chunk (19, 18), at grid index 18 * 192 + 19 = 3475.
				const int cx = (s % 12) * 16 + c;
				const int cy = (s / 12) * 16 + r;
				put16(out, grid[static_cast<size_t>(cy * 192 + cx)]);
			}
		}
	}
	return out;
}

Pattern uniform_pattern(int shape, int frame) {
	Pattern p;
	p.fill(Flat{shape, frame});
	return p;
}

Bytes u7chunks_file(const std::vector<Pattern>& patterns, bool wide) {
	Bytes out;
	if (wide) {
		out = {0xff, 0xff, 0xff, 0xff, 'o', 'r', 'v', 'n', 0, 0};
	}
	for (const Pattern& p : patterns) {
		for (const Flat& f : p) {
			if (wide) {
				put16(out, f.shape);
				out.push_back(static_cast<uint8_t>(f.frame));
			} else {
				out.push_back(static_cast<uint8_t>(f.shape & 0xff));
				// The second byte holds shape bits 8-9 below five frame bits. Shape 0x2A5 with
				// frame 3 gives A5 0E; higher bits of either number are cut off.
				out.push_back(static_cast<uint8_t>(((f.shape >> 8) & 3) | ((f.frame & 31) << 2)));
			}
		}
	}
	return out;
}

Bytes ifix_file(const std::vector<Ifix_object>& objects, int version) {
	std::vector<Bytes> entries(256);
	for (const Ifix_object& o : objects) {
		// The chunk indexes the 256 entries directly, without a check, so it must be 0-255. Chunks
		// without objects keep an empty entry.
		Bytes& e = entries[static_cast<size_t>(o.chunk)];
		e.push_back(static_cast<uint8_t>((o.tx << 4) | (o.ty & 15)));
		if (version == 0) {
			e.push_back(static_cast<uint8_t>(o.lift & 15));
			e.push_back(static_cast<uint8_t>(o.shape & 0xff));
			// Here the frame has six bits, one more than in the 2-byte chunk form: shape 0x123
			// with frame 5 gives 23 15.
			e.push_back(static_cast<uint8_t>(((o.shape >> 8) & 3) | ((o.frame & 63) << 2)));
		} else {
			e.push_back(static_cast<uint8_t>(o.lift));
			put16(e, o.shape);
			e.push_back(static_cast<uint8_t>(o.frame));
		}
	}
	return flex_file(entries, "Orvan", version == 0 ? 0xCCu : 0xCC00u + static_cast<uint32_t>(version));
}

// Lift 18 is 0x12 and becomes 0x21. A lift of 0-15 only fills the high nibble, so the low nibble
// is zero.
uint8_t ireg_lift_byte(int lift) {
	return static_cast<uint8_t>(((lift & 15) << 4) | ((lift >> 4) & 15));
}

Bytes ireg_record(int x, int y, int shape, int frame, const Bytes& rest, int lift_for_escape, Ireg_escape escape) {
	Bytes out;
	// The length counts x, y, two bytes of shape and frame, and the rest, but not itself: six
	// bytes of rest give 10.
	const int n = 4 + static_cast<int>(rest.size());
	// This test comes first, so a large shape or frame is written with 254 whatever lift escape
	// was asked for. Its shape and frame take three bytes instead of two, hence n + 1.
	if (shape > 1023 || frame > 63) {
		out = {254, static_cast<uint8_t>(n + 1), static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
		put16(out, shape);
		out.push_back(static_cast<uint8_t>(frame));
	} else {
		const bool lift_escape =
		    escape == Ireg_escape::lift || (escape == Ireg_escape::automatic && lift_for_escape > 15);
		// The 253 stands in front of the length byte and is not counted in it.
		if (lift_escape) {
			out.push_back(253);
		}
		out.push_back(static_cast<uint8_t>(n));
		out.push_back(static_cast<uint8_t>(x));
		out.push_back(static_cast<uint8_t>(y));
		out.push_back(static_cast<uint8_t>(shape & 0xff));
		out.push_back(static_cast<uint8_t>(((shape >> 8) & 3) | (frame << 2)));
	}
	out.insert(out.end(), rest.begin(), rest.end());
	return out;
}

Bytes plain_rest(int lift, int quality, bool temporary) {
	return {ireg_lift_byte(lift), static_cast<uint8_t>(quality), static_cast<uint8_t>(temporary ? 1 : 0), 0, 0, 0};
}

Bytes egg_rest(unsigned itype, int probability, int data1, int lift, int data2, int data3, bool long_form) {
	Bytes out;
	put16(out, static_cast<int>(itype));
	out.push_back(static_cast<uint8_t>(probability));
	put16(out, data1);
	out.push_back(ireg_lift_byte(lift));
	put16(out, data2);
	// Without the third word the rest is 8 bytes, with it 10. The flag forces the long form when
	// data3 is zero, which the value alone could not ask for.
	if (data3 != 0 || long_form) {
		put16(out, data3);
	}
	return out;
}

Bytes container_rest(int marker, int quality, int lift, int hit_points, int flag_byte) {
	Bytes out;
	put16(out, marker);
	out.push_back(0);
	out.push_back(static_cast<uint8_t>(quality));
	out.push_back(0);
	out.push_back(ireg_lift_byte(lift));
	out.push_back(static_cast<uint8_t>(hit_points));
	out.push_back(static_cast<uint8_t>(flag_byte));
	return out;
}

// Nine bytes, so with the four that ireg_record counts the length byte is 13. The temporary flag
// is added to byte6_extra: the default 2 becomes 3 for a temporary body.
Bytes body13_rest(int marker, bool temporary, int quality, int npc, int lift, int hit_points, int flag_byte,
                  int byte6_extra) {
	Bytes out;
	put16(out, marker);
	out.push_back(static_cast<uint8_t>(byte6_extra + (temporary ? 1 : 0)));
	out.push_back(static_cast<uint8_t>(quality));
	put16(out, npc);
	out.push_back(ireg_lift_byte(lift));
	out.push_back(static_cast<uint8_t>(hit_points));
	out.push_back(static_cast<uint8_t>(flag_byte));
	return out;
}

// The direction sits above bit 0 and the moving flag is bit 3, so direction 3 while moving gives 3
// * 2 + 8 = 14. Directions 0-3 stay clear of that flag.
Bytes barge_rest(int xtiles, int ytiles, int dir, bool moving, int lift) {
	return {static_cast<uint8_t>(xtiles), static_cast<uint8_t>(ytiles), 0,
	        static_cast<uint8_t>(dir * 2 + (moving ? 8 : 0)), 0, ireg_lift_byte(lift), 0, 0};
}

// The lift byte splits the nine spell bytes into five and four. Any negative bookmark is stored as
// 255.
Bytes spellbook_rest(const std::array<uint8_t, 9>& spells, int lift, int bookmark) {
	Bytes out(spells.begin(), spells.begin() + 5);
	out.push_back(ireg_lift_byte(lift));
	out.insert(out.end(), spells.begin() + 5, spells.end());
	out.insert(out.end(), {0, 0, 0});
	out.push_back(static_cast<uint8_t>(bookmark < 0 ? 255 : bookmark));
	return out;
}

// A world tile is split into a place within a superchunk and the superchunk's number. Tile (700,
// 300) gives 188, 44 and 1 * 12 + 2 = 14.
Bytes virtue_stone_rest(int tx, int ty, int tlift, int tmap, int lift) {
	return {static_cast<uint8_t>(tx % 256), static_cast<uint8_t>(ty % 256),
	        static_cast<uint8_t>((ty / 256) * 12 + tx / 256), static_cast<uint8_t>(tlift), 0, ireg_lift_byte(lift),
	        static_cast<uint8_t>(tmap), 0};
}

Bytes ireg_plain(int x, int y, int shape, int frame, int lift, int quality, bool temporary) {
	return ireg_record(x, y, shape, frame, plain_rest(lift, quality, temporary), lift);
}

Bytes ireg_egg(int x, int y, int shape, int frame, int lift, unsigned itype, int probability, int data1, int data2,
               int data3, const std::string& name) {
	Bytes out = ireg_record(x, y, shape, frame, egg_rest(itype, probability, data1, lift, data2, data3), lift);
	// The name follows the egg as an entry of its own, outside the egg's length. Its closing zero
	// is counted in the entry's length, so a one-letter name has length 2.
	if (!name.empty()) {
		Bytes text(name.begin(), name.end());
		text.push_back(0);
		const Bytes entry = ireg_special(4, text);
		out.insert(out.end(), entry.begin(), entry.end());
	}
	return out;
}

Bytes ireg_container(int x, int y, int shape, int frame, int lift, int quality, int marker, int hit_points,
                     int flag_byte) {
	return ireg_record(x, y, shape, frame, container_rest(marker, quality, lift, hit_points, flag_byte), lift);
}

Bytes ireg_spot(int spot) {
	Bytes out{2};
	put16(out, spot);
	return out;
}

Bytes ireg_contents_end() {
	return {1};
}

Bytes ireg_special(int type, const Bytes& data) {
	Bytes out{255, static_cast<uint8_t>(type)};
	put16(out, static_cast<int>(data.size()));
	out.insert(out.end(), data.begin(), data.end());
	return out;
}

// Written directly because ireg_special would add a length, which this mark does not have.
Bytes ireg_special_end_mark() {
	return {255, 2};
}

// Entries for the same chunk are appended, so the order of calls is their order in the file. A
// container's contents and end mark must follow its lead.
Ireg_superchunk& Ireg_superchunk::add(int cx, int cy, const Bytes& entry) {
	Bytes& e = entries[cy * 16 + cx];
	e.insert(e.end(), entry.begin(), entry.end());
	return *this;
}

Bytes Ireg_superchunk::bytes() const {
	Bytes out;
	for (int i = 0; i < 256; i++) {
		const auto found = entries.find(i);
		if (found != entries.end()) {
			out.insert(out.end(), found->second.begin(), found->second.end());
		}
		// Written for chunks without entries too, so an empty superchunk still takes 512 bytes.
		out.push_back(0);
		out.push_back(0);
	}
	return out;
}

Bytes initgame_file(const std::vector<std::pair<std::string, Bytes>>& files) {
	std::vector<Bytes> entries;
	for (const auto& [name, data] : files) {
		// A name of up to 12 characters keeps at least one zero after it; 13 characters fill the
		// field, and longer names are cut there.
		Bytes e(13, 0);
		std::copy_n(name.begin(), std::min<size_t>(name.size(), 13), e.begin());
		e.insert(e.end(), data.begin(), data.end());
		entries.push_back(std::move(e));
	}
	return flex_file(entries, "initgame fixture");
}
} // namespace test_support
