#ifndef LNTF_SHAPES_PALETTE_H
#define LNTF_SHAPES_PALETTE_H

#include "files/file_spec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Image_window8;

// The 256 colours the game draws in (components 0..63), the palette a fade
// runs to or from, and the colour searches and recolouring tables built from
// them.
class Screen_palette {
public:
	// (first colour, last colour) of one colour ramp of palette 0.
	using Colour_range = std::pair<uint8_t, uint8_t>;

	Screen_palette();
	Screen_palette(const Screen_palette& other);
	Screen_palette& operator=(const Screen_palette&) = delete;

	// The running game's identity (type, language, beta and expansion flags);
	// the palette caches are rebuilt when it changes.
	static uint32_t game_identity_key();

	// Entry n of the archive: 768 bytes are one palette (mapped through entry
	// xform_entry of xform_spec when given); 1536 or more two interleaved ones
	// (the palette and its fade palette). Anything else changes nothing.
	void load_from_file(const File_spec& spec, int n, const std::optional<File_spec>& xform_spec = std::nullopt,
	                    int xform_entry = -1);
	void load_from_file_or_patch(const File_spec& spec, const File_spec& patch_spec, int n,
	                             const std::optional<File_spec>& xform_spec = std::nullopt, int xform_entry = -1);
	// From the first spec of the list that holds entry n.
	void load_from_file_list(const std::vector<File_spec>& specs, int n,
	                         const std::optional<File_spec>& xform_spec = std::nullopt, int xform_entry = -1);
	// Shows the palette on the window it belongs to (the game border colour in
	// colour 255 when asked for) and gives the layer groups theirs; nothing
	// without a window.
	void apply(bool repaint);
	// Palette n of the game's palette archive at brightness b; -1 keeps either.
	// While faded out only the numbers change.
	void select_palette(int n, int b, bool repaint);
	// Steps between the fade palette and the palette, 20 ms each on the engine
	// clock; a late step is skipped unless it is the last.
	void fade_in(int steps);
	void fade_out(int steps);
	// Palette number (-1: the current one) loaded and faded in or out.
	void fade(int steps, bool in, int number);
	// Palette 8 for 100 ms, then the palette before it.
	void flash();
	// The palettes of the layer groups that ask for one of the game's.
	void update_layer_palettes();
	// A copy holding palette 0 (daylight), shared by the program and made anew
	// when the game changes.
	Screen_palette* cached_copy();
	static void free_cached_palette();

	void set_colour(int index, uint8_t r, uint8_t g, uint8_t b);
	void set_from_bytes(const uint8_t* rgb768);
	void set_brightness(int b) { brightness = b; }

	const uint8_t* get_colours() const { return colours; }
	const uint8_t* get_fade_colours() const { return fade_colours; }
	int get_palette_number() const { return palette_number; }
	int get_brightness() const { return brightness; }
	int get_max_val() const { return max_val; }
	bool get_border_in_255() const { return border_in_255; }
	bool is_faded_out() const { return faded_out; }
	bool get_fades_enabled() const { return fades_enabled; }
	void set_fades_enabled(bool enabled) { fades_enabled = enabled; }
	Image_window8* get_window() const { return window; }
	bool get_from_static_palettes() const { return from_static_palettes; }

	// The nearest of the first n colours; -1 when n is 0. Ties go to the
	// lowest index.
	int closest_colour(int r, int g, int b, int n = 256) const;
	// For each colour of `from`, the nearest colour of `to`.
	static void build_remap_table(const Screen_palette& from, const Screen_palette& to, uint8_t table[256]);
	// Tints every colour towards (r, g, b) by strength 0..255, picking among
	// colours 0..223 only.
	static void build_blend_table(const Screen_palette& pal, int r, int g, int b, int strength, uint8_t table[256]);
	// The colour ramps of palette 0 (at most 32), shared by the whole program
	// and rebuilt when the game changes.
	const Colour_range* colour_ranges(int& count) const;
	// The colour at the same relative place in range m.
	uint8_t map_colour_to_range(uint8_t colour, int range) const;
	// Identity, except that range i moves onto range targets[i]; a negative
	// target ends the list.
	void build_range_table(uint8_t table[256], const std::vector<int>& targets) const;

protected:
	friend class Palette_blend;
	void load_entry(const uint8_t* bytes, size_t size, const std::optional<File_spec>& xform_spec, int xform_entry);
	void load_game_palette(int n);
	// Step s of n from fade_colours to colours (border colour in 255 when set).
	void step_palette(int s, int n, uint8_t out[768]) const;
	void run_fade(int steps, bool in);

	Image_window8* window = nullptr;
	uint8_t colours[768] = {};
	uint8_t fade_colours[768] = {};
	int palette_number = -1;
	int brightness = 100;
	int max_val = 63;
	bool border_in_255 = false;
	bool faded_out = false;
	bool fades_enabled = true;
	bool from_static_palettes = false;
};

#endif
