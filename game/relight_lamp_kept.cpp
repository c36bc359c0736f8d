#include "game/relight_lamp_kept.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A ray's samples lie on the way from its pixel to the lamp's ground point
// (x - z, y - z), within a few hundredths of a pixel while every number is
// this small (far less for the area's own); their columns and rows are cut
// towards zero, so a pixel is read only by a way that passes less than a
// pixel and that from it. This margin takes all of that in.
constexpr int way_margin = 2;
constexpr float largest_kept = 65536.0f;

// More rectangles of change than this are taken as the one around them all.
constexpr size_t most_changes = 16;

int whole(double v) {
	return static_cast<int>(std::clamp(v, -1e8, 1e8));
}
} // namespace

namespace Relight {
Kept_rays& kept_rays() {
	static Kept_rays kept;
	return kept;
}

void Kept_rays::forget() {
	for (auto& r : records) {
		r->valid = false;
	}
	all_changed = true;
	area_width = -1;
	area_height = -1;
	heights.clear();
}

void Kept_rays::find_changes(const Scene& sc) {
	changes.clear();
	const size_t size = sc.heights.size();
	const bool same_area = sc.x0 == area_x0 && sc.y0 == area_y0 && sc.width == area_width &&
	                       sc.height == area_height && sc.x1 == area_x1 && sc.y1 == area_y1 && heights.size() == size && sc.width >= 0 && sc.height >= 0 &&
	                       size == static_cast<size_t>(sc.width) * static_cast<size_t>(sc.height);
	if (!same_area) {
		all_changed = true;
		area_x0 = sc.x0;
		area_y0 = sc.y0;
		area_width = sc.width;
		area_height = sc.height;
		area_x1 = sc.x1;
		area_y1 = sc.y1;
		heights.assign(sc.heights.begin(), sc.heights.end());
		return;
	}
	all_changed = false;
	const auto w = static_cast<size_t>(sc.width);
	for (int row = 0; row < sc.height; ++row) {
		const uint8_t* now = sc.heights.data() + static_cast<size_t>(row) * w;
		uint8_t* was = heights.data() + static_cast<size_t>(row) * w;
		if (std::memcmp(now, was, w) == 0) {
			continue;
		}
		size_t first = 0;
		while (now[first] == was[first]) {
			++first;
		}
		size_t last = w - 1;
		while (now[last] == was[last]) {
			--last;
		}
		std::memcpy(was + first, now + first, last - first + 1);
		const Changed c{sc.x0 + static_cast<int>(first), sc.x0 + static_cast<int>(last), sc.y0 + row, sc.y0 + row};
		// A change in the row below the last one's widens it.
		if (!changes.empty() && changes.back().y1 == c.y0 - 1) {
			Changed& b = changes.back();
			b.x0 = std::min(b.x0, c.x0);
			b.x1 = std::max(b.x1, c.x1);
			b.y1 = c.y1;
		} else {
			changes.push_back(c);
		}
	}
	if (changes.size() > most_changes) {
		Changed all = changes.front();
		for (const Changed& c : changes) {
			all.x0 = std::min(all.x0, c.x0);
			all.x1 = std::max(all.x1, c.x1);
			all.y0 = std::min(all.y0, c.y0);
			all.y1 = std::max(all.y1, c.y1);
		}
		changes.assign(1, all);
	}
	// A change over half the area or more (the view scrolled) is taken as
	// one of everything: little would be kept, at the cost of keeping.
	int64_t changed = 0;
	for (const Changed& c : changes) {
		changed += static_cast<int64_t>(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1);
	}
	if (2 * changed >= static_cast<int64_t>(sc.width) * sc.height && !changes.empty()) {
		all_changed = true;
		changes.clear();
	}
}

// A pixel (px, py)'s ray meets the change only if its way, the columns
// [min(px, gx) - margin, max(px, gx) + margin] and likewise the rows, meets
// the changed rectangle. Along each axis that holds for every pixel when
// the lamp's ground point is near the change, else for the pixels on the
// change's side beyond it. Where the change, with the margin, lies wholly
// above or below the ground point, a pixel's way meets it only if the
// pixel lies in the change's shadow from the ground point: in each row on
// the change's side, the columns between the rays from the ground point
// through the change's corners. The answers of those pixels are forgotten.
void Kept_rays::forget_changed(Ray_answers& a) const {
	const double gx = static_cast<double>(a.x) - a.z;
	const double gy = static_cast<double>(a.y) - a.z;
	const int gx_low = whole(std::floor(gx)) - way_margin;
	const int gx_high = whole(std::ceil(gx)) + way_margin;
	const int gy_low = whole(std::floor(gy)) - way_margin;
	const int gy_high = whole(std::ceil(gy)) + way_margin;
	// The whole rows, their spare bits too.
	const int row_end = a.x0 + static_cast<int>(a.stride) * 64;
	for (const Changed& c : changes) {
		const int from_x = std::max(a.x0, gx_high >= c.x0 ? a.x0 : c.x0 - way_margin);
		const int to_x = std::min(row_end - 1, gx_low <= c.x1 ? row_end - 1 : c.x1 + way_margin);
		const int from_y = std::max(a.y0, gy_high >= c.y0 ? a.y0 : c.y0 - way_margin);
		const int to_y = std::min(a.y1 - 1, gy_low <= c.y1 ? a.y1 - 1 : c.y1 + way_margin);
		if (from_x > to_x || from_y > to_y) {
			continue;
		}
		// The corners of the change and its margin, and whether the shadow
		// narrows the rows.
		const double qx[2] = {static_cast<double>(c.x0) - way_margin, static_cast<double>(c.x1) + way_margin};
		const double qy[2] = {static_cast<double>(c.y0) - way_margin, static_cast<double>(c.y1) + way_margin};
		const bool shadow = gy < qy[0] || gy > qy[1];
		// The columns the rays through the corners move by a row.
		double slopes[4] = {0, 0, 0, 0};
		if (shadow) {
			for (int k = 0; k < 4; ++k) {
				slopes[k] = (qx[k & 1] - gx) / (qy[k >> 1] - gy);
			}
		}
		for (int py = from_y; py <= to_y; ++py) {
			int row_from = from_x;
			int row_to = to_x;
			if (shadow) {
				const double rows = static_cast<double>(py) - gy;
				double low = gx + slopes[0] * rows;
				double high = low;
				for (int k = 1; k < 4; ++k) {
					const double x = gx + slopes[k] * rows;
					low = std::min(low, x);
					high = std::max(high, x);
				}
				row_from = std::max(row_from, whole(std::floor(low)) - 1);
				row_to = std::min(row_to, whole(std::ceil(high)) + 1);
				if (row_from > row_to) {
					continue;
				}
			}
			const int first = row_from - a.x0;
			const int last = row_to - a.x0;
			uint64_t* row = a.bits.data() + static_cast<size_t>(py - a.y0) * 2 * a.stride;
			for (int word = first >> 6; word <= last >> 6; ++word) {
				const int low = std::max(first - word * 64, 0);
				const int high = std::min(last - word * 64, 63);
				const uint64_t bits = (~uint64_t{0} >> (63 - high)) & (~uint64_t{0} << low);
				row[2 * word] &= ~bits;
			}
		}
	}
}

void Kept_rays::note(Ray_answers& a, const Lamp_box& b) {
	a.x = b.x;
	a.y = b.y;
	a.z = b.z;
	a.x0 = b.x0;
	a.x1 = b.x1;
	a.y0 = b.y0;
	a.y1 = b.y1;
	a.valid = true;
	a.ready = false;
}

void Kept_rays::make_ready(Ray_answers& a) {
	a.stride = static_cast<size_t>(a.x1 - a.x0 + 63) / 64 + 1;
	// Only the known answers need clearing (keep sets the others), but
	// the words are few.
	a.bits.assign(2 * a.stride * static_cast<size_t>(a.y1 - a.y0), 0);
	a.ready = true;
}

void Kept_rays::match(const Scene& sc, const std::vector<Lamp_box>& boxes, std::vector<Ray_answers*>& out) {
	// With no lamp to keep answers for, no answer outlives this call, and
	// the heights need no comparing: the next call compares them with the
	// copy it has.
	if (boxes.empty()) {
		all_changed = true;
	} else {
		find_changes(sc);
	}
	++frame;
	out.assign(boxes.size(), nullptr);
	taken.assign(boxes.size(), nullptr);
	const auto same = [](const Ray_answers& a, const Lamp_box& b) {
		return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
		       std::memcmp(&a.z, &b.z, sizeof(float)) == 0 && a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 &&
		       a.y1 == b.y1;
	};
	const auto keepable = [](const Lamp_box& b) {
		const auto small = [](float v) { return std::fabs(v) <= largest_kept; };
		return small(b.x) && small(b.y) && small(b.z) && b.x0 < b.x1 && b.y0 < b.y1 &&
		       std::abs(static_cast<double>(b.x0)) <= largest_kept && std::abs(static_cast<double>(b.x1)) <= largest_kept &&
		       std::abs(static_cast<double>(b.y0)) <= largest_kept && std::abs(static_cast<double>(b.y1)) <= largest_kept;
	};
	// First the answers kept from the last call, for the lamps that stayed.
	if (!all_changed) {
		for (size_t i = 0; i < boxes.size(); ++i) {
			const Lamp_box& b = boxes[i];
			if (!keepable(b)) {
				continue;
			}
			Ray_answers* found = nullptr;
			if (i < records.size() && records[i]->valid && same(*records[i], b)) {
				found = records[i].get();
			} else {
				for (auto& r : records) {
					if (r->valid && same(*r, b)) {
						found = r.get();
						break;
					}
				}
			}
			if (found == nullptr) {
				continue;
			}
			if (found->stamp != frame) {
				found->stamp = frame;
				if (found->ready) {
					forget_changed(*found);
				} else {
					make_ready(*found);
				}
			}
			taken[i] = out[i] = found;
		}
	}
	// Then the lamps that are new, or whose answers went with a change of
	// everything: their place and box are noted, on answers no lamp took,
	// but nothing is kept for them this frame (a lamp carried about would
	// only pay for keeping). If they stay, the next frame keeps them.
	size_t next_free = 0;
	for (size_t i = 0; i < boxes.size(); ++i) {
		const Lamp_box& b = boxes[i];
		if (taken[i] != nullptr || !keepable(b)) {
			continue;
		}
		Ray_answers* shared = nullptr;
		for (size_t j = 0; j < i && shared == nullptr; ++j) {
			if (taken[j] != nullptr && taken[j]->stamp == frame && same(*taken[j], b)) {
				shared = taken[j];
			}
		}
		if (shared == nullptr) {
			while (next_free < records.size() && records[next_free]->stamp == frame) {
				++next_free;
			}
			if (next_free == records.size()) {
				records.push_back(std::make_unique<Ray_answers>());
			}
			shared = records[next_free].get();
			note(*shared, b);
			shared->stamp = frame;
		}
		taken[i] = shared;
	}
	// Answers no lamp of this call took are not kept up with the heights;
	// after a frame of many more lamps than this one their room is given
	// back.
	for (auto& r : records) {
		if (r->stamp != frame) {
			r->valid = false;
		}
	}
	if (records.size() > 2 * boxes.size() + 16) {
		std::erase_if(records, [this](const std::unique_ptr<Ray_answers>& r) { return r->stamp != frame; });
	}
}
} // namespace Relight
