#include "game/relight.h"

#include "game/row_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
std::vector<uint8_t> mask;
std::vector<int> offsets;

void size_mask(int w, int h) {
	const size_t size = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h));
	if (mask.size() != size) {
		mask.assign(size, 0);
	}
}
} // namespace

namespace Relight {
std::vector<uint8_t>& sun_shadow_mask() {
	return mask;
}

void sweep_shadows(int x, int y, int w, int h, float dx, float dy, float k, float bias) {
	size_mask(w, h);
	const Scene& s = scene();
	const bool x_major = std::fabs(dx) >= std::fabs(dy);
	const float major = x_major ? dx : dy;
	const float minor = x_major ? dy : dx;
	// A sun term that is no number casts no shadow; letting it through would
	// turn NaN into line lengths.
	const bool finite = std::isfinite(dx) && std::isfinite(dy) && std::isfinite(k) && std::isfinite(bias);
	if (!finite || std::fabs(major) < 0.0001f || s.width <= 0 || s.height <= 0 || w <= 0 || h <= 0) {
		return;
	}
	const int lm = x_major ? s.width : s.height;
	const int across = x_major ? s.height : s.width;
	const float amag = std::fabs(major);
	const float kstep = k / amag;
	const int sign = major > 0 ? 1 : -1;
	// No line is longer than the area, so reaches past it are cut there
	// before they become integers.
	const auto reach = [lm](float v) { return static_cast<int>(std::min(std::ceil(v), static_cast<float>(lm) + 1)); };
	const int c1 = std::max(1, reach(1.5f * amag));
	const int c2 = std::max(c1, reach(240.0f * amag) - 1);
	const float actor_bias = std::max(0.0f, bias - 1);

	offsets.resize(static_cast<size_t>(lm));
	const float slope = minor / major;
	for (int i = 0; i < lm; ++i) {
		offsets[static_cast<size_t>(i)] = static_cast<int>(std::floor(static_cast<float>(i) * slope + 0.5f));
	}
	const int m = offsets[static_cast<size_t>(lm - 1)];
	const int first_line = -std::max(0, m);
	const int lines = across - 1 - std::min(0, m) - first_line + 1;

	auto run_lines = [&](int begin, int end) {
		// Per thread, kept between jobs: a line is at most the area long.
		thread_local std::vector<size_t> where;
		thread_local std::vector<int> column;
		thread_local std::vector<int> row;
		thread_local std::vector<float> values;
		thread_local std::vector<int> window;
		where.resize(static_cast<size_t>(lm));
		column.resize(static_cast<size_t>(lm));
		row.resize(static_cast<size_t>(lm));
		values.resize(static_cast<size_t>(lm));
		window.resize(static_cast<size_t>(lm));
		for (int line = begin; line < end; ++line) {
			const int start = first_line + line;
			int count = 0;
			for (int step = 0; step < lm; ++step) {
				const int i = sign > 0 ? step : lm - 1 - step;
				const int c = start + offsets[static_cast<size_t>(i)];
				if (c < 0 || c >= across) {
					if (count > 0) {
						break;
					}
					continue;
				}
				const int ax = x_major ? i : c;
				const int ay = x_major ? c : i;
				const size_t at = static_cast<size_t>(ay) * static_cast<size_t>(s.width) + static_cast<size_t>(ax);
				where[static_cast<size_t>(count)] = at;
				column[static_cast<size_t>(count)] = s.x0 + ax;
				row[static_cast<size_t>(count)] = s.y0 + ay;
				const float lift = s.actors[at] ? actor_bias : 0.0f;
				values[static_cast<size_t>(count)] =
				    static_cast<float>(s.casters[at]) + lift - static_cast<float>(count) * kstep;
				++count;
			}
			int front = 0;
			int back = 0; // one past the last
			for (int p = count - 1; p >= 0; --p) {
				const int add = p + c1;
				if (add < count) {
					const float v = values[static_cast<size_t>(add)];
					while (back > front && values[static_cast<size_t>(window[static_cast<size_t>(back - 1)])] <= v) {
						--back;
					}
					window[static_cast<size_t>(back++)] = add;
				}
				while (back > front && window[static_cast<size_t>(front)] > p + c2) {
					++front;
				}
				if (back == front) {
					continue;
				}
				const size_t at = where[static_cast<size_t>(p)];
				const int px = column[static_cast<size_t>(p)];
				const int py = row[static_cast<size_t>(p)];
				if (px < x || px >= x + w || py < y || py >= y + h) {
					continue;
				}
				const float lift = s.actors[at] ? actor_bias : 0.0f;
				const float caster = static_cast<float>(p) * kstep + values[static_cast<size_t>(window[static_cast<size_t>(front)])];
				if (caster > static_cast<float>(s.heights[at]) + bias + lift) {
					mask[static_cast<size_t>(py - y) * static_cast<size_t>(w) + static_cast<size_t>(px - x)] = 1;
				}
			}
		}
	};
	row_pool().run_rows(lines, run_lines);
}

void march_shadows(int x, int y, int w, int h, float dx, float dy, float k, float bias, int highest_caster) {
	size_mask(w, h);
	const Scene& s = scene();
	auto run = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const int py = y + row;
			for (int col = 0; col < w; ++col) {
				const int px = x + col;
				if (!s.inside(px, py)) {
					continue;
				}
				const float h0 = s.heights[s.index(px, py)];
				for (float j = 1.5f; j < 240.0f; j += j < 12.0f ? 1.0f : 2.0f) {
					const float ray = h0 + j * k;
					if (ray > static_cast<float>(highest_caster)) {
						break;
					}
					const int qx = px + static_cast<int>(std::lround(dx * j));
					const int qy = py + static_cast<int>(std::lround(dy * j));
					if (s.inside(qx, qy) && ray + bias < static_cast<float>(s.casters[s.index(qx, qy)])) {
						mask[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] = 1;
						break;
					}
				}
			}
		}
	};
	row_pool().run_rows(h, run);
}
} // namespace Relight
