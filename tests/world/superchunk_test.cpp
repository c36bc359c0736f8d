// Superchunks read from a composed world, evicted, read back and saved: the
// bytes stay the bytes they were read from.
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "support/synthetic_world.h"
#include "usecode/usecode_script.h"
#include "world/map_patch.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;
using test_support::Bytes;
using test_support::Synthetic_world;

namespace {
// The order of the parts matters: contents follow their container's record, and an end mark closes
// the container opened last.
Bytes superchunk_join(std::initializer_list<Bytes> parts) {
	Bytes out;
	for (const Bytes& p : parts) {
		out.insert(out.end(), p.begin(), p.end());
	}
	return out;
}

// Entries of every kind this engine writes, in its own order: in each chunk
// the objects that stand up, then the flat ones.
void compose(Synthetic_world& sw) {
	namespace t = test_support;
	sw.set_chunk_pattern(1, 1, 2);
	sw.set_chunk_pattern(20, 3, 1);
	sw.add_fixed(20, 20, 0, ws::wall, 0);
	sw.add_fixed(22, 18, 2, ws::pillar, 0);
	sw.add_fixed(24, 24, 0, ws::rug, 0);
	sw.add_fixed(300, 40, 40, wf::big, 3);
	t::Ireg_superchunk& s0 = sw.ireg(0);
	// The high half of a position byte is the chunk within the superchunk and the low half is the
	// tile, so 0x13, 0x14 is tile (3, 4) of chunk (1, 1). One bag lies inside another here, hence
	// the two end marks in a row: the first closes the inner bag, the second the outer one.
	s0.add(1, 1,
	       superchunk_join({
	           t::ireg_plain(0x13, 0x14, ws::stone, 0, 0, 5),
	           t::ireg_container(0x15, 0x16, ws::bag, 0, 1, 7, ws::bag, 3, 8),
	           t::ireg_plain(2, 3, ws::stone, 0, 0, 1),
	           t::ireg_plain(4, 5, ws::coins, 0, 0, 0x80 | 12),
	           t::ireg_container(6, 7, ws::bag, 0, 0, 0, wf::big, 0, 1),
	           t::ireg_plain(8, 9, wf::big, 70, 0),
	           t::ireg_contents_end(),
	           t::ireg_contents_end(),
	           t::ireg_egg(0x18, 0x19, ws::egg, 2, 3, t::egg_type_word(5, 2, 4, 0x100), 60, 100, -200, 0, "the_egg"),
	           t::ireg_egg(0x1a, 0x19, ws::egg, 1, 0, t::egg_type_word(1, 1, 7), 30, 7, 8, 9),
	           t::ireg_plain(0x1b, 0x1c, ws::stone, 0, 20, 0, true),
	           t::ireg_plain(0x1d, 0x1c, wf::plate, 0, 1, 9),
	           t::ireg_plain(0x10, 0x10, ws::coins, 0, 0, 0x80 | 40),
	           t::ireg_plain(0x11, 0x10, ws::rug, 0, 0, 0),
	       }));
	// The body and the barge each need an end mark of their own, even though the barge has nothing
	// in it.
	s0.add(2, 1,
	       superchunk_join({
	           t::ireg_record(0x2e, 0x1e, wf::body, 0, t::body13_rest(ws::stone, false, 1, 300, 0, 0, 8)),
	           t::ireg_plain(1, 1, ws::stone, 0, 0, 3),
	           t::ireg_contents_end(),
	           t::ireg_record(0x25, 0x15, ws::barge, 0, t::barge_rest(3, 4, 2, false, 0)),
	           t::ireg_contents_end(),
	       }));
	sw.ireg(1).add(3, 2, t::ireg_plain(0x33, 0x24, ws::lamp, 1, 2, 0));
	// This is the last tile of the last chunk of its superchunk, where both position bytes are at
	// their greatest.
	sw.ireg(13).add(15, 15, t::ireg_plain(0xff, 0xff, wf::big, 79, 255, 200));
}

// The shapes come in the order of the walk, so comparing two results checks the order of the
// objects as well as their presence.
std::vector<int> shapes_in(World_map& map, int cx, int cy) {
	std::vector<int> out;
	map.get_chunk(cx, cy)->walk_objects([&out](Game_object* obj) { out.push_back(obj->get_shapenum()); });
	return out;
}
} // namespace

TEST(Superchunks, TheComposedWorldSavesTheBytesItWasRead) {
	Synthetic_world sw;
	compose(sw);
	sw.load();
	World_map& map = sw.map();
	// The bytes are taken before anything is read or saved, as the reference for the saves below.
	// File names carry the superchunk number in hexadecimal, so 0d is superchunk 13.
	const Bytes s0 = sw.read("<GAMEDAT>/u7ireg00");
	const Bytes s1 = sw.read("<GAMEDAT>/u7ireg01");
	const Bytes s13 = sw.read("<GAMEDAT>/u7ireg0d");
	for (const int s : {0, 1, 13}) {
		map.read_superchunk(s);
	}
	const std::vector<int> before = shapes_in(map, 1, 1);
	// What lies inside the bags is not counted: the eight are stone, bag, two eggs, stone, plate,
	// coins and rug. The three fixed ones are the wall, the pillar and the rug, whose tiles 16 to
	// 31 fall in chunk (1, 1).
	ASSERT_EQ(before.size(), 8u + 1 + 3); // IREG, the rock of pattern 2, IFIX
	// By file.
	std::filesystem::remove(sw.path_of("<GAMEDAT>/u7ireg00"));
	// The file of superchunk 0 was deleted just before, so the comparison can't succeed on a file
	// left over from loading.
	map.save_ireg_files();
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg00"), s0);
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg01"), s1);
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg0d"), s13);
	// By eviction: the image is the file, and saving writes it unchanged.
	map.evict_superchunks(-1, -1);
	for (const int s : {0, 1, 2, 13}) {
		EXPECT_FALSE(map.is_superchunk_read(s)) << s;
	}
	ASSERT_EQ(map.get_cached_size(0), static_cast<int>(s0.size()));
	EXPECT_EQ(Bytes(map.get_cached_objects(0), map.get_cached_objects(0) + s0.size()), s0);
	// Eviction empties the chunk completely: the fixed objects and the pattern's rock go as well,
	// though the image holds just the bytes of the IREG file.
	EXPECT_TRUE(map.get_chunk(1, 1)->get_first_object() == nullptr);
	std::filesystem::remove(sw.path_of("<GAMEDAT>/u7ireg00"));
	map.save_ireg_files();
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg00"), s0);
	// Saving from the image doesn't use it up. It must stay, because the superchunk is still out
	// of memory and will be read back from it.
	EXPECT_NE(map.get_cached_objects(0), nullptr);
	// Read back: the same objects in the same order, and the same bytes.
	map.read_superchunk(0);
	// Once the objects are live again the image is dropped, and a size of -1 tells this from an
	// empty one. An image that stayed would go stale with the first change to an object.
	EXPECT_EQ(map.get_cached_objects(0), nullptr);
	EXPECT_EQ(map.get_cached_size(0), -1);
	EXPECT_EQ(shapes_in(map, 1, 1), before);
	std::filesystem::remove(sw.path_of("<GAMEDAT>/u7ireg00"));
	map.save_ireg_files();
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg00"), s0);
}

TEST(Superchunks, TheEditorsSaveReadsBackEqual) {
	Synthetic_world sw;
	compose(sw);
	sw.load();
	World_map& map = sw.map();
	map.read_superchunk(0);
	map.read_superchunk(1);
	// Nothing has been altered, so the flags are set by hand to make the save write both files.
	// Their equality with the static ones then tests the writer alone.
	map.set_fixed_modified(0);
	map.set_fixed_modified(1);
	map.save_static_map();
	EXPECT_EQ(sw.read("<PATCH>/u7ifix00"), sw.read("<STATIC>/u7ifix00"));
	EXPECT_EQ(sw.read("<PATCH>/u7ifix01"), sw.read("<STATIC>/u7ifix01"));
	EXPECT_EQ(sw.read("<PATCH>/u7map"), sw.read("<STATIC>/u7map"));
	EXPECT_FALSE(map.is_fixed_modified(0));
	// No pattern changed: no U7CHUNKS.
	EXPECT_FALSE(std::filesystem::exists(sw.path_of("<PATCH>/u7chunks")));
	// A moved wall is read back where it went, from the patch folder.
	Game_object_vector walls;
	Game_object::search_nearby_at(walls, Tile_pos(20, 20, 0), ws::wall, 0, 0);
	ASSERT_EQ(walls.size(), 1u);
	// Moving a fixed object marks its superchunk as modified without any help from the caller. The
	// new tile is still in superchunk 0, so reading that one back is enough.
	walls[0]->move(40, 41, 1);
	EXPECT_TRUE(map.is_fixed_modified(0));
	map.save_static_map();
	// The map is read anew before the superchunk, so the wall found below comes from the saved
	// files and not from the objects in memory.
	map.read_map();
	map.read_superchunk(0);
	walls.clear();
	Game_object::search_nearby_at(walls, Tile_pos(40, 41, 1), ws::wall, 0, 0);
	EXPECT_EQ(walls.size(), 1u);
}

TEST(Superchunks, WhatTheViewNeeds) {
	struct Case {
		const char* what;
		int tx, ty;
		std::vector<int> read;
	};
	// A 320 x 200 view is 40 x 25 tiles; it reads to about a chunk past it.
	const Case cases[] = {
	    {"at the origin", 0, 0, {0}},
	    {"across a superchunk edge", 230, 240, {0, 1, 12, 13}},
	    {"near the east edge", 3060, 10, {11, 0}},
	};
	// From (230, 240) the view ends near tile (270, 265), past 256 both ways, so four superchunks
	// are needed. From 3060 it runs to 3100, beyond the world's 3072 tiles, and wraps round to
	// superchunk 0.
	for (const Case& c : cases) {
		// Each case needs a fresh world, because superchunks read for an earlier case would still
		// count as read.
		Synthetic_world sw;
		sw.load();
		sw.window().set_scroll(c.tx, c.ty);
		sw.map().read_visible_superchunks();
		std::vector<int> read;
		for (int s = 0; s < World_map::c_num_superchunks; s++) {
			if (sw.map().is_superchunk_read(s)) {
				read.push_back(s);
			}
		}
		// The cases name the superchunks in the order the view meets them, such as 11 before 0,
		// while the loop above collects them in rising order.
		std::vector<int> expected = c.read;
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(read, expected) << c.what;
	}
}

TEST(Superchunks, WhatEvictionKeeps) {
	Synthetic_world sw;
	compose(sw);
	sw.load();
	World_map& map = sw.map();
	for (int s = 0; s < World_map::c_num_superchunks; s++) {
		map.read_superchunk(s);
	}
	// The 3 x 3 around chunk (5, 5) wrap round the world's edges.
	map.evict_superchunks(5, 5);
	std::vector<int> kept;
	for (int s = 0; s < World_map::c_num_superchunks; s++) {
		if (map.is_superchunk_read(s)) {
			kept.push_back(s);
		}
	}
	// Chunk (5, 5) is in superchunk 0, so rows and columns 11, 0 and 1 stay: 0, 1 and 11 from row
	// 0, then 12, 13 and 23 from row 1, and 132, 133 and 143 from row 11.
	EXPECT_EQ(kept, (std::vector<int>{0, 1, 11, 12, 13, 23, 132, 133, 143}));
	// An empty superchunk's image is 256 chunk ends.
	EXPECT_EQ(map.get_cached_size(50), 512);
	EXPECT_EQ(Bytes(map.get_cached_objects(50), map.get_cached_objects(50) + 512), Bytes(512, 0));

	// Changed fixed objects, and objects running a script, keep theirs.
	map.set_fixed_modified(0);
	Game_object_vector found;
	Game_object::search_nearby_at(found, Tile_pos(0x3f, 0x2f, 0), ws::lamp, 40, 0);
	Game_object_vector lamps;
	Game_object::search_nearby_at(lamps, Tile_pos(256 + 0x33, 0x24, 2), ws::lamp, 0, 0);
	ASSERT_EQ(lamps.size(), 1u);
	// The lamp lies in superchunk 1, which the first eviction kept. The script is still waiting
	// for its start when the next eviction comes, and that already holds the superchunk in memory.
	auto* script = new Usecode_script(lamps[0]);
	script->queue_start(100);
	map.evict_superchunks(-1, -1);
	EXPECT_TRUE(map.is_superchunk_read(0));
	EXPECT_TRUE(map.is_superchunk_read(1));
	// Superchunk 13 has neither changed fixed objects nor a script, which shows that the call does
	// evict what nothing holds.
	EXPECT_FALSE(map.is_superchunk_read(13));
	Usecode_script::clear_all();
	map.evict_superchunks(-1, -1);
	// With the script gone superchunk 1 can leave, while 0 stays because its modified flag was
	// never cleared by a save.
	EXPECT_FALSE(map.is_superchunk_read(1));
	EXPECT_TRUE(map.is_superchunk_read(0));
}

TEST(Superchunks, AnObjectThatWritesOtherThanItSaidKeepsItsSuperchunk) {
	// It claims nine bytes but inherits the writing itself unchanged, so the size announced and
	// the bytes written disagree.
	struct Liar : Ireg_game_object {
		Liar() : Ireg_game_object(ws::stone, 0, 3, 3, 0) {}
		int ireg_size() override { return 9; }
	};
	Synthetic_world sw;
	sw.load();
	World_map& map = sw.map();
	map.read_superchunk(5);
	auto liar = Game_object::create<Liar>();
	// Tile 5 * 256 + 3 = 1283 is in chunk 80, the first column of superchunk 5.
	liar->move(5 * 256 + 3, 3, 0);
	testing::internal::CaptureStderr();
	map.evict_superchunk(5);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("stays in memory"), std::string::npos);
	// A failed eviction must leave things as they were: the superchunk still counts as read, no
	// partial image is kept and the object is still linked into its chunk. Otherwise the objects
	// would be lost or exist twice.
	EXPECT_TRUE(map.is_superchunk_read(5));
	EXPECT_EQ(map.get_cached_objects(5), nullptr);
	EXPECT_EQ(liar->get_chunk(), map.get_chunk(80, 0));
}

TEST(Superchunks, ActorsStayAndLeave) {
	struct Monster : Actor {
		Monster(int shape, int frame) : Actor(shape, frame) {}
		bool is_monster() const override { return true; }
	};
	Synthetic_world sw;
	sw.load();
	World_map& map = sw.map();
	map.read_superchunk(3);
	auto person = sw.world().place<Actor>(ws::person, 3 * 256 + 10, 10);
	auto monster = sw.world().place<Monster>(ws::monster, 3 * 256 + 12, 10);
	auto summoned = sw.world().place<Monster>(ws::monster, 3 * 256 + 14, 10);
	// This flag is the one thing that differs between the two monsters, so it alone decides that
	// this one is taken off the map while the other stays.
	summoned->set_flag(18);
	map.evict_superchunk(3);
	EXPECT_FALSE(map.is_superchunk_read(3));
	EXPECT_NE(person->get_chunk(), nullptr);
	EXPECT_NE(monster->get_chunk(), nullptr);
	EXPECT_EQ(summoned->get_chunk(), nullptr);
	// Actors write nothing of their own.
	EXPECT_EQ(map.get_cached_size(3), 512);
}

TEST(Superchunks, NeverReadSuperchunksKeepTheirFiles) {
	Synthetic_world sw;
	compose(sw);
	sw.load();
	// These three bytes are a marker that any rewrite would replace. Superchunk 5 is never read,
	// so a save has no objects from which to write its file.
	sw.folders().dir().write("gamedat/u7ireg05", Bytes{1, 2, 3});
	sw.map().read_superchunk(0);
	sw.map().save_ireg_files();
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg05"), (Bytes{1, 2, 3}));
	// A superchunk that was not read and had no file doesn't get an empty one either.
	EXPECT_FALSE(std::filesystem::exists(sw.path_of("<GAMEDAT>/u7ireg06")));
}

TEST(Superchunks, OtherMapsUseTheirFolders) {
	Synthetic_world sw;
	sw.set_chunk_pattern(4, 4, 1, 2);
	sw.ireg(0, 2).add(0, 0, test_support::ireg_plain(2, 2, ws::stone, 0, 0));
	sw.load();
	World_map& map2 = sw.map(2);
	EXPECT_EQ(map2.get_pattern_number(4, 4), 1);
	map2.read_superchunk(0);
	ASSERT_NE(map2.get_chunk(0, 0)->get_first_object(), nullptr);
	// Both maps have a chunk (0, 0). Reading it on map 2 must not put objects into the one on map
	// 0.
	EXPECT_EQ(sw.map().get_chunk(0, 0)->get_first_object(), nullptr);
	map2.save_ireg_files();
	EXPECT_EQ(sw.read("<GAMEDAT>/map02/u7ireg00"), sw.ireg(0, 2).bytes());
}

TEST(Superchunks, StaleBodiesGoOnceTheSuperchunkIsRead) {
	namespace t = test_support;
	Synthetic_world sw;
	const Bytes initial = superchunk_join({t::ireg_record(0x20, 0x20, wf::body, 0, t::container_rest(0, 0, 0, 0, 0)), Bytes{0, 0}});
	sw.add_initgame_file("u7ireg00", initial);
	// The name is in capitals on purpose to the test: the body at (0x30, 0x30) survives below only
	// if this file is found as well.
	sw.add_initgame_file("U7IREG01", superchunk_join({t::ireg_record(0x30, 0x30, wf::body, 0, t::container_rest(0, 0, 0, 0, 0))}));
	sw.add_initgame_file("npc.dat", Bytes(20, 0));
	// Old-style bodies (byte 6 clear): at (0x20, 0x20) of superchunk 0 the
	// game had one; at (0x21, 0x20) it had none.
	sw.ireg(0).add(2, 2, superchunk_join({t::ireg_record(0x20, 0x20, wf::body, 0, t::body13_rest(0, false, 0, 0, 0, 0, 0, 0)),
	                           t::ireg_record(0x21, 0x20, wf::body, 0, t::body13_rest(0, false, 0, 0, 0, 0, 0, 0)),
	                           t::ireg_record(0x22, 0x20, wf::body, 0, t::body13_rest(0, false, 0, 0, 0, 0, 0, 2))}));
	sw.ireg(1).add(3, 3, t::ireg_record(0x30, 0x30, wf::body, 0, t::body13_rest(0, false, 0, 0, 0, 0, 0, 0)));
	sw.load();
	// What is known of the initial bodies is shared by the whole class and outlives a world. It is
	// dropped here so that it is taken from the files just added.
	World_map::forget_initial_bodies();
	testing::internal::CaptureStdout();
	sw.map().read_superchunk(0);
	sw.map().read_superchunk(1);
	const std::string out = testing::internal::GetCapturedStdout();
	// Tile 33, 32 is 0x21, 0x20. The comparison covers the whole output, so it also proves that no
	// other body was reported.
	EXPECT_EQ(out, "Friend Mode: body at 33,32 from an older save is removed\n");
	std::vector<int> xs;
	sw.map().get_chunk(2, 2)->walk_objects([&xs](Game_object* obj) { xs.push_back(obj->get_tx()); });
	std::sort(xs.begin(), xs.end());
	// Tile 1 of the chunk is the stale body. Tile 0 was there in the initial game, and tile 2
	// stays although the initial game had nothing there, because its last value is 2 and it is not
	// an old-style body.
	EXPECT_EQ(xs, (std::vector<int>{0, 2}));
	// Chunk 19 is 256 / 16 + 3, the place of the body in superchunk 1.
	EXPECT_NE(sw.map().get_chunk(19, 3)->get_first_object(), nullptr);
	EXPECT_TRUE(World_map::get_bodies_to_remove().empty());
}

TEST(Superchunks, WithoutTheInitialGameNoBodyIsStale) {
	namespace t = test_support;
	Synthetic_world sw;
	// The same body is removed in the test above. Here there are no initial files to compare with,
	// so its absence from them can't be concluded.
	sw.ireg(0).add(2, 2, t::ireg_record(0x21, 0x20, wf::body, 0, t::body13_rest(0, false, 0, 0, 0, 0, 0, 0)));
	sw.load();
	World_map::forget_initial_bodies();
	testing::internal::CaptureStdout();
	sw.map().read_superchunk(0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_NE(sw.map().get_chunk(2, 2)->get_first_object(), nullptr);
	// The result for a world without initial files must not be carried over to the tests that
	// follow.
	World_map::forget_initial_bodies();
}

TEST(Superchunks, SerpentIsleMovesTheBookOntoItsShelf) {
	std::vector<test_support::World_shape> shapes = test_support::world_files_shapes();
	shapes.push_back({.shape = 787, .frames = 6, .colour = 9});
	for (const int game : {BLACK_GATE, SERPENT_ISLE}) {
		Synthetic_world sw(shapes, game);
		sw.add_movable(2936, 2726, 0, 787, 5);
		sw.load();
		// Tile (2936, 2726) is in column 11 and row 10, which gives 10 * 12 + 11 = 131.
		sw.map().read_superchunk(131);
		Game_object_vector found;
		Game_object::search_nearby_at(found, Tile_pos(2937, 2727, 2), 787, 0, 0);
		// Black Gate is the control: the same book is read there and must not be at the new place.
		EXPECT_EQ(found.size(), game == SERPENT_ISLE ? 1u : 0u) << game;
	}
}

TEST(Superchunks, PatchesApplyAtEveryRead) {
	Synthetic_world sw;
	sw.add_movable(40, 40, 0, ws::stone, 0, 3);
	sw.add_movable(41, 40, 0, ws::crate, 0);
	sw.load();
	World_map& map = sw.map();
	map.get_map_patches()->add(std::make_unique<Map_patch_remove>(Tile_pos(40, 40, 0), ws::stone, 0, 3));
	map.get_map_patches()->add(
	    std::make_unique<Map_patch_modify>(Tile_pos(41, 40, 0), ws::crate, 0, c_any_qual, Tile_pos(44, 44, 1)));
	// The first round reads the file and the second reads the image that eviction left, in which
	// the stone is already gone and the crate already moved. Patches that find no match then must
	// not disturb the result.
	for (int round = 0; round < 2; round++) {
		map.read_superchunk(0);
		Game_object_vector here;
		Game_object::search_nearby_at(here, Tile_pos(40, 40, 0), c_any_shapenum, 0, 0);
		EXPECT_TRUE(here.empty()) << round;
		Game_object::search_nearby_at(here, Tile_pos(44, 44, 1), ws::crate, 0, 0);
		EXPECT_EQ(here.size(), 1u) << round;
		map.evict_superchunk(0);
	}
}

TEST(Superchunks, PatchesActOnTheMapBeingRead) {
	// The same stone and crate on map 0, the current one, and in map 1's
	// files; only map 1 has patches for them.
	Synthetic_world sw;
	sw.set_chunk_pattern(0, 0, 0, 1);
	sw.add_movable(40, 40, 0, ws::stone, 0, 3, 1);
	sw.add_movable(41, 40, 0, ws::crate, 0, 0, 1);
	sw.load();
	World_map& map0 = sw.map();
	World_map& map1 = sw.map(1);
	map0.read_superchunk(0);
	auto stone0 = sw.place(ws::stone, 40, 40);
	stone0->set_quality(3);
	auto crate0 = sw.place(ws::crate, 41, 40);
	map1.get_map_patches()->add(std::make_unique<Map_patch_remove>(Tile_pos(40, 40, 0), ws::stone, 0, 3));
	map1.get_map_patches()->add(
	    std::make_unique<Map_patch_modify>(Tile_pos(41, 40, 0), ws::crate, 0, c_any_qual, Tile_pos(44, 44, 1)));
	// Map 0 has to be current while map 1 is read. If map 1 were current, patches that wrongly
	// searched the current map would pass unnoticed.
	ASSERT_EQ(sw.window().get_map(), &map0);
	map1.read_superchunk(0);
	EXPECT_EQ(stone0->get_chunk(), map0.get_chunk(2, 2));
	EXPECT_EQ(crate0->get_tile_pos(), Tile_pos(41, 40, 0));
	EXPECT_EQ(crate0->get_chunk(), map0.get_chunk(2, 2));
	std::vector<int> moved;
	// Tile 44 is still in chunk 2, so one walk covers both patches: the crate at its new tile and
	// no stone.
	map1.get_chunk(2, 2)->walk_objects([&](Game_object* obj) {
		moved.push_back(obj->get_shapenum());
		EXPECT_EQ(obj->get_tile_pos(), Tile_pos(44, 44, 1));
	});
	EXPECT_EQ(moved, std::vector<int>{ws::crate});
}
