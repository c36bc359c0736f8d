// Which bodies an old save may hold that the game's own initial map does not:
// the game's initial state (initgame.dat) lists every body it starts with.
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/game.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace {
// One set serves the whole process; a query for a game other than built_for refills it.
struct Initial_bodies {
	std::unordered_set<uint64_t> keys;
	int built_for = -1;
	// Whether an initgame.dat was read: without one nothing can be told.
	bool readable = false;
};

Initial_bodies& initial_bodies() {
	static Initial_bodies bodies;
	return bodies;
}

// Packs the shape into bits 32 to 47, x into 16 to 31 and y into 0 to 15: x 0x123, y 0x456 and
// shape 0x19e give 0x19e01230456. Scanning and querying must both build their keys here to match.
uint64_t body_key(int x, int y, int shape) {
	return (static_cast<uint64_t>(static_cast<uint32_t>(x) & 0xffff) << 16) |
	       (static_cast<uint64_t>(static_cast<uint32_t>(y) & 0xffff)) | (static_cast<uint64_t>(shape & 0xffff) << 32);
}

uint32_t u32_at(const std::vector<uint8_t>& d, size_t at) {
	return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
	       static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// The top-level bodies of one superchunk's initial IREG data.
void scan_ireg(const uint8_t* d, size_t len, int s, std::unordered_set<uint64_t>& keys) {
	// Bytes 0 and 1 close a level and a container with contents opens one; the floor at zero
	// absorbs closers that have nothing open.
	int depth = 0;
	size_t p = 0;
	while (p < len) {
		const int b = d[p];
		if (b <= 1) {
			depth = depth > 0 ? depth - 1 : 0;
			p += 1;
			continue;
		}
		if (b == 2) {
			p += 3;
			continue;
		}
		if (b == 255) {
			if (len - p < 4) {
				return;
			}
			p += 4 + (d[p + 2] | (d[p + 3] << 8));
			continue;
		}
		size_t start;
		size_t length;
		bool shape_escape = false;
		// 253 and 254 move the length into the following byte, and 254 also widens the shape to
		// two full bytes.
		if (b == 253 || b == 254) {
			if (p + 1 >= len) {
				return;
			}
			length = d[p + 1];
			start = p + 2;
			shape_escape = b == 254;
		} else {
			length = static_cast<size_t>(b);
			start = p + 1;
		}
		const size_t next = start + length;
		if (next > len || length < 6) {
			return;
		}
		const uint8_t* rec = d + start;
		// The short form has ten shape bits: 0x9e then 0x05 gives 0x19e, the upper six bits of the
		// second byte being masked off.
		const int shape = shape_escape ? rec[2] | (rec[3] << 8) : rec[2] | ((rec[3] & 3) << 8);
		if (depth == 0 && ShapeID(shape, 0).get_info().has_shape_flag(Shape_info::is_body)) {
			// Superchunks run twelve to a row: s 14 is column 2, row 1, so its tiles start at x
			// 512, y 256.
			keys.insert(body_key((s % 12) * 256 + rec[0], (s / 12) * 256 + rec[1], shape));
		}
		// The wide shape takes one byte more, which is discounted so that both forms share the
		// length test below.
		const size_t n = shape_escape ? length - 1 : length;
		const size_t k = shape_escape ? 5 : 4;
		if ((n == 12 || n == 13) && (rec[k] != 0 || rec[k + 1] != 0)) {
			depth++;
		}
		p = next;
	}
}

void build(Initial_bodies& bodies) {
	bodies.keys.clear();
	bodies.readable = false;
	// Set before reading, so a missing or unsuitable file is not tried again on each query.
	bodies.built_for = game_type;
	std::unique_ptr<std::istream> in;
	try {
		if (Path_aliases::is_defined("<PATCH>") && file_exists("<PATCH>/initgame.dat")) {
			open_istream(in, "<PATCH>/initgame.dat");
		} else if (file_exists("<STATIC>/initgame.dat")) {
			open_istream(in, "<STATIC>/initgame.dat");
		}
	} catch (const file_exception&) {
		in.reset();
	}
	if (!in) {
		return;
	}
	std::vector<uint8_t> d((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
	// Only an archive tells which bodies the game began with.
	if (d.size() < 128 || u32_at(d, 80) != 0xffff1a00u) {
		return;
	}
	bodies.readable = true;
	const uint32_t count = u32_at(d, 84);
	// Entry i ends at byte 136 + 8 * i, so a count too large for the file just ends the loop.
	for (uint64_t i = 0; i < count && d.size() >= 136 + 8 * i; i++) {
		const uint32_t offset = u32_at(d, 128 + 8 * i);
		const uint32_t length = u32_at(d, 132 + 8 * i);
		if (length <= 13 || offset > d.size() || length > d.size() - offset) {
			continue;
		}
		const char* name = reinterpret_cast<const char*>(d.data() + offset);
		const size_t name_length = strnlen(name, 13);
		if (name_length != 8) {
			continue;
		}
		bool ireg = true;
		for (int c = 0; c < 6; c++) {
			ireg = ireg && std::tolower(static_cast<unsigned char>(name[c])) == "u7ireg"[c];
		}
		const int hi = hex_digit_value(name[6]);
		const int lo = hex_digit_value(name[7]);
		// Twelve by twelve superchunks end at hex 8f, which is 8 * 16 + 15 = 143.
		if (!ireg || hi < 0 || lo < 0 || hi * 16 + lo > 143) {
			continue;
		}
		scan_ireg(d.data() + offset + 13, length - 13, hi * 16 + lo, bodies.keys);
	}
}
} // namespace

bool World_map::body_in_initial_game(int x, int y, int shape) {
	Initial_bodies& bodies = initial_bodies();
	if (bodies.built_for != game_type) {
		build(bodies);
	}
	// Without the game's initial state no body can be told to be stale.
	return !bodies.readable || bodies.keys.count(body_key(x, y, shape)) != 0;
}

void World_map::forget_initial_bodies() {
	initial_bodies().built_for = -1;
	initial_bodies().keys.clear();
}
