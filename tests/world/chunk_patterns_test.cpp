// U7MAP and U7CHUNKS, read from files written byte by byte, edited and
// written back.
#include "files/exceptions.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ws = test_support::world_shape;
using test_support::Bytes;
using test_support::Pattern;
using test_support::Synthetic_world;

namespace {
// Sets the chosen pattern for one scope. The destructor goes back to 0 and not to the earlier
// value, so two of these must not overlap.
struct Cheat_selection {
	explicit Cheat_selection(int n) { cheat.paint_chunk = n; }
	~Cheat_selection() { cheat.paint_chunk = 0; }
};
} // namespace

TEST(ChunkPatterns, FileNamesOfMapsAndSuperchunks) {
	World_map map0(0);
	World_map map5(5);
	EXPECT_EQ(map0.superchunk_file_name("<GAMEDAT>/u7ireg", 0), "<GAMEDAT>/u7ireg00");
	// The superchunk number is written as two hex digits: 143 = 8 * 16 + 15 gives 8f. Map 0 lies
	// in the folder itself, other maps in a subfolder of their own.
	EXPECT_EQ(map0.superchunk_file_name("<GAMEDAT>/u7ireg", 143), "<GAMEDAT>/u7ireg8f");
	EXPECT_EQ(map5.superchunk_file_name("<GAMEDAT>/u7ireg", 143), "<GAMEDAT>/map05/u7ireg8f");
	EXPECT_EQ(map0.map_file_name("<STATIC>/u7map"), "<STATIC>/u7map");
	EXPECT_EQ(map5.map_file_name("<STATIC>/u7map"), "<STATIC>/map05/u7map");
}

TEST(ChunkPatterns, TheTwoFormsOfU7chunks) {
	// Ten bytes that announce three bytes for each of the 256 flats, 768 a pattern. Without them a
	// pattern is 512 bytes, two for each flat: 1024 / 512 = 2 patterns, and (778 - 10) / 768 = 1.
	const Bytes header = {0xff, 0xff, 0xff, 0xff, 'o', 'r', 'v', 'n', 0, 0};
	struct Case {
		const char* what;
		Bytes file;
		int patterns;
		bool wide;
	};
	std::vector<Case> cases;
	cases.push_back({"1024 bytes without header", Bytes(1024, 0), 2, false});
	Bytes one = header;
	one.resize(778, 0);
	cases.push_back({"778 bytes with header", one, 1, true});
	// One flipped bit anywhere, even in the two closing zeros, makes it no header. The 778 bytes
	// are then one narrow pattern of 512 with an incomplete rest.
	for (size_t i = 0; i < header.size(); i++) {
		Bytes bad = header;
		bad[i] ^= 0x01;
		bad.resize(10 + 768, 0);
		cases.push_back({"a header that differs in one byte", bad, 1, false});
	}
	for (const Case& c : cases) {
		Synthetic_world sw;
		sw.write_files();
		// Goes over the table that write_files has just laid down, so it must come after it and
		// before read_map.
		sw.folders().write_static("u7chunks", c.file);
		sw.map().read_map();
		EXPECT_EQ(World_map::get_num_chunk_terrains(), c.patterns) << c.what;
		EXPECT_EQ(World_map::uses_wide_patterns(), c.wide) << c.what;
	}
}

TEST(ChunkPatterns, FlatsOfBothForms) {
	for (const bool wide : {false, true}) {
		Synthetic_world sw;
		Pattern p = test_support::uniform_pattern(ws::grass, 3);
		// Flats are stored row by row, index = y * 16 + x: 17 is (1, 1), 255 is (15, 15) and 200 =
		// 12 * 16 + 8 is (8, 12).
		p[17] = {ws::cliff, 31};
		p[255] = {1023, 2};
		if (wide) {
			// Both numbers are beyond the narrow form, which ends at shape 1023 and frame 31, so
			// this flat is set for the wide one only.
			p[200] = {1100, 200};
		}
		sw.set_wide_patterns(wide);
		const int n = sw.add_pattern(p);
		sw.load();
		Chunk_flats* flats = World_map::get_chunk_flats(n);
		ASSERT_NE(flats, nullptr);
		EXPECT_EQ(flats->get_flat(1, 1).get_shapenum(), ws::cliff);
		EXPECT_EQ(flats->get_flat(1, 1).get_framenum(), 31);
		EXPECT_EQ(flats->get_flat(15, 15).get_shapenum(), 1023);
		EXPECT_EQ(flats->get_flat(0, 0).get_framenum(), 3);
		if (wide) {
			EXPECT_EQ(flats->get_flat(8, 12).get_shapenum(), 1100);
			EXPECT_EQ(flats->get_flat(8, 12).get_framenum() & 0xff, 200);
		}
		// The table ends one below its count. An index outside it gives null, so callers with an
		// unchecked number have to test for that.
		EXPECT_EQ(World_map::get_chunk_flats(World_map::get_num_chunk_terrains()), nullptr);
		EXPECT_EQ(World_map::get_chunk_flats(-1), nullptr);
	}
}

TEST(ChunkPatterns, U7mapReadsEveryChunksPattern) {
	Synthetic_world sw;
	sw.set_chunk_pattern(0, 0, 1);
	sw.set_chunk_pattern(191, 0, 2);
	sw.set_chunk_pattern(17, 33, 3);
	sw.set_chunk_pattern(191, 191, 2);
	sw.load();
	World_map& map = sw.map();
	EXPECT_EQ(map.get_pattern_number(0, 0), 1);
	EXPECT_EQ(map.get_pattern_number(191, 0), 2);
	EXPECT_EQ(map.get_pattern_number(17, 33), 3);
	EXPECT_EQ(map.get_pattern_number(191, 191), 2);
	EXPECT_EQ(map.get_pattern_number(18, 33), 0);
	// The patch folder's map wins.
	test_support::Chunk_patterns patched{{{18, 33}, 1}};
	sw.folders().write_patch("u7map", test_support::u7map_file(patched));
	map.read_map();
	EXPECT_EQ(map.get_pattern_number(18, 33), 1);
	EXPECT_EQ(map.get_pattern_number(17, 33), 0);
}

TEST(ChunkPatterns, MissingShortAndLyingMaps) {
	struct Case {
		const char* what;
		int bytes;      // of the U7MAP written; -1 none
		bool editing;
		const char* message;
	};
	// A full map is 192 * 192 chunks of two bytes, 73728. The table has patterns 0 to 3, so 4 and
	// 9 are the two beyond it, while 3 is the last that counts.
	const Case cases[] = {
	    {"no U7MAP", -1, false, "Map file '<STATIC>/u7map' not found."},
	    {"no U7MAP while editing", -1, true, ""},
	    {"a short U7MAP", 1000, false, "holds 1000 of 73728 bytes"},
	    {"patterns beyond the table", 73728, false, "names 2 chunk patterns beyond the 4 of U7CHUNKS"},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		test_support::Chunk_patterns patterns{{{1, 0}, 2}, {{2, 0}, 4}, {{191, 191}, 9}, {{5, 1}, 3}};
		sw.write_files();
		std::filesystem::remove(sw.path_of("<STATIC>/u7map"));
		if (c.bytes >= 0) {
			Bytes map = test_support::u7map_file(patterns);
			map.resize(static_cast<size_t>(c.bytes));
			sw.folders().write_static("u7map", map);
		}
		test_support::expect_report([&sw] { sw.map().read_map(); }, c.editing, c.message, c.what);
		World_map& map = sw.map();
		// The first 1000 bytes of a short map are still used: 500 chunks, among them (1, 0) and
		// (5, 1). What lies behind them, like (191, 191), gets pattern 0.
		EXPECT_EQ(map.get_pattern_number(1, 0), c.bytes >= 1000 ? 2 : 0) << c.what;
		// This chunk names pattern 4. A number beyond the table is replaced by 0, so nothing later
		// looks up a pattern that does not exist.
		EXPECT_EQ(map.get_pattern_number(2, 0), 0) << c.what;
		EXPECT_EQ(map.get_pattern_number(191, 191), 0) << c.what;
		EXPECT_EQ(map.get_pattern_number(5, 1), c.bytes >= 1000 ? 3 : 0) << c.what;
		// Holds after an error too: the map counts as read, with pattern 0 wherever nothing usable
		// was found.
		EXPECT_TRUE(map.is_map_read()) << c.what;
	}
}

TEST(ChunkPatterns, MissingU7chunks) {
	{
		Synthetic_world sw;
		sw.write_files();
		std::filesystem::remove(sw.path_of("<STATIC>/u7chunks"));
		EXPECT_THROW(sw.map().read_map(), file_exception);
	}
	Synthetic_world sw(test_support::world_files_shapes());
	sw.write_files();
	std::filesystem::remove(sw.path_of("<STATIC>/u7chunks"));
	// The new table is written to the patch folder, which therefore has to exist before read_map
	// runs.
	std::filesystem::create_directories(sw.path_of("<PATCH>"));
	game_is_editing = true;
	sw.map().read_map();
	game_is_editing = false;
	// Editing starts from a single blank pattern in the wide form: the ten-byte header and 768
	// zeros.
	EXPECT_EQ(World_map::get_num_chunk_terrains(), 1);
	Bytes expected = {0xff, 0xff, 0xff, 0xff, 'o', 'r', 'v', 'n', 0, 0};
	expected.resize(778, 0);
	EXPECT_EQ(sw.read("<PATCH>/u7chunks"), expected);
}

TEST(ChunkPatterns, SavingWritesTheFilesItRead) {
	for (const bool wide : {false, true}) {
		Synthetic_world sw;
		sw.set_wide_patterns(wide);
		sw.set_chunk_pattern(3, 4, 2);
		sw.set_chunk_pattern(100, 150, 1);
		sw.load();
		World_map& map = sw.map();
		// Every pattern read and marked as changed: the whole table goes out.
		for (int n = 0; n < World_map::get_num_chunk_terrains(); n++) {
			// Fetching the pattern reads it in, and the mark sends it out from memory, so reading
			// and writing are both tested for each form.
			World_map::get_chunk_flats(n)->set_modified();
		}
		World_map::set_patterns_modified();
		map.save_static_map();
		EXPECT_EQ(sw.read("<PATCH>/u7chunks"), sw.read("<STATIC>/u7chunks")) << wide;
		EXPECT_EQ(sw.read("<PATCH>/u7map"), sw.read("<STATIC>/u7map")) << wide;
		// A save clears both marks; otherwise the next one would write the same files again.
		EXPECT_FALSE(map.is_map_modified());
		EXPECT_FALSE(World_map::are_patterns_modified());
	}
}

TEST(ChunkPatterns, FlatsThatNeedTheWideForm) {
	struct Case {
		const char* what;
		int shape, frame;
		bool wide;
	};
	const Case cases[] = {
	    {"shape 1023 frame 31 fit", 1023, 31, false},
	    {"shape 1024", 1024, 0, true},
	    {"frame 32", ws::grass, 32, true},
	    {"frame 63", ws::grass, 63, true},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		sw.set_wide_patterns(false);
		sw.load();
		// One flat decides for the whole table, since a file has a single form: 10 + 4 * 768 =
		// 3082 bytes instead of 4 * 512 = 2048.
		World_map::get_chunk_flats(1)->set_flat(4, 5, ShapeID(c.shape, c.frame));
		World_map::set_patterns_modified();
		sw.map().save_static_map();
		const Bytes file = sw.read("<PATCH>/u7chunks");
		EXPECT_EQ(file.size(), c.wide ? 10u + 4 * 768 : 4u * 512) << c.what;
		sw.folders().write_static("u7chunks", file);
		sw.map().read_map();
		EXPECT_EQ(World_map::uses_wide_patterns(), c.wide) << c.what;
		const ShapeID& flat = World_map::get_chunk_flats(1)->get_flat(4, 5);
		EXPECT_EQ(flat.get_shapenum(), c.shape) << c.what;
		EXPECT_EQ(flat.get_framenum(), c.frame) << c.what;
		// A flat nobody changed must come through the switch of form as well.
		EXPECT_EQ(World_map::get_chunk_flats(1)->get_flat(0, 0).get_shapenum(), ws::water) << c.what;
	}
}

TEST(ChunkPatterns, SwapDeleteAndInsert) {
	Synthetic_world sw;
	sw.set_chunk_pattern(0, 0, 0);
	sw.set_chunk_pattern(1, 0, 1);
	sw.set_chunk_pattern(2, 0, 2);
	sw.set_chunk_pattern(3, 0, 3);
	// A chunk on map 1, to show that renumbering reaches the other maps that use the shared table.
	sw.set_chunk_pattern(0, 5, 1, 1);
	sw.load();
	World_map& map = sw.map();
	World_map& other = sw.map(1);
	const auto numbers = [&map] {
		return std::vector<int>{map.get_pattern_number(0, 0), map.get_pattern_number(1, 0), map.get_pattern_number(2, 0),
		                        map.get_pattern_number(3, 0)};
	};
	Chunk_flats* water = World_map::get_chunk_flats(1);
	// Swapping takes a pattern and the next one, so the last of the four, 3, has no partner.
	EXPECT_FALSE(World_map::swap_patterns(3));
	EXPECT_FALSE(World_map::swap_patterns(-1));
	EXPECT_TRUE(World_map::swap_patterns(1));
	// The pattern objects change places and their contents are not copied. Chunks are renumbered
	// with them and look the same as before.
	EXPECT_EQ(World_map::get_chunk_flats(2), water);
	EXPECT_EQ(numbers(), (std::vector<int>{0, 2, 1, 3}));
	EXPECT_EQ(other.get_pattern_number(0, 5), 2);
	EXPECT_TRUE(World_map::get_chunk_flats(1)->is_modified());

	// Chunks set up with a pattern keep a valid terrain when it goes.
	map.read_superchunk(0);
	EXPECT_EQ(map.get_chunk(1, 0)->get_terrain(), water);
	EXPECT_TRUE(World_map::delete_pattern(2));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), 3);
	// The chunk that had the deleted pattern 2 takes the one below, 1, and the chunk above it goes
	// from 3 to 2.
	EXPECT_EQ(numbers(), (std::vector<int>{0, 1, 1, 2}));
	EXPECT_EQ(map.get_chunk(1, 0)->get_terrain(), World_map::get_chunk_flats(1));
	EXPECT_EQ(other.get_pattern_number(0, 5), 1);
	// Deleting pattern 0 leaves its chunks with pattern 0, the next one.
	EXPECT_TRUE(World_map::delete_pattern(0));
	EXPECT_EQ(numbers(), (std::vector<int>{0, 0, 0, 1}));
	EXPECT_EQ(map.get_chunk(0, 0)->get_terrain(), World_map::get_chunk_flats(0));
	// The last index: nothing below it is renumbered.
	EXPECT_TRUE(World_map::delete_pattern(1));
	EXPECT_EQ(numbers(), (std::vector<int>{0, 0, 0, 0}));
	// One pattern is left, numbered 0, so index 1 is out of range.
	EXPECT_FALSE(World_map::delete_pattern(1));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), 1);

	// An empty pattern in front raises every chunk's number.
	map.set_map_modified(false);
	// The new pattern goes in behind the given index, so -1 puts it at 0. Numbers at or above its
	// place go up by one.
	EXPECT_TRUE(World_map::insert_pattern(-1, false));
	EXPECT_EQ(numbers(), (std::vector<int>{1, 1, 1, 1}));
	EXPECT_EQ(World_map::get_chunk_flats(0)->get_flat(3, 3).get_shapenum(), 0);
	EXPECT_TRUE(map.is_map_modified());
	// With true the pattern at the index is copied, here 1 into the new place 2. No chunk used a
	// number above 1, so none changes.
	EXPECT_TRUE(World_map::insert_pattern(1, true));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), 3);
	EXPECT_EQ(numbers(), (std::vector<int>{1, 1, 1, 1}));
	EXPECT_EQ(World_map::get_chunk_flats(2)->get_flat(7, 7).get_shapenum(), ws::grass);
	EXPECT_FALSE(World_map::insert_pattern(3, false));
	EXPECT_FALSE(World_map::insert_pattern(-3, false));
	{
		// Index -2 means the end of the table, with the source taken from paint_chunk. Pattern 7
		// does not exist, so nothing is added.
		const Cheat_selection none(7);
		EXPECT_FALSE(World_map::insert_pattern(-2, true));
	}
	const Cheat_selection chosen(2);
	EXPECT_TRUE(World_map::insert_pattern(-2, true));
	EXPECT_EQ(World_map::get_num_chunk_terrains(), 4);
	EXPECT_EQ(World_map::get_chunk_flats(3)->get_flat(7, 7).get_shapenum(), ws::grass);
}

TEST(ChunkPatterns, SeekingChunksOfAPattern) {
	Synthetic_world sw;
	sw.set_chunk_pattern(1, 0, 3);
	sw.set_chunk_pattern(191, 191, 3);
	sw.load();
	World_map& map = sw.map();
	int cx = -1;
	int cy = -1;
	ASSERT_TRUE(map.seek_chunk_pattern(0, cx, cy, false));
	EXPECT_EQ(cx, 0);
	EXPECT_EQ(cy, 0);
	// The search starts behind the chunk given and not on it, so passing the last hit back in
	// finds the next one. (1, 0) has pattern 3 and is skipped.
	ASSERT_TRUE(map.seek_chunk_pattern(0, cx, cy, false));
	EXPECT_EQ(cx, 2);
	// A negative cx starts a new search. Going backwards, it begins at the far corner, (191, 191).
	cx = -1;
	ASSERT_TRUE(map.seek_chunk_pattern(3, cx, cy, true));
	EXPECT_EQ(cx, 191);
	EXPECT_EQ(cy, 191);
	// The view is centred on the chunk.
	EXPECT_EQ(sw.window().get_scrolltx(), 191 * 16 + 8 - 20);
	ASSERT_TRUE(map.seek_chunk_pattern(3, cx, cy, true));
	EXPECT_EQ(cx, 1);
	EXPECT_EQ(cy, 0);
	EXPECT_FALSE(map.seek_chunk_pattern(3, cx, cy, true));
	// From either corner outwards nothing is left to find: the search does not wrap around.
	cx = 191;
	cy = 191;
	EXPECT_FALSE(map.seek_chunk_pattern(0, cx, cy, false));
	cx = 0;
	cy = 0;
	EXPECT_FALSE(map.seek_chunk_pattern(0, cx, cy, true));
}

TEST(ChunkPatterns, EditsAreKeptOrUndone) {
	Synthetic_world sw;
	sw.set_chunk_pattern(0, 0, 2);
	sw.load();
	World_map& map = sw.map();
	// Sets up the chunk with its ground objects before the edits, so the commit has something to
	// bring up to date.
	map.read_superchunk(0);
	Chunk_flats* rocky = World_map::get_chunk_flats(2);
	// The first change keeps a copy of the pattern as it was. Dropping the edits puts that copy
	// back, keeping them discards it.
	rocky->set_flat(1, 1, ShapeID(ws::water, 0));
	World_map::drop_pattern_edits();
	EXPECT_EQ(rocky->get_flat(1, 1).get_shapenum(), ws::grass);
	EXPECT_FALSE(rocky->has_undo());
	// A new ground object: the chunks of the pattern get it on commit.
	rocky->set_flat(9, 9, ShapeID(ws::rock, 0));
	World_map::keep_pattern_edits();
	EXPECT_FALSE(rocky->has_undo());
	int rocks = 0;
	map.get_chunk(0, 0)->walk_objects([&rocks](Game_object* obj) { rocks += obj->to_terrain() ? 1 : 0; });
	// The rock just added and the one the pattern already had. A commit that rebuilt nothing would
	// leave 1, and one that added without clearing the old objects would count 3.
	EXPECT_EQ(rocks, 2);
}
