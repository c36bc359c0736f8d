// Chunk and inventory replication: the chunks near the players, what the
// host's tick sends and when, and a guest applying snapshots, malformed
// ones included. One world plays both sides: a snapshot taken of the
// host's state is applied after the world was put back into the state the
// guest still had.
#include "friend/replication.h"

#include "actors/actor.h"
#include "friend/friend_session.h"
#include "friend/sync_records.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "support/actor_fixtures.h"
#include "support/captured_output.h"
#include "support/friend_wire.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
namespace gear = test_support::gear;
using test_support::Actor_world;
using test_support::Captured_stderr;
using test_support::Captured_stdout;
using Bytes = std::vector<uint8_t>;

namespace {
// The two coordinates differ so that a swap of x and y would show, both in the payload bytes and
// in the "chunk 5,6" of the log lines.
constexpr int home_cx = 5;
constexpr int home_cy = 6;
constexpr int hand_spot = 3;

// Turns a chunk number and a tile within that chunk into a world tile: with 16 tiles to a chunk,
// tile(5, 8) is 88.
int tile(int chunk, int in_chunk) {
	return chunk * c_tiles_per_chunk + in_chunk;
}

class Replication : public ::testing::Test {
protected:
	// The session and the stored hashes outlive a single test, so both are cleared before any
	// object is placed. The wire link is attached once the session counts as connected, and from
	// then on it collects what replication sends.
	Replication() {
		friend_session().reset();
		friend_session().set_role(1);
		friend_session().set_connected(true);
		link = std::make_unique<test_support::Friend_wire_link>(friend_session(), 1);
		clear_replication_hashes();
		map().read_superchunk(0);
		avatar = world.make_avatar();
		avatar->move(tile(home_cx, 8), tile(home_cy, 8), 0);
	}
	~Replication() override {
		// The link was built on the session, so it is taken away before the session is reset. The
		// hashes are cleared again so that the next test sees its chunks for the first time.
		link.reset();
		friend_session().reset();
		friend_session().set_role(0);
		clear_replication_hashes();
	}

	World_map& map() { return *world.window().get_map(); }
	World_chunk& home() { return *map().get_chunk(home_cx, home_cy); }

	// The blobs of a kind that went out since the last call.
	std::vector<Bytes> sent(int kind) {
		// Taking the records empties the link, so blobs of other kinds that went out in the
		// meantime are dropped by this call as well.
		std::vector<Bytes> out;
		for (const test_support::Wire_record& r : link->take()) {
			if (r.type == friend_record::blob_header && r.word2 == kind) {
				out.push_back(r.payload);
			}
		}
		return out;
	}

	std::unique_ptr<test_support::Friend_wire_link> link;

	// Declared before the avatar, so the actor pointer is released before the world it was made
	// in.
	Actor_world world;
	std::shared_ptr<Actor> avatar;
};

// Returns what applying the payload printed to standard output. An empty text therefore means that
// no change was reported, which is how the tests tell a snapshot without effect.
std::string applied(const Bytes& payload, bool chunk) {
	Captured_stdout out;
	if (chunk) {
		apply_chunk_snapshot(payload);
	} else {
		apply_inventory_snapshot(payload);
	}
	return out.text();
}
} // namespace

TEST_F(Replication, NearChunksAreSevenBySevenRoundEveryPlayer) {
	std::vector<int> near = chunks_near_players();
	// Three chunks each way and the player's own make 7 by 7. For the player at 5,6 the square
	// runs from 2,3 to 8,9, and the list is sorted by chunk index, which the binary searches below
	// depend on.
	ASSERT_EQ(near.size(), 49u);
	EXPECT_EQ(near.front(), chunk_index(home_cx - 3, home_cy - 3));
	EXPECT_EQ(near.back(), chunk_index(home_cx + 3, home_cy + 3));

	// At the world's corner the square wraps round both ways.
	avatar->move(3, 3, 0);
	near = chunks_near_players();
	ASSERT_EQ(near.size(), 49u);
	for (const int index : {chunk_index(191, 191), chunk_index(189, 0), chunk_index(3, 189), chunk_index(0, 0)}) {
		EXPECT_TRUE(std::binary_search(near.begin(), near.end(), index)) << index;
	}
	EXPECT_FALSE(std::binary_search(near.begin(), near.end(), chunk_index(4, 0)));

	// A guest's actor adds its own square; overlapping squares count once.
	auto iolo = world.make_npc(3, "Iolo");
	iolo->move(tile(20, 0), tile(20, 0), 0);
	world.window().add_guest_actor(iolo.get());
	// Round 20,20 the square spans 17 to 23 and shares nothing with the avatar's, hence 49 + 49.
	EXPECT_EQ(chunks_near_players().size(), 98u);
	iolo->move(tile(1, 0), 3, 0);
	// From chunk 1,0 the square reaches x = 4, one column further than the avatar's. That column
	// of 7 chunks is all it adds.
	EXPECT_EQ(chunks_near_players().size(), 49u + 7u);
}

TEST_F(Replication, AChunkFirstSeenIsRecordedAndItsChangesGoOut) {
	auto bag = world.world().place<Container_game_object>(ws::bag, tile(home_cx, 2), tile(home_cy, 3), 0);
	auto stone = world.world().place(ws::stone, tile(home_cx, 9), tile(home_cy, 9), 1);
	stone->set_quality(4);
	world.world().place(ws::block, tile(home_cx, 10), tile(home_cy, 10), 0);  // fixed: never listed
	{
		Captured_stdout out;
		// The first pass only stores a hash for each of the 49 near chunks, empty ones included,
		// and sends nothing. Later passes compare against these.
		replicate_chunks(true);
		EXPECT_EQ(out.text(), "");
	}
	EXPECT_TRUE(sent(snapshot_kind::chunk).empty());
	EXPECT_EQ(chunk_hashes().size(), 49u);
	replicate_chunks(true);
	EXPECT_TRUE(sent(snapshot_kind::chunk).empty());

	bag->move(tile(home_cx, 5), tile(home_cy, 3), 0);
	std::string log;
	{
		Captured_stdout out;
		replicate_chunks(true);
		log = out.text();
	}
	const std::vector<Bytes> blobs = sent(snapshot_kind::chunk);
	ASSERT_EQ(blobs.size(), 1u);
	// The header holds chunk x, chunk y and the number of records, each as two bytes with the low
	// one first. Ten bytes follow per object: two for the shape, the frame, the tile in the chunk
	// as x and y, the lift, the quality, one more byte and the two-byte count of contents. The
	// stone comes before the bag although it was placed later, because the records are sorted.
	const Bytes expected = {home_cx, 0, home_cy, 0, 2, 0,
	                        ws::stone, 0, 0, 9, 9, 1, 4, 0, 0, 0,
	                        ws::bag, 0, 0, 5, 3, 0, 0, 0, 0, 0};
	EXPECT_EQ(blobs[0], expected);
	EXPECT_EQ(log, "Friend Mode: sent chunk 5,6 (2 objects)\n");

	// Without send the change becomes the reference quietly.
	stone->remove_self();
	replicate_chunks(false);
	EXPECT_TRUE(sent(snapshot_kind::chunk).empty());
	// The pass without sending has already stored the new hash, so the stone's removal is no
	// longer a difference and does not go out later either.
	replicate_chunks(true);
	EXPECT_TRUE(sent(snapshot_kind::chunk).empty());
	// A stored 0 forces the list out.
	chunk_hashes()[chunk_index(home_cx, home_cy)] = 0;
	replicate_chunks(true);
	EXPECT_EQ(sent(snapshot_kind::chunk).size(), 1u);
}

TEST_F(Replication, AGuestFollowsABagMovedThreeTiles) {
	auto bag = world.world().place<Container_game_object>(ws::bag, tile(home_cx, 2), tile(home_cy, 3), 0);
	auto coin = world.item(ws::coins, 0, 7);
	bag->add(coin.get(), true);
	auto stone = world.world().place(ws::stone, tile(home_cx, 9), tile(home_cy, 9), 0);
	// This pass stores the reference with the bag at its first place; without it the next pass
	// would be the first sight of the chunk and send nothing.
	replicate_chunks(true);
	bag->move(tile(home_cx, 5), tile(home_cy, 3), 0);
	replicate_chunks(true);
	const std::vector<Bytes> blobs = sent(snapshot_kind::chunk);
	ASSERT_EQ(blobs.size(), 1u);
	// Taken before the bag is moved back, as the list the guest has to end up with, the coins
	// inside the bag included.
	const std::vector<Byte_record> host_records = chunk_sync_records(home());

	// The guest still has the bag where it was.
	bag->move(tile(home_cx, 2), tile(home_cy, 3), 0);
	// Objects are matched by their whole record. The bag's tile changed from 2 to 5, so its old
	// record is surplus and the new one is missing: the guest drops the old bag and makes another
	// instead of moving it. The stone's record matches, so the same object stays where it is.
	EXPECT_EQ(applied(blobs[0], true), "Friend Mode: chunk 5,6: removed 1, added 1\n");
	EXPECT_EQ(chunk_sync_records(home()), host_records);
	EXPECT_EQ(bag->get_chunk(), nullptr);
	EXPECT_EQ(stone->get_chunk(), &home());
	// Applying it again changes nothing and says nothing.
	EXPECT_EQ(applied(blobs[0], true), "");
	EXPECT_EQ(chunk_sync_records(home()), host_records);
}

TEST_F(Replication, ChunkSnapshotsThatChangeNothing) {
	auto stone = world.world().place(ws::stone, tile(home_cx, 1), tile(home_cy, 1), 0);
	auto npc = world.make_npc(4, "Shamino");
	npc->move(tile(home_cx, 4), tile(home_cy, 4), 0);
	const std::vector<Byte_record> before = chunk_sync_records(home());
	struct Case {
		const char* what;
		Bytes payload;
		const char* error;
	};
	// A payload shorter than the six-byte header, or a chunk number beyond 191, is ignored without
	// a word. Once the chunk is known to be valid, a broken record list is reported on standard
	// error. The largest count, 0xffff, stands before just three bytes and must be refused like
	// the others.
	const std::vector<Case> cases = {
	    {"too short", {home_cx, 0, home_cy, 0, 0}, ""},
	    {"chunk x 192", {192, 0, home_cy, 0, 0, 0}, ""},
	    {"chunk y 192", {home_cx, 0, 192, 0, 0, 0}, ""},
	    {"n = 1 without bytes", {home_cx, 0, home_cy, 0, 1, 0}, "Friend Mode: malformed chunk 5,6\n"},
	    {"a short record", {home_cx, 0, home_cy, 0, 1, 0, ws::stone, 0, 0, 1, 1, 0, 0, 0, 0},
	     "Friend Mode: malformed chunk 5,6\n"},
	    {"contents past the end",
	     {home_cx, 0, home_cy, 0, 1, 0, ws::bag, 0, 0, 1, 1, 0, 0, 0, 1, 0},
	     "Friend Mode: malformed chunk 5,6\n"},
	    {"a tile past the chunk", {home_cx, 0, home_cy, 0, 1, 0, ws::stone, 0, 0, 16, 1, 0, 0, 0, 0, 0},
	     "Friend Mode: malformed chunk 5,6\n"},
	    {"a count the bytes cannot hold", {home_cx, 0, home_cy, 0, 0xff, 0xff, 1, 2, 3},
	     "Friend Mode: malformed chunk 5,6\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Captured_stderr err;
		EXPECT_EQ(applied(c.payload, true), "");
		EXPECT_EQ(err.text(), c.error);
		EXPECT_EQ(chunk_sync_records(home()), before);
		// The very same stone must still be there; a list that merely reads the same could also
		// come from removing and remaking it. A snapshot is therefore checked to its end before
		// the chunk is touched.
		EXPECT_EQ(stone->get_chunk(), &home());
	}
}

TEST_F(Replication, AnEmptySnapshotEmptiesOnlyTheSyncObjects) {
	world.world().place(ws::stone, tile(home_cx, 1), tile(home_cy, 1), 0);
	world.world().place(ws::coins, tile(home_cx, 2), tile(home_cy, 1), 0);
	auto block = world.world().place(ws::block, tile(home_cx, 3), tile(home_cy, 1), 0);
	auto npc = world.make_npc(4, "Shamino");
	npc->move(tile(home_cx, 4), tile(home_cy, 4), 0);
	// Bytes after the records are ignored.
	EXPECT_EQ(applied({home_cx, 0, home_cy, 0, 0, 0, 0xaa}, true), "Friend Mode: chunk 5,6: removed 2, added 0\n");
	EXPECT_TRUE(chunk_sync_records(home()).empty());
	EXPECT_EQ(block->get_chunk(), &home());
	EXPECT_EQ(npc->get_chunk(), &home());
}

TEST_F(Replication, AChunkOfAnUnreadSuperchunkIsReadFirst) {
	constexpr int far_cx = 100;
	constexpr int far_cy = 120;
	const int superchunk = World_map::superchunk_of(far_cx, far_cy);
	// The test proves nothing unless this superchunk is still unread; the fixture has read number
	// 0 alone.
	ASSERT_FALSE(map().is_superchunk_read(superchunk));
	const Bytes payload = {far_cx, 0, far_cy, 0, 1, 0, ws::stone, 0, 0, 7, 8, 2, 9, 0, 0, 0};
	EXPECT_EQ(applied(payload, true), "Friend Mode: chunk 100,120: removed 0, added 1\n");
	EXPECT_TRUE(map().is_superchunk_read(superchunk));
	World_chunk* chunk = map().find_chunk(far_cx, far_cy);
	ASSERT_NE(chunk, nullptr);
	const std::vector<Byte_record> records = chunk_sync_records(*chunk);
	ASSERT_EQ(records.size(), 1u);
	// Read back from the map, the new stone gives the same ten bytes that came after the header,
	// lift 2 and quality 9 among them.
	EXPECT_EQ(records[0], Bytes(payload.begin() + 6, payload.end()));
}

TEST_F(Replication, InventoriesGoOutOnFirstSightAndOnChange) {
	world.readies(gear::sword, hand_spot);
	auto iolo = world.make_npc(3, "Iolo");
	world.window().get_party_roster().add_member(iolo.get());
	auto sword = world.item(gear::sword, 0, 1);
	ASSERT_TRUE(iolo->add_to_spot(sword.get(), hand_spot));
	std::string log;
	{
		Captured_stdout out;
		// Unlike chunks, inventories go out the first time they are seen, so one pass yields a
		// blob for each of the two party members, empty or not.
		replicate_inventories(true);
		log = out.text();
	}
	std::vector<Bytes> blobs = sent(snapshot_kind::inventory);
	ASSERT_EQ(blobs.size(), 2u);
	EXPECT_EQ(blobs[0], (Bytes{0, 0, 0, 0}));  // the Avatar's, NPC 0, empty
	const uint8_t flags = static_cast<uint8_t>(sync_flag_bits(*sword));
	// The header is the NPC number and the number of entries, two bytes each. An entry begins with
	// the spot, where a chunk record would have its position, followed by shape, frame, quality,
	// flags and the count of contents.
	EXPECT_EQ(blobs[1], (Bytes{3, 0, 1, 0, hand_spot, gear::sword, 0, 0, 1, flags, 0, 0}));
	EXPECT_EQ(log, "Friend Mode: sent inventory of " + avatar->get_name() +
	                   " (0 items)\nFriend Mode: sent inventory of " + iolo->get_name() + " (1 items)\n");
	replicate_inventories(true);
	EXPECT_TRUE(sent(snapshot_kind::inventory).empty());
	sword->set_quality(2);
	// The new quality becomes the reference without being sent, so the sending pass after it finds
	// no difference. Setting the hash to 0 below is what brings the list out again.
	replicate_inventories(false);
	EXPECT_TRUE(sent(snapshot_kind::inventory).empty());
	replicate_inventories(true);
	EXPECT_TRUE(sent(snapshot_kind::inventory).empty());
	inventory_hashes()[3] = 0;
	replicate_inventories(true);
	EXPECT_EQ(sent(snapshot_kind::inventory).size(), 1u);
}

TEST_F(Replication, ASwordFromHandToPackIsMadeAnewInThePack) {
	world.readies(gear::sword, hand_spot);
	auto iolo = world.make_npc(3, "Iolo");
	auto sword = world.item(gear::sword, 0, 1);
	ASSERT_TRUE(iolo->add_to_spot(sword.get(), hand_spot));
	auto pack = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	ASSERT_TRUE(iolo->add(pack.get(), true));
	const int pack_spot = iolo->spot_of(pack.get());
	ASSERT_NE(pack_spot, hand_spot);
	// An object carried without a spot has a negative number, which does not fit the payload's
	// single byte; sync_no_spot stands in for it.
	const uint8_t pack_byte = pack_spot < 0 ? sync_no_spot : static_cast<uint8_t>(pack_spot);
	// The host's inventory once the sword went into the pack.
	iolo->remove(sword.get());
	ASSERT_TRUE(pack->add(sword.get(), true));
	std::vector<Byte_record> host = inventory_entries(*iolo);
	// Entries are sorted before they are packed or compared, so the order in which Iolo holds
	// things does not matter.
	sort_sync_records(host);
	const Bytes payload = inventory_snapshot_payload(3, host);
	const uint8_t pack_flags = static_cast<uint8_t>(sync_flag_bits(*pack));
	const uint8_t sword_flags = static_cast<uint8_t>(sync_flag_bits(*sword));
	// The header counts one entry, the pack. The sword follows as the pack's single content and
	// has no spot byte of its own.
	EXPECT_EQ(payload, (Bytes{3, 0, 1, 0, pack_byte, ws::bag, 0, 0, 0, pack_flags, 1, 0, gear::sword, 0, 0, 1, sword_flags, 0, 0}));

	// The guest's Iolo still holds it in his hand.
	pack->remove(sword.get());
	ASSERT_TRUE(iolo->add_to_spot(sword.get(), hand_spot));
	// The sword in the hand is removed and the one in the pack is added. The pack itself was
	// already there and is kept, although the host's entry for it now has contents.
	EXPECT_EQ(applied(payload, false), "Friend Mode: inventory of " + iolo->get_name() + ": removed 1, added 1\n");
	EXPECT_EQ(iolo->object_in_spot(hand_spot), nullptr);
	EXPECT_EQ(pack->get_owner(), iolo.get());
	Game_object* made = pack->get_first_content();
	ASSERT_NE(made, nullptr);
	// The test still holds the old sword, so its memory cannot be reused and a different address
	// does mean a new object.
	EXPECT_NE(made, sword.get());
	EXPECT_EQ(made->get_shapenum(), gear::sword);
	std::vector<Byte_record> now = inventory_entries(*iolo);
	sort_sync_records(now);
	EXPECT_EQ(now, host);
}

TEST_F(Replication, InventorySnapshotsThatChangeNothing) {
	auto iolo = world.make_npc(3, "Iolo");
	auto stone = world.item(ws::stone, 0, 1);
	ASSERT_TRUE(iolo->add(stone.get(), true));
	struct Case {
		const char* what;
		Bytes payload;
		const char* error;
	};
	// A header cut short or an unknown NPC is ignored silently, and the rest are reported. In the
	// last case the first entry is complete and the second stops after its spot byte; the first
	// must not be applied on its own.
	const std::vector<Case> cases = {
	    {"too short", {3, 0, 0}, ""},
	    {"no such NPC", {99, 0, 0, 0}, ""},
	    {"no spot byte", {3, 0, 1, 0}, "Friend Mode: malformed inventory for NPC 3\n"},
	    {"a short record", {3, 0, 1, 0, 0xff, ws::stone, 0, 0, 1, 0, 0}, "Friend Mode: malformed inventory for NPC 3\n"},
	    {"the second entry missing",
	     {3, 0, 2, 0, 0xff, ws::stone, 0, 0, 1, 0, 0, 0, 0xff},
	     "Friend Mode: malformed inventory for NPC 3\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Captured_stderr err;
		EXPECT_EQ(applied(c.payload, false), "");
		EXPECT_EQ(err.text(), c.error);
		EXPECT_EQ(stone->get_owner(), iolo.get());
	}
}
