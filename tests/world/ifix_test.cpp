// Fixed objects from IFIX files of both versions, and written back.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "objs/chunks.h"
#include "support/archive_fixtures.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace ws = test_support::world_shape;
namespace wf = test_support::world_files_shape;
using test_support::Bytes;
using test_support::Synthetic_world;

namespace {
struct Seen {
	int shape, frame, tx, ty, lift;
	friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<Seen> fixed_in(World_chunk* chunk) {
	std::vector<Seen> out;
	chunk->walk_objects([&out](Game_object* obj) {
		if (!obj->to_terrain()) {
			out.push_back({obj->get_shapenum(), obj->get_framenum() & 0xff, obj->get_tx(), obj->get_ty(), obj->get_lift()});
		}
	});
	return out;
}

// One entry (chunk 0) of raw records.
Bytes ifix_of(const Bytes& entry, uint32_t version_word) {
	std::vector<Bytes> entries(256);
	entries[0] = entry;
	return test_support::flex_file(entries, "Orvan", version_word);
}
} // namespace

TEST(Ifix, RecordsOfBothVersions) {
	struct Case {
		const char* what;
		Bytes entry;
		uint32_t version_word;
		std::vector<Seen> objects;
	};
	const Case cases[] = {
	    {"version 0: lift in the low nibble", {0x12, 0x35, ws::wall, 0}, 0xcc, {{ws::wall, 0, 1, 2, 5}}},
	    {"version 1: the whole lift byte", {0x12, 0x35, ws::wall, 0, 7}, 0xcc01, {{ws::wall, 7, 1, 2, 53}}},
	    {"version 0: shape bits 8-9 and frame 63", {0x00, 0, 0x10, 0xfd}, 0xcc, {{0x110, 63, 0, 0, 0}}},
	    {"version 1: 16-bit shape", {0xff, 2, 0x4c, 0x04, 200}, 0xcc01, {{1100, 200, 15, 15, 2}}},
	    {"9 bytes of version 1 hold one", {0x11, 0, ws::wall, 0, 0, 1, 2, 3, 4}, 0xcc01, {{ws::wall, 0, 1, 1, 0}}},
	    {"10 bytes hold two", {0x11, 0, ws::wall, 0, 0, 0x22, 1, ws::pillar, 0, 1}, 0xcc01,
	     {{ws::pillar, 1, 2, 2, 1}, {ws::wall, 0, 1, 1, 0}}},
	    {"the game's version word", {0x12, 0x01, ws::wall, 0}, 0xcc, {{ws::wall, 0, 1, 2, 1}}},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		sw.write_files();
		sw.folders().write_static("u7ifix00", ifix_of(c.entry, c.version_word));
		sw.map().read_map();
		sw.map().read_ifix(0);
		EXPECT_EQ(fixed_in(sw.map().get_chunk(0, 0)), c.objects) << c.what;
	}
}

TEST(Ifix, FilesItCannotRead) {
	struct Case {
		const char* what;
		Bytes file; // empty: none
		bool editing;
		const char* message;
	};
	const Case cases[] = {
	    {"no file", {}, false, "Ifix file '<STATIC>/u7ifix00' not found."},
	    {"no file while editing", {}, true, ""},
	    {"version 2", ifix_of({0x12, 0x35, ws::wall, 0, 7}, 0xcc02), false, "has version 2, which cannot be read"},
	    {"not an archive", Bytes(200, 7), false, "Ifix file '<STATIC>/u7ifix00': "},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		sw.write_files();
		std::filesystem::remove(sw.path_of("<STATIC>/u7ifix00"));
		if (!c.file.empty()) {
			sw.folders().write_static("u7ifix00", c.file);
		}
		sw.map().read_map();
		test_support::expect_report([&sw] { sw.map().read_ifix(0); }, c.editing, c.message, c.what);
		EXPECT_TRUE(fixed_in(sw.map().get_chunk(0, 0)).empty()) << c.what;
	}
}

TEST(Ifix, WrittenAndReadBack) {
	Synthetic_world sw;
	sw.set_ifix_version(0);
	sw.add_fixed(3, 4, 2, ws::wall, 1);
	sw.add_fixed(3, 5, 0, ws::rug, 0);
	sw.add_fixed(3 + 16 * 7, 4 + 16 * 9, 15, ws::pillar, 3);
	sw.load();
	World_map& map = sw.map();
	map.read_superchunk(0);
	const std::vector<Seen> first = fixed_in(map.get_chunk(0, 0));
	const std::vector<Seen> second = fixed_in(map.get_chunk(7, 9));
	// A shape beyond ten bits fits only version 1, which the writer uses.
	auto big = Game_object::create<Ifix_game_object>(wf::big, 70, 9, 9, 40);
	map.get_chunk(15, 15)->add(big.get());
	map.set_fixed_modified(0);
	map.save_static_map();
	sw.folders().write_static("u7ifix00", sw.read("<PATCH>/u7ifix00"));
	std::filesystem::remove(sw.path_of("<PATCH>/u7ifix00"));
	map.read_map();
	map.read_superchunk(0);
	EXPECT_EQ(fixed_in(map.get_chunk(0, 0)), first);
	EXPECT_EQ(fixed_in(map.get_chunk(7, 9)), second);
	EXPECT_EQ(fixed_in(map.get_chunk(15, 15)), (std::vector<Seen>{{wf::big, 70, 9, 9, 40}}));
}

TEST(Ifix, AFailedWriteKeepsTheChangeMark) {
	Synthetic_world sw;
	sw.add_fixed(3, 4, 2, ws::wall, 1);
	sw.load();
	World_map& map = sw.map();
	map.read_superchunk(0);
	map.set_fixed_modified(0);
	// A folder where the file would go: the temporary cannot be renamed.
	std::filesystem::create_directories(sw.path_of("<PATCH>/u7ifix00/x"));
	EXPECT_THROW(map.write_ifix(0), file_exception);
	EXPECT_TRUE(map.is_fixed_modified(0));
	EXPECT_TRUE(std::filesystem::is_directory(sw.path_of("<PATCH>/u7ifix00")));
	EXPECT_FALSE(std::filesystem::exists(sw.path_of("<PATCH>/u7ifix00.lntf-new")));
}

namespace {
// Version-1 records of `count` objects spread over the chunk's tiles and
// lifts, of the given shapes in turn.
Bytes crowded_entry(int count, const std::vector<int>& shapes, int seed) {
	Bytes entry;
	for (int i = 0; i < count; ++i) {
		const int tile = (i * 37 + seed) % 256;
		const int shape = shapes[static_cast<size_t>(i) % shapes.size()];
		entry.insert(entry.end(), {static_cast<uint8_t>(tile), static_cast<uint8_t>((i / 7 + seed) % 12),
		                           static_cast<uint8_t>(shape & 0xff), static_cast<uint8_t>(shape >> 8), 0});
	}
	return entry;
}

// Each object's paint-order dependencies, as (chunk, place in the chunk's
// list) of the objects depended on, over the given chunks.
using Place = std::pair<int, int>;
std::vector<std::vector<Place>> dependencies_of(World_map& map, const std::vector<std::pair<int, int>>& chunks) {
	std::map<const Game_object*, Place> place;
	std::vector<const Game_object*> order;
	for (size_t c = 0; c < chunks.size(); ++c) {
		int n = 0;
		map.get_chunk(chunks[c].first, chunks[c].second)->walk_objects([&](Game_object* obj) {
			place[obj] = {static_cast<int>(c), n++};
			order.push_back(obj);
		});
	}
	std::vector<std::vector<Place>> out;
	for (const Game_object* obj : order) {
		std::vector<Place> deps;
		for (const Game_object* d : obj->get_dependencies()) {
			const auto it = place.find(d);
			deps.push_back(it == place.end() ? Place{-1, -1} : it->second);
		}
		std::sort(deps.begin(), deps.end());
		out.push_back(deps);
	}
	return out;
}
} // namespace

// Fixed objects are ordered against only those they can overlap while a
// superchunk loads; the paint order must be the one that ordering each
// against every object gives, also across the chunks' edges.
TEST(Ifix, ACrowdedChunkLoadsInTheOrderOfOneObjectAtATime) {
	const std::vector<std::pair<int, int>> chunks{{1, 1}, {2, 1}, {1, 2}};
	std::vector<Bytes> entries(256);
	entries[1 * 16 + 1] = crowded_entry(300, {ws::wall, ws::pillar, ws::block, ws::slab, ws::tall, ws::crate}, 0);
	entries[1 * 16 + 2] = crowded_entry(200, {ws::crate, ws::wall, ws::tall}, 5);
	entries[2 * 16 + 1] = crowded_entry(200, {ws::slab, ws::block, ws::pillar}, 11);
	const Bytes file = test_support::flex_file(entries, "Orvan", 0xcc01);

	// One world at a time: the game window is a singleton.
	std::vector<std::vector<Place>> got;
	{
		Synthetic_world loaded;
		loaded.write_files();
		loaded.folders().write_static("u7ifix00", file);
		loaded.map().read_map();
		loaded.map().read_ifix(0);
		got = dependencies_of(loaded.map(), chunks);
	}
	// The same records placed chunk by chunk outside a superchunk's load.
	std::vector<std::vector<Place>> expected;
	{
		Synthetic_world placed;
		placed.write_files();
		std::filesystem::remove(placed.path_of("<STATIC>/u7ifix00"));
		placed.map().read_map();
		for (const int i : {1 * 16 + 1, 1 * 16 + 2, 2 * 16 + 1}) {
			const Bytes& entry = entries[static_cast<size_t>(i)];
			IBufferDataView source(entry.data(), entry.size());
			placed.map().read_ifix_chunk(source, 1, 0, entry.size(), i % 16, i / 16);
		}
		expected = dependencies_of(placed.map(), chunks);
	}
	ASSERT_EQ(got.size(), 700u);
	size_t ordered = 0;
	for (const auto& deps : expected) {
		ordered += deps.size();
	}
	EXPECT_GT(ordered, 700u) << "the fixture orders too little to show anything";
	EXPECT_EQ(got, expected);
}

// Eight thousand objects in one chunk, as a hostile file may hold: shapes
// without pictures, which overlap nothing, and now and then one that does.
TEST(Ifix, EightThousandObjectsInOneChunkLoad) {
	constexpr int no_picture = 900;
	std::vector<int> shapes(40, no_picture);
	shapes[0] = ws::block;
	shapes[20] = ws::pillar;
	std::vector<Bytes> entries(256);
	entries[0] = crowded_entry(8000, shapes, 3);
	Synthetic_world sw;
	sw.write_files();
	sw.folders().write_static("u7ifix00", test_support::flex_file(entries, "Orvan", 0xcc01));
	sw.map().read_map();
	sw.map().read_ifix(0);
	EXPECT_EQ(fixed_in(sw.map().get_chunk(0, 0)).size(), 8000u);
}
