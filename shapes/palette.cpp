/*
 * Holds the game's current colours together with the palette a fade runs to or from, and pushes
 * them to the game window. Loading fills the two colour arrays, and nothing is visible until
 * apply, a fade or a flash hands them to the window; the layer groups are then given palettes of
 * their own. While the screen is faded out, selecting a palette only records numbers, and the next
 * fade loads what they name. The second half answers nearest-colour searches and builds 256-entry
 * recolouring tables. Three program-wide caches (colour ranges, layer palettes, the daylight copy)
 * are checked against the game identity key on use, so a change of game replaces their contents.
 */
#include "shapes/palette.h"

#include "app/game_border.h"
#include "app/quit_request.h"
#include "files/archive_registry.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/render_layer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace {
const char* const palette_static_palettes = "<STATIC>/palettes.flx";
const char* const palette_patch_palettes = "<PATCH>/palettes.flx";

// The distance stays squared, as only the order of distances matters. For components 0..63 it is
// at most 3 * 63 * 63 = 11907, far below the starting value in nearest.
int colour_distance(const uint8_t* c, int r, int g, int b) {
	const int dr = c[0] - r;
	const int dg = c[1] - g;
	const int db = c[2] - b;
	return dr * dr + dg * dg + db * db;
}

// The strict comparison keeps the earlier of two equally near colours, so palettes with repeated
// colours give stable results. With n of 0 the loop never runs and -1 comes back.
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

// The ranges array bounds the search in colour_ranges, which has to stop at 32. A built cache with
// a count of 0 is a valid state: it records that palette 0 could not be loaded.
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

// From colour 224 up the ranges start at these fixed indexes, however similar the neighbouring
// colours are.
bool is_break_colour(int c) {
	return c == 224 || c == 232 || c == 240 || c == 244 || c == 248 || c == 252;
}

Image_window8* palette_game_image_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_win() : nullptr;
}

// Palettes 0 to 12 other than 9 show the game border in colour 255.
bool shows_border(int number) {
	// The cast turns a negative number such as -1 into a huge one, so the single comparison also
	// rejects "no palette".
	return static_cast<unsigned>(number) <= 12 && number != 9;
}

// The border colour in 6-bit components.
void put_border(uint8_t* colour255) {
	// Multiplying before dividing keeps the precision: 255 becomes 63 and 128 becomes 31, whereas
	// 128 / 255 would already be 0.
	colour255[0] = static_cast<uint8_t>(game_border_colour.red * 63 / 255);
	colour255[1] = static_cast<uint8_t>(game_border_colour.green * 63 / 255);
	colour255[2] = static_cast<uint8_t>(game_border_colour.blue * 63 / 255);
}

// Polls the engine clock, napping in between so that a fade does not spin.
// A hand-stepped clock (a test's or a replay's) cannot move while this
// thread waits, so it is not waited on at all. Any other clock that stands
// still holds the game no longer than the wait would take in real time, and
// no longer than one step (step_ms) of the fade or flash waiting: its later
// steps' deadlines lie further from the standing clock, and would otherwise
// each wait the whole fade again.
void wait_past(uint64_t deadline, uint64_t step_ms) {
	if (Ticks::hand_stepped()) {
		return;
	}
	uint64_t seen = Ticks::now_ms();
	// The wait ends only once the clock is past the deadline, hence the extra 1: at 100 with a
	// deadline of 119, 20 ms are left. The test before the subtraction keeps the unsigned value
	// from wrapping when the deadline has gone by.
	const uint64_t left = deadline >= seen ? deadline - seen + 1 : 0;
	const auto patience = std::chrono::milliseconds(std::min(left, step_ms + 1));
	auto still_since = std::chrono::steady_clock::now();
	for (;;) {
		const uint64_t now = Ticks::now_ms();
		if (now > deadline) {
			return;
		}
		if (now != seen) {
			// Any movement of the engine clock restarts the patience, so a slow clock is still
			// waited for and only one that stands still is given up on.
			seen = now;
			still_since = std::chrono::steady_clock::now();
		} else if (std::chrono::steady_clock::now() - still_since > patience) {
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

constexpr uint64_t fade_step_ms = 20;

// Marks every colour index a buffer holds, over its whole area.
void mark_colours(const Image_buffer8& buffer, bool used[256]) {
	const uint8_t* row = buffer.get_pixels();
	if (row == nullptr) {
		return;
	}
	// Steps back from the buffer's origin by its offsets to the first stored pixel, so that the
	// loops also cover what lies left of and above the origin. Rows advance by the line width,
	// which need not equal the visible width.
	row -= static_cast<ptrdiff_t>(buffer.get_offset_y()) * buffer.get_line_width() + buffer.get_offset_x();
	for (int y = 0; y < buffer.get_height(); ++y, row += buffer.get_line_width()) {
		for (int x = 0; x < buffer.get_width(); ++x) {
			used[row[x]] = true;
		}
	}
}

// Whether a fade between the two palettes leaves the picture as it is: each
// index the window and its shown layers hold has the same colour at both
// ends, and so at every step between them. Such a fade (a black screen
// faded in to a palette whose colour 0 is black) is not waited out.
bool fade_keeps_the_picture(Image_window8& win, const uint8_t* first, const uint8_t* last) {
	bool used[256] = {};
	if (const Image_buffer8* buffer = win.get_ib8()) {
		mark_colours(*buffer, used);
	}
	for (const int index : win.composition_order()) {
		if (const Render_layer* layer = win.get_layer(index); layer != nullptr && layer->buffer) {
			mark_colours(*layer->buffer, used);
		}
	}
	// Indexes that appear nowhere may differ between the two palettes, since changing them cannot
	// be seen.
	for (int c = 0; c < 256; ++c) {
		if (used[c] && std::memcmp(first + 3 * c, last + 3 * c, 3) != 0) {
			return false;
		}
	}
	return true;
}
constexpr uint64_t flash_ms = 100;
constexpr int flash_palette = 8;

// Indexed by palette number in the archive, 0 to 12. The colours are kept as loaded, before
// brightness is applied, so a change of brightness needs no reading from the archive.
struct Layer_palette_cache {
	uint32_t key = 0;
	bool filled[13] = {};
	uint8_t colours[13][768] = {};
};

Layer_palette_cache& layer_palette_cache() {
	static Layer_palette_cache cache;
	return cache;
}

struct Daylight_copy {
	std::unique_ptr<Screen_palette> palette;
	uint32_t key = 0;
};

Daylight_copy& daylight_copy() {
	static Daylight_copy copy;
	return copy;
}
} // namespace

// The window is looked up once, here. A palette made before the game window exists keeps a null
// window and can load and search colours but shows nothing.
Screen_palette::Screen_palette() : window(palette_game_image_window()) {}

// The window is looked up anew, and the border flag and component maximum start from their
// defaults instead of being copied. A copy therefore does not show the border until a palette is
// selected or faded on it.
Screen_palette::Screen_palette(const Screen_palette& other)
    : window(palette_game_image_window()), palette_number(other.palette_number), brightness(other.brightness),
      max_val(63), border_in_255(false), faded_out(other.faded_out), fades_enabled(other.fades_enabled),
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
	// Null data leaves both arrays as they were, so the previous palette stays in use.
	if (bytes == nullptr) {
		return;
	}
	if (size == 768) {
		std::unique_ptr<uint8_t[]> table;
		size_t table_size = 0;
		if (xform_spec && xform_entry >= 0) {
			// The table names, for each colour, which colour of the entry to take: a 9 at position
			// 5 puts the entry's colour 9 into colour 5.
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
		// A single palette brings no fade palette, so its fades run to and from black.
		std::memset(fade_colours, 0, sizeof fade_colours);
	} else if (size >= 1536) {
		for (int i = 0; i < 768; i++) {
			// Even bytes belong to the palette and odd bytes to the fade palette; bytes past the
			// first 1536 are ignored.
			colours[i] = bytes[2 * i];
			fade_colours[i] = bytes[2 * i + 1];
		}
	}
}

void Screen_palette::load_from_file(const File_spec& spec, int n, const std::optional<File_spec>& xform_spec,
                                    int xform_entry) {
	// Set even when a negative n loads nothing, because update_layer_palettes uses this flag
	// together with the palette number to decide whether groups keep their palettes.
	from_static_palettes = spec.name == palette_static_palettes;
	if (n < 0) {
		return;
	}
	const Entry_buffer entry = Entry_buffer::from_file(spec, static_cast<uint32_t>(n));
	load_entry(entry.data(), entry.size(), xform_spec, xform_entry);
}

void Screen_palette::load_from_file_or_patch(const File_spec& spec, const File_spec& patch_spec, int n,
                                             const std::optional<File_spec>& xform_spec, int xform_entry) {
	// Only the main spec decides the flag; colours that come from the patch still count as the
	// game's own palettes.
	from_static_palettes = spec.name == palette_static_palettes;
	if (n < 0) {
		return;
	}
	const Entry_buffer entry = Entry_buffer::from_file_and_patch(spec, patch_spec, static_cast<uint32_t>(n));
	load_entry(entry.data(), entry.size(), xform_spec, xform_entry);
}

void Screen_palette::load_from_file_list(const std::vector<File_spec>& specs, int n,
                                         const std::optional<File_spec>& xform_spec, int xform_entry) {
	if (specs.empty()) {
		return;
	}
	// The first spec decides the flag, whichever spec of the list ends up supplying the entry.
	from_static_palettes = specs.front().name == palette_static_palettes;
	if (n < 0) {
		return;
	}
	for (const File_spec& spec : specs) {
		const Entry_buffer entry = Entry_buffer::from_file(spec, static_cast<uint32_t>(n));
		if (entry.data() != nullptr) {
			load_entry(entry.data(), entry.size(), xform_spec, xform_entry);
			return;
		}
	}
}

void Screen_palette::load_game_palette(int n) {
	load_from_file_or_patch(File_spec(palette_static_palettes), File_spec(palette_patch_palettes), n);
}

void Screen_palette::apply(bool repaint) {
	if (window == nullptr) {
		return;
	}
	uint8_t* colour255 = colours + 3 * 255;
	uint8_t saved[3];
	// The border colour replaces colour 255 only while the window is given the palette. Putting
	// the loaded value back keeps the border out of colour searches, remap tables and copies.
	std::memcpy(saved, colour255, 3);
	if (border_in_255) {
		put_border(colour255);
	}
	window->set_palette(colours, max_val, brightness);
	std::memcpy(colour255, saved, 3);
	update_layer_palettes();
	if (repaint) {
		window->show_all();
	}
}

void Screen_palette::select_palette(int n, int b, bool repaint) {
	// Updated before the early return, so the flag follows the requested number even when nothing
	// is reloaded.
	border_in_255 = shows_border(n);
	if ((n == palette_number || n == -1) && (b == brightness || b == -1)) {
		return;
	}
	if (n != -1) {
		palette_number = n;
	}
	// Zero and negative values leave the brightness alone.
	if (b > 0) {
		brightness = b;
	}
	// The screen must stay dark, so the new numbers are only remembered; a later fade with number
	// -1 loads the palette they name.
	if (faded_out) {
		return;
	}
	load_game_palette(palette_number);
	apply(repaint);
}

// Step 0 gives exactly the fade palette and step n exactly the palette. The arithmetic is signed,
// so components may fall as well as rise: from 0 to 63, step 5 of 20 gives 5 * 63 / 20 = 15. n
// must not be 0; the fades call run_fade only with positive steps.
void Screen_palette::step_palette(int s, int n, uint8_t out[768]) const {
	uint8_t to[768];
	std::memcpy(to, colours, sizeof to);
	if (border_in_255) {
		put_border(to + 3 * 255);
	}
	for (int i = 0; i < 768; i++) {
		const int from = fade_colours[i];
		out[i] = static_cast<uint8_t>(from + s * (to[i] - from) / n);
	}
}

void Screen_palette::run_fade(int steps, bool in) {
	if (window == nullptr) {
		return;
	}
	uint8_t step[768];
	uint8_t other_end[768];
	// step receives the palette the fade ends on and other_end the one it starts from, so when the
	// picture would not change the final palette can be set straight away.
	step_palette(in ? steps : 0, steps, step);
	step_palette(in ? 0 : steps, steps, other_end);
	if (fade_keeps_the_picture(*window, other_end, step)) {
		window->set_palette(step, max_val, brightness);
		window->show_all();
		return;
	}
	// Deadlines are all counted from this one start, so a slow step does not push back those after
	// it. Both ends are shown: 10 steps set up to 11 palettes and take about 220 ms.
	const uint64_t start = Ticks::now_ms();
	for (int i = 0; i <= steps; i++) {
		// A program that is to end shows the fade's end at once.
		if (quit_requested()) {
			i = steps;
		}
		step_palette(in ? i : steps - i, steps, step);
		window->set_palette(step, max_val, brightness);
		const uint64_t deadline = start + fade_step_ms * static_cast<uint64_t>(i + 1);
		// A late step still sets its palette but skips the costly repaint, which lets the fade
		// catch up. The last step is painted regardless, or the screen could stay at an
		// intermediate shade.
		if (i == steps || Ticks::now_ms() <= deadline) {
			window->show_all();
		}
		wait_past(deadline, fade_step_ms);
	}
}

void Screen_palette::fade_in(int steps) {
	update_layer_palettes();
	if (steps > 0 && fades_enabled) {
		run_fade(steps, true);
		return;
	}
	if (window == nullptr) {
		return;
	}
	// Works on a copy, so the border colour never gets into the stored palette.
	uint8_t shown[768];
	std::memcpy(shown, colours, sizeof shown);
	if (shows_border(palette_number)) {
		put_border(shown + 3 * 255);
	}
	window->set_palette(shown, max_val, brightness);
	window->show_all();
}

void Screen_palette::fade_out(int steps) {
	// Set before the first step, so that a palette selected from here on is remembered and not
	// shown.
	faded_out = true;
	if (steps > 0 && fades_enabled) {
		run_fade(steps, false);
		return;
	}
	if (window == nullptr) {
		return;
	}
	window->set_palette(fade_colours, max_val, brightness);
	window->show_all();
}

void Screen_palette::fade(int steps, bool in, int number) {
	if (number != -1) {
		palette_number = number;
	}
	border_in_255 = shows_border(palette_number);
	load_game_palette(palette_number);
	if (in) {
		fade_in(steps);
	} else {
		fade_out(steps);
	}
	// Corrects the flag after either direction; fade_in does not clear it itself.
	faded_out = !in;
}

void Screen_palette::flash() {
	// Selecting the flash palette overwrites palette_number, so the number to return to is saved
	// first.
	const int previous = palette_number;
	select_palette(flash_palette, -1, true);
	if (window != nullptr) {
		window->show_all();
	}
	// One less than the full time, because wait_past returns only once the clock exceeds the
	// deadline: from 1000 the deadline is 1099 and the wait ends at 1100.
	wait_past(Ticks::now_ms() + flash_ms - 1, flash_ms);
	select_palette(previous, -1, true);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

void Screen_palette::update_layer_palettes() {
	if (window == nullptr) {
		return;
	}
	Layer_palette_cache& cache = layer_palette_cache();
	const uint32_t key = game_identity_key();
	// Only the filled marks need clearing, as colours are not read without them. The initial key
	// of 0 does no harm for the same reason: nothing is marked filled yet.
	if (cache.key != key) {
		std::memset(cache.filled, 0, sizeof cache.filled);
		cache.key = key;
	}
	// Palette kinds 1..11 name these palettes of the archive.
	static const int kind_palettes[11] = {0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12};
	for (int g = 0; g < layer_group_count; g++) {
		const int kind = window->get_group_palette_kind(g);
		if (kind < 1 || kind > 11) {
			// With the game's palettes loaded but no number chosen yet, groups outside kinds 1 to
			// 11 keep whatever palette they have.
			if (!(from_static_palettes && palette_number < 0)) {
				window->set_group_palette(g, nullptr);
			}
			continue;
		}
		if (!from_static_palettes || palette_number == 0) {
			window->set_group_palette(g, nullptr);
			continue;
		}
		// Without a chosen number a group that already has a palette keeps it, and only groups
		// lacking one are filled in.
		if (palette_number < 0 && window->group_has_palette(g)) {
			continue;
		}
		if (game_type != BLACK_GATE && game_type != SERPENT_ISLE) {
			window->set_group_palette(g, nullptr);
			continue;
		}
		// Kinds and palette numbers drift apart because palettes 2 and 9 are left out: kind 2 is
		// palette 1, kind 3 is palette 3 and kind 9 is palette 10.
		const int q = kind_palettes[kind - 1];
		if (!cache.filled[q]) {
			try {
				// Loads into a temporary copy so that this object's own colours stay untouched. If
				// loading throws, the filled mark stays false and the next update tries again.
				Screen_palette loaded(*this);
				loaded.load_game_palette(q);
				std::memcpy(cache.colours[q], loaded.colours, 768);
				cache.filled[q] = true;
			} catch (const std::exception&) {
				window->set_group_palette(g, nullptr);
				continue;
			}
		}
		uint8_t converted[768];
		// Done on every update, since the brightness may have changed since the colours were
		// cached.
		Image_window8::convert_palette(cache.colours[q], max_val, brightness, converted);
		window->set_group_palette(g, converted);
	}
}

// The program keeps ownership. The pointer is good until free_cached_palette or until a call after
// a change of game replaces the copy, so callers should ask again and not store it. Brightness and
// the other settings come from the palette that caused the copy to be made.
Screen_palette* Screen_palette::cached_copy() {
	Daylight_copy& copy = daylight_copy();
	const uint32_t key = game_identity_key();
	if (copy.palette && copy.key == key) {
		return copy.palette.get();
	}
	copy.palette = std::make_unique<Screen_palette>(*this);
	copy.key = key;
	copy.palette->load_game_palette(0);
	return copy.palette.get();
}

void Screen_palette::free_cached_palette() {
	daylight_copy().palette.reset();
}

void Screen_palette::set_colour(int index, uint8_t r, uint8_t g, uint8_t b) {
	if (index < 0 || index > 255) {
		return;
	}
	colours[3 * index] = r;
	colours[3 * index + 1] = g;
	colours[3 * index + 2] = b;
}

// rgb768 must point to at least 768 bytes. Later fades run to and from black.
void Screen_palette::set_from_bytes(const uint8_t* rgb768) {
	std::memcpy(colours, rgb768, sizeof colours);
	std::memset(fade_colours, 0, sizeof fade_colours);
}

int Screen_palette::closest_colour(int r, int g, int b, int n) const {
	// The clamp keeps the search inside the 256 stored colours and turns a negative n into an
	// empty search.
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
		// Each term is rounded down on its own. With strength 128, a red of 63 and a component of
		// 10 this is 31 + 4 = 35. Strength 0 keeps the component, and 255 gives the tint itself.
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
	// Marked as built before anything is loaded, so a failed load is remembered as an empty list
	// and not repeated on every call. Recolouring then leaves colours as they are until the game
	// changes.
	cache.built = true;
	cache.key = key;
	cache.count = 0;
	const uint8_t* source = colours;
	Screen_palette zero;
	// The ranges describe palette 0 whatever palette asks first, so any other one reads palette 0
	// into a temporary.
	if (palette_number != 0) {
		try {
			zero.load_from_file_or_patch(File_spec(palette_static_palettes), File_spec(palette_patch_palettes), 0);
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
		// Up to colour 223 a jump of more than 48 in summed brightness starts a new range: sums of
		// 100 and 30 split, 100 and 60 do not. Colour 255 is always cut off from its neighbours,
		// and colour 0 belongs to no range because the first one starts at 1.
		const bool starts = c <= 223 ? std::abs(sum(c - 1) - sum(c)) > 48 : (is_break_colour(c) || c == 255);
		if (!starts) {
			continue;
		}
		cache.ranges[made++] = {static_cast<uint8_t>(first), static_cast<uint8_t>(c - 1)};
		first = c;
		// The array is full; the colours from here on belong to no range.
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
			// The place within the range in 256ths. Colour 15 in 10..20 gives 128, which in a
			// target of 40..60 lands on 40 + 128 * 20 / 256 = 50; the last colour gives 256 and so
			// reaches the target's last. A colour in no range keeps 0 and takes the target's
			// first.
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
	// The position in targets is the range being moved: {0, 3, -1} leaves range 0 alone and moves
	// range 1 onto range 3. Entries naming a range that does not exist are skipped, and several
	// ranges may share one target.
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
		// A range of one colour takes the target's first colour; the scaling below would divide by
		// zero.
		if (s == e) {
			table[s] = static_cast<uint8_t>(ts);
			continue;
		}
		for (int j = 0; j <= e - s; j++) {
			// The same scaling as in map_colour_to_range, so the table and the single lookup agree
			// for colours of a moved range.
			table[s + j] = static_cast<uint8_t>((ts + (((256 * j) / (e - s)) * (te - ts)) / 256) & 0xff);
		}
	}
}
