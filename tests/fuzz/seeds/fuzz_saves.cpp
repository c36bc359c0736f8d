// Saved games of each layout and game from the synthetic gamedat, and save
// information with a thumbnail, written byte by byte by the fixture writers;
// besides them the worlds a Friend Mode host sends of the development game
// (a Flex and the two zip levels), as its own writers make them.
#include "app/run_program.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/replication.h"
#include "friend/world_transfer.h"
#include "seeds.h"
#include "support/friend_wire.h"
#include "support/save_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"

#include <algorithm>

namespace {
using namespace test_support;

// The world of the started development game as send_world sends it, in
// the layout of that compression level.
Bytes sent_world(int level) {
	const int32_t saved_level = save_compression_level;
	Synthetic_game game(DEV_GAME);
	game.start();
	save_compression_level = level;
	Friend_session& session = friend_session();
	session.reset();
	session.set_role(1);
	session.set_connected(true);
	Bytes world;
	{
		test_support::Friend_wire_link link(session, 1);
		world_transfer::send_world(1);
		for (const test_support::Wire_record& r : link.take_type(friend_record::blob_header)) {
			if (r.word2 == world_transfer::world_kind) {
				world = r.payload;
			}
		}
	}
	session.reset();
	clear_replication_hashes();
	set_guest_holds_world(false);
	save_compression_level = saved_level;
	return world;
}

std::vector<fuzz_seeds::Seed> save_flex() {
	const Gamedat_tree tree = synthetic_gamedat(true, true);
	return {flex_save_of("Serpent seed", tree, synthetic_maps, false),
	        flex_save_of("Black Gate seed", synthetic_gamedat(true, false), synthetic_maps, true),
	        flex_with_slots("small",
	                        {flex_save_entry("npc.dat", bytes_of("n")), std::nullopt,
	                         flex_save_entry("map01", flex_with_slots("<GAMEDAT>/map01/",
	                                                                  {flex_save_entry("u7ireg00", bytes_of("o"))}))}),
	        sent_world(0)};
}

// The target puts the 80-byte title in front itself.
Bytes without_title(Bytes save) {
	save.erase(save.begin(), save.begin() + 80);
	return save;
}

std::vector<fuzz_seeds::Seed> save_zip() {
	const Gamedat_tree tree = synthetic_gamedat(true, true);
	std::vector<fuzz_seeds::Seed> seeds;
	for (const int level : {1, 2}) {
		seeds.push_back(without_title(zip_save_of(level, "seed", tree, synthetic_maps, false)));
		seeds.push_back(without_title(sent_world(level)));
	}
	seeds.push_back(without_title(zip_save_of(2, "seed", synthetic_gamedat(true, false), synthetic_maps, true)));
	return seeds;
}

// A header of 64 bytes, then a record of 64 bytes per member.
Bytes saveinfo(const std::vector<std::string>& names) {
	Bytes b{30, 14, 9, 11};
	put_u16_le(b, 2026);
	b.insert(b.end(), {45, 7});
	put_u16_le(b, 12); // game day
	put_u16_le(b, 3);  // save count
	b.push_back(static_cast<uint8_t>(names.size()));
	b.push_back(0);
	b.push_back(59);
	b.resize(64, 0);
	uint16_t shape = 0x1F5;
	for (const std::string& name : names) {
		Bytes record(name.begin(), name.end());
		record.resize(18, 0);
		put_u16_le(record, shape++);
		put_u32_le(record, 1500);    // experience
		put_u32_le(record, 0x10004); // flags 0-31
		put_u32_le(record, 2);       // flags 32-63
		record.insert(record.end(), {20, 18, 16, 17, 15, 12, 9, 4});
		put_u16_le(record, 25); // health
		put_u16_le(record, 0);  // shape file
		record.resize(64, 0);
		b.insert(b.end(), record.begin(), record.end());
	}
	return b;
}

// The target reads the first half as save information and the second as the
// thumbnail: both halves are made the same length.
fuzz_seeds::Seed halves(Bytes info, Bytes shape) {
	const size_t half = std::max(info.size(), shape.size());
	info.resize(half, 0);
	shape.resize(half, 0);
	info.insert(info.end(), shape.begin(), shape.end());
	return info;
}

std::vector<fuzz_seeds::Seed> save_info() {
	const Bytes thumbnail = rle_shape_entry({rle_frame({"0123", "4455", "..67"}, 0, 0, Scanlines::encoded)});
	return {halves(saveinfo({"Avatar"}), thumbnail),
	        halves(saveinfo({"Avatar", "Iolo", "Shamino", "Dupre", "a name longer than eighteen"}), thumbnail),
	        saveinfo({"Avatar", "Iolo"})};
}

// A folder of saves as the target splits its input: the count of files, then
// per file its name's kind and number, how it is stored (raw, Flex, zip, a
// folder), and its length in fours; the last file runs to the end.
std::vector<fuzz_seeds::Seed> save_lists() {
	const Bytes info = saveinfo({"Avatar", "Iolo"});
	auto folder = [&](std::initializer_list<uint8_t> files) {
		fuzz_seeds::Seed seed{static_cast<uint8_t>(files.size() - 1)};
		for (const uint8_t wrap : files) {
			seed.insert(seed.end(), {0, static_cast<uint8_t>(seed.size()), wrap, 255});
			seed.insert(seed.end(), info.begin(), info.end());
			seed.resize(seed.size() + 1 + 255 * 4 - info.size(), 0);
		}
		return seed;
	};
	fuzz_seeds::Seed odd_names{2, 3, 7, 0, 0, 0, 4, 1, 2, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 255};
	odd_names.insert(odd_names.end(), info.begin(), info.end());
	return {folder({0}), folder({1}), folder({2}), folder({0, 3, 1, 2}), odd_names};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_save_flex, save_flex);
LNTF_FUZZ_SEEDS(fuzz_save_list, save_lists);
LNTF_FUZZ_SEEDS(fuzz_save_zip, save_zip);
LNTF_FUZZ_SEEDS(fuzz_saveinfo, save_info);
