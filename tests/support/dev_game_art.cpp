#include "support/dev_game_art.h"

#include "gamemgr/game.h"
#include "support/archive_fixtures.h"
#include "support/dev_game_font.h"
#include "support/dev_quest.h"
#include "support/scene_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {
namespace {

// First palette entry of each ramp of 16 shades, dark to light.
enum Ramp : int {
	grass_ramp = 64,
	water_ramp = 80,
	stone_ramp = 96,
	wood_ramp = 112,
	skin_ramp = 128,
	red_ramp = 144,
	gold_ramp = 160,
	cloth_ramp = 176,
	leaf_ramp = 192,
	hair_ramp = 208,
};

struct Ramp_colours {
	Ramp first;
	std::array<uint8_t, 3> dark;
	std::array<uint8_t, 3> light;
};

constexpr Ramp_colours ramps[] = {
    {grass_ramp, {4, 14, 3}, {26, 50, 12}},  {water_ramp, {2, 6, 22}, {22, 40, 60}},
    {stone_ramp, {10, 10, 12}, {50, 50, 52}}, {wood_ramp, {12, 6, 2}, {48, 32, 16}},
    {skin_ramp, {28, 16, 10}, {63, 48, 38}}, {red_ramp, {22, 2, 2}, {63, 24, 12}},
    {gold_ramp, {28, 20, 0}, {63, 58, 22}},  {cloth_ramp, {4, 6, 20}, {22, 30, 60}},
    {leaf_ramp, {2, 10, 2}, {16, 40, 10}},   {hair_ramp, {8, 4, 2}, {36, 22, 8}},
};

// The games' own colours for light text and red text, which the engine's
// fonts are drawn in as well.
constexpr int dev_font_light = 51;
constexpr int dev_font_red = 22;

Bytes dev_palette() {
	// The synthetic game's special entries stay where its texts look for them.
	Bytes rgb(768, 32);
	const uint8_t special[7][3] = {{0, 0, 0}, {4, 63, 4}, {62, 62, 55}, {62, 62, 5},
	                               {30, 40, 63}, {60, 8, 8}, {49, 27, 49}};
	for (int i = 0; i < 7; i++) {
		for (int k = 0; k < 3; k++) {
			rgb[static_cast<size_t>(3 * (10 + i) + k)] = special[i][k];
		}
	}
	rgb[0] = rgb[1] = rgb[2] = 0;
	for (const Ramp_colours& r : ramps) {
		for (int s = 0; s < 16; s++) {
			for (int k = 0; k < 3; k++) {
				const int v = r.dark[static_cast<size_t>(k)] +
				              (r.light[static_cast<size_t>(k)] - r.dark[static_cast<size_t>(k)]) * s / 15;
				rgb[static_cast<size_t>(3 * (r.first + s) + k)] = static_cast<uint8_t>(v);
			}
		}
	}
	// The fonts' light ink and their red one.
	for (const auto& [index, colour] : {std::pair{dev_font_light, std::array<uint8_t, 3>{63, 60, 46}},
	                                    std::pair{dev_font_red, std::array<uint8_t, 3>{54, 10, 8}}}) {
		std::copy(colour.begin(), colour.end(), rgb.begin() + 3 * index);
	}
	rgb[3 * 240] = 63;
	rgb[3 * 240 + 1] = 4;
	rgb[3 * 240 + 2] = 4;
	return rgb;
}

// The palettes of the light levels, by number in palettes.flx, as the day's
// palette scaled per component (in 256ths) and pulled toward a tint: dawn
// and dusk warm, the night dark and blue, clouds and fog grey, a lit night
// (a light spell, torches) between night and day. The engine picks them
// by hour, weather and light; number 9 is never read.
struct Light_level {
	std::array<int, 3> scale;
	std::array<int, 3> tint;
};
constexpr std::array<Light_level, 13> light_levels{{
    {{256, 256, 256}, {0, 0, 0}},   // 0 day
    {{200, 160, 140}, {6, 2, 0}},   // 1 dawn and dusk
    {{70, 80, 120}, {0, 0, 4}},     // 2 night and dungeons
    {{150, 150, 170}, {10, 10, 12}}, // 3 the invisible Avatar
    {{200, 200, 210}, {4, 4, 5}},   // 4 clouds
    {{170, 170, 170}, {14, 14, 14}}, // 5 fog
    {{210, 200, 180}, {2, 1, 0}},   // 6 a light spell at night
    {{110, 105, 130}, {1, 1, 3}},   // 7 a dim light at night
    {{256, 256, 256}, {0, 0, 0}},   // 8
    {{256, 256, 256}, {0, 0, 0}},   // 9
    {{256, 256, 256}, {0, 0, 0}},   // 10
    {{150, 140, 150}, {2, 1, 2}},   // 11 a light at night
    {{190, 180, 175}, {2, 1, 1}},   // 12 a bright light at night
}};

Bytes lit_palette(const Bytes& day, const Light_level& level) {
	Bytes rgb = day;
	for (size_t i = 3; i < rgb.size(); i++) {
		const size_t k = i % 3;
		rgb[i] = static_cast<uint8_t>(std::min(63, day[i] * level.scale[k] / 256 + level.tint[k]));
	}
	return rgb;
}

// A small deterministic noise of a pixel, 0 .. 255.
int grain(int x, int y, int seed) {
	uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
	             static_cast<uint32_t>(seed) * 2246822519u;
	h = (h ^ (h >> 13)) * 1274126177u;
	return static_cast<int>((h ^ (h >> 16)) & 255);
}

uint8_t shade(Ramp ramp, int level) {
	return static_cast<uint8_t>(ramp + std::clamp(level, 0, 15));
}

// -1: a pixel the frame does not cover.
using Picture = std::vector<std::vector<int>>;

Bytes frame_of(const Picture& pic, int xleft, int yabove) {
	Bytes scanlines;
	for (size_t r = 0; r < pic.size(); r++) {
		size_t c = 0;
		while (c < pic[r].size()) {
			if (pic[r][c] < 0) {
				c++;
				continue;
			}
			Bytes colours;
			const size_t start = c;
			while (c < pic[r].size() && pic[r][c] >= 0) {
				colours.push_back(static_cast<uint8_t>(pic[r][c]));
				c++;
			}
			const Bytes rec = plain_record(static_cast<int>(start) - xleft, static_cast<int>(r) - yabove, colours);
			scanlines.insert(scanlines.end(), rec.begin(), rec.end());
		}
	}
	const Bytes end = end_word();
	scanlines.insert(scanlines.end(), end.begin(), end.end());
	const int w = pic.empty() ? 0 : static_cast<int>(pic[0].size());
	return rle_frame_raw(xleft, w - xleft - 1, yabove, static_cast<int>(pic.size()) - yabove - 1, scanlines);
}

enum class Face { none, top, east, south };

// Where a pixel of a box's picture lies: on its top, its east or its south
// side, or outside the solid.
Face face_of(const World_shape& s, int x, int y) {
	const int lift = 4 * s.height;
	const int lo = std::max({0, x - 8 * s.xtiles + 1, y - 8 * s.ytiles + 1});
	const int hi = std::min({lift, x, y});
	if (lo > hi) {
		return Face::none;
	}
	if (x < 8 * s.xtiles && y < 8 * s.ytiles) {
		return Face::top;
	}
	return x - 8 * s.xtiles > y - 8 * s.ytiles ? Face::east : Face::south;
}

// The look of a surface, by the material of the shape.
enum class Material { stone, wood, bricks, gold, cloth, leaf };

Material material_of(int shape) {
	namespace ws = world_shape;
	namespace wf = world_files_shape;
	switch (shape) {
	case ws::door_x:
	case ws::door_y:
	case ws::open_door:
	case dev_game_shape::door:
	case dev_game_shape::open_door:
	case ws::crate:
	case ws::bed:
	case wf::chest:
	case wf::strongbox:
	case wf::locked_door:
		return Material::wood;
	case ws::wall:
	case ws::pillar:
	case ws::tower:
	case ws::slab:
		return Material::bricks;
	case ws::coins:
	case ws::lamp:
	case wf::key:
	case wf::big:
	case wf::lockpick:
		return Material::gold;
	case ws::bag:
	case ws::rug:
		return Material::cloth;
	case ws::hill:
	case ws::roof:
		return Material::leaf;
	default:
		return Material::stone;
	}
}

int surface_colour(Material m, Face face, int x, int y, int seed) {
	const int light = face == Face::top ? 11 : face == Face::south ? 7 : 4;
	const int n = grain(x, y, seed) % 3 - 1;
	switch (m) {
	case Material::wood: {
		// Planks three pixels wide, a dark seam between them.
		const int along = face == Face::east ? y : x;
		if (along % 4 == 3) {
			return shade(wood_ramp, light - 4);
		}
		return shade(wood_ramp, light + n + (grain(along / 4, 0, seed) % 3 - 1));
	}
	case Material::bricks: {
		const int row = y / 4;
		const int offset = row % 2 == 0 ? 0 : 3;
		if (y % 4 == 3 || (x + offset) % 6 == 5) {
			return shade(stone_ramp, light - 5);
		}
		return shade(stone_ramp, light + n);
	}
	case Material::gold:
		return shade(gold_ramp, light + 2 + n);
	case Material::cloth:
		return shade(red_ramp, light + n);
	case Material::leaf:
		return shade(leaf_ramp, light + 2 * n);
	case Material::stone:
	default:
		return shade(stone_ramp, light + 2 * n);
	}
}

Picture box_picture(const World_shape& s, int frame) {
	const int w = 8 * s.xtiles + 4 * s.height;
	const int h = 8 * s.ytiles + 4 * s.height;
	Picture pic(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), -1));
	const Material m = material_of(s.shape);
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			const Face face = face_of(s, x, y);
			if (face == Face::none) {
				continue;
			}
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] = surface_colour(m, face, x, y, s.shape * 64 + frame);
		}
	}
	// A lit lamp glows; a chest and a strongbox carry a band and a lock.
	if (s.shape == world_shape::lamp && frame == 1) {
		for (auto& row : pic) {
			for (int& px : row) {
				if (px >= 0) {
					px = shade(gold_ramp, 15);
				}
			}
		}
	}
	if (s.shape == world_files_shape::chest || s.shape == world_files_shape::strongbox) {
		const int band = 8 * s.ytiles + 2 * s.height;
		for (int x = 0; x < w; x++) {
			int& px = pic[static_cast<size_t>(std::min(band, h - 1))][static_cast<size_t>(x)];
			if (px >= 0) {
				px = shade(gold_ramp, 9);
			}
		}
	}
	return pic;
}

// An open door along x: only its two posts stand, at its west and east
// tiles, the east one drawn over the west.
Picture open_door_picture(const World_shape& s) {
	const int w = 8 * s.xtiles + 4 * s.height;
	const int h = 8 * s.ytiles + 4 * s.height;
	Picture pic(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), -1));
	World_shape post = s;
	post.xtiles = 1;
	const Picture one = box_picture(post, 0);
	for (const int offset : {0, 8 * (s.xtiles - 1)}) {
		for (size_t y = 0; y < one.size(); y++) {
			for (size_t x = 0; x < one[y].size(); x++) {
				if (one[y][x] >= 0) {
					pic[y][x + static_cast<size_t>(offset)] = one[y][x];
				}
			}
		}
	}
	return pic;
}

// The picture of a figure standing over its tile (a person's, the wolf's),
// blank, with the pose and facing of its frame: poses step (stand, left
// foot, right foot), facings are 0 front, 1 right, 2 back, 3 left, from the
// frame's facing bits for north, south, west and east.
struct Figure_canvas {
	int w;
	int h;
	Picture pic;
	int pose;
	int step;
	int facing;
	int cx;
	int feet;

	Figure_canvas(const World_shape& s, int frame)
	    : w(8 * s.xtiles + 4 * s.height), h(8 * s.ytiles + 4 * s.height),
	      pic(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), -1)), pose(frame % 16),
	      step(pose % 3), facing(std::array<int, 4>{2, 0, 3, 1}[static_cast<size_t>((frame / 16) % 4)]), cx(w - 9),
	      feet(h - 2) {}
	void put(int x, int y, int colour) {
		if (x >= 0 && x < w && y >= 0 && y < h) {
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] = colour;
		}
	}
};

// A person standing on its tile: legs, a tunic, arms, a head. Frames step
// (stand, left foot, right foot) and face the way the frame's facing bits
// say: north (the back), south (the front), west and east (the sides).
// West and east have frames of their own: the engine's mirrored frames
// swap rows and columns, which would lay an upright figure on its side.
Picture person_picture(const World_shape& s, int frame) {
	Figure_canvas c(s, frame);
	const auto put = [&c](int x, int y, int colour) { c.put(x, y, colour); };
	const int w = c.w, h = c.h, pose = c.pose, step = c.step, facing = c.facing, cx = c.cx, feet = c.feet;
	// The Avatar wears red (or gold, as a woman), the others blue.
	const bool woman = s.shape == dev_game_shape::avatar_female;
	const Ramp tunic = s.shape == dev_game_shape::avatar ? red_ramp : woman ? gold_ramp : cloth_ramp;
	// Legs.
	for (int y = feet - 6; y <= feet; y++) {
		const int swing = y > feet - 3 ? (step == 1 ? -1 : step == 2 ? 1 : 0) : 0;
		put(cx - 2 + swing, y, shade(hair_ramp, 5));
		put(cx - 1 + swing, y, shade(hair_ramp, 7));
		put(cx + 1 - swing, y, shade(hair_ramp, 5));
		put(cx + 2 - swing, y, shade(hair_ramp, 7));
	}
	// Tunic, shaded from the left.
	for (int y = feet - 15; y <= feet - 7; y++) {
		const int half = y < feet - 13 ? 3 : 4;
		for (int x = cx - half; x <= cx + half; x++) {
			put(x, y, shade(tunic, 6 + (cx + half - x) + (y == feet - 7 ? -3 : 0)));
		}
	}
	// Belt.
	for (int x = cx - 4; x <= cx + 4; x++) {
		put(x, feet - 9, shade(gold_ramp, 8));
	}
	// Arms swing against the legs.
	for (int y = feet - 14; y <= feet - 9; y++) {
		const int swing = y > feet - 11 ? (step == 1 ? 1 : step == 2 ? -1 : 0) : 0;
		put(cx - 5 + swing, y, shade(skin_ramp, 8));
		put(cx + 5 - swing, y, shade(skin_ramp, 6));
	}
	// Head: hair behind, face in front, eyes by the direction faced.
	for (int y = feet - 21; y <= feet - 16; y++) {
		for (int x = cx - 2; x <= cx + 2; x++) {
			const bool hair = y <= feet - 20 || facing == 2 || (facing == 1 && x == cx - 2) ||
			                  (facing == 3 && x == cx + 2);
			put(x, y, hair ? shade(hair_ramp, 9) : shade(skin_ramp, 11 - (x - cx + 2)));
		}
	}
	// Her hair falls to her shoulders, within the man's outline: both are
	// picked by the same pixels.
	for (int y = feet - 19; woman && y <= feet - 14; y++) {
		put(cx - 2, y, shade(hair_ramp, 11));
		put(cx + 2, y, shade(hair_ramp, 9));
	}
	if (facing != 2) {
		const int eye_x = facing == 1 ? cx + 1 : facing == 3 ? cx - 1 : cx - 1;
		put(eye_x, feet - 18, shade(stone_ramp, 0));
		if (facing == 0) {
			put(cx + 1, feet - 18, shade(stone_ramp, 0));
		}
	}
	// Lying down (frame 13): legs, tunic and head along the ground.
	if (pose == 13) {
		Picture flat(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), -1));
		for (int y = h - 5; y < h - 1; y++) {
			for (int x = 2; x < w - 2; x++) {
				const int colour = x < 8 ? shade(hair_ramp, 6) : x < w - 7 ? shade(cloth_ramp, 8 + (y - h + 5))
				                                                           : shade(skin_ramp, 10);
				flat[static_cast<size_t>(y)][static_cast<size_t>(x)] = colour;
			}
		}
		return flat;
	}
	return c.pic;
}

// A wolf on its tile: grey fur on four legs, its head toward the way the
// frame faces and its tail the other way; seen from the side (west and
// east) it is long and low, from the front or the back narrow. Frames step
// as a person's do, and frame 13 lays it on the ground.
Picture wolf_picture(const World_shape& s, int frame) {
	Figure_canvas c(s, frame);
	const auto put = [&c](int x, int y, int colour) { c.put(x, y, colour); };
	const int pose = c.pose, step = c.step, facing = c.facing, cx = c.cx, feet = c.feet;
	if (pose == 13) {
		for (int y = feet - 3; y <= feet; y++) {
			for (int x = cx - 8; x <= cx + 6; x++) {
				put(x, y, shade(stone_ramp, 6 + (y - feet + 3) - (x > cx + 3 ? 2 : 0)));
			}
		}
		return c.pic;
	}
	const int swing = step == 1 ? -1 : step == 2 ? 1 : 0;
	if (facing == 1 || facing == 3) {
		// From the side; dir +1 when the head is to the east.
		const int dir = facing == 1 ? 1 : -1;
		for (const int leg : {-5, -3, 2, 4}) {
			// The legs step in diagonal pairs.
			const int sway = leg == -5 || leg == 4 ? swing : -swing;
			for (int y = feet - 4; y <= feet; y++) {
				put(cx + dir * leg + (y > feet - 2 ? sway : 0), y, shade(stone_ramp, leg == -3 || leg == 4 ? 4 : 6));
			}
		}
		for (int y = feet - 9; y <= feet - 5; y++) {
			for (int k = -6; k <= 5; k++) {
				// The back darker than the belly, the chest paler.
				put(cx + dir * k, y, shade(stone_ramp, (y == feet - 9 ? 5 : 8) + (k > 2 ? 2 : 0) + (y == feet - 5 ? 1 : 0)));
			}
		}
		// The head on a neck, ears up, a snout ahead and a dark nose.
		for (int y = feet - 12; y <= feet - 8; y++) {
			for (int k = 4; k <= 7; k++) {
				put(cx + dir * k, y, shade(stone_ramp, 9 + (k == 7 ? -1 : 0)));
			}
		}
		put(cx + dir * 8, feet - 10, shade(stone_ramp, 8));
		put(cx + dir * 8, feet - 9, shade(stone_ramp, 8));
		put(cx + dir * 9, feet - 10, shade(stone_ramp, 0));
		put(cx + dir * 5, feet - 13, shade(stone_ramp, 5));
		put(cx + dir * 5, feet - 14, shade(stone_ramp, 5));
		put(cx + dir * 6, feet - 11, shade(gold_ramp, 12));
		// The tail, raised behind.
		for (int k = 0; k < 4; k++) {
			put(cx - dir * (7 + k), feet - 8 - k / 2, shade(stone_ramp, 6 + k));
		}
		return c.pic;
	}
	// From the front (facing 0) or the back (2).
	for (const int leg : {-2, -1, 1, 2}) {
		for (int y = feet - 4; y <= feet; y++) {
			put(cx + leg + (y > feet - 2 && leg < 0 ? swing : y > feet - 2 ? -swing : 0), y,
			    shade(stone_ramp, leg == -1 || leg == 1 ? 4 : 6));
		}
	}
	for (int y = feet - 10; y <= feet - 5; y++) {
		for (int x = cx - 3; x <= cx + 3; x++) {
			put(x, y, shade(stone_ramp, 6 + (cx + 3 - x) / 2 + (y == feet - 10 ? -1 : 0)));
		}
	}
	if (facing == 0) {
		for (int y = feet - 13; y <= feet - 9; y++) {
			for (int x = cx - 2; x <= cx + 2; x++) {
				put(x, y, shade(stone_ramp, 10 - std::abs(x - cx)));
			}
		}
		put(cx - 2, feet - 14, shade(stone_ramp, 5));
		put(cx + 2, feet - 14, shade(stone_ramp, 5));
		put(cx - 1, feet - 12, shade(gold_ramp, 12));
		put(cx + 1, feet - 12, shade(gold_ramp, 12));
		put(cx, feet - 10, shade(stone_ramp, 0));
	} else {
		// The back of its head over its shoulders, the tail raised.
		for (int y = feet - 12; y <= feet - 10; y++) {
			for (int x = cx - 2; x <= cx + 2; x++) {
				put(x, y, shade(stone_ramp, 6));
			}
		}
		put(cx - 2, feet - 13, shade(stone_ramp, 5));
		put(cx + 2, feet - 13, shade(stone_ramp, 5));
		for (int y = feet - 9; y <= feet - 4; y++) {
			put(cx, y, shade(stone_ramp, 11));
		}
	}
	return c.pic;
}

// A tree on its 2 x 2 tiles: a trunk standing on the middle of its ground
// and a round crown of leaves, lit from the upper left.
Picture tree_picture(const World_shape& s) {
	const int w = 8 * s.xtiles + 4 * s.height;
	const int h = 8 * s.ytiles + 4 * s.height;
	Picture pic(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), -1));
	const int foot_x = w - 8 * s.xtiles / 2;
	const int foot_y = h - 8 * s.ytiles / 2;
	for (int y = foot_y - 18; y <= foot_y + 1; y++) {
		for (int x = foot_x - 2; x <= foot_x + 1; x++) {
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] =
			    shade(wood_ramp, 4 + (foot_x + 1 - x) * 2 + grain(x, y, 7) % 2);
		}
	}
	const int cx = foot_x - 5;
	const int cy = foot_y - 20;
	const int rx = 13;
	const int ry = 12;
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			const int dx = x - cx;
			const int dy = y - cy;
			// A ragged edge: the outline wanders by a pixel or two.
			const int edge = rx * rx * ry * ry - (dx * dx * ry * ry + dy * dy * rx * rx);
			if (edge < -(grain(x, y, 11) % 3) * rx * ry * 6) {
				continue;
			}
			// Lighter toward the upper left, clumps of leaves in the grain.
			const int light = 9 - (dx + dy) / 4 + (grain(x / 2, y / 2, 13) % 5) - 2;
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] = shade(leaf_ramp, light);
		}
	}
	return pic;
}

// A camp fire: two logs crossed on the ground and flames that flicker from
// frame to frame, yellow at the heart and red at their tips.
Picture fire_picture(const World_shape& s, int frame) {
	const int w = 8 * s.xtiles + 4 * s.height;
	const int h = 8 * s.ytiles + 4 * s.height;
	Picture pic(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), -1));
	const int ground = h - 3;
	for (int x = w - 12; x < w - 1; x++) {
		pic[static_cast<size_t>(ground)][static_cast<size_t>(x)] = shade(wood_ramp, 3 + (x % 3));
		pic[static_cast<size_t>(ground + 1)][static_cast<size_t>(x)] = shade(wood_ramp, 2);
	}
	const int mid = w - 7;
	for (int x = mid - 4; x <= mid + 4; x++) {
		const int reach = 9 - std::abs(x - mid) * 2 + grain(x, frame, 17) % 4;
		for (int k = 0; k < reach && ground - 1 - k >= 0; k++) {
			const int heat = 15 - 15 * k / std::max(1, reach);
			const uint8_t c = heat > 9 ? shade(gold_ramp, 6 + heat - 9 + 4) : shade(red_ramp, 6 + heat);
			pic[static_cast<size_t>(ground - 1 - k)][static_cast<size_t>(x)] = c;
		}
	}
	return pic;
}

// The shapes of the development game beyond the synthetic ones.
const std::vector<World_shape>& dev_game_shapes() {
	static const std::vector<World_shape> shapes = [] {
		std::vector<World_shape> all = world_files_shapes();
		// People and monsters get frames for all four facings (see
		// person_picture).
		for (World_shape& s : all) {
			if (s.shape == world_shape::person || s.shape == world_shape::monster) {
				s.frames = 64;
			}
			// The wall's open door swung open: it lies across the wall's gap
			// (along x, west of its tile), not in it. A door with walls at
			// both ends of its long side counts as shut, and the rescue of a
			// follower stuck by it would try to open it.
			if (s.shape == world_shape::open_door) {
				s.xtiles = dev_game_shape::door_tiles;
			}
		}
		// The Avatar's body: the engine's table of Avatar skins names no
		// shape of its own, so the Avatar is shape 0.
		for (const int avatar : {dev_game_shape::avatar, dev_game_shape::avatar_female}) {
			all.push_back({.shape = avatar, .height = 4, .shape_class = 13, .solid = true, .frames = 64});
		}
		all.push_back({.shape = dev_game_shape::tree, .xtiles = 2, .ytiles = 2, .height = 6, .solid = true});
		all.push_back({.shape = dev_game_shape::fire,
		               .height = 2,
		               .animated = true,
		               .light_source = true,
		               .frames = 8});
		all.push_back({.shape = dev_game_shape::door,
		               .xtiles = dev_game_shape::door_tiles,
		               .height = 4,
		               .solid = true,
		               .door = true});
		all.push_back({.shape = dev_game_shape::open_door, .xtiles = dev_game_shape::door_tiles, .height = 4});
		return all;
	}();
	return shapes;
}

Bytes flat_tile_of(int shape, int frame) {
	Bytes tile(64);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			const int n = grain(x, y, shape * 16 + frame);
			uint8_t c = 0;
			if (shape == world_shape::grass) {
				// Grain, and a blade of light grass here and there.
				c = shade(grass_ramp, 5 + n % 4 + (n > 235 ? 5 : 0));
			} else if (shape == world_shape::water) {
				const bool crest = (x + 2 * y + 2 * frame) % 8 == 0;
				c = shade(water_ramp, crest ? 12 : 5 + n % 3);
			} else {
				c = shade(stone_ramp, 5 + n % 5);
			}
			tile[static_cast<size_t>(8 * y + x)] = c;
		}
	}
	return tile;
}

Bytes dev_shape_entry(const World_shape& s) {
	if (s.art == World_shape::Art::flat) {
		std::vector<Bytes> tiles;
		for (int f = 0; f < s.frames; f++) {
			tiles.push_back(flat_tile_of(s.shape, f));
		}
		return flat_shape_entry(tiles);
	}
	const int xleft = 8 * s.xtiles - 1 + 4 * s.height;
	const int yabove = 8 * s.ytiles - 1 + 4 * s.height;
	std::vector<Bytes> frames;
	const bool person = s.shape == world_shape::person || s.shape == dev_game_shape::avatar ||
	                    s.shape == dev_game_shape::avatar_female;
	for (int f = 0; f < s.frames; f++) {
		const Picture pic = person                                 ? person_picture(s, f)
		                    : s.shape == world_shape::monster      ? wolf_picture(s, f)
		                    : s.shape == dev_game_shape::tree      ? tree_picture(s)
		                    : s.shape == dev_game_shape::fire      ? fire_picture(s, f)
		                    : s.shape == dev_game_shape::open_door ? open_door_picture(s)
		                                                           : box_picture(s, f);
		frames.push_back(frame_of(pic, xleft, yabove));
	}
	return rle_shape_entry(frames);
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	if (!out.flush()) {
		throw std::runtime_error("cannot write " + path.string());
	}
}

// The fonts of the development game, by number, as the engine draws them:
// light letters with a black shadow over the world (conversations, the
// intro, the menus), black ones on parchment (books, signs, gumps). The
// blank columns after a letter make up for the lead the engine gives each
// font (beside the shadow's own column), so that letters keep a column
// between them; the blank rows under it for the fonts drawn with a negative
// line lead keep their lines apart.
struct Dev_font {
	int ink;
	bool shadow;
	int gap;
	int pad;
};
constexpr int dev_font_count = 18;
constexpr std::array<Dev_font, dev_font_count> dev_fonts{{
    {dev_font_light, true, 2, 5}, // 0: conversations
    {0, false, 1, 0},
    {0, false, 1, 0}, // 2: small black
    {0, false, 1, 0},
    {0, false, 1, 0}, // 4: books
    {0, false, 1, 0},
    {0, false, 1, 0},
    {dev_font_light, true, 2, 5},
    {0, false, 2, 0},
    {0, false, 1, 0},
    {0, false, 1, 0},
    {dev_font_red, true, 2, 0},
    {dev_font_light, true, 1, 0},
    {dev_font_light, true, 2, 5},
    {dev_font_light, true, 2, 10},
    {dev_font_light, true, 0, 10},
    {dev_font_light, true, 0, 0}, // 16: Black Gate's menus
    {dev_font_light, true, 0, 0},
}};

Bytes dev_font_shape(const Dev_font& font) {
	std::vector<Bytes> frames(128, frame_of(Picture{{-1}}, 0, 0));
	const int shadow = font.shadow ? 1 : 0;
	const int rows = dev_glyph_cap + 2 + font.pad + shadow;
	for (const Dev_glyph& g : dev_glyphs()) {
		const int width = static_cast<int>(g.rows.front().size());
		Picture pic(static_cast<size_t>(rows),
		            std::vector<int>(static_cast<size_t>(width + shadow + font.gap), -1));
		for (int layer = shadow; layer >= 0; layer--) {
			for (size_t y = 0; y < g.rows.size(); y++) {
				for (size_t x = 0; x < g.rows[y].size(); x++) {
					if (g.rows[y][x] == '#') {
						pic[y + static_cast<size_t>(layer)][x + static_cast<size_t>(layer)] = layer != 0 ? 0 : font.ink;
					}
				}
			}
		}
		frames[static_cast<size_t>(static_cast<unsigned char>(g.code))] = frame_of(pic, 0, dev_glyph_cap - 1);
	}
	return rle_shape_entry(frames);
}

// Every font setting's fonts in the game's patch folder, over the engine's.
void write_dev_fonts(const std::filesystem::path& folder) {
	std::vector<Bytes> fonts;
	for (const Dev_font& f : dev_fonts) {
		fonts.push_back(dev_font_shape(f));
	}
	const Bytes file = flex_file(fonts);
	std::filesystem::create_directories(folder / "patch");
	for (const char* name : {"fonts.vga", "fonts_original.vga", "fonts_serif.vga"}) {
		write_bytes(folder / "patch" / name, file);
	}
}

// A line of text in the development game's letters, scale pixels to a
// pixel, a column between letters, a shadow under it when one is given.
Picture text_picture(const std::string& text, int ink, int shadow, int scale = 1) {
	std::vector<const Dev_glyph*> glyphs;
	int width = 0;
	for (const char c : text) {
		for (const Dev_glyph& g : dev_glyphs()) {
			if (g.code == c) {
				glyphs.push_back(&g);
				width += static_cast<int>(g.rows.front().size()) + 1;
			}
		}
	}
	const int rows = dev_glyph_cap + 2;
	Picture pic(static_cast<size_t>(scale * rows + 1), std::vector<int>(static_cast<size_t>(scale * width + 1), -1));
	for (int layer = shadow >= 0 ? 1 : 0; layer >= 0; layer--) {
		int left = 0;
		for (const Dev_glyph* g : glyphs) {
			for (size_t y = 0; y < g->rows.size(); y++) {
				for (size_t x = 0; x < g->rows[y].size(); x++) {
					if (g->rows[y][x] != '#') {
						continue;
					}
					for (int k = 0; k < scale * scale; k++) {
						const size_t py = static_cast<size_t>(scale * static_cast<int>(y) + k / scale + layer);
						const size_t px = static_cast<size_t>(scale * (left + static_cast<int>(x)) + k % scale + layer);
						pic[py][px] = layer != 0 ? shadow : ink;
					}
				}
			}
			left += static_cast<int>(g->rows.front().size()) + 1;
		}
	}
	return pic;
}

// A menu entry: its text, plain in frame 0 and lit in frame 1, its origin
// at the top left corner (the title menu centres its entries itself).
Bytes menu_entry(const std::string& text) {
	std::vector<Bytes> frames;
	for (const int ink : {shade(stone_ramp, 12), shade(gold_ramp, 15)}) {
		frames.push_back(frame_of(text_picture(text, ink, 0), 0, 0));
	}
	return rle_shape_entry(frames);
}

// The title screen behind the menus: an evening sky over the village's
// grass, the game's name large across the sky.
Bytes title_background() {
	constexpr int w = 320;
	constexpr int h = 200;
	Picture pic(h, std::vector<int>(w, 0));
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] =
			    y < 100 ? shade(water_ramp, 2 + y / 9) : shade(grass_ramp, 3 + grain(x, y, 21) % 3);
		}
	}
	const auto stamp = [&pic](const Picture& text, int top) {
		const int left = (w - static_cast<int>(text.front().size())) / 2;
		for (size_t y = 0; y < text.size(); y++) {
			for (size_t x = 0; x < text[y].size(); x++) {
				if (text[y][x] >= 0) {
					pic[static_cast<size_t>(top) + y][static_cast<size_t>(left) + x] = text[y][x];
				}
			}
		}
	};
	stamp(text_picture("Lanterfel", shade(gold_ramp, 15), 0, 4), 20);
	stamp(text_picture("The development game", shade(stone_ramp, 15), 0), 70);
	return rle_shape_entry({frame_of(pic, 0, 0)});
}

// The title menu's and character creation's pictures (mainshp.flx in the
// patch folder, over the synthetic game's), and the palette both are shown
// in (intropal.dat entry 6) and the loading screen's (entry 2): the
// development game's own.
void write_dev_menus(const std::filesystem::path& folder) {
	std::vector<Bytes> shapes(13);
	shapes[2] = title_background();
	shapes[4] = menu_entry("Introduction");
	shapes[5] = menu_entry("Start new game");
	shapes[6] = menu_entry("Credits");
	shapes[7] = menu_entry("Back");
	shapes[8] = menu_entry("Journey onward");
	shapes[10] = menu_entry("Skin");
	shapes[12] = menu_entry("Name");
	// Character creation's sex symbol: frame 0 a man, frame 1 a woman.
	std::vector<Bytes> sexes;
	for (const char* sex : {"Man", "Woman"}) {
		sexes.push_back(frame_of(text_picture(sex, shade(stone_ramp, 15), 0), 0, 0));
	}
	shapes[11] = rle_shape_entry(sexes);
	write_bytes(folder / "patch" / "mainshp.flx", flex_file(shapes));
	// Entry 2 is the loading screen's, shown before the world's first
	// frame: in the game's own colours too, not the synthetic game's.
	std::vector<Bytes> palettes(7);
	palettes[2] = dev_palette();
	palettes[6] = dev_palette();
	write_bytes(folder / "patch" / "intropal.dat", flex_file(palettes));
}

// Black Gate's global flag of a started game.
constexpr size_t dev_game_started_flag = 59;

// The land round the start: a pond south-west, a hut of stone with a wooden
// door north-west, trees about, a camp fire between the pond and the
// Avatar, and grass whose tiles vary (the synthetic game's grass is one
// tile everywhere).
void grow_dev_world(Synthetic_game& game) {
	namespace ws = world_shape;
	Synthetic_world& world = game.world();
	const Synthetic_game_numbers& n = game.numbers();
	game.make_party_follow();
	game.make_member_days_follow();
	const auto varied_grass = [](int seed, const std::function<bool(int, int)>& wet = {}) {
		Pattern p = uniform_pattern(ws::grass, 0);
		for (int ty = 0; ty < 16; ty++) {
			for (int tx = 0; tx < 16; tx++) {
				Flat& f = p[static_cast<size_t>(16 * ty + tx)];
				f = wet && wet(tx, ty) ? Flat{ws::water, 0} : Flat{ws::grass, grain(tx, ty, seed) % 4};
			}
		}
		return p;
	};
	const int grass = world.add_pattern(varied_grass(3));
	// The pond: an oval in the chunk south-west of the Avatar's.
	const int pond_cx = (n.base_x - 20) / 16;
	const int pond_cy = (n.base_y + 4) / 16;
	const int pond = world.add_pattern(varied_grass(5, [](int tx, int ty) {
		const int dx = 2 * tx - 11;
		const int dy = 2 * ty - 11;
		return dx * dx * 16 + dy * dy * 25 <= 16 * 25 * 4 * 3 / 2;
	}));
	for (int cy = 0; cy < 192; cy++) {
		for (int cx = 0; cx < 192; cx++) {
			world.set_chunk_pattern(cx, cy, cx == pond_cx && cy == pond_cy ? pond : grass);
		}
	}
	// The hut: stone walls round a floor of 6 x 4 tiles, a shut wooden door
	// in the south wall, a rug and a lit lamp inside.
	const int hut_west = n.base_x + dev_hut::west;
	const int hut_north = n.base_y + dev_hut::north;
	const int hut_east = n.base_x + dev_hut::east;
	const int hut_south = n.base_y + dev_hut::south;
	const int door_x = n.base_x + dev_hut::door_dx;
	for (int x = hut_west; x <= hut_east; x++) {
		for (int y = hut_north; y <= hut_south; y++) {
			const bool wall = x == hut_west || x == hut_east || y == hut_north || y == hut_south;
			const bool doorway = y == hut_south && x > door_x - dev_game_shape::door_tiles && x <= door_x;
			if (wall && !doorway) {
				world.add_fixed(x, y, 0, ws::pillar);
			}
		}
	}
	game.add_start_view_record(dev_hut::door_dx, dev_hut::south,
	                           ireg_plain(door_x % 256, hut_south % 256, dev_game_shape::door, 0, 0));
	world.add_fixed(hut_west + 3, hut_north + 3, 0, ws::rug);
	game.add_start_view_record(hut_east - 1 - n.base_x, hut_north + 1 - n.base_y,
	                           ireg_plain((hut_east - 1) % 256, (hut_north + 1) % 256, ws::lamp, 1, 0));
	// Trees, each by the south-east tile of its 2 x 2.
	const int trees[][2] = {{-7, -9}, {-2, -10}, {-19, 0}, {-6, 10}, {2, 11}, {16, -9}, {18, -5}, {15, 4}, {18, 10}};
	for (const auto& t : trees) {
		world.add_fixed(n.base_x + t[0], n.base_y + t[1], 0, dev_game_shape::tree);
	}
	world.add_fixed(n.base_x - 4, n.base_y + 9, 0, dev_game_shape::fire);
	game.add_dungeon_patch();
	// A new game's Avatar takes its body from the skin chosen in character
	// creation: the base skin is the development game's figure, a man in
	// red or a woman in gold, with the portraits of faces 0 and 1, given the
	// shape information of the default Avatar bodies.
	world.folders().write_patch(
	    "avatar_data.txt",
	    Data_file_writer()
	        .version(2)
	        .section("baseracesex")
	        .line("0/0")
	        .section("multiracial_table")
	        .line("0/0/" + std::to_string(dev_game_shape::avatar) + "/" + std::to_string(dev_game_shape::avatar) +
	              "/0/0/0/0/1")
	        .line("0/1/" + std::to_string(dev_game_shape::avatar_female) + "/" +
	              std::to_string(dev_game_shape::avatar_female) + "/1/0/1/0/1")
	        .text());
	// The game has begun: Black Gate holds the Avatar still until its
	// opening scene sets this flag, and this game has no opening scene.
	Bytes flags(2048, 0);
	flags[dev_game_started_flag] = 1;
	world.add_initgame_file("flaginit", flags);
	world.write_files();
}
// The names of the game's things, as a left click shows them, the
// Avatar's own and the Avatar's remark on a save (Black Gate's misc names
// 66 and 68, after the 1024 names and the game's 256 messages); the rest
// are left empty.
void write_dev_names(const std::filesystem::path& folder) {
	namespace ws = world_shape;
	namespace wf = world_files_shape;
	constexpr size_t first_misc_name = 1280;
	constexpr size_t avatar_name = 66;
	constexpr size_t save_remark = 68;
	const std::pair<int, const char*> names[] = {
	    {dev_game_shape::avatar, "Avatar"}, {dev_game_shape::avatar_female, "Avatar"}, {ws::person, "man"},
	    {ws::monster, "wolf"},            {wf::body, "body"},                       {wf::key, "key"},
	    {wf::chest, "chest"},             {ws::coins, "gold coin"},                 {ws::lamp, "lamp"},
	    {ws::bed, "bed"},                 {ws::rug, "rug"},                         {ws::pillar, "stone wall"},
	    {ws::open_door, "door"},          {dev_game_shape::door, "door"},           {dev_game_shape::open_door, "door"},
	    {dev_game_shape::tree, "tree"},   {dev_game_shape::fire, "camp fire"},      {dev_quest::book_shape, "book"},
	    {ws::stone, "stone"},             {ws::bag, "bag"},                         {ws::door_x, "door"},
	    {ws::hill, "hill"},               {wf::pouch, "pouch"},                     {wf::anvil, "anvil"},
	    {wf::locked_door, "door"},        {wf::strongbox, "strongbox"},             {wf::backpack, "backpack"}};
	std::vector<Bytes> entries(first_misc_name + save_remark + 1);
	const auto text = [](const std::string& t) {
		Bytes b(t.begin(), t.end());
		b.push_back(0);
		return b;
	};
	for (const auto& [shape, name] : names) {
		entries[static_cast<size_t>(shape)] = text(name);
	}
	// What people say over their heads (the game's own messages, entry
	// 1024 + the message's number): in a fight, when hungry, when woken.
	constexpr size_t first_message = 1024;
	const std::pair<int, std::vector<const char*>> remarks[] = {
	    {0, {"Excuse me.", "Pardon.", "Let me by."}},
	    {41, {"Ouch!", "Help!", "Stop that!", "Why me?"}},
	    {48, {"Help!", "Leave them be!", "Stop this!", "Somebody help!", "Have at thee!", "Come on, then!",
	          "Stand and fight!", "Aargh!"}},
	    {57, {"Come back!", "Thou canst not flee!", "After it!"}},
	    {72, {"Take that!", "And that!", "Ha!", "Yield!", "Die, beast!", "For the village!", "Hold fast!", "There!",
	          "Again!", "Strike!", "Now!", "Hyah!", "Take this!", "Back, beast!", "Down with thee!", "Have at it!",
	          "Ha ha!", "For Bram!"}},
	    {105, {"Look out!", "A fight!", "Careful!", "Stop it!", "Oh no!"}},
	    {119, {"I could eat.", "A meal would be welcome.", "My stomach rumbles.", "I am hungry.", "We must eat soon.",
	           "I need food.", "I am starving!", "Food, please!", "I can go no further without food."}},
	    {149, {"What? Who is there?", "Let me sleep.", "Go away!", "It is the middle of the night!", "Hmm?", "Mmph.",
	           "Ow!", "Ugh!", "Oof!"}},
	    {198, {"Stop!", "Enough!"}},
	    {202, {"Grr?", "Thief!", "Ow!", "Grrr!", "Awoo!"}},
	    {210, {"Guards!", "Flee!", "I yield!", "Mercy!", "Run!", "Away!", "I am hurt!", "Help me!", "It got away."}},
	};
	for (const auto& [first, said] : remarks) {
		for (size_t k = 0; k < said.size(); k++) {
			entries[first_message + static_cast<size_t>(first) + k] = text(said[k]);
		}
	}
	entries[first_misc_name + avatar_name] = text("Avatar");
	entries[first_misc_name + save_remark] = text("My deeds are written down.");
	write_bytes(folder / "static" / "text.flx", flex_file(entries));
}

// The gump pictures of the development game (gumps.vga), by number: the
// synthetic game's sizes, grown where the engine lays its pages, rows and
// buttons out over a picture larger than the synthetic box (the scroll's
// page, the book's two pages), drawn in
// the development palette's ramps so that a frame, its inside and its
// buttons differ: parchment under the black letters, wood for the chest,
// leather for the bags, red buttons with a darker pressed frame.
// Black Gate's gump numbers (the development game is one) for the pictures
// drawn larger or in colours of their own; written before any game is
// chosen, so not looked up by name.
namespace dev_gumps {
constexpr int bag = 9;
constexpr int backpack = 10;
constexpr int chest = 22;
constexpr int book = 32;
constexpr int scroll = 55;
constexpr int avatar = 65;
// The Avatar's gump's buttons: the halo, the combat mode, the disk, the
// heart and combat.
constexpr int halo = 7;
constexpr int combat_mode = 12;
constexpr int disk = 24;
constexpr int heart = 25;
constexpr int combat = 46;
constexpr int button_width = 14;
constexpr int button_height = 10;
// The marks drawn on the buttons, 8 x 6 each, in the middle of the button.
struct Button_mark {
	int shape;
	std::array<const char*, 6> rows;
};
constexpr Button_mark button_marks[] = {
    {halo, {"..xxxx..", ".x....x.", "x......x", "x......x", ".x....x.", "..xxxx.."}},
    {disk, {"xxxxxxxx", "x.xxxx.x", "x.xxxx.x", "xxxxxxxx", "xx....xx", "xx....xx"}},
    {heart, {".xx..xx.", "xxxxxxxx", "xxxxxxxx", ".xxxxxx.", "..xxxx..", "...xx..."}},
    {combat, {"x......x", ".x....x.", "..x..x..", "...xx...", "..x..x..", "xx....xx"}},
};
// The combat mode button has a frame for each of the Avatar's ten modes.
constexpr int combat_modes = 10;
inline bool is_actor_button(int n) {
	return n == halo || n == combat_mode || n == disk || n == heart || n == combat;
}
} // namespace dev_gumps
struct Dev_gump {
	int w;
	int h;
	Ramp ramp;
	int inside;
};
Dev_gump dev_gump(int n) {
	namespace sg = synthetic_gump;
	Dev_gump g{sg::picture_width(n), sg::picture_height(n), skin_ramp, 14};
	if (n == dev_gumps::scroll) {
		// Its page from (51, 31), 142 x 118.
		g.w = 210;
		g.h = 162;
	} else if (n == dev_gumps::book) {
		// Its pages from (35, 8) and (173, 8), 125 x 130 each.
		g.w = 312;
		g.h = 146;
	} else if (n == dev_gumps::avatar) {
		// Its objects in (26, 0) 104 x 132, its buttons down to (124, 132),
		// 14 x 10 each.
		g.w = 140;
		g.h = 150;
		g.ramp = hair_ramp;
		g.inside = 11;
	} else if (dev_gumps::is_actor_button(n)) {
		g.w = dev_gumps::button_width;
		g.h = dev_gumps::button_height;
		g.ramp = stone_ramp;
		g.inside = 11;
	} else if (n == dev_gumps::chest) {
		g.ramp = wood_ramp;
		g.inside = 9;
	} else if (n == dev_gumps::backpack || n == dev_gumps::bag) {
		g.ramp = hair_ramp;
		g.inside = 11;
	} else if (sg::is_yesno_button(n) || sg::is_slider_arrow(n)) {
		g.ramp = red_ramp;
		g.inside = 12;
	}
	return g;
}

// A gump picture's box: a dark edge, a ring inside it and a grained inside
// at the level given.
Picture dev_gump_box(const Dev_gump& g, int inside, int seed) {
	Picture pic(static_cast<size_t>(g.h), std::vector<int>(static_cast<size_t>(g.w)));
	for (int y = 0; y < g.h; y++) {
		for (int x = 0; x < g.w; x++) {
			const int edge = std::min({x, y, g.w - 1 - x, g.h - 1 - y});
			const int level = edge == 0 ? 1 : edge == 1 ? inside - 4 : inside + (grain(x, y, seed) & 1);
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] = shade(g.ramp, level);
		}
	}
	return pic;
}

// The Avatar's gump's buttons: stone boxes with a mark of their own (red
// for the heart, gold for the rest) and a darker pressed frame; the combat
// mode's frames show the mode as pips, one more for each.
std::vector<Bytes> dev_actor_button_frames(int n, const Dev_gump& g) {
	std::vector<Bytes> frames;
	if (n == dev_gumps::combat_mode) {
		for (int mode = 0; mode < dev_gumps::combat_modes; ++mode) {
			Picture pic = dev_gump_box(g, g.inside, n);
			for (int pip = 0; pip <= mode; ++pip) {
				pic[static_cast<size_t>(pip < 5 ? 3 : 6)][static_cast<size_t>(3 + 2 * (pip % 5))] = shade(gold_ramp, 10);
			}
			frames.push_back(frame_of(pic, 0, 0));
		}
		return frames;
	}
	const auto* mark = std::find_if(std::begin(dev_gumps::button_marks), std::end(dev_gumps::button_marks),
	                                [n](const dev_gumps::Button_mark& m) { return m.shape == n; });
	const Ramp colour = n == dev_gumps::heart ? red_ramp : gold_ramp;
	for (const int inside : {g.inside, g.inside - 6}) {
		Picture pic = dev_gump_box(g, inside, n);
		for (size_t y = 0; y < mark->rows.size(); y++) {
			for (size_t x = 0; mark->rows[y][x] != 0; x++) {
				if (mark->rows[y][x] == 'x') {
					pic[y + 2][x + 3] = shade(colour, 10);
				}
			}
		}
		frames.push_back(frame_of(pic, 0, 0));
	}
	return frames;
}

Bytes dev_gump_entry(int n) {
	namespace sg = synthetic_gump;
	const Dev_gump g = dev_gump(n);
	std::vector<Bytes> frames;
	if (n == sg::check) {
		for (const int level : {2, 8}) {
			Picture tick(sg::check_height, std::vector<int>(sg::check_width, -1));
			const char* rows[] = {"......x", ".....xx", "x...xx.", "xx.xx..", ".xxx..."};
			for (int y = 0; y < sg::check_height; y++) {
				for (int x = 0; x < sg::check_width; x++) {
					if (rows[y][x] == 'x') {
						tick[static_cast<size_t>(y)][static_cast<size_t>(x)] = shade(red_ramp, level);
					}
				}
			}
			frames.push_back(frame_of(tick, 0, 0));
		}
		return rle_shape_entry(frames);
	}
	if (dev_gumps::is_actor_button(n)) {
		return rle_shape_entry(dev_actor_button_frames(n, g));
	}
	std::vector<int> insides{g.inside};
	if (sg::has_pressed_frame(n)) {
		insides.push_back(g.inside - 6);
	}
	for (const int inside : insides) {
		Picture pic = dev_gump_box(g, inside, n);
		if (sg::is_yesno_button(n)) {
			// The button's word, in gold across its middle.
			const Picture word = text_picture(n == sg::yes_button ? "Yes" : "No", shade(gold_ramp, 15), -1);
			const size_t left = static_cast<size_t>(std::max(1, (g.w - static_cast<int>(word.front().size()) + 1) / 2));
			for (size_t y = 0; y < word.size() && y + 1 < pic.size(); y++) {
				for (size_t x = 0; x < word[y].size() && left + x < pic[y].size(); x++) {
					if (word[y][x] >= 0) {
						pic[y + 1][left + x] = word[y][x];
					}
				}
			}
		}
		// The slider's arrows stand on their hot spot, as the game's do.
		frames.push_back(frame_of(pic, 0, sg::is_slider_arrow(n) ? g.h - 1 : 0));
	}
	return rle_shape_entry(frames);
}


// The portraits of faces.vga: a head and shoulders, lit from the left, with
// each person's own hair and clothes.
struct Face_look {
	Ramp hair;
	int hair_level;
	Ramp clothes;
	bool long_hair;
	bool beard;
};

Picture face_picture(const Face_look& look, bool talking) {
	constexpr int w = 48;
	constexpr int h = 56;
	constexpr int cx = 24;
	constexpr int cy = 24;
	constexpr int rx = 12;
	constexpr int ry = 15;
	Picture pic(h, std::vector<int>(w, -1));
	const auto put = [&pic](int x, int y, int colour) {
		if (x >= 0 && x < w && y >= 0 && y < h) {
			pic[static_cast<size_t>(y)][static_cast<size_t>(x)] = colour;
		}
	};
	const auto inside = [](int x, int y, int ox, int oy, int ax, int ay) {
		const double dx = static_cast<double>(x - ox) / ax;
		const double dy = static_cast<double>(y - oy) / ay;
		return dx * dx + dy * dy <= 1.0;
	};
	const int hair = shade(look.hair, look.hair_level);
	// Long hair falls behind the shoulders.
	for (int y = cy; look.long_hair && y < 48; y++) {
		for (int x = cx - rx - 3; x <= cx + rx + 3; x++) {
			put(x, y, shade(look.hair, look.hair_level - 1 + ((x + y) & 1)));
		}
	}
	// Shoulders and clothes, wider further down, a collar of skin in a V.
	for (int y = 42; y < h; y++) {
		const int half = std::min(23, 12 + 2 * (y - 42));
		for (int x = cx - half; x <= cx + half; x++) {
			put(x, y, shade(look.clothes, 9 - (x - cx + half) / 8 + (grain(x, y, 7) & 1)));
		}
		const int v = std::max(0, 6 - (y - 42));
		for (int x = cx - v; x <= cx + v && y < 48; x++) {
			put(x, y, shade(skin_ramp, 8));
		}
	}
	// The neck.
	for (int y = cy + ry - 3; y < 44; y++) {
		for (int x = cx - 5; x <= cx + 4; x++) {
			put(x, y, shade(skin_ramp, 7 - (x > cx + 1 ? 1 : 0)));
		}
	}
	// Hair behind and above the head.
	for (int y = 0; y < cy + 2; y++) {
		for (int x = 0; x < w; x++) {
			if (inside(x, y, cx, cy - 1, rx + 2, ry + 3)) {
				put(x, y, shade(look.hair, look.hair_level + (grain(x, y, 3) % 3) - 1));
			}
		}
	}
	// Ears, then the face, lighter on the left.
	for (int y = cy - 2; y <= cy + 3; y++) {
		put(cx - rx - 1, y, shade(skin_ramp, 9));
		put(cx + rx + 1, y, shade(skin_ramp, 6));
	}
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			if (inside(x, y, cx, cy, rx, ry) && (y > cy - 8 || std::abs(x - cx) < rx - 9 + (y - (cy - ry)) / 2)) {
				put(x, y, shade(skin_ramp, 12 - (x - cx + rx) / 5));
			}
		}
	}
	// A fringe over the forehead.
	for (int x = cx - rx + 1; x <= cx + rx - 1; x++) {
		for (int y = cy - ry; y <= cy - 10 + ((x * 7) % 3); y++) {
			if (inside(x, y, cx, cy, rx, ry)) {
				put(x, y, hair);
			}
		}
	}
	// Brows, eyes (white round a dark pupil), the nose's shadow.
	for (const int side : {-1, 1}) {
		const int ex = cx + side * 5;
		for (int x = ex - 2; x <= ex + 2; x++) {
			put(x, cy - 4, hair);
		}
		put(ex - 1, cy - 1, shade(stone_ramp, 15));
		put(ex + 1, cy - 1, shade(stone_ramp, 15));
		put(ex, cy - 1, shade(cloth_ramp, 1));
		put(ex, cy - 2, shade(skin_ramp, 6));
	}
	for (int y = cy; y <= cy + 4; y++) {
		put(cx + 1, y, shade(skin_ramp, 6));
	}
	put(cx, cy + 5, shade(skin_ramp, 5));
	// A beard from the cheeks down, then the mouth.
	for (int y = cy + 5; look.beard && y < cy + ry + 4; y++) {
		for (int x = cx - rx; x <= cx + rx; x++) {
			if (inside(x, y, cx, cy + 4, rx, ry)) {
				put(x, y, shade(look.hair, look.hair_level + (grain(x, y, 5) % 3) - 1));
			}
		}
	}
	for (int x = cx - 3; x <= cx + 3; x++) {
		put(x, cy + 8, shade(red_ramp, 5));
		if (talking && std::abs(x - cx) < 2) {
			put(x, cy + 9, shade(red_ramp, 2));
		}
	}
	return pic;
}

// Faces 0 and 1 are the Avatar's (the man's and the woman's skins) and, as
// the synthetic game numbers them, those of NPCs 1 to 4: the companions
// and the miller, grey of hair and beard and in his brown smock.
void write_dev_faces(const std::filesystem::path& folder) {
	const Face_look looks[] = {
	    {hair_ramp, 7, red_ramp, false, false},  {hair_ramp, 13, gold_ramp, true, false},
	    {stone_ramp, 3, cloth_ramp, false, false}, {red_ramp, 8, cloth_ramp, true, false},
	    {stone_ramp, 12, wood_ramp, false, true}, {hair_ramp, 4, leaf_ramp, false, false},
	    {gold_ramp, 9, leaf_ramp, false, true},
	};
	std::vector<Bytes> shapes;
	for (size_t n = 0; n < std::size(looks); n++) {
		std::vector<Bytes> frames;
		// Face 1 has a second frame, as the synthetic game's has.
		for (int f = 0; f < (n == 1 ? 2 : 1); f++) {
			// The hot spot at the bottom right, as character creation sets a
			// portrait in the corner by it.
			const Picture pic = face_picture(looks[n], f == 1);
			frames.push_back(frame_of(pic, static_cast<int>(pic.front().size()) - 1, static_cast<int>(pic.size()) - 1));
		}
		shapes.push_back(rle_shape_entry(frames));
	}
	write_bytes(folder / "patch" / "faces.vga", shape_archive(shapes));
}

void write_dev_gumps(const std::filesystem::path& folder) {
	std::vector<Bytes> shapes;
	for (int n = 0; n < 96; ++n) {
		shapes.push_back(dev_gump_entry(n));
	}
	const Bytes archive = shape_archive(shapes);
	std::filesystem::create_directories(folder / "patch");
	write_bytes(folder / "static" / "gumps.vga", archive);
	write_bytes(folder / "patch" / "gumps.vga", archive);
}
// Puts the lines into the section of that name of an orvan.cfg's text (one
// level under config), made at the end when the file has none: a second
// section of the same name would not be read.
void insert_into_section(std::string& text, const std::string& name, const std::string& lines) {
	const std::string section = "  <" + name + ">\n";
	const size_t open = text.find(section);
	if (open != std::string::npos) {
		text.insert(open + section.size(), lines);
	} else {
		text.insert(text.rfind("</config>"), section + lines + "  </" + name + ">\n");
	}
}
} // namespace

void apply_dev_game_art(const std::filesystem::path& folder) {
	const std::vector<World_shape>& shapes = dev_game_shapes();
	int count = 0;
	for (const World_shape& s : shapes) {
		count = std::max(count, s.shape + 1);
	}
	std::vector<Bytes> entries(static_cast<size_t>(count));
	Bytes tfa(static_cast<size_t>(3 * count), 0);
	Bytes wgtvol(static_cast<size_t>(2 * count), 0);
	for (const World_shape& s : shapes) {
		entries[static_cast<size_t>(s.shape)] = dev_shape_entry(s);
		const std::array<uint8_t, 3> rec = world_tfa(s);
		std::copy(rec.begin(), rec.end(), tfa.begin() + 3 * s.shape);
		wgtvol[static_cast<size_t>(2 * s.shape)] = static_cast<uint8_t>(s.weight);
		wgtvol[static_cast<size_t>(2 * s.shape + 1)] = static_cast<uint8_t>(s.volume);
	}
	write_bytes(folder / "static" / "shapes.vga", shape_archive(entries));
	write_bytes(folder / "static" / "tfa.dat", tfa);
	write_bytes(folder / "static" / "wgtvol.dat", wgtvol);
	std::vector<Bytes> palettes;
	for (const Light_level& level : light_levels) {
		palettes.push_back(lit_palette(dev_palette(), level));
	}
	write_bytes(folder / "static" / "palettes.flx", flex_file(palettes));
	write_dev_fonts(folder);
	write_dev_menus(folder);
	write_dev_names(folder);
	write_dev_gumps(folder);
	write_dev_faces(folder);
}

void grow_dev_game(Synthetic_game& game, Dev_game_content content) {
	grow_dev_world(game);
	if (content == Dev_game_content::quest) {
		grow_dev_quest(game);
	}
}

void write_dev_game(const std::filesystem::path& folder, const std::string& data_path, Dev_game_content content) {
	write_synthetic_game_folder(BLACK_GATE, folder, data_path, {},
	                            [content](Synthetic_game& game) { grow_dev_game(game, content); });
	apply_dev_game_art(folder);
	if (content == Dev_game_content::quest) {
		write_dev_quest_bodies(folder.string());
	}
	dev_intro_scene().write_in(folder / "static", "intro");
	// The game's own settings, into its orvan.cfg.
	const std::filesystem::path cfg = folder / "orvan.cfg";
	std::string text = read_text(cfg.string());
	std::string settings;
	for (const auto& [key, value] : dev_game_settings()) {
		const std::string name = key.substr(key.rfind('/') + 1);
		settings += "    <" + name + ">" + value + "</" + name + ">\n";
	}
	insert_into_section(text, "gameplay", settings);
	std::ofstream(cfg, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::pair<std::string, std::string>> dev_game_settings() {
	// Conversations' texts and answers on a dark backdrop (translucency
	// table 0 of the game's, over colour 0) rather than over the world.
	return {{"config/gameplay/textbackground", "0"}};
}

std::string dev_game_config_with_window(const std::filesystem::path& folder) {
	const std::filesystem::path cfg = folder / "orvan.cfg";
	std::string text = read_text(cfg.string());
	const std::string video = "    <display>\n      <width>640</width>\n      <height>400</height>\n"
	                          "    </display>\n    <game>\n      <width>320</width>\n      <height>200</height>\n"
	                          "    </game>\n    <scale>2</scale>\n    <scale_method>point</scale_method>\n"
	                          "    <disable_fades>yes</disable_fades>\n";
	insert_into_section(text, "video", video);
	std::ofstream(cfg, std::ios::binary | std::ios::trunc) << text;
	return cfg.string();
}

} // namespace test_support
