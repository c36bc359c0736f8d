#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/palette.h"
#include "shapes/palette_blend.h"
#include "support/archive_fixtures.h"
#include "support/palette_fixtures.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using test_support::Bytes;

namespace {
// A palette whose colour ramps start at the given colours (1..223): each ramp
// alternates between dark and bright so that its first colour jumps by more
// than 48 from the colour before it.
Bytes ramp_palette(const std::vector<int>& starts) {
	Bytes rgb(768, 0);
	bool bright = false;
	size_t next = 0;
	for (int c = 1; c < 256; c++) {
		if (c <= 223 && next < starts.size() && starts[next] == c) {
			bright = !bright;
			next++;
		}
		const uint8_t v = static_cast<uint8_t>((bright ? 40 : 0) + c % 4);
		rgb[3 * c] = rgb[3 * c + 1] = rgb[3 * c + 2] = v;
	}
	return rgb;
}

Bytes flat_palette(uint8_t value) {
	return Bytes(768, value);
}

struct Palettes : testing::Test {
	test_support::Temp_dir dir;
	// Each test gets ranges built afresh: the shared list is keyed by the game.
	void SetUp() override {
		static int32_t language = 0;
		language += 100;
		game_language = language;
		Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
		Path_aliases::set_alias("<PATCH>", dir.str() + "/patch");
	}
	void TearDown() override {
		game_language = 0;
		U7file_registry::clear();
	}
	void write_palettes(const std::vector<Bytes>& entries, const std::vector<Bytes>& patches = {}) {
		test_support::write_palette_archives(dir, entries, patches);
	}
};

Screen_palette palette_of(const Bytes& rgb) {
	Screen_palette pal;
	pal.set_from_bytes(rgb.data());
	return pal;
}
} // namespace

TEST(ColourSearch, ClosestColourAndRemapTables) {
	Bytes rgb(768, 63);
	rgb[30] = rgb[31] = rgb[32] = 5; // colour 10
	rgb[60] = rgb[61] = rgb[62] = 5; // colour 20, the same
	rgb[3 * 30] = 6;                 // colour 30 near but not equal
	const Screen_palette pal = palette_of(rgb);
	EXPECT_EQ(pal.closest_colour(5, 5, 5, 0), -1);
	EXPECT_EQ(pal.closest_colour(5, 5, 5), 10);
	EXPECT_EQ(pal.closest_colour(5, 5, 5, 10), 0); // colour 10 is not among the first 10
	EXPECT_EQ(pal.closest_colour(6, 63, 63), 30);
	EXPECT_EQ(pal.closest_colour(63, 63, 63), 0);

	Bytes other(768, 0);
	for (int i = 0; i < 256; i++) {
		other[3 * i] = other[3 * i + 1] = other[3 * i + 2] = static_cast<uint8_t>(63 - (i % 64));
	}
	uint8_t table[256];
	Screen_palette::build_remap_table(pal, palette_of(other), table);
	EXPECT_EQ(table[0], 0);   // 63 is at 0 (and 64, 128, 192: the lowest wins)
	EXPECT_EQ(table[10], 58); // 5 is at 58
	EXPECT_EQ(table[30], 19); // (6, 63, 63) is nearest to the grey 44
}

TEST(ColourSearch, BlendTables) {
	Bytes rgb(768, 0);
	for (int i = 0; i < 224; i++) {
		rgb[3 * i] = static_cast<uint8_t>(i % 64);
		rgb[3 * i + 1] = static_cast<uint8_t>(i / 64 * 16);
		rgb[3 * i + 2] = 7;
	}
	for (int i = 224; i < 256; i++) {
		rgb[3 * i] = static_cast<uint8_t>(i - 224);
		rgb[3 * i + 1] = 0;
		rgb[3 * i + 2] = 8; // nearest to colour i - 224 among 0..223
	}
	const Screen_palette pal = palette_of(rgb);
	uint8_t table[256];
	Screen_palette::build_blend_table(pal, 63, 63, 63, 0, table);
	for (int i = 0; i < 224; i++) {
		EXPECT_EQ(table[i], i);
	}
	for (int i = 224; i < 256; i++) {
		EXPECT_EQ(table[i], i - 224);
	}
	// Full strength: everything becomes the tint's nearest colour of 0..223.
	Screen_palette::build_blend_table(pal, 20, 48, 7, 255, table);
	for (int i = 0; i < 256; i++) {
		EXPECT_EQ(table[i], 20 + 3 * 64);
	}
	// Half strength, each quotient truncated on its own: colour 0 (0, 0, 7)
	// tinted towards (40, 0, 7) at 128 gives (20, 0, 3 + 3) -> colour 20.
	Screen_palette::build_blend_table(pal, 40, 0, 7, 128, table);
	EXPECT_EQ(table[0], 20);
}

TEST_F(Palettes, ColourRangesOfPaletteZero) {
	write_palettes({ramp_palette({1, 8, 16, 24, 32, 40, 100, 108, 150})});
	const Screen_palette pal; // number -1: palette 0 comes from the archive
	int count = 0;
	const Screen_palette::Colour_range* ranges = pal.colour_ranges(count);
	const std::vector<Screen_palette::Colour_range> expect = {
	    {1, 7},     {8, 15},    {16, 23},   {24, 31},   {32, 39},   {40, 99},   {100, 107}, {108, 149},
	    {150, 223}, {224, 231}, {232, 239}, {240, 243}, {244, 247}, {248, 251}, {252, 254}, {255, 255}};
	ASSERT_EQ(count, static_cast<int>(expect.size()));
	EXPECT_EQ(std::vector<Screen_palette::Colour_range>(ranges, ranges + count), expect);

	// Range 2 (16..23) onto range 4 (32..39), and onto range 6 (100..107).
	const uint8_t onto_32[] = {32, 32, 33, 34, 35, 36, 37, 39};
	for (int j = 0; j < 8; j++) {
		EXPECT_EQ(pal.map_colour_to_range(static_cast<uint8_t>(16 + j), 4), onto_32[j]) << j;
	}
	EXPECT_EQ(pal.map_colour_to_range(255, 6), 100);
	EXPECT_EQ(pal.map_colour_to_range(0, 6), 0);
	EXPECT_EQ(pal.map_colour_to_range(17, 16), 17);
	EXPECT_EQ(pal.map_colour_to_range(17, -1), 17);

	uint8_t table[256];
	pal.build_range_table(table, {0, 1, 6});
	const uint8_t onto_100[] = {100, 100, 101, 102, 103, 104, 105, 107};
	for (int i = 0; i < 256; i++) {
		const int expect_colour = i >= 16 && i <= 23 ? onto_100[i - 16] : i;
		EXPECT_EQ(table[i], expect_colour) << i;
	}
	// A single-colour range moves to the first colour of its target.
	pal.build_range_table(table, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6});
	for (int i = 0; i < 256; i++) {
		EXPECT_EQ(table[i], i) << "a leading negative target ends the list";
	}
	pal.build_range_table(table, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 6, 99});
	EXPECT_EQ(table[255], 100);
	EXPECT_EQ(table[254], 254);

	// The same game: the same list, without reading palette 0 again.
	write_palettes({ramp_palette({1, 100})});
	int again = 0;
	EXPECT_EQ(pal.colour_ranges(again), ranges);
	EXPECT_EQ(again, count);
	// Another game: rebuilt.
	game_language++;
	pal.colour_ranges(again);
	EXPECT_EQ(again, 9);
}

TEST_F(Palettes, ColourRangesStopAtThirtyTwo) {
	std::vector<int> starts;
	for (int c = 1; c <= 223; c += 4) {
		starts.push_back(c);
	}
	write_palettes({ramp_palette(starts)});
	const Screen_palette pal;
	int count = 0;
	const Screen_palette::Colour_range* ranges = pal.colour_ranges(count);
	ASSERT_EQ(count, 32);
	EXPECT_EQ(ranges[0], (Screen_palette::Colour_range{1, 4}));
	EXPECT_EQ(ranges[31], (Screen_palette::Colour_range{125, 128}));
	// Without a palette archive palette 0 is black: one ramp, then the breaks.
	std::filesystem::remove(dir.path() / "static" / "palettes.flx");
	U7file_registry::clear();
	game_language++;
	pal.colour_ranges(count);
	EXPECT_EQ(count, 8);
}

TEST_F(Palettes, LoadingEntries) {
	Bytes interleaved(1536);
	for (int i = 0; i < 768; i++) {
		interleaved[2 * i] = static_cast<uint8_t>(i % 64);
		interleaved[2 * i + 1] = static_cast<uint8_t>(63 - i % 64);
	}
	Bytes xform(256);
	for (int i = 0; i < 256; i++) {
		xform[i] = static_cast<uint8_t>(255 - i);
	}
	Bytes numbered(768);
	for (int i = 0; i < 256; i++) {
		numbered[3 * i] = static_cast<uint8_t>(i & 63);
		numbered[3 * i + 1] = static_cast<uint8_t>(i >> 6);
	}
	write_palettes({flat_palette(9), interleaved, Bytes(1000, 5), numbered}, {Bytes(), flat_palette(33)});
	dir.write("static/xform.tbl", test_support::flex_file({xform, Bytes(100, 0)}));
	const File_spec statics("<STATIC>/palettes.flx");
	const File_spec patch("<PATCH>/palettes.flx");

	Screen_palette pal;
	pal.load_from_file(statics, 1);
	EXPECT_TRUE(pal.get_from_static_palettes());
	EXPECT_EQ(pal.get_colours()[5], 5);
	EXPECT_EQ(pal.get_fade_colours()[5], 58);
	pal.load_from_file(statics, 2); // 1000 bytes: nothing changes
	EXPECT_EQ(pal.get_colours()[5], 5);
	pal.load_from_file(statics, 0);
	EXPECT_EQ(pal.get_colours()[5], 9);
	EXPECT_EQ(pal.get_fade_colours()[5], 0);
	pal.load_from_file_or_patch(statics, patch, 1);
	EXPECT_EQ(pal.get_colours()[5], 33);
	pal.load_from_file_or_patch(statics, patch, 0); // the empty patch entry does not hide it
	EXPECT_EQ(pal.get_colours()[5], 9);
	EXPECT_EQ(pal.get_palette_number(), -1);

	pal.load_from_file(statics, 3, File_spec("<STATIC>/xform.tbl"), 0);
	EXPECT_EQ(pal.get_colours()[0], 63); // colour 0 is old colour 255
	EXPECT_EQ(pal.get_colours()[1], 3);
	pal.load_from_file(statics, 3, File_spec("<STATIC>/xform.tbl"), 1); // too short: as it is
	EXPECT_EQ(pal.get_colours()[3 * 5], 5);
	pal.load_from_file(statics, 3, File_spec("<STATIC>/xform.tbl"), 7); // missing: as it is
	EXPECT_EQ(pal.get_colours()[3 * 7], 7);

	Screen_palette other;
	other.load_from_file(File_spec("<STATIC>/../static/palettes.flx"), 0);
	EXPECT_FALSE(other.get_from_static_palettes());
	EXPECT_EQ(other.get_colours()[5], 9);
	other.set_brightness(50);
	const Screen_palette copy(other);
	EXPECT_EQ(copy.get_brightness(), 50);
	EXPECT_EQ(copy.get_colours()[5], 9);
	EXPECT_FALSE(copy.get_border_in_255());
}

TEST_F(Palettes, BlendStepsByGameTime) {
	write_palettes({flat_palette(0), flat_palette(60)});
	Palette_blend blend(0, 1, 6, 0, 0, 25, 60, 6, 0, 0);
	ASSERT_TRUE(blend.get_blended());
	EXPECT_EQ(blend.get_current_step(), 0);
	EXPECT_EQ(blend.get_blended()->get_colours()[0], 0);
	struct Case {
		int hour, minute, tick;
		int step;
		int colour;
		bool going;
	};
	const std::vector<Case> cases = {
	    {6, 1, 0, 1, 1, true},    {6, 30, 12, 30, 30, true},
	    {6, 59, 0, 59, 59, true}, {5, 59, 0, 59, 59, true}, // before the start: 59 minutes after it
	    {7, 0, 0, 60, 60, false}, {8, 0, 0, 60, 60, false}, // past the end it stays on the end palette
	};
	for (const auto& c : cases) {
		EXPECT_EQ(blend.advance_to(c.hour, c.minute, c.tick), c.going) << c.hour << ":" << c.minute;
		EXPECT_EQ(blend.get_current_step(), c.step) << c.hour << ":" << c.minute;
		EXPECT_EQ(blend.get_blended()->get_colours()[7], c.colour) << c.hour << ":" << c.minute;
	}
	const Screen_palette* same = blend.get_blended();
	blend.advance_to(8, 30, 0);
	EXPECT_EQ(blend.get_blended(), same);
}

TEST_F(Palettes, BlendNeverExtrapolatesOrDividesByZero) {
	const Screen_palette from = palette_of(flat_palette(10));
	const Screen_palette to = palette_of(flat_palette(50));
	// Twice the blend's length: the end palette, not 90.
	Palette_blend blend(from, to, 8, 0, 0, 25, 60, 6, 0, 0);
	EXPECT_EQ(blend.get_current_step(), 60);
	EXPECT_EQ(blend.get_blended()->get_colours()[100], 50);

	Palette_blend no_ticks(from, to, 6, 10, 0, 0, 60, 6, 0, 0);
	EXPECT_FALSE(no_ticks.advance_to(6, 20, 0));
	EXPECT_EQ(no_ticks.get_blended()->get_colours()[0], 50);

	Palette_blend no_steps(from, to, 6, 10, 0, 25, 0, 6, 0, 0);
	EXPECT_FALSE(no_steps.advance_to(6, 20, 0));
	EXPECT_EQ(no_steps.get_blended()->get_colours()[0], 50);
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 0, 0, false)->get_colours()[0], 50);

	// Huge hours do not overflow the tick arithmetic.
	Palette_blend far(from, to, 2000000000, 0, 0, 25, 60, 6, 0, 0);
	EXPECT_EQ(far.get_current_step(), 60);
}

TEST_F(Palettes, BlendPalettesStepsAndFlags) {
	Screen_palette from = palette_of(flat_palette(0));
	Bytes rgb(768, 63);
	rgb[0] = 0;
	const Screen_palette to = palette_of(rgb);
	from.set_brightness(70);
	auto half = Palette_blend::blend_palettes(from, to, 3, 1, false);
	EXPECT_EQ(half->get_colours()[1], 21);
	EXPECT_EQ(half->get_colours()[0], 0);
	EXPECT_TRUE(half->get_border_in_255());
	EXPECT_EQ(half->get_brightness(), 70);
	EXPECT_FALSE(half->get_from_static_palettes());
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 3, 0, false)->get_colours()[1], 0);
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 3, 3, false)->get_colours()[1], 63);
	// Going down: the division truncates toward zero.
	EXPECT_EQ(Palette_blend::blend_palettes(to, from, 3, 1, false)->get_colours()[1], 42);
	// Steps outside 0..n stay on the end palettes instead of wrapping round.
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 3, 7, false)->get_colours()[1], 63);
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 3, -2, false)->get_colours()[1], 0);
	EXPECT_EQ(Palette_blend::blend_palettes(to, from, 3, 9, false)->get_colours()[1], 0);

	from.set_fades_enabled(false);
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 4, 1, false)->get_colours()[1], 0);
	EXPECT_EQ(Palette_blend::blend_palettes(from, to, 4, 2, false)->get_colours()[1], 63);
}

TEST_F(Palettes, BlendMarksTheGameWindowPainted) {
	Game_window gwin;
	const Screen_palette from = palette_of(flat_palette(10));
	const Screen_palette to = palette_of(flat_palette(50));
	Palette_blend blend(from, to, 6, 0, 0, 25, 60, 6, 0, 0);
	EXPECT_TRUE(gwin.was_painted());
	gwin.clear_painted();
	EXPECT_TRUE(blend.advance_to(6, 1, 0));
	EXPECT_TRUE(gwin.was_painted());
	EXPECT_FALSE(gwin.get_pal()->is_faded_out());

	// While the screen is faded out the blend stands still.
	gwin.get_pal()->fade_out(0);
	ASSERT_TRUE(gwin.get_pal()->is_faded_out());
	const Screen_palette* before = blend.get_blended();
	gwin.clear_painted();
	EXPECT_FALSE(blend.advance_to(6, 30, 0));
	EXPECT_EQ(blend.get_current_step(), 1);
	EXPECT_EQ(blend.get_blended(), before);
	EXPECT_FALSE(gwin.was_painted());
}
