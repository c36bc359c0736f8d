// The map-wide tools: the minimap file, the shapes the game uses and the
// map editor's search for a shape.
#include "files/file_spec.h"
#include "imagewin/image_buffer8.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"
#include "support/palette_fixtures.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ws = test_support::world_shape;
using test_support::Bytes;
using test_support::Synthetic_world;

namespace {
// Palette 0: grass green at colour 3, water blue at 4, grey elsewhere.
Bytes test_palette() {
	// There are 256 colours of three bytes each. Colour n starts at byte 3n, so colour 3 has its
	// 40 in byte 10, the green one, and colour 4 has it in byte 14, the blue one.
	Bytes pal(768, 32);
	for (int c = 0; c < 3; c++) {
		pal[3 * 3 + c] = c == 1 ? 40 : 0;
		pal[3 * 4 + c] = c == 2 ? 40 : 0;
	}
	return pal;
}

uint8_t pixel_of(Shape_frame* frame, int x, int y) {
	Image_buffer8 image(192, 192);
	// The background differs from the colours 3 and 4 the test expects, so a pixel the frame
	// doesn't draw can't pass for grass or water.
	image.fill8(255);
	frame->draw(&image, 0, 0);
	return image.get_pixel8(x, y);
}
} // namespace

TEST(Minimap, OneFramePerMap) {
	Synthetic_world sw;
	test_support::write_palette_archives(sw.folders().dir(), {test_palette()});
	// Pattern 1 is the water one. The optional last argument is the map, so maps 0, 1 and 2 are in
	// use and three frames are expected.
	sw.set_chunk_pattern(1, 1, 1);
	sw.set_chunk_pattern(2, 0, 1, 2);
	sw.set_chunk_pattern(0, 0, 0, 1);
	sw.load();
	EXPECT_EQ(World_map::compute_pattern_colours(), (std::vector<uint8_t>{3, 4, 3, 0}));
	std::filesystem::create_directories(sw.path_of("<PATCH>"));
	World_map::save_minimap();
	Vga_file minimaps(File_spec("<PATCH>/minimaps.vga"));
	Shape* shape = minimaps.get_shape(0);
	ASSERT_NE(shape, nullptr);
	EXPECT_EQ(shape->get_num_frames(), 3u);
	// A pixel stands for one chunk: 3072 tiles / 16 = 192 pixels a side. Chunk (1, 1) of map 0 has
	// pattern 1 and so colour 4, while (2, 0) has water on map 2 but grass on map 0, which shows
	// that the frames are not mixed up.
	EXPECT_EQ(pixel_of(shape->get_frame(0), 1, 1), 4);
	EXPECT_EQ(pixel_of(shape->get_frame(0), 2, 0), 3);
	EXPECT_EQ(pixel_of(shape->get_frame(2), 2, 0), 4);
	EXPECT_EQ(pixel_of(shape->get_frame(1), 191, 191), 3);
	EXPECT_EQ(shape->get_frame(1)->get_width(), 192);
}

TEST(Minimap, SeekingAShapeAcrossTheMap) {
	Synthetic_world sw;
	sw.add_movable(5, 5, 0, ws::stone);
	sw.add_movable(20, 5, 0, ws::stone, 1);
	sw.add_movable(3000, 3000, 0, ws::stone);
	// The bag's record is followed by its content and then by the end mark that closes it. The
	// stone inside has frame 2 and must not turn up among the results of the searches that follow.
	sw.ireg(0).add(0, 0, test_support::ireg_container(7, 7, ws::bag, 0, 0, 0, ws::stone));
	sw.ireg(0).add(0, 0, test_support::ireg_plain(1, 1, ws::stone, 2, 0));
	sw.ireg(0).add(0, 0, test_support::ireg_contents_end());
	sw.load();
	World_map& map = sw.map();
	// A null start means from the beginning of the map. Passing the last result back in continues
	// after it, until null says that there are no more.
	Game_object* first = map.seek_shape(ws::stone, false, nullptr, c_any_framenum, c_any_qual);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->get_tile_pos(), Tile_pos(5, 5, 0));
	Game_object* second = map.seek_shape(ws::stone, false, first, c_any_framenum, c_any_qual);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->get_tile_pos(), Tile_pos(20, 5, 0));
	Game_object* last = map.seek_shape(ws::stone, false, second, c_any_framenum, c_any_qual);
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->get_tile_pos(), Tile_pos(3000, 3000, 0));
	EXPECT_EQ(map.seek_shape(ws::stone, false, last, c_any_framenum, c_any_qual), nullptr);
	// Going backwards, a null start means from the far end, so the stone at (3000, 3000) comes
	// first.
	EXPECT_EQ(map.seek_shape(ws::stone, true, nullptr, c_any_framenum, c_any_qual), last);
	EXPECT_EQ(map.seek_shape(ws::stone, false, nullptr, 1, c_any_qual), second);
	// Backwards from the first object of chunk (0, 0) there is nothing.
	Game_object* chunk_first = map.get_chunk(0, 0)->get_first_object();
	EXPECT_EQ(map.seek_shape(ws::stone, true, chunk_first, c_any_framenum, c_any_qual), nullptr);
	// From a content, nothing more of its chunk is looked at.
	Game_object* bag = nullptr;
	map.get_chunk(0, 0)->walk_objects([&bag](Game_object* obj) {
		if (obj->to_container()) {
			bag = obj;
		}
	});
	ASSERT_NE(bag, nullptr);
	Game_object* inside = bag->to_container()->get_first_content();
	// The stone at (5, 5) shares the bag's chunk and is passed over. The search goes on in the
	// next chunks and finds the one at tile 20, in chunk (1, 0).
	EXPECT_EQ(map.seek_shape(ws::stone, false, inside, c_any_framenum, c_any_qual), second);
	// The test reads no superchunk itself, so the search did. Tile (3000, 3000) lies in column 11
	// and row 11, which is 11 * 12 + 11 = 143.
	EXPECT_TRUE(map.is_superchunk_read(143));
}

TEST(Minimap, TheShapesTheGameUses) {
	Synthetic_world sw;
	sw.add_movable(5, 5, 0, ws::stone);
	sw.add_movable(2000, 900, 0, 312);
	sw.add_fixed(9, 9, 0, ws::wall);
	sw.load();
	// The bits start out set, so the crate's bit can only be clear if the call resets the ones it
	// doesn't find. Forty bytes hold 320 shapes, 0 to 319.
	std::vector<uint8_t> bits(40, 0xff);
	testing::internal::CaptureStdout();
	sw.map().find_used_shapes(bits.data(), 40);
	const std::string out = testing::internal::GetCapturedStdout();
	// A shape's bit is counted from the low end of its byte: 312 is bit 0 of byte 39, the last
	// byte.
	const auto has = [&bits](int s) { return (bits[static_cast<size_t>(s / 8)] >> (s % 8)) & 1; };
	EXPECT_TRUE(has(ws::stone));
	EXPECT_TRUE(has(ws::wall));
	EXPECT_TRUE(has(312));
	EXPECT_FALSE(has(ws::crate));
	EXPECT_EQ(out.rfind("Reading all chunks", 0), 0u);
	EXPECT_EQ(out.find("Shape 15 not found"), std::string::npos);
	EXPECT_EQ(out.find("Shape 149 not found"), std::string::npos);
	EXPECT_NE(out.find("Shape 150 not found in game\n"), std::string::npos);
	EXPECT_EQ(out.find("Shape 312 not found"), std::string::npos);
	EXPECT_NE(out.find("Shape 319 not found in game\n"), std::string::npos);
	// Shape 320 is the first one past the 40 bytes and must not be reported, while 319 is the last
	// one that can be.
	EXPECT_EQ(out.find("Shape 320 not found"), std::string::npos);
	for (int s = 0; s < World_map::c_num_superchunks; s++) {
		EXPECT_TRUE(sw.map().is_superchunk_read(s));
	}
}
