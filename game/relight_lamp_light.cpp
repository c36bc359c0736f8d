#include "game/relight.h"

#include "game/gamewin.h"
#include "game/row_pool.h"

#include <algorithm>
#include <cmath>

namespace {
// One lamp that may light part of the view.
struct Entry {
	const Relight::Lamp* lamp;
	int x0, x1; // columns [x0, x1) of the window
	int y0, y1;
	float colour[3];
};

std::vector<Entry> entries;
// The soft shadows' buffers: the light of blocked rays, its row sums and
// the target as it was before the lamps.
std::vector<float> occluded;
std::vector<float> row_sums;
std::vector<float> snapshot;

void lamp_colour(const Relight::Lamp& l, bool colour, float (&out)[3]) {
	auto set = [&](float r, float g, float b) {
		out[0] = r;
		out[1] = g;
		out[2] = b;
	};
	if (l.window) {
		colour ? set(1.05f, 0.98f, 0.88f) : set(1.05f, 1.00f, 1.00f);
	} else if (l.glow) {
		if (colour) {
			set(0.45f, 0.70f, 1.30f);
		} else if (l.white) {
			set(0.85f, 0.92f, 1.00f);
		} else {
			set(1, 1, 1);
		}
	} else if (l.white) {
		set(0.85f, 0.92f, 1.00f);
	} else {
		colour ? set(1.00f, 0.72f, 0.42f) : set(1, 1, 1);
	}
}
} // namespace

namespace Relight {
void add_lamps(Game_window* gwin, int x, int y, int w, int h, float s, bool sun_up, bool colour,
               std::vector<float>& target) {
	const std::vector<Lamp>& list = lamps();
	if (list.empty() || w <= 0 || h <= 0) {
		return;
	}
	const Scene& sc = scene();
	const float day = sun_up ? std::clamp(4 * s, 0.0f, 1.0f) : 0.0f;
	const bool dungeon = gwin && gwin->get_dungeon_level() != 0;
	const float night = dungeon ? 1.0f : 1 - day;
	constexpr float scale = 0.9f;

	entries.clear();
	for (const Lamp& l : list) {
		const int gx = static_cast<int>(l.x - l.z);
		const int gy = static_cast<int>(l.y - l.z);
		if (!l.unconditional) {
			const float b = l.flat ? l.burial_z : l.z;
			if (sc.inside(gx, gy) && static_cast<float>(sc.heights[sc.index(gx, gy)]) > b + 12) {
				continue;
			}
		}
		Entry e{};
		e.lamp = &l;
		const int reach = static_cast<int>(l.radius);
		e.x0 = std::max(x, gx - reach - 64);
		e.x1 = std::min(x + w, static_cast<int>(l.x + l.radius) + 2);
		e.y0 = std::max(y, gy - reach - 64);
		e.y1 = std::min(y + h, static_cast<int>(l.y + l.radius) + 2);
		if (e.x0 >= e.x1 || e.y0 >= e.y1) {
			continue;
		}
		lamp_colour(l, colour, e.colour);
		entries.push_back(e);
	}
	if (entries.empty()) {
		return;
	}
	const bool soft = settings().shadows;
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
	if (target.size() < size) {
		return;
	}
	if (soft) {
		occluded.assign(size, 0.0f);
		snapshot.assign(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(size));
	}
	const auto W = static_cast<size_t>(w);

	auto accumulate = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const int py = y + row;
			for (const Entry& e : entries) {
				if (py < e.y0 || py >= e.y1) {
					continue;
				}
				const Lamp& l = *e.lamp;
				for (int px = e.x0; px < e.x1; ++px) {
					if (!sc.inside(px, py)) {
						continue;
					}
					const size_t at = sc.index(px, py);
					const bool covered = sc.roofs[at] != 0;
					float v;
					if (l.window) {
						v = covered ? day : 0.0f;
					} else {
						v = covered ? std::max(night, 0.5f) : night;
					}
					if (l.glow && !l.unconditional) {
						v = std::max(v, 0.4f);
					}
					if (v <= 0.01f) {
						continue;
					}
					const size_t i = (static_cast<size_t>(row) * W + static_cast<size_t>(px - x)) * 3;
					float* out = target.data() + i;
					const float fx = static_cast<float>(px);
					const float fy = static_cast<float>(py);
					if (l.flat) {
						const float dist = std::sqrt((fx - l.x) * (fx - l.x) + (fy - l.y) * (fy - l.y));
						if (dist >= l.radius) {
							continue;
						}
						const float fall = 1 - dist / l.radius;
						const float light = v * scale * l.intensity * fall * fall;
						for (int c = 0; c < 3; ++c) {
							out[c] += light * e.colour[c];
						}
						continue;
					}
					const float height = sc.heights[at];
					const float dx = l.x - (fx + height);
					const float dy = l.y - (fy + height);
					const float dz = l.z - height;
					const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
					if (len >= l.radius) {
						continue;
					}
					const float m = 1 - len / l.radius;
					const float fall = l.soft_falloff ? 0.75f * std::min(1.0f, 1.6f * m) : m * m;
					float light = v * scale * l.intensity * fall;
					if (light < 0.004f) {
						continue;
					}
					const bool above = height > l.z + 4;
					bool blocked = false;
					if (!above) {
						const float step = std::max(3.0f, len / 16);
						for (float t = 4; t < len - 6; t += step) {
							const float q = height + t * dz / len;
							const int sx = static_cast<int>(fx + height + t * dx / len - q);
							const int sy = static_cast<int>(fy + height + t * dy / len - q);
							if (sc.inside(sx, sy) && q + 9 < static_cast<float>(sc.heights[sc.index(sx, sy)])) {
								blocked = true;
								break;
							}
						}
						if (blocked && !soft) {
							continue;
						}
					}
					const float reach = std::max(len, 1.0f);
					float cosine = dz / reach;
					if (sc.faces[at] == 1) {
						cosine = dx / reach;
					} else if (sc.faces[at] == 2) {
						cosine = dy / reach;
					}
					if (above) {
						light *= 0.45f;
					} else if (!l.glow) {
						light *= 0.4f + 0.6f * std::max(cosine, 0.0f);
					}
					for (int c = 0; c < 3; ++c) {
						out[c] += light * e.colour[c];
					}
					if (blocked) {
						float* lost = occluded.data() + i;
						for (int c = 0; c < 3; ++c) {
							lost[c] += light * e.colour[c];
						}
					}
				}
			}
		}
	};
	Row_pool& pool = row_pool();
	pool.run_rows(h, accumulate);
	if (!soft) {
		return;
	}
	// The blocked light taken away again through a 5 x 5 box, never below
	// the light the pixel had before the lamps.
	row_sums.resize(size);
	auto across = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const float* in = occluded.data() + static_cast<size_t>(row) * W * 3;
			float* out = row_sums.data() + static_cast<size_t>(row) * W * 3;
			for (int col = 0; col < w; ++col) {
				for (int c = 0; c < 3; ++c) {
					float sum = 0;
					for (int d = -2; d <= 2; ++d) {
						sum += in[static_cast<size_t>(std::clamp(col + d, 0, w - 1)) * 3 + static_cast<size_t>(c)];
					}
					out[static_cast<size_t>(col) * 3 + static_cast<size_t>(c)] = sum;
				}
			}
		}
	};
	pool.run_rows(h, across);
	auto down = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			for (int col = 0; col < w; ++col) {
				const size_t i = (static_cast<size_t>(row) * W + static_cast<size_t>(col)) * 3;
				for (int c = 0; c < 3; ++c) {
					float sum = 0;
					for (int d = -2; d <= 2; ++d) {
						const auto r = static_cast<size_t>(std::clamp(row + d, 0, h - 1));
						sum += row_sums[(r * W + static_cast<size_t>(col)) * 3 + static_cast<size_t>(c)];
					}
					const float lost = sum / 25;
					target[i + static_cast<size_t>(c)] =
					    std::max(target[i + static_cast<size_t>(c)] - lost, snapshot[i + static_cast<size_t>(c)]);
				}
			}
		}
	};
	pool.run_rows(h, down);
}
} // namespace Relight
