// Fixed objects from IFIX files of both versions, and written back.
#include "files/exceptions.h"
#include "objs/chunks.h"
#include "support/archive_fixtures.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <filesystem>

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
