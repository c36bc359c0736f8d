#include "shapes/palette.h"

#include "files/archive_registry.h"
#include "gamemgr/game.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {
const char* const static_palettes = "<STATIC>/palettes.flx";
const char* const patch_palettes = "<PATCH>/palettes.flx";

int colour_distance(const uint8_t* c, int r, int g, int b) {
	const int dr = c[0] - r;
	const int dg = c[1] - g;
	const int db = c[2] - b;
	return dr * dr + dg * dg + db * db;
}

int nearest(const uint8_t* colours, int r, int g, int b, int n) {
	int best = -1;
	int best_distance = 0x0FFFFFFF;
	for (int i = 0; i < n; i++) {
		const int d = colour_distance(colours + 3 * i, r, g, b);
		if (d < best_distance) {
			best_distance = d;
			best = i;
		}
	}
	return best;
}

struct Range_cache {
	bool built = false;
	uint32_t key = 0;
	int count = 0;
	Screen_palette::Colour_range ranges[32] = {};
};

Range_cache& range_cache() {
	static Range_cache cache;
	return cache;
}

bool is_break_colour(int c) {
	return c == 224 || c == 232 || c == 240 || c == 244 || c == 248 || c == 252;
}
} // namespace

Screen_palette::Screen_palette() = default;

Screen_palette::Screen_palette(const Screen_palette& other)
    : window(nullptr), palette_number(other.palette_number), brightness(other.brightness), max_val(63),
      border_in_255(false), faded_out(other.faded_out), fades_enabled(other.fades_enabled),
      from_static_palettes(other.from_static_palettes) {
	std::memcpy(colours, other.colours, sizeof colours);
	std::memcpy(fade_colours, other.fade_colours, sizeof fade_colours);
}

uint32_t Screen_palette::game_identity_key() {
	return static_cast<uint32_t>(game_type) ^ (static_cast<uint32_t>(game_language) << 24) ^
	       (static_cast<uint32_t>(game_is_beta) << 30) ^ (static_cast<uint32_t>(game_has_expansion) << 31);
}

void Screen_palette::load_entry(const uint8_t* bytes, size_t size, const std::optional<File_spec>& xform_spec,
                                int xform_entry) {
	if (bytes == nullptr) {
		return;
	}
	if (size == 768) {
		std::unique_ptr<uint8_t[]> table;
		size_t table_size = 0;
		if (xform_spec && xform_entry >= 0) {
			table = Archive_entry::read(Archive_entry{*xform_spec, static_cast<uint32_t>(xform_entry)}, table_size);
		}
		// A table shorter than 256 bytes cannot map every colour: the
		// palette is then taken as it is.
		if (table && table_size >= 256) {
			for (int i = 0; i < 256; i++) {
				std::memcpy(colours + 3 * i, bytes + 3 * table[i], 3);
			}
		} else {
			std::memcpy(colours, bytes, 768);
		}
		std::memset(fade_colours, 0, sizeof fade_colours);
	} else if (size >= 1536) {
		for (int i = 0; i < 768; i++) {
			colours[i] = bytes[2 * i];
			fade_colours[i] = bytes[2 * i + 1];
		}
	}
}

void Screen_palette::load_from_file(const File_spec& spec, int n, const std::optional<File_spec>& xform_spec,
                                    int xform_entry) {
	from_static_palettes = spec.name == static_palettes;
	if (n < 0) {
		return;
	}
	const Entry_buffer entry = Entry_buffer::from_file(spec, static_cast<uint32_t>(n));
	load_entry(entry.data(), entry.size(), xform_spec, xform_entry);
}

void Screen_palette::load_from_file_or_patch(const File_spec& spec, const File_spec& patch_spec, int n,
                                             const std::optional<File_spec>& xform_spec, int xform_entry) {
	from_static_palettes = spec.name == static_palettes;
	if (n < 0) {
		return;
	}
	const Entry_buffer entry = Entry_buffer::from_file_and_patch(spec, patch_spec, static_cast<uint32_t>(n));
	load_entry(entry.data(), entry.size(), xform_spec, xform_entry);
}

void Screen_palette::apply(bool) {
	// The image window is the game window's; until there is one, nothing is
	// shown.
	if (window == nullptr) {
		return;
	}
}

void Screen_palette::set_colour(int index, uint8_t r, uint8_t g, uint8_t b) {
	if (index < 0 || index > 255) {
		return;
	}
	colours[3 * index] = r;
	colours[3 * index + 1] = g;
	colours[3 * index + 2] = b;
}

void Screen_palette::set_from_bytes(const uint8_t* rgb768) {
	std::memcpy(colours, rgb768, sizeof colours);
	std::memset(fade_colours, 0, sizeof fade_colours);
}

int Screen_palette::closest_colour(int r, int g, int b, int n) const {
	return nearest(colours, r, g, b, n < 0 ? 0 : (n > 256 ? 256 : n));
}

void Screen_palette::build_remap_table(const Screen_palette& from, const Screen_palette& to, uint8_t table[256]) {
	for (int i = 0; i < 256; i++) {
		const uint8_t* c = from.colours + 3 * i;
		table[i] = static_cast<uint8_t>(nearest(to.colours, c[0], c[1], c[2], 256));
	}
}

void Screen_palette::build_blend_table(const Screen_palette& pal, int r, int g, int b, int strength,
                                       uint8_t table[256]) {
	for (int i = 0; i < 256; i++) {
		const uint8_t* c = pal.colours + 3 * i;
		const int br = strength * r / 255 + c[0] * (255 - strength) / 255;
		const int bg = strength * g / 255 + c[1] * (255 - strength) / 255;
		const int bb = strength * b / 255 + c[2] * (255 - strength) / 255;
		const int found = nearest(pal.colours, br, bg, bb, 224);
		table[i] = static_cast<uint8_t>(found < 0 ? 255 : found);
	}
}

const Screen_palette::Colour_range* Screen_palette::colour_ranges(int& count) const {
	Range_cache& cache = range_cache();
	const uint32_t key = game_identity_key();
	if (cache.built && cache.key == key) {
		count = cache.count;
		return cache.ranges;
	}
	cache.built = true;
	cache.key = key;
	cache.count = 0;
	const uint8_t* source = colours;
	Screen_palette zero;
	if (palette_number != 0) {
		try {
			zero.load_from_file_or_patch(File_spec(static_palettes), File_spec(patch_palettes), 0);
		} catch (const std::exception&) {
			count = 0;
			return cache.ranges;
		}
		source = zero.colours;
	}
	const auto sum = [source](int c) { return source[3 * c] + source[3 * c + 1] + source[3 * c + 2]; };
	int first = 1;
	int made = 0;
	bool full = false;
	for (int c = 2; c <= 255; c++) {
		const bool starts = c <= 223 ? std::abs(sum(c - 1) - sum(c)) > 48 : (is_break_colour(c) || c == 255);
		if (!starts) {
			continue;
		}
		cache.ranges[made++] = {static_cast<uint8_t>(first), static_cast<uint8_t>(c - 1)};
		first = c;
		if (made == 32) {
			full = true;
			break;
		}
	}
	if (!full) {
		cache.ranges[made++] = {static_cast<uint8_t>(first), 255};
	}
	cache.count = made;
	count = made;
	return cache.ranges;
}

uint8_t Screen_palette::map_colour_to_range(uint8_t colour, int range) const {
	int count = 0;
	const Colour_range* ranges = colour_ranges(count);
	if (colour == 0 || range < 0 || range >= count) {
		return colour;
	}
	int fraction = 0;
	for (int i = 0; i < count; i++) {
		const int s = ranges[i].first;
		const int e = ranges[i].second;
		if (s <= colour && colour <= e) {
			fraction = s == e ? 0 : ((colour - s) * 256) / (e - s);
			break;
		}
	}
	const int ts = ranges[range].first;
	const int te = ranges[range].second;
	return static_cast<uint8_t>((ts + (fraction * (te - ts)) / 256) & 0xff);
}

void Screen_palette::build_range_table(uint8_t table[256], const std::vector<int>& targets) const {
	for (int i = 0; i < 256; i++) {
		table[i] = static_cast<uint8_t>(i);
	}
	int count = 0;
	const Colour_range* ranges = colour_ranges(count);
	for (size_t i = 0; i < targets.size() && targets[i] >= 0; i++) {
		const int t = targets[i];
		const int index = static_cast<int>(i);
		if (t == index || t >= count || index >= count) {
			continue;
		}
		const int s = ranges[index].first;
		const int e = ranges[index].second;
		if (s == 0 || e < s) {
			continue;
		}
		const int ts = ranges[t].first;
		const int te = ranges[t].second;
		if (s == e) {
			table[s] = static_cast<uint8_t>(ts);
			continue;
		}
		for (int j = 0; j <= e - s; j++) {
			table[s + j] = static_cast<uint8_t>((ts + (((256 * j) / (e - s)) * (te - ts)) / 256) & 0xff);
		}
	}
}
