#include "game/relight.h"

#include "game/gamewin.h"
#include "game/row_pool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {
std::vector<float> light;
std::vector<float> lamp_light;
std::vector<uint8_t> daylit;
std::vector<uint16_t> spill_distance;
std::vector<uint8_t> spill_source;
std::vector<uint8_t> spill_kind;
std::vector<uint8_t> window_light;
// Room numbers over the whole lighting area (-1: none) and whether each
// room is daylit.
std::vector<int> room_of;
std::vector<uint8_t> room_daylit;
std::vector<int> room_queue;
bool use_old_march = false;

constexpr float strength_factors[3] = {0.18f, 0.30f, 0.45f};
constexpr float sun_boosts[3] = {0.0f, 0.12f, 0.25f};
constexpr float edge_darkening[3] = {0.0f, 0.35f, 0.55f};
constexpr int radii[2] = {3, 7};
constexpr int directions[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
constexpr uint16_t unreached = 65535;

int setting_index(int v) {
	return std::clamp(v, 0, 2);
}

void size_view(std::vector<float>& buffer, int w, int h) {
	buffer.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
}

template <class T>
void size_view(std::vector<T>& buffer, int w, int h, T fill) {
	buffer.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
}

// Rounds to the nearest integer, halves away from zero. Within 2^23 the
// truncation and the fraction left are exact, so no call is needed.
int nint(float v) {
	if (!(std::fabs(v) < 8388608.0f)) {
		return static_cast<int>(std::lround(v));
	}
	int i = static_cast<int>(v);
	const float fraction = v - static_cast<float>(i);
	if (fraction >= 0.5f) {
		++i;
	} else if (fraction <= -0.5f) {
		--i;
	}
	return i;
}

bool is_floor(const Relight::Scene& s, size_t i) {
	const int height = s.actors[i] ? s.ground_save[i] : s.heights[i];
	return height <= s.roof_height + 8;
}

// A pixel of the lighting area for the room search: not under a roof and no
// floor, open floor, covered floor, or covered and no floor.
constexpr uint8_t open_floor = 1;
constexpr uint8_t covered_floor = 2;
constexpr uint8_t covered_wall = 3;
std::vector<uint8_t> floor_kinds;

uint8_t floor_kind(const Relight::Scene& s, size_t i) {
	const bool floor = is_floor(s, i);
	if (s.roofs[i] == 0) {
		return floor ? open_floor : 0;
	}
	return floor ? covered_floor : covered_wall;
}

// Row sums kept between frames for the box counts below.
std::vector<uint16_t> relight_light_row_sums;

// For every pixel of a w x h byte buffer, the number of set bytes in the
// (2r + 1)^2 box around it, the box clamped to the buffer (edge pixels
// repeated), into counts. Each row's sliding sums along it first, then per
// band of rows a column sum carried from row to row: a pixel costs a few
// additions whatever the box's size.
void box_counts(Row_pool& pool, const std::vector<uint8_t>& buffer, int w, int h, int r,
                std::vector<uint16_t>& counts) {
	const auto W = static_cast<size_t>(w);
	relight_light_row_sums.resize(W * static_cast<size_t>(h));
	counts.resize(W * static_cast<size_t>(h));
	const auto clamp_col = [w](int c) { return static_cast<size_t>(std::clamp(c, 0, w - 1)); };
	pool.run_rows(h, [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const uint8_t* line = buffer.data() + static_cast<size_t>(row) * W;
			uint16_t* out = relight_light_row_sums.data() + static_cast<size_t>(row) * W;
			int sum = 0;
			for (int dx = -r; dx <= r; ++dx) {
				sum += line[clamp_col(dx)] != 0 ? 1 : 0;
			}
			out[0] = static_cast<uint16_t>(sum);
			for (int col = 1; col < w; ++col) {
				sum += (line[clamp_col(col + r)] != 0 ? 1 : 0) - (line[clamp_col(col - r - 1)] != 0 ? 1 : 0);
				out[col] = static_cast<uint16_t>(sum);
			}
		}
	});
	const auto row_of = [&](int row) { return relight_light_row_sums.data() + static_cast<size_t>(std::clamp(row, 0, h - 1)) * W; };
	pool.run_rows(h, [&](int begin, int end) {
		// Per thread, kept between jobs.
		thread_local std::vector<int> column;
		column.assign(W, 0);
		for (int dy = -r; dy <= r; ++dy) {
			const uint16_t* line = row_of(begin + dy);
			for (size_t col = 0; col < W; ++col) {
				column[col] += line[col];
			}
		}
		for (int row = begin; row < end; ++row) {
			if (row > begin) {
				const uint16_t* coming = row_of(row + r);
				const uint16_t* going = row_of(row - r - 1);
				for (size_t col = 0; col < W; ++col) {
					column[col] += coming[col] - going[col];
				}
			}
			uint16_t* out = counts.data() + static_cast<size_t>(row) * W;
			for (size_t col = 0; col < W; ++col) {
				out[col] = static_cast<uint16_t>(column[col]);
			}
		}
	});
}
} // namespace

namespace Relight {
std::vector<float>& light_buffer() {
	return light;
}

std::vector<float>& lamp_light_buffer() {
	return lamp_light;
}

std::vector<uint8_t>& daylit_rooms() {
	return daylit;
}

void set_old_march(bool on) {
	use_old_march = on;
}

bool old_march() {
	return use_old_march;
}

void find_daylit_rooms() {
	const Scene& s = scene();
	const int w = s.width;
	const int h = s.height;
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
	room_of.resize(size);
	floor_kinds.resize(size);
	room_daylit.clear();
	// What each pixel is, and no room yet, a band of rows per row function.
	Row_pool& pool = row_pool();
	pool.run_rows(h, [&](int begin, int end) {
		const size_t from = static_cast<size_t>(begin) * static_cast<size_t>(w);
		const size_t to = static_cast<size_t>(end) * static_cast<size_t>(w);
		for (size_t i = from; i < to; ++i) {
			floor_kinds[i] = floor_kind(s, i);
			room_of[i] = -1;
		}
	});
	const uint8_t* const kinds = floor_kinds.data();
	auto neighbours = [&](size_t i, auto&& visit) {
		const int x = static_cast<int>(i % static_cast<size_t>(w));
		const int y = static_cast<int>(i / static_cast<size_t>(w));
		if (x + 1 < w) {
			visit(i + 1);
		}
		if (x > 0) {
			visit(i - 1);
		}
		if (y + 1 < h) {
			visit(i + static_cast<size_t>(w));
		}
		if (y > 0) {
			visit(i - static_cast<size_t>(w));
		}
	};
	for (size_t start = 0; start < size; ++start) {
		if (room_of[start] != -1 || kinds[start] != covered_floor) {
			continue;
		}
		const int room = static_cast<int>(room_daylit.size());
		uint8_t lit = 0;
		room_queue.clear();
		room_queue.push_back(static_cast<int>(start));
		room_of[start] = room;
		for (size_t head = 0; head < room_queue.size(); ++head) {
			const auto i = static_cast<size_t>(room_queue[head]);
			neighbours(i, [&](size_t j) {
				if (kinds[j] == open_floor) {
					lit = 1;
				} else if (room_of[j] == -1 && kinds[j] == covered_floor) {
					room_of[j] = room;
					room_queue.push_back(static_cast<int>(j));
				}
			});
		}
		room_daylit.push_back(lit);
	}
	for (const Lamp& lamp : lamps()) {
		if (!lamp.window) {
			continue;
		}
		bool found = false;
		for (int half = 0; half <= 6 && !found; ++half) {
			for (int py = lamp.inner_y - half; py <= lamp.inner_y + half && !found; ++py) {
				for (int px = lamp.inner_x - half; px <= lamp.inner_x + half; ++px) {
					if (!s.inside(px, py)) {
						continue;
					}
					const int room = room_of[s.index(px, py)];
					if (room >= 0) {
						room_daylit[static_cast<size_t>(room)] = 1;
						found = true;
						break;
					}
				}
			}
		}
	}
	// Walls and furniture under the roof join the room they stand in.
	room_queue.clear();
	for (size_t i = 0; i < size; ++i) {
		if (room_of[i] >= 0) {
			room_queue.push_back(static_cast<int>(i));
		}
	}
	for (size_t head = 0; head < room_queue.size(); ++head) {
		const auto i = static_cast<size_t>(room_queue[head]);
		neighbours(i, [&](size_t j) {
			if (room_of[j] == -1 && kinds[j] >= covered_floor) {
				room_of[j] = room_of[i];
				room_queue.push_back(static_cast<int>(j));
			}
		});
	}
}

void daylit_room_mask(int x, int y, int w, int h) {
	find_daylit_rooms();
	const Scene& s = scene();
	size_view(daylit, w, h, uint8_t{0});
	row_pool().run_rows(h, [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			for (int col = 0; col < w; ++col) {
				if (!s.inside(x + col, y + row)) {
					continue;
				}
				const int room = room_of[s.index(x + col, y + row)];
				if (room >= 0 && room_daylit[static_cast<size_t>(room)] != 0) {
					daylit[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] = 1;
				}
			}
		}
	});
}

void compute_light(Game_window* gwin, int x, int y, int w, int h, float hour) {
	if (w <= 0 || h <= 0) {
		return;
	}
	const Relight_settings& set = settings();
	const Scene& s = scene();
	if (!s.inside(x, y) || !s.inside(x + w - 1, y + h - 1)) {
		// Only views inside the lighting area have planes to light them by.
		size_view(light, w, h);
		std::fill(light.begin(), light.end(), 1.0f);
		return;
	}
	const bool dungeon = gwin && gwin->get_dungeon_level() != 0;
	const bool colour = set.colour && debug_view() == 0;

	// The sun and the sky, once per frame.
	const float a = (hour - 6) * std::numbers::pi_v<float> / 12;
	const float sn = std::sin(a);
	const float cs = std::cos(a);
	const float v = overcast_level();
	const float cloud = v * v * (3 - 2 * v);
	const float g = 1 - cloud;
	const float o = strength_factors[setting_index(set.strength)];
	bool sun_up = false;
	float shade = 0;
	float sun_light = 1;
	float indoor_dark = 0;
	const float m = std::min(1.0f, 4 * sn);
	if (!dungeon) {
		sun_up = sn > 0.05f;
		if (sun_up) {
			shade = o * g * m;
			indoor_dark = m * (0.4f * o + 0.2f);
			sun_light = 1 + sun_boosts[setting_index(set.sunlight)] * g * m;
		}
	}
	const float occlusion_strength = (0.5f * o + 0.15f) * (1 - 0.5f * cloud);
	const float k = std::tan(0.78f * sn + 0.1f);
	const float n = std::sqrt(cs * cs + sn * sn);
	const float gx = cs / n;
	const float gy = -sn / n;
	const float dx = gx - k;
	const float dy = gy - k;
	const float big_f = std::sqrt(1 + k * k);
	const float face_light[3] = {k / big_f, std::max(0.0f, gx / big_f), std::max(0.0f, gy / big_f)};
	const float e = std::clamp(2 * sn, 0.0f, 1.0f);
	float warm[3] = {1, 1, 1};
	float shade_tint[3] = {1, 1, 1};
	if (colour) {
		const float from[3] = {1.12f, 0.92f, 0.72f};
		const float to[3] = {1.03f, 1.00f, 0.95f};
		for (int c = 0; c < 3; ++c) {
			warm[c] = 1 + g * (from[c] + (to[c] - from[c]) * e - 1);
		}
		shade_tint[0] = 1 - 0.08f * g;
		shade_tint[1] = 1 - 0.03f * g;
		shade_tint[2] = 1 + 0.10f * g;
	}
	Row_pool& pool = row_pool();
	const auto W = static_cast<size_t>(w);

	// The sun shadow mask; everything under a roof is out of the sun.
	std::vector<uint8_t>& mask = sun_shadow_mask();
	size_view(mask, w, h, uint8_t{0});
	if (sun_up) {
		if (use_old_march) {
			const int highest = s.casters.empty() ? 0 : *std::max_element(s.casters.begin(), s.casters.end());
			march_shadows(x, y, w, h, dx, dy, k, 5, highest);
		} else {
			sweep_shadows(x, y, w, h, dx, dy, k, 5);
		}
		auto roofs = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				for (int col = 0; col < w; ++col) {
					if (s.inside(x + col, y + row) && s.roofs[s.index(x + col, y + row)] != 0) {
						mask[static_cast<size_t>(row) * W + static_cast<size_t>(col)] = 1;
					}
				}
			}
		};
		pool.run_rows(h, roofs);
	}

	const float lit_room = 0.06f * m;
	const bool rooms = indoor_dark > 0;
	if (rooms) {
		daylit_room_mask(x, y, w, h);
	} else {
		daylit.clear();
	}

	size_view(light, w, h);
	const int r = set.shadows ? 2 : 0;
	const float box = static_cast<float>((2 * r + 1) * (2 * r + 1));
	// Per frame buffers, kept between frames.
	static std::vector<uint16_t> shadow_counts;
	if (sun_up && shade > 0) {
		box_counts(pool, mask, w, h, r, shadow_counts);
	}
	// The sixteen neighbours as offsets into the planes, for the pixels whose
	// neighbours all lie inside them.
	constexpr int reach = radii[1];
	std::array<ptrdiff_t, 16> neighbour_at{};
	for (size_t ri = 0; ri < 2; ++ri) {
		for (size_t di = 0; di < 8; ++di) {
			const ptrdiff_t step = directions[di][0] + directions[di][1] * static_cast<ptrdiff_t>(s.width);
			neighbour_at[ri * 8 + di] = static_cast<ptrdiff_t>(radii[ri]) * step;
		}
	}
	const uint8_t* const heights = s.heights.data();
	const uint8_t* const bases = s.bases.data();
	auto main_pass = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const int py = y + row;
			const bool rows_inside = py - reach >= s.y0 && py + reach < s.y1;
			for (int col = 0; col < w; ++col) {
				const int px = x + col;
				float* out = light.data() + (static_cast<size_t>(row) * W + static_cast<size_t>(col)) * 3;
				const size_t at = s.index(px, py);
				const int height = heights[at];
				float total = 0;
				if (rows_inside && px - reach >= s.x0 && px + reach < s.x1) {
					for (size_t ri = 0; ri < 2; ++ri) {
						const float over = 1.5f * static_cast<float>(radii[ri]);
						for (size_t di = 0; di < 8; ++di) {
							const auto q = static_cast<size_t>(static_cast<ptrdiff_t>(at) + neighbour_at[ri * 8 + di]);
							const int rise = heights[q] - height;
							if (rise > 5 && bases[q] <= height + 5) {
								total += std::min(1.0f, static_cast<float>(rise - 5) / over);
							}
						}
					}
				} else {
					for (const int radius : radii) {
						for (const auto& d : directions) {
							const int qx = px + radius * d[0];
							const int qy = py + radius * d[1];
							if (!s.inside(qx, qy)) {
								continue;
							}
							const size_t q = s.index(qx, qy);
							const int rise = heights[q] - height;
							if (rise > 5 && bases[q] <= height + 5) {
								total += std::min(1.0f, static_cast<float>(rise - 5) /
								                            (1.5f * static_cast<float>(radius)));
							}
						}
					}
				}
				const float ao = 1 - total * occlusion_strength / 16;
				if (!sun_up) {
					out[0] = out[1] = out[2] = ao;
					continue;
				}
				float share = 0;
				if (shade > 0) {
					const size_t i = static_cast<size_t>(row) * W + static_cast<size_t>(col);
					share = static_cast<float>(shadow_counts[i]) / box;
				}
				const float f = face_light[std::min<int>(s.faces[at], 2)];
				const float d = std::clamp((f - face_light[0]) * 0.6f + 1, 0.75f, 1.3f);
				const float sun = ((d - 1) * g + 1) * (1 - share) * sun_light;
				float dark = shade;
				if (s.roofs[at] != 0) {
					dark = rooms && daylit[static_cast<size_t>(row) * W + static_cast<size_t>(col)] != 0 ? lit_room
					                                                                                      : indoor_dark;
				}
				const float sky = share * (1 - dark);
				for (int c = 0; c < 3; ++c) {
					out[c] = ao * (warm[c] * sun + shade_tint[c] * sky);
				}
			}
		}
	};
	pool.run_rows(h, main_pass);

	const float tint[3] = {warm[0], warm[1], warm[2]};
	const bool indoors = sun_up && s.under_roof && indoor_dark > 0;
	if (indoors) {
		// Daylight spilling in through doorways: a chamfer distance from the
		// open floor, on the calling thread (each pass reads its own
		// results).
		const size_t pixels = W * static_cast<size_t>(h);
		spill_distance.resize(pixels);
		spill_source.resize(pixels);
		spill_kind.resize(pixels);
		pool.run_rows(h, [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				for (int col = 0; col < w; ++col) {
					const size_t i = static_cast<size_t>(row) * W + static_cast<size_t>(col);
					const uint8_t kind = floor_kind(s, s.index(x + col, y + row));
					spill_kind[i] = kind;
					if (kind == open_floor) {
						spill_distance[i] = 0;
						spill_source[i] = mask[i] == 0 ? 255 : 140;
					} else {
						spill_distance[i] = unreached;
						spill_source[i] = 0;
					}
				}
			}
		});
		// Only covered floor takes a distance; open floor holds 0 already.
		uint16_t* const dist = spill_distance.data();
		uint8_t* const source = spill_source.data();
		const uint8_t* const kinds = spill_kind.data();
		const auto take = [&](size_t i, size_t j, int cost) {
			if (dist[j] == unreached) {
				return;
			}
			const int through = dist[j] + cost;
			if (through < dist[i]) {
				dist[i] = static_cast<uint16_t>(std::min(through, 65534));
				source[i] = source[j];
			}
		};
		for (int row = 0; row < h; ++row) {
			const size_t line = static_cast<size_t>(row) * W;
			for (int col = 0; col < w; ++col) {
				const size_t i = line + static_cast<size_t>(col);
				if (kinds[i] != covered_floor) {
					continue;
				}
				if (col > 0) {
					take(i, i - 1, 3);
				}
				if (row > 0) {
					take(i, i - W, 3);
					if (col > 0) {
						take(i, i - W - 1, 4);
					}
					if (col + 1 < w) {
						take(i, i - W + 1, 4);
					}
				}
			}
		}
		for (int row = h - 1; row >= 0; --row) {
			const size_t line = static_cast<size_t>(row) * W;
			for (int col = w - 1; col >= 0; --col) {
				const size_t i = line + static_cast<size_t>(col);
				if (kinds[i] != covered_floor) {
					continue;
				}
				if (col + 1 < w) {
					take(i, i + 1, 3);
				}
				if (row + 1 < h) {
					take(i, i + W, 3);
					if (col + 1 < w) {
						take(i, i + W + 1, 4);
					}
					if (col > 0) {
						take(i, i + W - 1, 4);
					}
				}
			}
		}
		auto spill = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				for (int col = 0; col < w; ++col) {
					const size_t i = static_cast<size_t>(row) * W + static_cast<size_t>(col);
					const int dist = spill_distance[i];
					if (s.roofs[s.index(x + col, y + row)] == 0 || dist <= 0 || dist >= 168) {
						continue;
					}
					const float fall = 1 - static_cast<float>(dist) / 168;
					const float amount = static_cast<float>(spill_source[i]) / 255 * 0.75f * fall * fall * m;
					float* out = light.data() + i * 3;
					for (int c = 0; c < 3; ++c) {
						out[c] += (tint[c] * sun_light - out[c]) * amount;
					}
				}
			}
		};
		pool.run_rows(h, spill);
	}

	if (indoors && g > 0) {
		// Sun rays through windows: from each floor pixel under the roof up
		// toward the sun, until they leave the roof or hit a wall.
		size_view(window_light, w, h, uint8_t{0});
		const int roof = s.roof_height;
		// The ray's steps and their screen offsets are the same from every
		// pixel: reckoned once.
		constexpr int most_steps = 95;
		float step_j[most_steps];
		int step_x[most_steps];
		int step_y[most_steps];
		{
			float j = 1.5f;
			for (int step = 0; step < most_steps; ++step, j += 1) {
				step_j[step] = j;
				step_x[step] = nint(dx * j);
				step_y[step] = nint(dy * j);
			}
		}
		auto rays = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				for (int col = 0; col < w; ++col) {
					const int px = x + col;
					const int py = y + row;
					const size_t at = s.index(px, py);
					const int h0 = s.heights[at];
					if (s.roofs[at] == 0 || h0 > roof + 8) {
						continue;
					}
					for (int step = 0; step < most_steps; ++step) {
						const float ray = static_cast<float>(h0) + step_j[step] * k;
						if (ray > static_cast<float>(roof + 26)) {
							break;
						}
						const int qx = px + step_x[step];
						const int qy = py + step_y[step];
						if (!s.inside(qx, qy)) {
							break;
						}
						const size_t q = s.index(qx, qy);
						if (static_cast<float>(s.heights[q]) > ray + 5) {
							break;
						}
						if (s.roofs[q] == 0) {
							const int qc = qx - x;
							const int qr = qy - y;
							const bool outside = qc < 0 || qc >= w || qr < 0 || qr >= h;
							if (outside || mask[static_cast<size_t>(qr) * W + static_cast<size_t>(qc)] == 0) {
								window_light[static_cast<size_t>(row) * W + static_cast<size_t>(col)] = 1;
							}
							break;
						}
					}
				}
			}
		};
		pool.run_rows(h, rays);
		static std::vector<uint16_t> window_counts;
		box_counts(pool, window_light, w, h, r, window_counts);
		auto mix_in = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				for (int col = 0; col < w; ++col) {
					const int count = window_counts[static_cast<size_t>(row) * W + static_cast<size_t>(col)];
					if (count <= 0) {
						continue;
					}
					const float mix = g * 0.9f * m * static_cast<float>(count) / box;
					float* out = light.data() + (static_cast<size_t>(row) * W + static_cast<size_t>(col)) * 3;
					for (int c = 0; c < 3; ++c) {
						out[c] += (tint[c] * 1.08f * sun_light - out[c]) * mix;
					}
				}
			}
		};
		pool.run_rows(h, mix_in);
	}

	if (set.night_edges > 0 && debug_view() == 0) {
		const float night = dungeon ? 0.7f : 1 - std::clamp(4 * (sn + 0.05f), 0.0f, 1.0f);
		const float q = night * edge_darkening[setting_index(set.night_edges)];
		if (q > 0.01f && gwin) {
			const float half_w = static_cast<float>(gwin->get_game_width()) / 2;
			const float half_h = static_cast<float>(gwin->get_game_height()) / 2;
			auto edges = [&](int begin, int end) {
				for (int row = begin; row < end; ++row) {
					const float ry = (static_cast<float>(y + row) - half_h) / half_h;
					for (int col = 0; col < w; ++col) {
						const float rx = (static_cast<float>(x + col) - half_w) / half_w;
						const float rr = std::clamp((std::sqrt(rx * rx + ry * ry) - 0.45f) / 0.95f, 0.0f, 1.0f);
						const float keep = 1 - rr * rr * (3 - 2 * rr) * q;
						float* out = light.data() + (static_cast<size_t>(row) * W + static_cast<size_t>(col)) * 3;
						out[0] *= keep;
						out[1] *= keep;
						out[2] *= keep;
					}
				}
			};
			pool.run_rows(h, edges);
		}
	}

	if (colour) {
		size_view(lamp_light, w, h);
		pool.run_rows(h, [&](int begin, int end) {
			std::fill(lamp_light.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(begin) * W * 3),
			          lamp_light.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(end) * W * 3), 0.0f);
		});
		add_lamps(gwin, x, y, w, h, sn, sun_up, true, lamp_light);
	} else {
		add_lamps(gwin, x, y, w, h, sn, sun_up, false, light);
	}
}
} // namespace Relight
