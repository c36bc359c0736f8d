#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "support/archive_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using test_support::Art;
using test_support::Bytes;
using test_support::Scanlines;

namespace {
constexpr uint8_t shapeid_background = 100;

// Palette 0 in ramps of eight colours (1-8, 9-16, ...): each ramp jumps far
// from the colour before it, so that ramps begin every 8 colours.
Bytes eight_colour_ramps() {
	Bytes rgb(768, 0);
	for (int c = 1; c < 256; c++) {
		const uint8_t v = static_cast<uint8_t>(((c - 1) / 8) % 2 == 0 ? c % 8 : 40 + c % 8);
		rgb[3 * c] = rgb[3 * c + 1] = rgb[3 * c + 2] = v;
	}
	return rgb;
}

// A library with gumps (file 1) and sprites (file 3) loaded by hand from
// fixture archives, and a paint buffer filled with the background colour.
class Shape_ids : public testing::Test {
protected:
	void SetUp() override {
		// A fresh game identity: the colour ranges are built for each test.
		static int32_t language = 5000;
		game_language = ++language;
		Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
		Path_aliases::set_alias("<PATCH>", dir.str() + "/patch");
		U7file_registry::clear();
		dir.write("static/palettes.flx", test_support::flex_file({eight_colour_ramps()}));
		const Bytes row = test_support::rle_frame({"1c8pXY"}, 0, 0, Scanlines::plain);
		const Bytes empty_frame = test_support::rle_frame_raw(0, 0, 0, 0, test_support::end_word());
		const Bytes tile = test_support::flat_tile(Art(8, "0012345V"));
		dir.write("static/gumps.vga",
		          test_support::shape_archive({test_support::rle_shape_entry({row, row, row}),
		                                       test_support::flat_shape_entry({tile}),
		                                       test_support::rle_shape_entry({empty_frame})}));
		dir.write("static/sprites.vga", test_support::shape_archive({test_support::rle_shape_entry({row})}));
		library.get_file(shape_file_gumps)->load_files(File_spec("<STATIC>/gumps.vga"), std::nullopt);
		library.get_file(shape_file_sprites)->load_files(File_spec("<STATIC>/sprites.vga"), std::nullopt);
		buffer.fill8(shapeid_background);
		gwin.set_paint_buffer(&buffer);
	}
	void TearDown() override {
		gwin.set_paint_buffer(nullptr);
		game_language = 0;
		U7file_registry::clear();
	}
	// The buffer's first row, as colour numbers up to the first background pixel.
	std::vector<int> first_row() const {
		std::vector<int> row;
		for (int x = 0; x < buffer.get_width() && buffer.get_pixel8(x, 0) != shapeid_background; x++) {
			row.push_back(buffer.get_pixel8(x, 0));
		}
		return row;
	}
	std::vector<int> painted_with(int transform, int file = shape_file_gumps, int override_value = 0) {
		buffer.fill8(shapeid_background);
		ShapeID id(0, 0, file);
		id.set_palette_transform(transform);
		id.draw_at(0, 0, override_value);
		return first_row();
	}

	test_support::Temp_dir dir;
	Game_window gwin;
	Shape_library library;
	Image_buffer8 buffer{32, 16};
};
} // namespace

TEST_F(Shape_ids, ShiftTransformsMoveEveryColourButTheEnds) {
	uint8_t table[256];
	ShapeID id(0, 0, shape_file_gumps);
	id.set_palette_transform(0x0003);
	ASSERT_EQ(id.colour_table(table), table);
	EXPECT_EQ(table[0], 0);
	EXPECT_EQ(table[255], 255);
	EXPECT_EQ(table[1], 4);
	EXPECT_EQ(table[254], 1);
	// "1c8pXY" is colours 1, 12, 8, 25, 253, 254.
	EXPECT_EQ(painted_with(0), (std::vector<int>{1, 12, 8, 25, 253, 254}));
	EXPECT_EQ(painted_with(0x0003), (std::vector<int>{4, 15, 11, 28, 0, 1}));
}

TEST_F(Shape_ids, RangeTransformsMoveColourRanges) {
	struct Case {
		int transform;
		std::vector<int> row;
	};
	const std::vector<Case> cases = {
	    // Every range onto range 4 (colours 33-40), each colour at the same relative place.
	    {0x8000 | (255 << 5) | 4, {33, 35, 40, 33, 253, 254}},
	    // Range 31 is never moved: the identity.
	    {0x8000 | (31 << 5) | 4, {1, 12, 8, 25, 253, 254}},
	    // Ranges 0-2 stay, range 3 (25-32) moves onto range 0.
	    {0x8000 | (3 << 5) | 0, {1, 12, 8, 1, 253, 254}},
	    // No such form: painted as it is.
	    {0x8000 | (40 << 5), {1, 12, 8, 25, 253, 254}},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(painted_with(c.transform), c.row) << std::hex << c.transform;
	}
	uint8_t table[256];
	ShapeID id(0, 0, shape_file_gumps);
	id.set_palette_transform(0x8000 | (40 << 5));
	EXPECT_EQ(id.colour_table(table), nullptr);
	// An xform number beyond the loaded tables (there are none) names no table.
	id.set_palette_transform(0x0100 | 2);
	EXPECT_EQ(id.colour_table(table), nullptr);
	EXPECT_EQ(painted_with(0x0102), (std::vector<int>{1, 12, 8, 25, 253, 254}));
}

TEST_F(Shape_ids, FlatTilesKeepTheirColours) {
	ShapeID tile(1, 0, shape_file_gumps);
	tile.set_palette_transform(0x0003);
	tile.draw_at(8, 8); // a flat tile's origin is its lower right corner plus one
	EXPECT_EQ(first_row(), (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 251}));
	EXPECT_FALSE(tile.is_frame_empty());
}

TEST_F(Shape_ids, MissingFramesPaintNothing) {
	const std::vector<ShapeID> ids = {ShapeID(0, -1, shape_file_gumps), ShapeID(-5, 0, shape_file_gumps),
	                                  ShapeID(0, 9, shape_file_gumps), ShapeID(2, 0, shape_file_gumps)};
	testing::internal::CaptureStderr();
	for (const ShapeID& id : ids) {
		EXPECT_TRUE(id.is_frame_empty()) << id.get_shapenum() << "/" << id.get_framenum();
		id.draw_at(0, 0);
	}
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(first_row().empty());
	EXPECT_EQ(ShapeID(0, -1, shape_file_gumps).lookup_frame().frame, nullptr);
	EXPECT_EQ(library.cached_frames(shape_file_gumps), 2u) << "only the two valid references were looked up";
}

TEST_F(Shape_ids, CountFramesReadsOnlyWhatItNeeds) {
	EXPECT_EQ(ShapeID(0, 0, shape_file_gumps).count_frames(), 3);
	EXPECT_EQ(ShapeID(0, 0, shape_file_sprites).count_frames(), 1);
	// A file that has no shapes.
	EXPECT_EQ(ShapeID(0, 0, shape_file_faces).count_frames(), 0);
	testing::internal::CaptureStderr();
	EXPECT_EQ(ShapeID(0, 0, 8).count_frames(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error! Wrong ShapeFile!\n");
}

TEST_F(Shape_ids, SpritesAreTranslucentUnlessOverridden) {
	EXPECT_TRUE(ShapeID(0, 0, shape_file_sprites).lookup_frame().translucent);
	EXPECT_FALSE(ShapeID(0, 0, shape_file_gumps).lookup_frame().translucent);
	// Without translucency tables every frame is painted as it is.
	EXPECT_EQ(painted_with(0, shape_file_sprites), (std::vector<int>{1, 12, 8, 25, 253, 254}));
	EXPECT_EQ(painted_with(0, shape_file_sprites, 256), (std::vector<int>{1, 12, 8, 25, 253, 254}));
}

namespace {
struct Singleton_reader : Game_singletons {
	static Game_window* window() { return gwin; }
	static Shape_library* library() { return sman; }
	static Screen_palette* palette() { return pal; }
};
} // namespace

TEST_F(Shape_ids, SingletonsComeFromTheGameWindow) {
	Game_singletons::set_singletons(&gwin);
	EXPECT_EQ(Singleton_reader::window(), &gwin);
	EXPECT_EQ(Singleton_reader::library(), &library);
	EXPECT_EQ(Singleton_reader::palette(), gwin.get_pal());
	Game_singletons::set_singletons(nullptr);
	EXPECT_EQ(Singleton_reader::window(), nullptr);
	EXPECT_EQ(Singleton_reader::palette(), nullptr);
}
