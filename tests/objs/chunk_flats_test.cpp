// A chunk pattern's records, its rendering with substitutes for the tiles
// under ground objects, and the ring of rendered patterns.
#include "imagewin/image_buffer8.h"
#include "objs/chunk_flats.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// The colours of the standard flat shapes.
constexpr uint8_t grass_colour = 3;
constexpr uint8_t water_colour = 4;

std::unique_ptr<Chunk_flats> pattern_of(int shape, int frame = 0) {
	std::vector<uint8_t> record(768, 0);
	for (int i = 0; i < 256; i++) {
		record[3 * i] = static_cast<uint8_t>(shape & 0xff);
		record[3 * i + 1] = static_cast<uint8_t>(shape >> 8);
		record[3 * i + 2] = static_cast<uint8_t>(frame);
	}
	return std::make_unique<Chunk_flats>(record.data(), true);
}

uint8_t tile_colour(Image_buffer8& image, int tx, int ty) {
	return image.get_pixel8(tx * 8 + 3, ty * 8 + 3);
}
} // namespace

TEST(ChunkFlats, RecordsOfBothForms) {
	std::vector<uint8_t> narrow(512, 0);
	narrow[2 * 17] = 0x34;
	narrow[2 * 17 + 1] = 0x02 | (31 << 2) | 0x80; // bit 7 is not read
	const Chunk_flats a(narrow.data(), false);
	EXPECT_EQ(a.get_flat(1, 1).get_shapenum(), 0x234);
	EXPECT_EQ(a.get_flat(1, 1).get_framenum(), 31);
	std::vector<uint8_t> out(768, 0);
	EXPECT_EQ(a.write_record(out.data(), false), 512);
	EXPECT_EQ(out[2 * 17 + 1], 0x02 | (31 << 2));
	EXPECT_FALSE(a.needs_wide_entries());
	EXPECT_EQ(a.write_record(out.data(), true), 768);
	EXPECT_EQ(out[3 * 17], 0x34);
	EXPECT_EQ(out[3 * 17 + 1], 0x02);
	EXPECT_EQ(out[3 * 17 + 2], 31);
	Chunk_flats b(narrow.data(), false);
	b.set_flat(2, 2, ShapeID(5, 32));
	EXPECT_TRUE(b.needs_wide_entries());
	EXPECT_TRUE(b.is_modified());
	b.abort_edits();
	EXPECT_FALSE(b.needs_wide_entries());
	b.set_flat(2, 2, ShapeID(1024, 0));
	EXPECT_TRUE(b.needs_wide_entries());
}

TEST(ChunkFlats, RenderingWithSubstitutes) {
	World world;
	auto flats = pattern_of(ws::grass);
	// A water flat, and rocks (ground objects) beside it and alone.
	flats->set_flat(4, 4, ShapeID(ws::water, 0));
	flats->set_flat(5, 4, ShapeID(ws::rock, 0));
	flats->set_flat(0, 0, ShapeID(ws::rock, 0));
	// Next to the blank flat 12/0, which is never borrowed.
	flats->set_flat(9, 9, ShapeID(ws::rock, 0));
	flats->set_flat(8, 8, ShapeID(12, 0));
	Image_buffer8* image = flats->get_image();
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->get_width(), 128);
	EXPECT_EQ(tile_colour(*image, 4, 4), water_colour);
	// The first usable neighbour, row by row: (4, 3) is grass.
	EXPECT_EQ(tile_colour(*image, 5, 4), grass_colour);
	EXPECT_EQ(tile_colour(*image, 0, 0), grass_colour);
	EXPECT_EQ(tile_colour(*image, 7, 7), grass_colour);
	EXPECT_EQ(tile_colour(*image, 9, 9), grass_colour);
	// The row above holds water first: it is borrowed.
	auto watery = pattern_of(ws::grass);
	watery->set_flat(2, 2, ShapeID(ws::water, 0));
	watery->set_flat(3, 3, ShapeID(ws::rock, 0));
	EXPECT_EQ(tile_colour(*watery->get_image(), 3, 3), water_colour);
}

TEST(ChunkFlats, AGroundObjectWithNoFlatAnywhereLeavesItsTile) {
	World world;
	auto rocks = pattern_of(ws::rock);
	Image_buffer8* image = rocks->get_image();
	EXPECT_EQ(tile_colour(*image, 6, 6), 0);
	// Frames that do not exist leave their tiles too.
	auto missing = pattern_of(ws::grass, 9);
	EXPECT_EQ(tile_colour(*missing->get_image(), 1, 1), 0);
}

TEST(ChunkFlats, TheRingOfRenderedPatterns) {
	World world;
	std::vector<std::unique_ptr<Chunk_flats>> all;
	for (int i = 0; i < 102; i++) {
		all.push_back(pattern_of(ws::grass));
	}
	// Painting marks a pattern used, then renders it when it has no image:
	// the 101st rendering frees the oldest one's image.
	for (int i = 0; i < 101; i++) {
		all[static_cast<size_t>(i)]->mark_used();
		all[static_cast<size_t>(i)]->get_image();
	}
	EXPECT_EQ(Chunk_flats::get_lru_count(), 100);
	EXPECT_EQ(Chunk_flats::get_lru_newest(), all[100].get());
	EXPECT_EQ(all[0]->peek_image(), nullptr);
	EXPECT_FALSE(all[0]->is_listed());
	for (int i = 1; i <= 100; i++) {
		EXPECT_NE(all[static_cast<size_t>(i)]->peek_image(), nullptr) << i;
	}
	// The one used again is not the oldest any more.
	all[1]->mark_used();
	all[0]->mark_used();
	all[0]->get_image();
	EXPECT_EQ(all[2]->peek_image(), nullptr);
	EXPECT_FALSE(all[2]->is_listed());
	EXPECT_NE(all[1]->peek_image(), nullptr);
	EXPECT_NE(all[0]->peek_image(), nullptr);
	EXPECT_EQ(Chunk_flats::get_lru_count(), 100);
	// Marking the newest again changes nothing.
	all[0]->mark_used();
	EXPECT_EQ(Chunk_flats::get_lru_count(), 100);
	// Patterns leave the ring as they go.
	all.clear();
	EXPECT_EQ(Chunk_flats::get_lru_count(), 0);
	EXPECT_EQ(Chunk_flats::get_lru_newest(), nullptr);
}

TEST(ChunkFlats, CommittingRendersAgain) {
	World world;
	auto flats = pattern_of(ws::grass);
	flats->get_image();
	EXPECT_FALSE(flats->commit_edits());
	flats->set_flat(2, 2, ShapeID(ws::water, 0));
	EXPECT_EQ(tile_colour(*flats->peek_image(), 2, 2), grass_colour);
	EXPECT_TRUE(flats->commit_edits());
	EXPECT_FALSE(flats->has_undo());
	EXPECT_EQ(tile_colour(*flats->peek_image(), 2, 2), water_colour);
}

TEST(ChunkFlats, PaintingTileByTile) {
	World world;
	Image_buffer8 buffer(320, 200);
	world.window().set_paint_buffer(&buffer);
	world.window().set_scroll(16, 0);
	auto flats = pattern_of(ws::grass);
	flats->set_flat(5, 5, ShapeID(ws::rock, 0));
	flats->paint_tiles(1, 0, 1);
	EXPECT_EQ(buffer.get_pixel8(8 + 3, 8 + 3), grass_colour);
	EXPECT_EQ(buffer.get_pixel8(5 * 8 + 3, 5 * 8 + 3), 0);
	flats->paint_tiles(1, 0, 2);
	// The rock is painted as an object, its hot spot at the tile's corner.
	EXPECT_EQ(buffer.get_pixel8(5 * 8 + 6, 5 * 8 + 6), 6);
	EXPECT_EQ(buffer.get_pixel8(8 + 3, 8 + 3), grass_colour);
	world.window().set_paint_buffer(nullptr);
}

TEST(ChunkFlats, ShapesReadAgainDropEveryRendering) {
	World world;
	std::vector<std::unique_ptr<Chunk_flats>> all;
	for (int i = 0; i < 3; i++) {
		all.push_back(pattern_of(ws::grass));
		all.back()->mark_used();
		all.back()->get_image();
	}
	// Every pattern of the ring loses its rendering and stays in the ring.
	Chunk_flats::free_all_images();
	for (const auto& flats : all) {
		EXPECT_EQ(flats->peek_image(), nullptr);
		EXPECT_TRUE(flats->is_listed());
	}
	EXPECT_EQ(Chunk_flats::get_lru_count(), 3);
	EXPECT_EQ(tile_colour(*all[1]->get_image(), 2, 2), grass_colour);
}
