// The snapshot records against bytes written by hand: frames folded to
// their animation cycle, nesting cut at eight levels, the byte order and
// the change hash, the pairing of a host's list with local objects, object
// paths and the objects that chunk lists leave out.
#include "friend/sync_records.h"
#include "friend/target_play.h"

#include "actors/actor.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "shapes/shapeinf/animation_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using test_support::World_shape;
using Bytes = std::vector<uint8_t>;

namespace {
constexpr int torch_shape = 120;  // animated, 8 frames, a cycle of 4
constexpr int flame_shape = 121;  // animated, 6 frames, no animation record
constexpr int chest_shape = 122;  // container class 6
// Absent from extra_shapes, and above 255 so that both shape bytes are in use: 4000 is written as
// 0xa0, 0x0f.
constexpr int unknown_shape = 4000;

const std::vector<World_shape> extra_shapes = {
    {.shape = torch_shape, .animated = true, .weight = 1, .frames = 8},
    {.shape = flame_shape, .animated = true, .weight = 1, .frames = 6},
    {.shape = chest_shape, .shape_class = 6, .weight = 5, .volume = 40},
};

// A record without position: shape, frame, quality, flags, count.
Bytes plain(int shape, int frame, int quality, int flags, int count) {
	// Seven bytes, with the two-byte values low byte first. The expected bytes are built by hand
	// here, so that a mistake in the writer cannot hide in its own output.
	return {static_cast<uint8_t>(shape & 0xff),
	        static_cast<uint8_t>(shape >> 8),
	        static_cast<uint8_t>(frame),
	        static_cast<uint8_t>(quality),
	        static_cast<uint8_t>(flags),
	        static_cast<uint8_t>(count & 0xff),
	        static_cast<uint8_t>(count >> 8)};
}

// The position goes in after shape and frame, at offset 3, which makes the record ten bytes long.
Bytes placed(int shape, int frame, int tx, int ty, int lift, int quality, int flags, int count) {
	Bytes b = plain(shape, frame, quality, flags, count);
	b.insert(b.begin() + 3, {static_cast<uint8_t>(tx), static_cast<uint8_t>(ty), static_cast<uint8_t>(lift)});
	return b;
}

// Contents follow their container with nothing in between; the container's count alone tells a
// reader how many records belong to it.
Bytes cat(std::initializer_list<Bytes> parts) {
	Bytes all;
	for (const Bytes& p : parts) {
		all.insert(all.end(), p.begin(), p.end());
	}
	return all;
}

Bytes record_of(Game_object* obj, bool with_position, int depth = 0) {
	Bytes out;
	write_sync_record(out, obj, with_position, depth);
	return out;
}

std::shared_ptr<Container_game_object> container(int shape = ws::bag, int quality = 0) {
	auto box = Game_object::create<Container_game_object>(shape, 0, 0, 0, 0);
	box->set_quality(quality);
	return box;
}

std::vector<Game_object*> contents_of(const Game_object* obj) {
	return container_items(obj);
}

// The host's records of the container's contents, parsed back as a guest
// reads them.
std::vector<Sync_object_record> parsed_contents(Game_object* box) {
	// Written without a position, so it must be read without one too; a mismatch would shift every
	// later field by three bytes.
	Bytes bytes = record_of(box, false);
	Sync_object_record record;
	uint64_t pos = 0;
	EXPECT_TRUE(read_sync_object(bytes.data(), bytes.size(), pos, false, 0, record));
	return record.contents;
}

// A chain of bags, the first one outermost; n bags in all.
std::vector<std::shared_ptr<Container_game_object>> bag_chain(int n) {
	// Each bag's quality is its index, so a record shows which level it came from. The returned
	// pointers also keep a bag alive after a test has taken it out of the chain.
	std::vector<std::shared_ptr<Container_game_object>> bags;
	for (int i = 0; i < n; ++i) {
		bags.push_back(container(ws::bag, i));
		if (i > 0) {
			EXPECT_TRUE(bags[static_cast<size_t>(i - 1)]->add(bags.back().get(), true));
		}
	}
	return bags;
}
} // namespace

TEST(SyncRecords, PlainObjectsWithAndWithoutPosition) {
	Actor_world world(BLACK_GATE, extra_shapes);
	// World tile 83, 126 lies at 3, 14 within its chunk of 16 by 16 tiles, and only that remainder
	// is written.
	auto stone = world.world().place(ws::stone, 16 * 5 + 3, 16 * 7 + 14, 2, 0);
	stone->set_quality(0x1ff);  // only the low byte travels
	auto* ireg = static_cast<Ireg_game_object*>(stone.get());
	ireg->set_flag(Ireg_game_object::okay_to_take);
	EXPECT_EQ(record_of(stone.get(), true), placed(ws::stone, 0, 3, 14, 2, 0xff, 1, 0));
	ireg->set_flag(Ireg_game_object::invisible);
	// The flags add up: 1 for okay_to_take and 2 for invisible make 3.
	EXPECT_EQ(record_of(stone.get(), false), plain(ws::stone, 0, 0xff, 3, 0));
}

TEST(SyncRecords, AnimatedFramesFoldToTheirCycleAndKeepTheRotationBit) {
	Actor_world world(BLACK_GATE, extra_shapes);
	world.info(torch_shape).get_or_create_animation_info(8)->frame_count = 4;
	struct Case {
		int shape;
		int frame;
		int written;
	};
	// A frame drops to the first frame of its cycle. With a cycle of 4, frame 5 becomes 4. For
	// 0x27 the bit 0x20 is set aside, 7 folds to 4, and the result is 0x24. The flame has no
	// animation record, so all 6 frames are one cycle and 5 becomes 0. A shape that is not
	// animated keeps its frame.
	const std::vector<Case> cases = {
	    {torch_shape, 0, 0},          {torch_shape, 3, 0},         {torch_shape, 5, 4},
	    {torch_shape, 7, 4},          {torch_shape, 0x22, 0x20},   {torch_shape, 0x27, 0x24},
	    {flame_shape, 5, 0},          {flame_shape, 0x23, 0x20},   {ws::stone, 0, 0},
	    {ws::wide, 0x20, 0x20},
	};
	for (const Case& c : cases) {
		auto obj = world.item(c.shape, c.frame);
		SCOPED_TRACE("shape " + std::to_string(c.shape) + " frame " + std::to_string(c.frame));
		EXPECT_EQ(normalised_sync_frame(*obj), c.written);
		// Byte 2 of a record is the frame, after the two shape bytes.
		EXPECT_EQ(record_of(obj.get(), false)[2], c.written);
	}
	// Every frame of a flickering torch gives the same record.
	auto torch = world.item(torch_shape, 0);
	const Bytes first = record_of(torch.get(), false);
	// Stops at 3 because frame 4 begins the second cycle and would give another record.
	for (int frame = 1; frame < 4; ++frame) {
		torch->set_frame(frame);
		EXPECT_EQ(record_of(torch.get(), false), first);
	}
}

TEST(SyncRecords, CycleRecordsThatAnimateNothingCountAsTheWholeShape) {
	Actor_world world(BLACK_GATE, extra_shapes);
	// The torch has 8 frames, so these are no cycle, a negative one, the whole shape and more than
	// the shape has. Frame 6 folds to 0 for each, where a cycle of 4 would give 4.
	for (const int cycle : {0, -1, 8, 9}) {
		world.info(torch_shape).get_or_create_animation_info(8)->frame_count = cycle;
		auto torch = world.item(torch_shape, 6);
		EXPECT_EQ(normalised_sync_frame(*torch), 0) << "cycle " << cycle;
	}
}

TEST(SyncRecords, ContentsAreSortedAndStopBelowTheEighthLevel) {
	Actor_world world(BLACK_GATE, extra_shapes);
	auto chest = container(chest_shape, 7);
	chest->add(world.item(ws::stone, 1, 9).get(), true);
	chest->add(world.item(ws::coins, 0, 50).get(), true);
	chest->add(world.item(ws::coins, 0, 50).get(), true);
	// The count of 3 covers direct contents only, and two equal coins stay two records: sorting
	// does not merge duplicates.
	EXPECT_EQ(record_of(chest.get(), false),
	          cat({plain(chest_shape, 0, 7, 0, 3), plain(ws::stone, 1, 9, 0, 0), plain(ws::coins, 0, 50, 0, 0),
	               plain(ws::coins, 0, 50, 0, 0)}));

	// Ten bags, each in the one before: the ninth (level 8) is written
	// holding nothing, so nine records of seven bytes.
	auto bags = bag_chain(10);
	Bytes expected;
	for (int level = 0; level < 9; ++level) {
		// The bag at level 8 does hold a tenth bag, but its count is written as 0. A count of 1
		// without a record behind it would make the reader take the next bytes for its contents.
		const Bytes one = plain(ws::bag, 0, level, 0, level < 8 ? 1 : 0);
		expected.insert(expected.end(), one.begin(), one.end());
	}
	EXPECT_EQ(record_of(bags[0].get(), false), expected);
	// Listed from a deeper start, the cut moves with it.
	EXPECT_EQ(record_of(bags[1].get(), false, 7), cat({plain(ws::bag, 0, 1, 0, 1), plain(ws::bag, 0, 2, 0, 0)}));
}

TEST(SyncRecords, OrderIsByUnsignedBytesWithAPrefixFirst) {
	// With signed bytes 0x80 and 0xff would sort before 0x01. Length decides only when one record
	// is a prefix of the other, so the three-byte {1, 1, 5} comes before the two-byte {1, 2}.
	std::vector<Bytes> records = {{0x80}, {0x01, 0x02}, {0x01}, {0xff, 0x00}, {0x01, 0x01, 0x05}, {}};
	sort_sync_records(records);
	EXPECT_EQ(records, (std::vector<Bytes>{{}, {0x01}, {0x01, 0x01, 0x05}, {0x01, 0x02}, {0x80}, {0xff, 0x00}}));
}

TEST(SyncRecords, HashesMarkTheEndOfEachRecord) {
	struct Case {
		std::vector<Bytes> records;
		uint64_t hash;
	};
	// The last two cases hold the same bytes 1, 2, 3 split at different places, and their hashes
	// differ. The literal values pin the function itself, so any change to how it hashes shows up
	// here.
	const std::vector<Case> cases = {
	    {{}, 0x14650fb0739d0383ull},
	    {{{1, 2, 3}}, 0x80109b9826a4bc86ull},
	    {{{1}, {2, 3}}, 0x3a9dd6ed356a44f5ull},
	    {{{1, 2}, {3}}, 0x7996a08a5b3a43f3ull},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(sync_hash(c.records), c.hash);
	}
}

TEST(SyncRecords, CoinsPairOneToOne) {
	Actor_world world(BLACK_GATE, extra_shapes);
	auto host = container(chest_shape);
	host->add(world.item(ws::coins, 0, 20).get(), true);
	host->add(world.item(ws::coins, 0, 20).get(), true);
	// Parsed once and used for every case; being const, the list cannot be used up by one pairing
	// and spoil the next.
	const std::vector<Sync_object_record> records = parsed_contents(host.get());

	struct Case {
		int local_coins;
		int removed;
		int added;
	};
	// The host has two coins: three local ones lose one, one local coin gains one, two match, and
	// an empty container gets both. Equal records must not all pair with the same coin.
	for (const Case c : {Case{3, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}, Case{0, 0, 2}}) {
		auto guest = container(chest_shape);
		std::vector<Game_object*> kept;
		for (int i = 0; i < c.local_coins; ++i) {
			auto coin = world.item(ws::coins, 0, 20);
			guest->add(coin.get(), true);
			// Plain pointers, kept for identity only. A coin that the pairing removes may be gone
			// afterwards, so they are compared and not followed.
			kept.push_back(coin.get());
		}
		const Sync_pairing_result result = sync_container_contents(guest.get(), records, 1);
		SCOPED_TRACE(c.local_coins);
		EXPECT_EQ(result.removed, c.removed);
		EXPECT_EQ(result.added, c.added);
		// Equal records on both sides are the real goal; the counts above only show that it was
		// reached with the fewest changes.
		EXPECT_EQ(record_of(guest.get(), false), record_of(host.get(), false));
		// The first local coins are the ones kept.
		const std::vector<Game_object*> now = contents_of(guest.get());
		for (size_t i = 0; i < std::min<size_t>(kept.size(), 2); ++i) {
			EXPECT_NE(std::find(now.begin(), now.end(), kept[i]), now.end());
		}
	}
}

TEST(SyncRecords, AChestWithoutItsKeyIsPairedInPlace) {
	Actor_world world(BLACK_GATE, extra_shapes);
	auto host_room = container(chest_shape, 1);
	auto host_chest = container(chest_shape, 9);
	host_room->add(host_chest.get(), true);
	host_chest->add(world.item(ws::coins, 0, 5).get(), true);

	auto guest_room = container(chest_shape, 1);
	auto guest_chest = container(chest_shape, 9);
	guest_room->add(guest_chest.get(), true);
	auto coin = world.item(ws::coins, 0, 5);
	// The key makes the guest's chest list two items against the host's one, so the two chest
	// records differ and cannot pair exactly.
	auto key = world.item(ws::stone, 3, 200);
	guest_chest->add(coin.get(), true);
	guest_chest->add(key.get(), true);

	const Sync_pairing_result result = sync_container_contents(guest_room.get(), parsed_contents(host_room.get()), 1);
	// The chest agrees in shape, frame and quality, so the pairing goes inside it instead of
	// replacing it. The count of 1 is the key, one level down: results from nested containers are
	// added in.
	EXPECT_EQ(result.removed, 1);
	EXPECT_EQ(result.added, 0);
	// Compares the pointer, since a new chest with the same contents would give the same record
	// but would not be the guest's own object.
	EXPECT_EQ(contents_of(guest_room.get()), std::vector<Game_object*>{guest_chest.get()});
	EXPECT_EQ(contents_of(guest_chest.get()), std::vector<Game_object*>{coin.get()});
	EXPECT_EQ(key->get_owner(), nullptr);
}

TEST(SyncRecords, ABagAtTheEighthLevelIsLeftAloneOrEmptied) {
	Actor_world world(BLACK_GATE, extra_shapes);
	// Host and guest each: a chain of nine bags, the innermost (level 8
	// below the first) holding a stone on the guest only.
	for (const bool same_quality : {true, false}) {
		auto host = bag_chain(9);
		auto guest = bag_chain(9);
		if (!same_quality) {
			// Quality is part of what makes two containers the same, so this one change stops the
			// innermost bags from pairing.
			host[8]->set_quality(77);
		}
		auto stone = world.item(ws::stone, 0, 4);
		guest[8]->add(stone.get(), true);
		const Sync_pairing_result result = sync_container_contents(guest[0].get(), parsed_contents(host[0].get()), 1);
		SCOPED_TRACE(same_quality);
		// Both records of the deepest bag list nothing: the same bag pairs
		// exactly and keeps the stone; another quality takes the guest's bag
		// away with what it holds and makes the host's, empty.
		EXPECT_EQ(result.removed, same_quality ? 0 : 1);
		EXPECT_EQ(result.added, same_quality ? 0 : 1);
		EXPECT_EQ(stone->get_owner(), same_quality ? guest[8].get() : nullptr);
		EXPECT_EQ(guest[8]->get_owner(), same_quality ? guest[7].get() : nullptr);
		// Holds even when the guest keeps its extra stone, because the bag at level 8 is written
		// as empty on both sides.
		EXPECT_EQ(record_of(guest[0].get(), false), record_of(host[0].get(), false));
	}
}

TEST(SyncRecords, RecordsOfShapesTheGameLacksAreSkipped) {
	Actor_world world(BLACK_GATE, extra_shapes);
	// The chest announces three items: a shape that does not exist, a good stone with quality 1,
	// and a stone with a frame its shape lacks.
	const Bytes bytes = cat({plain(chest_shape, 0, 0, 0, 3), plain(unknown_shape, 0, 0, 0, 0),
	                         plain(ws::stone, 0, 1, 0, 0), plain(ws::stone, 40, 0, 0, 0)});
	Sync_object_record record;
	uint64_t pos = 0;
	ASSERT_TRUE(read_sync_object(bytes.data(), bytes.size(), pos, false, 0, record));
	auto guest = container(chest_shape);
	const Sync_pairing_result result = sync_container_contents(guest.get(), record.contents, 1);
	// The count is of records that found no local partner, including the two for which no object
	// could be made, so it can exceed the number of new objects.
	EXPECT_EQ(result.added, 3);
	ASSERT_EQ(contents_of(guest.get()).size(), 1u);
	EXPECT_EQ(contents_of(guest.get())[0]->get_shapenum(), ws::stone);
	EXPECT_EQ(contents_of(guest.get())[0]->get_quality(), 1);
}

TEST(SyncRecords, RemovingATreeTakesEverythingInside) {
	Actor_world world(BLACK_GATE, extra_shapes);
	auto bags = bag_chain(3);
	// Only the outermost bag is on the map; the others are reached through their owners. That is
	// why it is checked by its chunk and the rest by owner.
	bags[0]->move(40, 40, 0);
	auto stone = world.item(ws::stone);
	bags[2]->add(stone.get(), true);
	remove_object_tree(bags[0].get());
	EXPECT_EQ(bags[0]->get_chunk(), nullptr);
	EXPECT_EQ(bags[1]->get_owner(), nullptr);
	EXPECT_EQ(bags[2]->get_owner(), nullptr);
	// Each object must be detached from its own holder, not merely go away along with the
	// outermost bag. The local pointers keep them all alive for these checks.
	EXPECT_EQ(stone->get_owner(), nullptr);
	EXPECT_EQ(stone->get_chunk(), nullptr);
}

TEST(SyncRecords, ObjectPaths) {
	Actor_world world(BLACK_GATE, extra_shapes);
	auto avatar = world.make_avatar();
	avatar->move(100, 200, 0);
	auto npc = world.make_npc(5, "Iolo");
	auto pack = container(ws::bag, 3);
	ASSERT_TRUE(avatar->add(pack.get(), true));
	auto gem = world.item(ws::stone, 2, 0x145);
	pack->add(gem.get(), true);
	Bytes path;
	ASSERT_TRUE(write_object_path(path, gem.get()));
	// Reads as 1 for an NPC holder, the NPC number 0 low byte first, the number of steps, then
	// four bytes for each step from the outside in: shape in two bytes, frame, quality. The gem's
	// quality 0x145 is cut to 0x45.
	EXPECT_EQ(path, (Bytes{1, 0, 0, 2, ws::bag, 0, 0, 3, ws::stone, 0, 2, 0x45}));

	path.clear();
	ASSERT_TRUE(write_object_path(path, npc.get()));
	// The NPC itself is named by its number with zero steps.
	EXPECT_EQ(path, (Bytes{1, 5, 0, 0}));

	// On the map: the outermost object's world tile.
	auto box = container(ws::bag, 1);
	box->move(0x123, 0x234, 5);
	auto coin = world.item(ws::coins, 0, 9);
	box->add(coin.get(), true);
	path.clear();
	ASSERT_TRUE(write_object_path(path, coin.get()));
	// The leading 0 stands for a place on the map: x and y in two bytes each, low byte first, then
	// the lift. The box is itself the first of the two steps, as the tile alone does not tell
	// which object there is meant.
	EXPECT_EQ(path, (Bytes{0, 0x23, 0x01, 0x34, 0x02, 5, 2, ws::bag, 0, 0, 1, ws::coins, 0, 0, 9}));

	// A monster without NPC number cannot be named, nor what it holds.
	auto monster = world.npc(30, 30);
	auto loot = world.item(ws::coins, 0, 1);
	ASSERT_TRUE(monster->add(loot.get(), true));
	// The marker byte shows that a failed call leaves the caller's buffer as it was, with no
	// half-written path.
	path = {0xee};
	EXPECT_FALSE(write_object_path(path, loot.get()));
	EXPECT_FALSE(write_object_path(path, monster.get()));
	EXPECT_EQ(path, Bytes{0xee});

	// Seven bags hold the deepest object a path names; eight are too many.
	for (const int n : {7, 8}) {
		auto bags = bag_chain(n);
		bags[0]->move(10, 10, 0);
		auto inner = world.item(ws::stone);
		bags.back()->add(inner.get(), true);
		path.clear();
		EXPECT_EQ(write_object_path(path, inner.get()), n == 7) << n;
		// Seven bags and the stone make eight steps of four bytes after a header of seven: 39
		// bytes. With eight bags there would be nine steps, and nothing is written.
		EXPECT_EQ(path.size(), n == 7 ? 7u + 8u * 4u : 0u);
	}
}

TEST(SyncRecords, BargesAndTheirRidersAreNoSyncObjects) {
	Actor_world world(BLACK_GATE, extra_shapes);
	auto barge = world.world().place<Barge_object>(ws::barge, 60, 60, 0);
	auto rider = world.world().place(ws::stone, 60, 60, 0);
	auto ashore = world.world().place(ws::stone, 62, 60, 0);
	EXPECT_FALSE(is_sync_object(barge.get()));
	// The same stone is checked before and after the barge starts to move, so that only its
	// becoming a rider can change the answer.
	EXPECT_TRUE(is_sync_object(rider.get()));
	world.window().set_moving_barge(barge.get());
	// Without riders the next check would prove nothing, so the test stops here if the barge
	// gathered none.
	ASSERT_FALSE(barge->get_riders().empty());
	EXPECT_FALSE(is_sync_object(rider.get()));
	EXPECT_TRUE(is_sync_object(ashore.get()));
	auto npc = world.npc(64, 64);
	EXPECT_FALSE(is_sync_object(npc.get()));
	auto fixed = world.world().place(ws::block, 65, 65, 0);
	EXPECT_FALSE(is_sync_object(fixed.get()));
	// Takes the barge back out of the window before the local pointer to it goes out of scope.
	world.window().set_moving_barge(nullptr);
}
