/*
 * Fills the shared relight scene and lamp list with blocks, roofs and pseudo-random lamps, and
 * supplies shapes for lighting worlds. The lighting area has to be set first, because the plane
 * writers index into the current scene and skip pixels outside it. Lamps are appended, so earlier
 * ones stay until the caller empties the list.
 */
#include "support/relight_fixtures.h"

#include "game/relight.h"

namespace test_support {
void clear_lighting_area(int x0, int y0, int w, int h) {
	// Another origin first, so that the planes are made anew.
	Relight::set_lighting_area(x0 - 1, y0, w, h);
	Relight::set_lighting_area(x0, y0, w, h);
}

// Later blocks overwrite earlier ones where they overlap. The height is stored in a byte, so it
// should lie within 0 to 255.
void plane_block(int x, int y, int w, int h, int height, bool actor) {
	Relight::Scene& s = Relight::scene();
	for (int py = y; py < y + h; ++py) {
		for (int px = x; px < x + w; ++px) {
			if (!s.inside(px, py)) {
				continue;
			}
			const size_t i = s.index(px, py);
			s.heights[i] = static_cast<uint8_t>(height);
			s.casters[i] = static_cast<uint8_t>(height);
			s.actors[i] = actor ? 1 : 0;
		}
	}
}

void plane_town(uint32_t seed) {
	const Relight::Scene& s = Relight::scene();
	auto next = [&](uint32_t n) {
		seed = seed * 1664525u + 1013904223u;
		// Dropping the low 8 bits avoids the short cycles that the low bits of such a generator
		// have. n must not be zero.
		return (seed >> 8) % n;
	};
	// One block per 900 pixels: a 320 x 200 area gets 71. Sides run from 4 to 43, so both
	// dimensions must be at least 44 for the position ranges to stay positive.
	for (int i = 0; i < s.width * s.height / 900; ++i) {
		const int bw = 4 + static_cast<int>(next(40));
		const int bh = 4 + static_cast<int>(next(40));
		const int x = static_cast<int>(next(static_cast<uint32_t>(s.width - bw)));
		const int y = static_cast<int>(next(static_cast<uint32_t>(s.height - bh)));
		plane_block(s.x0 + x, s.y0 + y, bw, bh, static_cast<int>(next(120)), next(8) == 0);
	}
}
// Marks roof pixels only; heights, casters and actors keep their values.
void plane_roof(int x, int y, int w, int h) {
	Relight::Scene& s = Relight::scene();
	for (int py = y; py < y + h; ++py) {
		for (int px = x; px < x + w; ++px) {
			if (s.inside(px, py)) {
				s.roofs[s.index(px, py)] = 1;
			}
		}
	}
}

Relight::Lamp lamp_at(float x, float y, float z, float radius, float intensity) {
	Relight::Lamp l;
	l.x = x;
	l.y = y;
	l.z = z;
	l.radius = radius;
	l.intensity = intensity;
	return l;
}

void scatter_lamps(int n, int w, int h, uint32_t seed) {
	auto next = [&](uint32_t m) {
		seed = seed * 1664525u + 1013904223u;
		return static_cast<float>((seed >> 8) % m);
	};
	for (int i = 0; i < n; ++i) {
		// Positions start at 0, not at the scene's origin. z is 0 to 39, the radius 20 to 119 and
		// the intensity 0.5 to 1.4; next returns a float, so the division by 10 keeps its
		// fraction.
		Relight::Lamp l = lamp_at(next(static_cast<uint32_t>(w)), next(static_cast<uint32_t>(h)), next(40),
		                          20 + next(100), 0.5f + next(10) / 10);
		// The differing periods mix the traits: lamp 9 is soft, glowing, flat and a window at
		// once, while lamp 1 only glows.
		l.soft_falloff = i % 3 == 0;
		l.white = i % 5 == 0;
		l.glow = i % 4 == 1;
		l.flat = i % 7 == 2;
		l.window = i % 6 == 3;
		l.burial_z = l.z + 4;
		l.inner_x = static_cast<int>(l.x);
		l.inner_y = static_cast<int>(l.y);
		Relight::lamps().push_back(l);
	}
}

World_shape lighting_shape(int number, int xt, int yt, int zt, int light) {
	World_shape s;
	s.shape = number;
	s.xtiles = xt;
	s.ytiles = yt;
	s.height = zt;
	s.light_source = light > 0;
	// With light 0 the shape gets no frame light; otherwise frame 0 carries it.
	if (light > 0) {
		s.frame_lights = {{0, light}};
	}
	return s;
}

std::vector<World_shape> lighting_world_shapes() {
	std::vector<World_shape> shapes = standard_world_shapes();
	shapes.push_back(lighting_shape(163, 4, 4, 5));
	shapes.push_back(lighting_shape(157, 1, 1, 1));
	shapes.push_back(lighting_shape(383, 1, 1, 1));
	shapes.push_back(lighting_shape(417, 1, 1, 0));
	shapes.push_back(lighting_shape(296, 1, 1, 1, 3));
	shapes.push_back(lighting_shape(322, 1, 3, 3));
	shapes.push_back(lighting_shape(438, 3, 1, 3));
	return shapes;
}
} // namespace test_support
