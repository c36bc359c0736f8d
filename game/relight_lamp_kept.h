#ifndef LNTF_GAME_RELIGHT_LAMP_KEPT_H
#define LNTF_GAME_RELIGHT_LAMP_KEPT_H

// The lamps' shadow answers kept between frames. Whether a pixel's ray to a
// lamp is blocked follows from the lamp's place, the lighting area and the
// heights on the ray's way, which lies between the pixel and the lamp's
// ground point. So a lamp that stays where it was keeps its answers, but
// for the pixels whose way meets a height that changed since.
#include "game/relight.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Relight {
// One lamp's answers over the pixels of its box: per pixel whether it is
// known, and if so whether the ray is blocked. A row is stride pairs of
// words, the last to spare: word 2 w has the known answers of the pixels
// of columns x0 + 64 w to x0 + 64 w + 63, a bit each, word 2 w + 1 whether
// they are blocked; a look-up meets one stretch of memory.
struct Ray_answers {
	float x = 0, y = 0, z = 0;
	int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
	size_t stride = 0;
	std::vector<uint64_t> bits;
	// The place and box are a lamp's of the last call; its answers are kept
	// (ready) from the second call on that has it.
	bool valid = false;
	bool ready = false;
	unsigned stamp = 0;

	// The lanes of lanes (bit i: the pixel px + i of row py, at most 8
	// lanes) whose answers are not kept; blocked_out gets the kept
	// answers of the others. Outside the box nothing is kept.
	__attribute__((always_inline)) int look(int px, int py, int lanes, int& blocked_out) const {
		blocked_out = 0;
		const int o = px - x0;
		if (o < 0 || px >= x1 || py < y0 || py >= y1) {
			return lanes;
		}
		const uint64_t* const at = bits.data() + (static_cast<size_t>(py - y0) * stride + static_cast<size_t>(o >> 6)) * 2;
		const int known_lanes = static_cast<int>(eight(at, o & 63)) & lanes;
		blocked_out = static_cast<int>(eight(at + 1, o & 63)) & known_lanes;
		return lanes & ~known_lanes;
	}

	// Keeps the answers found (the blocked lanes) for the lanes of lanes.
	__attribute__((always_inline)) void keep(int px, int py, int lanes, int found) {
		const int o = px - x0;
		if (o < 0 || px >= x1 || py < y0 || py >= y1) {
			return;
		}
		uint64_t* const known = bits.data() + (static_cast<size_t>(py - y0) * stride + static_cast<size_t>(o >> 6)) * 2;
		uint64_t* const blocked = known + 1;
		const int s = o & 63;
		const auto l = static_cast<uint64_t>(lanes & 0xff);
		const auto f = static_cast<uint64_t>(found & lanes & 0xff);
		known[0] |= l << s;
		known[2] |= (l >> 1) >> (63 - s);
		blocked[0] = (blocked[0] & ~(l << s)) | (f << s);
		blocked[2] = (blocked[2] & ~((l >> 1) >> (63 - s))) | ((f >> 1) >> (63 - s));
	}


	// The eight bits from bit s of the word at w on.
	static uint64_t eight(const uint64_t* w, int s) { return ((w[0] >> s) | ((w[2] << 1) << (63 - s))) & 0xff; }
};

// The blocked lanes of lanes (bit i: the pixel px + i of row py, at most 8
// lanes): the kept answers, and march(the lanes not kept) for the others,
// which are kept then. march answers for the lanes it is given, one ray
// to a lane; a lamp without kept answers (a null answers) marches all.
template <class March> inline int kept_answer(Ray_answers* answers, int px, int py, int lanes, const March& march) {
	if (lanes == 0) {
		return 0;
	}
	if (answers == nullptr) {
		return march(lanes);
	}
	int blocked = 0;
	const int todo = answers->look(px, py, lanes, blocked);
	if (todo != 0) {
		const int found = march(todo) & todo;
		answers->keep(px, py, todo, found);
		blocked |= found;
	}
	return blocked;
}

// A lamp of a frame as its answers are kept: its place and its box, the
// columns [x0, x1) and rows [y0, y1) of its pixels whose rays may be marched.
struct Lamp_box {
	float x, y, z;
	int x0, x1, y0, y1;
};

class Kept_rays {
public:
	// Before a frame's rows: the answers kept for each lamp of boxes (in
	// out, by index; null where none are kept), forgotten where the heights
	// changed on their rays' way since the last call. A lamp the last call
	// did not have at that place and box keeps answers from the next call
	// on. Boxes of equal place and box share their answers.
	void match(const Scene& sc, const std::vector<Lamp_box>& boxes, std::vector<Ray_answers*>& out);
	// Keeps nothing from before: the next call makes every answer afresh.
	void forget();

	// A rectangle of the area whose heights changed, inclusive.
	struct Changed {
		int x0, x1, y0, y1;
	};

private:
	void find_changes(const Scene& sc);
	void forget_changed(Ray_answers& a) const;
	static void note(Ray_answers& a, const Lamp_box& b);
	static void make_ready(Ray_answers& a);

	std::vector<std::unique_ptr<Ray_answers>> records;
	// Per box of a call, the answers that stand for its lamp.
	std::vector<Ray_answers*> taken;
	std::vector<uint8_t> heights;
	int area_x0 = 0, area_y0 = 0, area_x1 = 0, area_y1 = 0, area_width = -1, area_height = -1;
	// The heights differ everywhere (or the area does): no answer is kept.
	bool all_changed = true;
	std::vector<Changed> changes;
	unsigned frame = 0;
};

// The answers the lamps keep between frames.
Kept_rays& kept_rays();
} // namespace Relight

#endif
