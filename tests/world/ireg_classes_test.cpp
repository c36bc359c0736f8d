// The objects whose records carry data of their own (spell books, virtue
// stones, jawbones) and deeply nested containers, saved, evicted, read back
// and saved again: nothing is lost and every byte stays.
#include "actors/npc_actor.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/jawbone_object.h"
#include "objs/spellbook_object.h"
#include "objs/virtue_stone_object.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;
using test_support::Bytes;
using test_support::Synthetic_world;

namespace {
constexpr std::array<unsigned char, 9> book_spells{0x81, 0, 0x42, 0, 0xff, 0x10, 0, 0, 0x80};
constexpr int book_mark = 37;
const Tile_pos stone_target{700, 300, 4};
constexpr int stone_map = 2;
constexpr int tooth_frames[] = {0, 3, 7};

// A book, a stone and a jawbone with three teeth: in the container when one
// is given, else at the tiles from x on along the row.
void add_the_three(Container_game_object* into, int x, int y) {
	auto book = Game_object::create<Spellbook_object>(wf::spellbook, 0, 0, 0, 0, book_spells.data(), book_mark);
	auto stone = Game_object::create<Virtue_stone_object>(wf::virtue, 0, 0, 0, 0);
	stone->set_target_pos(stone_target);
	stone->set_target_map(stone_map);
	auto jaw = Game_object::create<Jawbone_object>(wf::jawbone, 0, 0, 0, 0);
	for (const int frame : tooth_frames) {
		auto tooth = Game_object::create<Ireg_game_object>(wf::tooth, frame, frame % 8, 1, 0);
		ASSERT_TRUE(jaw->add(tooth.get(), true));
	}
	int i = 0;
	for (const Game_object_shared& obj : {Game_object_shared(book), Game_object_shared(stone), Game_object_shared(jaw)}) {
		if (into) {
			ASSERT_TRUE(into->add(obj.get(), true));
		} else {
			obj->move(x + 2 * i, y, 0);
		}
		i++;
	}
}

Game_object* find_shape(Game_object* first, int shape) {
	Game_object* obj = first;
	while (obj) {
		if (obj->get_shapenum() == shape) {
			return obj;
		}
		obj = obj->get_next();
		if (obj == first) {
			break;
		}
	}
	return nullptr;
}

// Every field of the three, as they were made.
void expect_the_three(Game_object* first, const std::string& where) {
	SCOPED_TRACE(where);
	Game_object* book_obj = find_shape(first, wf::spellbook);
	Game_object* stone_obj = find_shape(first, wf::virtue);
	Game_object* jaw_obj = find_shape(first, wf::jawbone);
	ASSERT_NE(book_obj, nullptr);
	ASSERT_NE(stone_obj, nullptr);
	ASSERT_NE(jaw_obj, nullptr);
	const Spellbook_object* book = book_obj->to_spellbook();
	ASSERT_NE(book, nullptr);
	EXPECT_EQ(book->get_spells(), book_spells);
	EXPECT_EQ(book->get_bookmark(), book_mark);
	const Virtue_stone_object* stone = stone_obj->to_virtue_stone();
	ASSERT_NE(stone, nullptr);
	EXPECT_EQ(stone->get_target_pos(), stone_target);
	EXPECT_EQ(stone->get_target_map(), stone_map);
	auto* jaw = dynamic_cast<Jawbone_object*>(jaw_obj);
	ASSERT_NE(jaw, nullptr);
	EXPECT_EQ(jaw->get_tooth_count(), 3);
	EXPECT_EQ(jaw->get_framenum(), 3);
	for (const int frame : tooth_frames) {
		ASSERT_NE(jaw->tooth_in_slot(frame), nullptr) << frame;
		EXPECT_EQ(jaw->tooth_in_slot(frame)->get_shapenum(), wf::tooth);
	}
}

Bytes npc_record_of(Actor& npc) {
	std::ostringstream stream;
	OStreamDataSource out(&stream);
	npc.write_npc_record(out);
	const std::string s = stream.str();
	return Bytes(s.begin(), s.end());
}

// A chain of bags depth deep at the tile, a stone in the innermost.
std::shared_ptr<Container_game_object> nest_bags(int depth, int x, int y) {
	auto outer = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	Container_game_object* holder = outer.get();
	for (int level = 1; level < depth; level++) {
		auto inner = Game_object::create<Container_game_object>(ws::bag, 0, 1, 1, 0);
		EXPECT_TRUE(holder->add(inner.get(), true));
		holder = inner.get();
	}
	auto stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 2, 2, 0);
	EXPECT_TRUE(holder->add(stone.get(), true));
	outer->move(x, y, 0);
	return outer;
}

// How many bags lead from the object down to the stone, and whether the
// stone is there; -1 when no stone is found.
int depth_to_stone(Game_object* obj) {
	int depth = 0;
	while (obj && obj->get_shapenum() == ws::bag) {
		depth++;
		Game_object* first = static_cast<Container_game_object*>(obj)->get_first_content();
		Game_object* next_bag = find_shape(first, ws::bag);
		if (find_shape(first, ws::stone)) {
			return depth;
		}
		obj = next_bag;
	}
	return -1;
}

// Every object in and under the first object of the chunk list.
int count_all(Game_object* first) {
	int n = 0;
	Game_object* obj = first;
	while (obj) {
		n++;
		if (auto* c = dynamic_cast<Container_game_object*>(obj)) {
			n += count_all(c->get_first_content());
		}
		obj = obj->get_next();
		if (obj == first) {
			break;
		}
	}
	return n;
}
} // namespace

TEST(IregClasses, BooksStonesAndJawbonesKeepEveryFieldAndByteInTheWorldAndInAChest) {
	Synthetic_world sw;
	sw.load();
	World_map& map = sw.map();
	map.read_superchunk(0);
	add_the_three(nullptr, 20, 20);
	auto chest = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	add_the_three(chest.get(), 0, 0);
	chest->move(28, 20, 0);
	map.save_ireg_files();
	const Bytes saved = sw.read("<GAMEDAT>/u7ireg00");

	map.evict_superchunks(-1, -1);
	ASSERT_FALSE(map.is_superchunk_read(0));
	ASSERT_EQ(map.get_cached_size(0), static_cast<int>(saved.size()));
	EXPECT_EQ(Bytes(map.get_cached_objects(0), map.get_cached_objects(0) + saved.size()), saved);
	map.read_superchunk(0);

	Game_object* first = map.get_chunk(1, 1)->get_first_object();
	expect_the_three(first, "in the world");
	Game_object* chest_back = find_shape(first, ws::bag);
	ASSERT_NE(chest_back, nullptr);
	expect_the_three(static_cast<Container_game_object*>(chest_back)->get_first_content(), "in the chest");

	std::filesystem::remove(sw.path_of("<GAMEDAT>/u7ireg00"));
	map.save_ireg_files();
	EXPECT_EQ(sw.read("<GAMEDAT>/u7ireg00"), saved);
}

TEST(IregClasses, BooksStonesAndJawbonesKeepEveryFieldAndByteInAnNpcsPack) {
	Synthetic_world sw;
	sw.load();
	sw.map().read_superchunk(0);
	auto npc = Game_object::create<Npc_actor>("Pack", ws::person, 5, -1);
	npc->move(40, 40, 0);
	auto pack = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	add_the_three(pack.get(), 0, 0);
	ASSERT_TRUE(npc->add(pack.get(), true));
	const auto read_back = [](const Bytes& record) {
		auto back = Game_object::create<Npc_actor>("", 0, -1, -1);
		IBufferDataView view(record.data(), record.size());
		bool in_use_ignored = false;
		back->read_npc_record(view, 5, false, in_use_ignored);
		EXPECT_EQ(view.get_pos(), record.size());
		return back;
	};
	// The hand-made NPC's own fields settle in the first record; the
	// contents are whole in every one.
	auto first = read_back(npc_record_of(*npc));
	const Bytes written = npc_record_of(*first);
	auto back = read_back(written);
	Game_object* pack_back = find_shape(back->get_first_content(), ws::bag);
	ASSERT_NE(pack_back, nullptr);
	expect_the_three(static_cast<Container_game_object*>(pack_back)->get_first_content(), "in the pack");
	EXPECT_EQ(npc_record_of(*back), written);
}

TEST(IregClasses, WhatTheWriterWritesOfNestedBagsIsReadBack) {
	struct Case {
		int depth;
		bool evicts;       // the superchunk can go out of memory
		int depth_back;    // bags from the outermost to the stone after reading
	};
	const Case cases[] = {
	    {World_map::c_max_contents_depth, true, World_map::c_max_contents_depth},
	    {World_map::c_max_contents_depth + 1, false, World_map::c_max_contents_depth},
	    {World_map::c_max_contents_depth + 8, false, World_map::c_max_contents_depth},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.depth);
		Synthetic_world sw;
		sw.load();
		World_map& map = sw.map();
		map.read_superchunk(0);
		auto outer = nest_bags(c.depth, 20, 20);
		const int objects = count_all(map.get_chunk(1, 1)->get_first_object());
		ASSERT_EQ(objects, c.depth + 1);

		map.evict_superchunk(0);
		EXPECT_EQ(map.is_superchunk_read(0), !c.evicts);
		testing::internal::CaptureStderr();
		if (c.evicts) {
			outer.reset();
			map.read_superchunk(0);
		} else {
			// Still in memory, whole; a save writes it in a form the reader
			// takes, and says so.
			EXPECT_EQ(depth_to_stone(map.get_chunk(1, 1)->get_first_object()), c.depth);
			map.save_ireg_files();
			const Bytes file = sw.read("<GAMEDAT>/u7ireg00");
			// A new chunk in place of the old one, with the objects of the file.
			outer.reset();
			map.make_chunk(1, 1);
			ASSERT_EQ(map.get_chunk(1, 1)->get_first_object(), nullptr);
			IBufferDataView view(file.data(), file.size());
			map.parse_ireg_records(view, 0, 0, nullptr, 1ul << 11);
		}
		const std::string reported = testing::internal::GetCapturedStderr();
		EXPECT_EQ(reported.find("are skipped"), std::string::npos) << reported;
		EXPECT_EQ(reported.find("with their contents beside them") != std::string::npos, !c.evicts) << reported;
		Game_object* first = map.get_chunk(1, 1)->get_first_object();
		EXPECT_EQ(count_all(first), objects);
		EXPECT_EQ(depth_to_stone(first), c.depth_back);
	}
}
