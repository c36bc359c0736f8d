// The corner minimap on a synthetic world: its pixels from the ground art
// (across the world's seam), the markers' bounds, dungeon and edge blocks,
// the sizes and the caption button.
#include "input/corner_minimap.h"

#include "actors/main_actor.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font_registry.h"
#include "support/font_fixtures.h"
#include "support/palette_fixtures.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// The flats' colours (world_shapes) and what the palette makes of them.
constexpr uint8_t grass = 3;
constexpr uint8_t water = 4;
constexpr uint8_t cliff = 5;
constexpr uint8_t edge = 6;
// No flat and no palette entry set below uses this index, so a pixel of this colour can only come
// from a marker.
constexpr int marker_colour = 9;

// 256 entries of three bytes, all a middle grey except those named here. The edge entry stands
// apart from the others because minimap_edge_colour is expected to pick index 6 from this palette.
Bytes minimap_palette() {
	Bytes pal(768, 32);
	const auto set = [&pal](int index, int r, int g, int b) {
		pal[3 * index] = static_cast<uint8_t>(r);
		pal[3 * index + 1] = static_cast<uint8_t>(g);
		pal[3 * index + 2] = static_cast<uint8_t>(b);
	};
	set(0, 0, 0, 0);
	set(grass, 0, 40, 0);
	set(water, 0, 0, 40);
	set(cliff, 40, 0, 0);
	set(edge, 60, 52, 30);
	return pal;
}

// The shape of each 4 x 4-tile block of the striped pattern, row by row.
constexpr std::array<int, 4> stripe_shapes{ws::grass, ws::water, ws::cliff, ws::water};
// Column plus row gives diagonal stripes: block (2, 1) has index 3, water, and block (2, 0) has
// index 2, cliff. A picture with columns and rows confused in its offsets would not match.
int stripe_shape(int block_column, int block_row) {
	return stripe_shapes[static_cast<size_t>((block_column + block_row) % 4)];
}
// Expected colour of a world tile. A chunk is 16 tiles, four blocks, so the stripes run on from
// chunk to chunk. Tile (2986, 104) is in block column 746 and row 26, both 2 modulo 4, which gives
// index 0, grass.
uint8_t stripe_colour(int tx, int ty) {
	const int shape = stripe_shape((tx / 4) % 4, (ty / 4) % 4);
	return shape == ws::grass ? grass : shape == ws::water ? water : cliff;
}

class Corner_minimap : public testing::Test {
protected:
	void SetUp() override {
		// The minimap's state is global and holds layer numbers and redraw counts. Starting it
		// afresh keeps a test from using layers of an earlier window, and lets the idle test
		// expect a count of exactly 1.
		forget_corner_minimap();
		minimap_enabled = true;
		minimap_large = false;
		world = std::make_unique<Synthetic_world>(320, 200);
		write_palette_archives(world->folders().dir(), {minimap_palette()});
		Pattern stripes{};
		for (int t = 0; t < 256; ++t) {
			// Tiles are numbered row by row, 16 to a row: tile 24 is column 8 of row 1, hence
			// block (2, 0), cliff.
			stripes[static_cast<size_t>(t)] = {stripe_shape((t % 16) / 4, (t / 16) / 4), 0};
		}
		stripe_pattern = world->add_pattern(stripes);
		// The chunks west of the seam, round the camera's rows.
		for (int cx = 186; cx < 192; ++cx) {
			// Chunk 186 begins at tile 2976, just west of the picture's left side at 2986, and
			// chunk 191 ends at the seam. Rows 0 to 23 cover the picture's tiles 104 to 292.
			for (int cy = 0; cy < 24; ++cy) {
				world->set_chunk_pattern(cx, cy, stripe_pattern);
			}
		}
		world->load();
		register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		// Only 10 tiles east of the seam: the picture reaches 96 tiles west of the camera and so
		// must wrap round the world.
		avatar = world->place_avatar(10, 200);
	}
	void TearDown() override {
		Font_registry::remove_font("SMALL_BLACK_FONT");
		forget_corner_minimap();
		minimap_large = false;
		avatar.reset();
		world.reset();
	}
	Game_window& gwin() { return world->window(); }
	Image_window8& win() { return *gwin().get_win(); }
	// Looks the layer up at each call, so a paint must have created it first. Coordinates count
	// the one-pixel frame, and the map itself begins at (1, 1).
	Image_buffer8& picture() { return *win().get_layer_buffer(corner_minimap_state().map_layer); }
	uint8_t pixel(int i, int j) { return picture().get_pixel8(i, j); }
	SDL_FRect rect_of(int layer) {
		SDL_FRect r{};
		EXPECT_TRUE(win().get_layer_dest_rect(layer, r, 0));
		return r;
	}

	Temp_dir fonts;
	std::unique_ptr<Synthetic_world> world;
	std::shared_ptr<Main_actor> avatar;
	int stripe_pattern = -1;
};
} // namespace

TEST_F(Corner_minimap, TheGroundAcrossTheSeam) {
	paint_corner_minimap({}, "");
	const Corner_minimap_state& shown = corner_minimap_state();
	ASSERT_GE(shown.map_layer, 0);
	EXPECT_TRUE(shown.map_visible);
	const Render_layer* layer = win().get_layer(shown.map_layer);
	// 48 map pixels of 4 tiles each, plus a frame pixel on either side.
	EXPECT_EQ(layer->width, 50);
	EXPECT_EQ(layer->group, 4);
	for (int j = 1; j <= 48; ++j) {
		const int ty = 200 - 96 + 4 * (j - 1);
		// Column 22 samples tile 3070, the last before the seam at 3072. Column 23 would already
		// sample tile 2 on the eastern side, where the ground is plain grass.
		for (int i = 1; i <= 22; ++i) {
			const int tx = 2986 + 4 * (i - 1); // 10 - 96 wraps to 2986
			ASSERT_EQ(pixel(i, j), stripe_colour(tx, ty)) << "pixel " << i << ", " << j;
		}
		EXPECT_EQ(pixel(25, j), grass) << "the camera's own column";
	}
	for (int k = 0; k < 50; ++k) {
		EXPECT_EQ(pixel(k, 0), 0);
		EXPECT_EQ(pixel(k, 49), 0);
		EXPECT_EQ(pixel(0, k), 0);
		EXPECT_EQ(pixel(49, k), 0);
	}
	// Sixteen colours, one for each 4 x 4-tile block, indexed by column plus four times row.
	uint8_t blocks[16];
	ASSERT_TRUE(minimap_block_colours(stripe_pattern, blocks));
	EXPECT_EQ(blocks[1], water);
	EXPECT_EQ(blocks[2 + 4 * 1], water) << "block column 2, row 1";
	EXPECT_EQ(blocks[2], cliff);
	// The terrain count is one past the last valid number and must be refused.
	EXPECT_FALSE(minimap_block_colours(World_map::get_num_chunk_terrains(), blocks));
	EXPECT_EQ(minimap_edge_colour(), edge);
}

TEST_F(Corner_minimap, MarkersWithinTheirBounds) {
	// The bounds are uneven: 88 tiles west and 87 east are still drawn, one more on either side is
	// not. The western positions are left negative, not wrapped. The two outside markers stand at
	// y 180 so that their pixels would fall clear of the drawn ones.
	const std::vector<Minimap_marker> markers = {
	    {static_cast<int16_t>(10 - 88), 200, 0, marker_colour}, {static_cast<int16_t>(10 + 87), 200, 0, marker_colour},
	    {static_cast<int16_t>(10 - 89), 180, 0, marker_colour}, {static_cast<int16_t>(10 + 88), 180, 0, marker_colour},
	};
	paint_corner_minimap(markers, "");
	// Drawn: (dx + 96) / 4 = 2 and 45, row 24: black 4 x 4 from (px - 1, 23), colour 2 x 2 at (px, 24).
	for (const int px : {2, 45}) {
		EXPECT_EQ(pixel(px, 24), marker_colour) << px;
		EXPECT_EQ(pixel(px + 1, 25), marker_colour) << px;
		EXPECT_EQ(pixel(px - 1, 23), 0) << px;
		EXPECT_EQ(pixel(px + 2, 26), 0) << px;
	}
	// Not drawn: they would have landed at 1 and 46 in row 19.
	EXPECT_NE(pixel(1, 19), marker_colour);
	EXPECT_NE(pixel(46, 19), marker_colour);
	// The black surround would begin one row above the marker, so this shows that it was left out
	// as well.
	EXPECT_NE(pixel(46, 18), 0);
}

TEST_F(Corner_minimap, DungeonBlocksAndTheirEdge) {
	// An L of dungeon blocks east of the camera: blocks (1, 0), (0, 1) and
	// (1, 1) of the square whose corner is tile (40, 200).
	world->map().read_superchunk(World_map::superchunk_of(2, 12));
	// Tiles 44 to 47 of the first row make block (1, 0), and the next call's 8 x 4 tiles make (0,
	// 1) and (1, 1). Block (0, 0) stays outside, with dungeon to its east and south.
	world->set_dungeon(44, 200, 4, 4, 1);
	world->set_dungeon(40, 204, 8, 4, 1);
	paint_corner_minimap({}, "");
	// The pixels sample tiles 2 mod 4 across (the camera at x 10) and 0 mod 4 down.
	const auto at = [this](int tx, int ty) { return pixel((tx - 10 + 96) / 4 + 1, (ty - 200 + 96) / 4 + 1); };
	EXPECT_TRUE(minimap_dungeon_block(45, 201));
	EXPECT_FALSE(minimap_dungeon_block(41, 201));
	EXPECT_EQ(at(46, 200), 0) << "a dungeon block";
	EXPECT_EQ(at(46, 204), 0) << "a dungeon block with two dungeon sides stays black";
	// An edge needs a block outside the dungeon with two dungeon sides. Tile 42 lies in block (0,
	// 0), which has them; tile 50 touches the dungeon on its west side only and keeps its ground
	// colour.
	EXPECT_EQ(at(42, 200), edge) << "two dungeon sides: the edge";
	EXPECT_EQ(at(50, 200), grass) << "one dungeon side";
	EXPECT_EQ(at(38, 200), grass);
}

TEST_F(Corner_minimap, InADungeonOnlyTheButtonStays) {
	paint_corner_minimap({}, "Hold");
	EXPECT_TRUE(corner_minimap_state().map_visible);
	EXPECT_TRUE(corner_minimap_state().button_visible);
	// The map's 50 and the 5 above it, then a gap of 3 and the button's 13. With the map gone, 5
	// and 13 leave the 18 expected below.
	EXPECT_EQ(minimap_height(), 55 + 16);
	gwin().set_dungeon_level(1);
	paint_corner_minimap({}, "Hold");
	EXPECT_FALSE(corner_minimap_state().map_visible);
	EXPECT_TRUE(corner_minimap_state().button_visible);
	EXPECT_EQ(corner_minimap_state().bottom, -1);
	EXPECT_EQ(minimap_height(), 18);
	int ax = 0;
	int ay = 0;
	win().game_to_screen(320 - 5, 5, false, ax, ay);
	EXPECT_EQ(rect_of(corner_minimap_state().button_layer).y, static_cast<float>(ay)) << "up in the corner";
	gwin().set_dungeon_level(0);
	paint_corner_minimap({}, "Hold");
	EXPECT_TRUE(corner_minimap_state().map_visible);
	EXPECT_EQ(minimap_height(), 71);
	hide_corner_minimap();
	EXPECT_EQ(minimap_height(), 0);
	// This point lay on the button while it was in the corner, but a hidden button must not take
	// hits.
	EXPECT_FALSE(minimap_hit(static_cast<float>(ax - 1), static_cast<float>(ay + 1)));
}

TEST_F(Corner_minimap, SizesPlacementAndTheButtonsHits) {
	const float s = win().layer_group_scale(4);
	int ax = 0;
	int ay = 0;
	// The corner at 5 pixels from the view's top and right is placed by the game's scale, while
	// the sizes follow the layer group's own scale s. The two must not be mixed.
	win().game_to_screen(320 - 5, 5, false, ax, ay);
	for (const bool large : {false, true}) {
		minimap_large = large;
		paint_corner_minimap({}, "Hold");
		const Corner_minimap_state& shown = corner_minimap_state();
		// Cut to whole pixels after both factors are applied; the map's right side stays at the
		// corner and it grows to the left and down.
		const int side = static_cast<int>(50.0f * s * (large ? 1.5f : 1.0f));
		const SDL_FRect map = rect_of(shown.map_layer);
		EXPECT_EQ(map.w, static_cast<float>(side)) << large;
		EXPECT_EQ(map.x, static_cast<float>(ax - side)) << large;
		EXPECT_EQ(map.y, static_cast<float>(ay)) << large;
		EXPECT_EQ(shown.bottom, ay + side);
		// Height in unscaled pixels: 75 + 5 + 16 when large, 50 + 5 + 16 otherwise. The gap and
		// the button do not grow with the map.
		EXPECT_EQ(minimap_height(), large ? 96 : 71);
		const SDL_FRect button = rect_of(shown.button_layer);
		EXPECT_EQ(button.y, static_cast<float>(ay + side + static_cast<int>(3.0f * s))) << "3 pixels below";
		EXPECT_EQ(button.h, static_cast<float>(static_cast<int>(13.0f * s)));
		EXPECT_TRUE(minimap_hit(button.x, button.y)) << "left and top edges count";
		EXPECT_TRUE(minimap_hit(button.x + button.w - 0.5f, button.y + button.h - 0.5f));
		// Right and bottom edges lie outside, so a point exactly one width or height away is a
		// miss.
		EXPECT_FALSE(minimap_hit(button.x + button.w, button.y));
		EXPECT_FALSE(minimap_hit(button.x, button.y + button.h));
		EXPECT_FALSE(minimap_hit(button.x - 0.5f, button.y));
	}
	EXPECT_EQ(win().get_layer(corner_minimap_state().button_layer)->width, 46) << "the least width";
	paint_corner_minimap({}, "");
	EXPECT_FALSE(corner_minimap_state().button_visible);
	// The loop ended with the large map, so without the button 75 + 5 remain.
	EXPECT_EQ(minimap_height(), 80);
	// Steps of 3 are finer than the button's height of 13, so a hit area left over from the last
	// paint would be met.
	for (float x = 0; x < 700; x += 3) {
		for (float y = 0; y < 450; y += 3) {
			ASSERT_FALSE(minimap_hit(x, y));
		}
	}
}

TEST_F(Corner_minimap, IdleFramesRedrawNothing) {
	const std::vector<Minimap_marker> markers = {{10, 200, 0, marker_colour}};
	paint_corner_minimap(markers, "Hold");
	const int pictures = corner_minimap_state().redraws;
	const int buttons = corner_minimap_state().button_redraws;
	EXPECT_EQ(pictures, 1);
	EXPECT_EQ(buttons, 1);
	// Clears the painted mark left by the first paint, so that was_painted below answers for the
	// idle passes alone.
	gwin().show_if_painted();
	for (int i = 0; i < 3; ++i) {
		paint_corner_minimap(markers, "Hold");
		EXPECT_FALSE(gwin().was_painted()) << "nothing to present";
	}
	EXPECT_EQ(corner_minimap_state().redraws, pictures);
	EXPECT_EQ(corner_minimap_state().button_redraws, buttons);
	// One tile further is still the same map pixel, as 96 / 4 and 97 / 4 both give 24. The redraw
	// shows that the marker's position is compared, not the resulting picture.
	paint_corner_minimap({{11, 200, 0, marker_colour}}, "Hold");
	EXPECT_EQ(corner_minimap_state().redraws, pictures + 1) << "a marker moved";
	avatar->move(12, 200, 0);
	paint_corner_minimap({{11, 200, 0, marker_colour}}, "Hold");
	EXPECT_EQ(corner_minimap_state().redraws, pictures + 2) << "the camera moved";
	// Picture and button are tracked apart: a new caption redraws the button and leaves the map's
	// count alone.
	paint_corner_minimap({{11, 200, 0, marker_colour}}, "Combat order");
	EXPECT_EQ(corner_minimap_state().button_redraws, buttons + 1);
	EXPECT_EQ(corner_minimap_state().redraws, pictures + 2);
}
