// Fixed objects from IFIX files of both versions, and written back.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "objs/chunks.h"
#include "objs/object_factory.h"
#include "objs/paint_box.h"
#include "objs/paint_links.h"
#include "support/archive_fixtures.h"
#include "support/synthetic_world.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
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
	enum class Put { nothing, bytes, folder };
	struct Case {
		const char* what;
		Put put;
		Bytes file;
		bool editing;
		const char* message;
	};
	const Case cases[] = {
	    {"no file", Put::nothing, {}, false, "Ifix file '<STATIC>/u7ifix00' not found."},
	    {"no file while editing", Put::nothing, {}, true, ""},
	    {"a folder in its place", Put::folder, {}, false, "Ifix file '<STATIC>/u7ifix00' not found."},
	    {"an empty file", Put::bytes, {}, false, "Ifix file '<STATIC>/u7ifix00': "},
	    {"version 2", Put::bytes, ifix_of({0x12, 0x35, ws::wall, 0, 7}, 0xcc02), false,
	     "has version 2, which cannot be read"},
	    {"not an archive", Put::bytes, Bytes(200, 7), false, "Ifix file '<STATIC>/u7ifix00': "},
	};
	for (const Case& c : cases) {
		Synthetic_world sw;
		sw.write_files();
		std::filesystem::remove(sw.path_of("<STATIC>/u7ifix00"));
		if (c.put == Put::bytes) {
			sw.folders().write_static("u7ifix00", c.file);
		} else if (c.put == Put::folder) {
			std::filesystem::create_directory(sw.path_of("<STATIC>/u7ifix00"));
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

// Version-1 records in runs of one record repeated, as hostile files hold
// them: `runs` runs of `length` alike objects, the runs spread over the
// chunk's tiles and lifts.
Bytes repeated_entry(int runs, int length, const std::vector<int>& shapes, int seed) {
	Bytes entry;
	for (int run = 0; run < runs; ++run) {
		const int tile = (run * 53 + seed) % 256;
		const int shape = shapes[static_cast<size_t>(run) % shapes.size()];
		for (int i = 0; i < length; ++i) {
			entry.insert(entry.end(), {static_cast<uint8_t>(tile), static_cast<uint8_t>((run + seed) % 12),
			                           static_cast<uint8_t>(shape & 0xff), static_cast<uint8_t>(shape >> 8), 0});
		}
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
	const std::vector<std::pair<int, int>> chunks{{1, 1}, {2, 1}, {1, 2}, {2, 2}};
	std::vector<Bytes> entries(256);
	entries[1 * 16 + 1] = crowded_entry(300, {ws::wall, ws::pillar, ws::block, ws::slab, ws::tall, ws::crate}, 0);
	entries[1 * 16 + 2] = crowded_entry(200, {ws::crate, ws::wall, ws::tall}, 5);
	entries[2 * 16 + 1] = crowded_entry(200, {ws::slab, ws::block, ws::pillar}, 11);
	// Alike objects in runs, one run split by others on its tile, and the
	// same runs again after them.
	entries[2 * 16 + 2] = repeated_entry(12, 15, {ws::wall, ws::slab, ws::crate, ws::pillar}, 7);
	const Bytes between = crowded_entry(60, {ws::tall, ws::block}, 7);
	entries[2 * 16 + 2].insert(entries[2 * 16 + 2].begin() + 5 * 90, between.begin(), between.end());
	const Bytes more = repeated_entry(12, 15, {ws::wall, ws::slab, ws::crate, ws::pillar}, 7);
	entries[2 * 16 + 2].insert(entries[2 * 16 + 2].end(), more.begin(), more.end());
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
		for (const int i : {1 * 16 + 1, 1 * 16 + 2, 2 * 16 + 1, 2 * 16 + 2}) {
			const Bytes& entry = entries[static_cast<size_t>(i)];
			IBufferDataView source(entry.data(), entry.size());
			placed.map().read_ifix_chunk(source, 1, 0, entry.size(), i % 16, i / 16);
		}
		expected = dependencies_of(placed.map(), chunks);
	}
	ASSERT_EQ(got.size(), 700u + 420u);
	size_t ordered = 0;
	for (const auto& deps : expected) {
		ordered += deps.size();
	}
	EXPECT_GT(ordered, 700u) << "the fixture orders too little to show anything";
	EXPECT_EQ(got, expected);
}

// Eight thousand objects in one chunk, as a hostile file may hold: long runs
// of one record repeated, and between them objects spread over the chunk's
// tiles and lifts, most of a shape without a picture, which overlaps
// nothing.
TEST(Ifix, EightThousandObjectsInOneChunkLoad) {
	constexpr int no_picture = 900;
	const auto record = [](int tx, int ty, int lift, int shape) {
		return Bytes{static_cast<uint8_t>(tx << 4 | ty), static_cast<uint8_t>(lift), static_cast<uint8_t>(shape & 0xff),
		             static_cast<uint8_t>(shape >> 8), 0};
	};
	Bytes entry;
	const int run_shapes[] = {ws::block, ws::pillar, ws::tall, ws::block};
	for (int run = 0; run < 4; ++run) {
		const Bytes one = record(2 + (run % 2) * 8, 2 + (run / 2) * 8, 0, run_shapes[run]);
		for (int i = 0; i < 1500; ++i) {
			entry.insert(entry.end(), one.begin(), one.end());
		}
	}
	std::vector<int> shapes(10, no_picture);
	shapes[0] = ws::block;
	const Bytes spread = crowded_entry(2000, shapes, 3);
	entry.insert(entry.begin() + 2 * 1500 * 5, spread.begin(), spread.end());
	ASSERT_EQ(entry.size(), 8000u * 5);
	std::vector<Bytes> entries(256);
	entries[0] = entry;
	Synthetic_world sw;
	sw.write_files();
	sw.folders().write_static("u7ifix00", test_support::flex_file(entries, "Orvan", 0xcc01));
	sw.map().read_map();
	sw.map().read_ifix(0);
	World_chunk* chunk = sw.map().get_chunk(0, 0);
	ASSERT_EQ(fixed_in(chunk).size(), 8000u);
	// Alike objects are not ordered among themselves, and each is ordered
	// against as many objects as the others of its run.
	std::map<std::vector<int>, std::set<std::pair<size_t, size_t>>> orders_of_alike;
	size_t ordered = 0;
	chunk->walk_objects([&](Game_object* obj) {
		if (obj->to_terrain()) {
			return;
		}
		const std::vector<int> key{obj->get_shapenum(), obj->get_framenum(), obj->get_tx(), obj->get_ty(),
		                           obj->get_lift()};
		for (const Game_object* d : obj->get_dependencies()) {
			EXPECT_FALSE(d->get_shapenum() == key[0] && d->get_framenum() == key[1] && d->get_tx() == key[2] &&
			             d->get_ty() == key[3] && d->get_lift() == key[4]);
		}
		orders_of_alike[key].insert({obj->get_dependencies().size(), obj->get_dependors().size()});
		ordered += obj->get_dependencies().size();
	});
	EXPECT_GT(ordered, 8000u) << "the fixture orders too little to show anything";
	for (const auto& [key, orders] : orders_of_alike) {
		EXPECT_EQ(orders.size(), 1u) << "shape " << key[0] << " at " << key[2] << ", " << key[3];
	}
}

namespace {
// One fixed object of a layout: chunk (cx, cy) of superchunk 0, its tile,
// lift, shape and frame.
struct Record {
	int cx, cy, tx, ty, lift, shape, frame;
};

// The paint-order links that comparing the placed object with every object
// before it gives, over the chunks it visits: its own, the west, north-west
// and north chunks its footprint reaches into (not across the world's
// edges), and the south, east and south-east chunks that hold an object
// reaching into its own. Objects are taken in the order they were placed.
struct Every_pair_links {
	std::map<const Game_object*, std::set<const Game_object*>> before, after;
};

Every_pair_links links_of_every_pair(const std::vector<Game_object*>& placed, bool serpent_isle) {
	Every_pair_links links;
	const auto chunk_of = [](const Game_object* o) {
		return std::pair<int, int>{o->get_chunk()->get_cx(), o->get_chunk()->get_cy()};
	};
	const auto reaches_west = [](const Game_object* o) {
		return o->get_tx() < o->get_info().get_3d_xtiles(o->get_framenum()) && o->get_chunk()->get_cx() != 0;
	};
	const auto reaches_north = [](const Game_object* o) {
		return o->get_ty() < o->get_info().get_3d_ytiles(o->get_framenum()) && o->get_chunk()->get_cy() != 0;
	};
	for (size_t k = 0; k < placed.size(); ++k) {
		Game_object* n = placed[k];
		const auto [cx, cy] = chunk_of(n);
		std::set<std::pair<int, int>> visited{{cx, cy}};
		if (reaches_west(n)) {
			visited.insert({cx - 1, cy});
			if (reaches_north(n)) {
				visited.insert({cx - 1, cy - 1});
			}
		}
		if (reaches_north(n)) {
			visited.insert({cx, cy - 1});
		}
		for (size_t j = 0; j < k; ++j) {
			const auto [ox, oy] = chunk_of(placed[j]);
			if ((ox == cx && oy == cy + 1 && reaches_north(placed[j])) ||
			    (ox == cx + 1 && oy == cy && reaches_west(placed[j])) ||
			    (ox == cx + 1 && oy == cy + 1 && reaches_west(placed[j]) && reaches_north(placed[j]))) {
				visited.insert({ox, oy});
			}
		}
		const Paint_box box(*n);
		for (size_t j = 0; j < k; ++j) {
			Game_object* o = placed[j];
			if (!visited.count(chunk_of(o))) {
				continue;
			}
			int r = box.compare(*o);
			if (serpent_isle && r == 0 && n->get_shapenum() == ws::si_tiebreak && o->get_shapenum() == ws::si_tiebreak) {
				r = o->get_framenum() == 17 ? 1 : 0;
			}
			if (r == 1) {
				links.before[n].insert(o);
				links.after[o].insert(n);
			} else if (r == -1) {
				links.before[o].insert(n);
				links.after[n].insert(o);
			}
		}
	}
	return links;
}

std::set<const Game_object*> as_set(const Paint_links& links) {
	return {links.begin(), links.end()};
}

std::vector<Record> spread_records(int count, int cx, int cy, const std::vector<int>& shapes) {
	std::vector<Record> out;
	for (int i = 0; i < count; ++i) {
		const int tile = (i * 37) % 256;
		out.push_back({cx, cy, tile % 16, tile / 16, (i / 7) % 16, shapes[static_cast<size_t>(i) % shapes.size()], 0});
	}
	return out;
}
} // namespace

// A superchunk's fixed objects are ordered through an index of what each can
// overlap, their links kept as they come; the chunks' lists and every link
// must be those that placing one object at a time and comparing it with
// every object before it gives, for ordinary and hostile layouts alike.
TEST(Ifix, LoadedOrderAndLinksAreThoseOfComparingEveryPair) {
	struct Layout {
		const char* what;
		int game;
		std::vector<Record> records;
		// Read in this order.
		std::vector<int> superchunks{0};
	};
	std::vector<Layout> layouts;
	layouts.push_back({"a furnished room over two chunks", BLACK_GATE,
	                   {{1, 1, 4, 4, 0, ws::wall, 0}, {1, 1, 7, 4, 0, ws::wall, 0}, {1, 1, 5, 6, 0, ws::rug, 0},
	                    {1, 1, 5, 6, 0, ws::crate, 0}, {1, 1, 6, 8, 0, ws::pillar, 0}, {1, 1, 8, 8, 3, ws::slab, 0},
	                    {2, 1, 1, 5, 0, ws::wall, 0}, {2, 1, 2, 6, 0, ws::tall, 0}, {2, 1, 0, 4, 0, ws::wide, 0},
	                    {1, 1, 15, 5, 0, ws::block, 0}, {2, 1, 0, 5, 1, ws::stone, 0}}});
	{
		// One record many times, the others on its tile and around it
		// coming between its repeats.
		Layout l{"one record repeated between others", BLACK_GATE, {}};
		for (int i = 0; i < 60; ++i) {
			l.records.push_back({2, 2, 8, 8, 0, ws::block, 0});
			if (i % 10 == 3) {
				l.records.push_back({2, 2, 8 - i / 20, 8, i / 10, i % 20 == 3 ? ws::pillar : ws::crate, 0});
				l.records.push_back({2, 2, 9, 9, 0, ws::wall, 0});
			}
		}
		layouts.push_back(l);
	}
	layouts.push_back({"spread over every tile and lift", BLACK_GATE,
	                   spread_records(400, 3, 3, {ws::wall, ws::pillar, ws::block, ws::slab, ws::tall, ws::crate})});
	{
		// Large footprints on the first tiles of chunks, reaching into the
		// chunks west and north: placed after those chunks and before them.
		Layout l{"footprints across chunk edges", BLACK_GATE, {}};
		const int shapes[] = {ws::wall, ws::slab, ws::crate, ws::wide, ws::pillar};
		for (int i = 0; i < 90; ++i) {
			const int cx = 2 + i % 3;
			const int cy = 2 + (i / 3) % 3;
			l.records.push_back({cx, cy, (i * 7) % 4 == 3 ? 15 : (i * 7) % 4, (i * 5) % 4 == 3 ? 14 : (i * 5) % 4,
			                     (i / 9) % 6, shapes[i % 5], 0});
		}
		layouts.push_back(l);
	}
	{
		// At the world's corner nothing reaches across its west or north edge.
		Layout l{"footprints at the world's corner", BLACK_GATE, {}};
		for (int i = 0; i < 40; ++i) {
			l.records.push_back({i % 2, (i / 2) % 2, i % 3, (i / 3) % 3, i % 5, i % 2 ? ws::slab : ws::wall, 0});
		}
		layouts.push_back(l);
	}
	{
		Layout l{"one tile stacked to the top", BLACK_GATE, {}};
		for (int lift = 0; lift < 16; ++lift) {
			for (const int shape : {ws::block, ws::tall, ws::crate, ws::block}) {
				l.records.push_back({4, 4, 8, 8, lift, shape, 0});
			}
		}
		layouts.push_back(l);
	}
	{
		// The records a fuzzer writes: any tile and lift, and among shapes
		// with pictures a quarter of any shape and frame, mostly without one.
		Layout l{"random records", BLACK_GATE, {}};
		const int pictured[] = {ws::block, ws::crate, ws::pillar, ws::wall, ws::tall, ws::stone, ws::slab, ws::wide};
		uint32_t r = 50;
		for (int i = 0; i < 300; ++i) {
			r = r * 1664525u + 1013904223u;
			const bool any = (r >> 28) < 4;
			l.records.push_back({1 + static_cast<int>(r >> 30), 1, static_cast<int>(r & 15),
			                     static_cast<int>((r >> 4) & 15), static_cast<int>((r >> 8) & 15),
			                     any ? static_cast<int>((r >> 12) & 1023) : pictured[(r >> 12) % 8],
			                     any ? static_cast<int>((r >> 22) & 31) : 0});
		}
		layouts.push_back(l);
	}
	{
		// Footprints across the borders of superchunks, the east and south
		// ones read first: the objects already there reach into the chunks
		// read later, which must look at them.
		Layout l{"footprints across superchunks read east and south first", BLACK_GATE, {}, {13, 1, 12, 0}};
		const int shapes[] = {ws::wall, ws::slab, ws::crate, ws::pillar, ws::block};
		for (int i = 0; i < 120; ++i) {
			const int cx = 15 + i % 2;
			const int cy = 15 + (i / 2) % 2;
			const bool low = (i / 4) % 2 == 0;
			l.records.push_back({cx, cy, cx == 16 ? i % 3 : 13 + i % 3, cy == 16 ? (i / 3) % 3 : 13 + (i / 3) % 3,
			                     (i / 8) % 5, shapes[(i + (low ? 0 : 2)) % 5], 0});
		}
		layouts.push_back(l);
	}
	{
		// Serpent Isle's tie-break orders its shape also where the pictures
		// do not meet.
		Layout l{"Serpent Isle's tie-break shape", SERPENT_ISLE, {}};
		for (int i = 0; i < 80; ++i) {
			l.records.push_back({1, 1, (i * 5) % 16, (i * 3) % 16, i % 4, i % 3 ? ws::si_tiebreak : ws::block,
			                     i % 4 == 0 ? 17 : i % 20});
		}
		layouts.push_back(l);
	}

	// The missing pictures of the random records are each told.
	std::streambuf* const errors = std::cerr.rdbuf(nullptr);
	for (const Layout& layout : layouts) {
		Synthetic_world sw(test_support::world_files_shapes(), layout.game);
		sw.write_files();
		const auto superchunk_of = [](const Record& r) { return r.cy / 16 * 12 + r.cx / 16; };
		const auto entry_of = [](const Record& r) { return static_cast<size_t>(r.cy % 16 * 16 + r.cx % 16); };
		for (const int s : layout.superchunks) {
			std::vector<Bytes> entries(256);
			for (const Record& r : layout.records) {
				if (superchunk_of(r) == s) {
					entries[entry_of(r)].insert(entries[entry_of(r)].end(),
					                            {static_cast<uint8_t>(r.tx << 4 | r.ty), static_cast<uint8_t>(r.lift),
					                             static_cast<uint8_t>(r.shape & 0xff), static_cast<uint8_t>(r.shape >> 8),
					                             static_cast<uint8_t>(r.frame)});
				}
			}
			char name[16];
			std::snprintf(name, sizeof name, "u7ifix%02x", s);
			sw.folders().write_static(name, test_support::flex_file(entries, "Orvan", 0xcc01));
		}
		World_map& map = sw.map();
		map.read_map();
		for (const int s : layout.superchunks) {
			map.read_ifix(s);
		}

		// Each chunk's list: the flat objects in file order, then the others
		// the last first. The objects standing up in the order placed:
		// superchunk by superchunk as read, chunk by chunk in file order.
		std::vector<Game_object*> placed;
		size_t ordered = 0;
		for (const int s : layout.superchunks) {
			for (int i = 0; i < 256; ++i) {
				std::vector<Seen> flat;
				std::vector<Seen> standing;
				for (const Record& r : layout.records) {
					if (superchunk_of(r) == s && entry_of(r) == static_cast<size_t>(i)) {
						const Seen seen{r.shape, r.frame, r.tx, r.ty, r.lift};
						(r.lift == 0 && ShapeID(r.shape, r.frame).get_info().get_3d_height() == 0 ? flat : standing)
						    .push_back(seen);
					}
				}
				std::reverse(standing.begin(), standing.end());
				flat.insert(flat.end(), standing.begin(), standing.end());
				World_chunk* chunk = map.get_chunk(s % 12 * 16 + i % 16, s / 12 * 16 + i / 16);
				EXPECT_EQ(fixed_in(chunk), flat) << layout.what << ": superchunk " << s << ", chunk " << i;
				std::vector<Game_object*> standing_objects;
				chunk->walk_objects([&](Game_object* obj) {
					ordered += obj->get_dependencies().size();
					if (!(obj->get_lift() == 0 && obj->get_info().get_3d_height() == 0)) {
						standing_objects.push_back(obj);
					}
				});
				placed.insert(placed.end(), standing_objects.rbegin(), standing_objects.rend());
			}
		}
		EXPECT_GT(ordered, layout.records.size() / 2) << layout.what << ": the layout orders too little to show anything";

		Every_pair_links expected = links_of_every_pair(placed, layout.game == SERPENT_ISLE);
		size_t differing = 0;
		for (const Game_object* obj : placed) {
			if (as_set(obj->get_dependencies()) != expected.before[obj] || as_set(obj->get_dependors()) != expected.after[obj]) {
				++differing;
			}
		}
		EXPECT_EQ(differing, 0u) << layout.what << ": objects whose links differ, of " << placed.size();
	}
	std::cerr.rdbuf(errors);
}

namespace {
// The objects standing up in the order they were placed, phase by phase:
// for each superchunk as read, its ground objects, then its fixed ones, then
// its movable ones, each chunk by chunk in file order.
std::vector<Game_object*> placed_by_phase(World_map& map, const std::vector<int>& superchunks) {
	enum Phase { ground, fixed, movable };
	const auto phase_of = [](Game_object* obj) {
		return obj->to_terrain() ? ground : dynamic_cast<Ifix_game_object*>(obj) ? fixed : movable;
	};
	std::vector<Game_object*> placed;
	for (const int s : superchunks) {
		for (const Phase phase : {ground, fixed, movable}) {
			for (int i = 0; i < 256; ++i) {
				std::vector<Game_object*> standing;
				map.get_chunk(s % 12 * 16 + i % 16, s / 12 * 16 + i / 16)->walk_objects([&](Game_object* obj) {
					if (phase_of(obj) == phase && !(obj->get_lift() == 0 && obj->get_info().get_3d_height() == 0)) {
						standing.push_back(obj);
					}
				});
				// The list holds the latest placed first.
				placed.insert(placed.end(), standing.rbegin(), standing.rend());
			}
		}
	}
	return placed;
}

// How many of the objects have other links than comparing every pair gives.
size_t differing_links(const std::vector<Game_object*>& placed) {
	Every_pair_links expected = links_of_every_pair(placed, false);
	size_t differing = 0;
	for (const Game_object* obj : placed) {
		if (as_set(obj->get_dependencies()) != expected.before[obj] || as_set(obj->get_dependors()) != expected.after[obj]) {
			++differing;
		}
	}
	return differing;
}
} // namespace

// A superchunk read whole places its ground, fixed and movable objects
// through one index of what each can overlap: the links are those of
// comparing every pair, across the borders of superchunks read east and
// south first, and for movable objects repeated on one spot among others.
TEST(Ifix, SuperchunksReadWholeAreOrderedAsComparingEveryPair) {
	Synthetic_world sw;
	const int shapes[] = {ws::wall, ws::slab, ws::crate, ws::pillar, ws::block, ws::stone, ws::wide};
	uint32_t r = 52;
	for (int i = 0; i < 200; ++i) {
		r = r * 1664525u + 1013904223u;
		// Around the corner that chunks (15, 15) to (16, 16) share, and
		// around the rock of the ground pattern at tile (5, 5).
		const int cx = 15 + static_cast<int>(r >> 31);
		const int cy = 15 + static_cast<int>((r >> 30) & 1);
		const bool near_rock = (r >> 20) % 4 == 0;
		const int tx = near_rock ? 4 + static_cast<int>((r >> 4) % 3)
		                         : (cx == 16 ? 0 : 13) + static_cast<int>((r >> 4) % 3);
		const int ty = near_rock ? 4 + static_cast<int>((r >> 8) % 3)
		                         : (cy == 16 ? 0 : 13) + static_cast<int>((r >> 8) % 3);
		const int lift = static_cast<int>((r >> 12) % 5);
		const int shape = shapes[(r >> 16) % 7];
		if (i % 2 == 0) {
			sw.add_fixed(cx * 16 + tx, cy * 16 + ty, lift, shape);
		} else {
			sw.add_movable(cx * 16 + tx, cy * 16 + ty, lift, shape);
		}
		if (i % 25 == 0) {
			// Alike movable objects on one spot: one group of several.
			for (int k = 0; k < 4; ++k) {
				sw.add_movable(16 * 16 + 1, 16 * 16 + 1, 1, ws::block);
			}
		}
	}
	for (int cy = 14; cy < 18; ++cy) {
		for (int cx = 14; cx < 18; ++cx) {
			sw.set_chunk_pattern(cx, cy, 2);
		}
	}
	sw.load();
	World_map& map = sw.map();
	map.read_map();
	const std::vector<int> order{13, 1, 12, 0};
	for (const int s : order) {
		map.read_superchunk(s);
	}
	const std::vector<Game_object*> placed = placed_by_phase(map, order);
	size_t ordered = 0;
	size_t ground = 0;
	size_t movable = 0;
	for (const Game_object* obj : placed) {
		ordered += obj->get_dependencies().size();
		ground += obj->to_terrain_const() ? 1 : 0;
		movable += dynamic_cast<const Ifix_game_object*>(obj) ? 0 : 1;
	}
	EXPECT_GT(ordered, placed.size()) << "the layout orders too little to show anything";
	EXPECT_GT(ground, 4u);
	EXPECT_GT(movable, 100u + ground);
	EXPECT_EQ(differing_links(placed), 0u) << "of " << placed.size();
}

// Objects that leave while many are placed at once take their links with
// them, also those that groups of alike objects still keep for their
// members: members of a group, objects ordered against a group, and objects
// across a chunk's edge leave in turns with objects placed.
TEST(Ifix, ObjectsLeavingWhilePlacingInBulkTakeTheirLinks) {
	Synthetic_world sw;
	sw.write_files();
	World_map& map = sw.map();
	map.read_map();
	std::vector<Game_object_shared> held;
	std::vector<Game_object*> placed;
	const auto place = [&](int x, int y, int lift, int shape) {
		Game_object_shared obj = make_fixed_object(shape, 0, x % 16, y % 16, lift);
		map.get_chunk(x / 16, y / 16)->add(obj.get());
		held.push_back(obj);
		placed.push_back(obj.get());
		return obj.get();
	};
	const auto leave = [&](Game_object* obj) {
		obj->get_chunk()->remove(obj);
		placed.erase(std::find(placed.begin(), placed.end(), obj));
	};
	{
		const World_chunk::Bulk_placing placing;
		// Runs of alike blocks on two spots near chunk (3, 3)'s north-west corner.
		std::vector<Game_object*> run;
		for (int k = 0; k < 6; ++k) {
			run.push_back(place(48, 48, 0, ws::block));
			place(49, 49, 1, ws::block);
		}
		// Walls reaching into the chunks west and north, and objects among
		// the runs.
		Game_object* reaching = place(49, 49, 0, ws::wall);
		Game_object* over = place(50, 50, 0, ws::slab);
		place(47, 48, 0, ws::pillar);
		place(49, 48, 2, ws::crate);
		leave(run[2]);
		leave(over);
		run.push_back(place(48, 48, 0, ws::block));
		place(50, 49, 0, ws::tall);
		leave(reaching);
		place(46, 47, 0, ws::wall);
		place(48, 50, 0, ws::wide);
		for (int k = 0; k < 6; ++k) {
			if (k != 2) {
				leave(run[static_cast<size_t>(k)]);
			}
		}
		place(48, 48, 1, ws::stone);
	}
	size_t ordered = 0;
	for (const Game_object* obj : placed) {
		ordered += obj->get_dependencies().size();
	}
	EXPECT_GT(ordered, placed.size());
	for (const Game_object_shared& obj : held) {
		if (!obj->get_chunk()) {
			EXPECT_TRUE(obj->get_dependencies().empty() && obj->get_dependors().empty());
		}
	}
	EXPECT_EQ(differing_links(placed), 0u) << "of " << placed.size();
}
