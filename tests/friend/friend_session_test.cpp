// The session's queues, flags and links as the game side uses them: packed
// positions handed out unpacked, every queue oldest first, blobs over the
// limit refused both ways, one-shot marks and a reset that forgets it all.
#include "friend/friend_session.h"

#include "support/captured_output.h"
#include "support/friend_wire.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <string>
#include <vector>

namespace {
class FriendSession : public ::testing::Test {
protected:
	// Tests that need links set a role themselves, since a reset leaves it at 0.
	void SetUp() override { session.reset(); }
	Friend_session session;
};
} // namespace

TEST_F(FriendSession, PositionsTravelInTwelveTwelveAndFiveBits) {
	// The position as given, the word it packs into, and what unpacking that word returns, which
	// differs from the input when a field overflowed.
	struct Case {
		int x, y, lift;
		uint32_t word;
		int ux, uy, ulift;
	};
	// For 1, 2, 3 the word is 3 << 24 | 2 << 12 | 1, or 0x03002001. In the last row 4101 leaves 5,
	// 4102 leaves 6 and 39 leaves 7, each field masked before it is shifted into place.
	const Case cases[] = {
	    {0, 0, 0, 0, 0, 0, 0},
	    {4095, 4095, 31, 0x1fffffffu, 4095, 4095, 31},
	    {1, 2, 3, 0x03002001u, 1, 2, 3},
	    // What the fields cannot hold is cut, never carried into the next.
	    {4096 + 5, 4096 + 6, 32 + 7, 0x07006005u, 5, 6, 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.word);
		EXPECT_EQ(pack_tile_position(c.x, c.y, c.lift), c.word);
		// No expected value is -1, so an output that unpacking leaves untouched fails the checks.
		int x = -1, y = -1, lift = -1;
		unpack_tile_position(c.word, x, y, lift);
		EXPECT_EQ(x, c.ux);
		EXPECT_EQ(y, c.uy);
		EXPECT_EQ(lift, c.ulift);
	}
	// The top three bits of a hostile word are not part of the lift.
	int x = 0, y = 0, lift = 0;
	// 12 + 12 + 5 bits use 29 of the 32, so an unmasked shift would give a lift of 255 here.
	unpack_tile_position(0xffffffffu, x, y, lift);
	EXPECT_EQ(lift, 31);
}

TEST_F(FriendSession, TileQueuesHandOutTheOldestFirstUnpacked) {
	// The record holds what does not travel packed, and the position is passed beside it as a
	// word. Its x, y and lift are filled in from that word by the time it is taken out.
	Friend_tile_record first;
	first.player = 2;
	first.frame = 17;
	first.step = 5;
	session.queue_tile_record(Friend_session::Tile_queue::move_request, first, pack_tile_position(100, 200, 3));
	// A copy, so frame and step match the first record and only player and position tell the two
	// apart.
	Friend_tile_record second = first;
	second.player = 3;
	session.queue_tile_record(Friend_session::Tile_queue::move_request, second, pack_tile_position(101, 201, 4));
	Friend_tile_record npc;
	npc.number = 9;
	session.queue_tile_record(Friend_session::Tile_queue::npc_position, npc, pack_tile_position(7, 8, 1));

	Friend_tile_record out;
	// Each queue keeps to itself.
	EXPECT_FALSE(session.take_companion_position(out));
	ASSERT_TRUE(session.take_move_request(out));
	EXPECT_EQ(out.player, 2);
	EXPECT_EQ(out.x, 100);
	EXPECT_EQ(out.y, 200);
	EXPECT_EQ(out.lift, 3);
	EXPECT_EQ(out.frame, 17);
	EXPECT_EQ(out.step, 5);
	ASSERT_TRUE(session.take_move_request(out));
	EXPECT_EQ(out.player, 3);
	EXPECT_EQ(out.x, 101);
	EXPECT_FALSE(session.take_move_request(out));
	ASSERT_TRUE(session.take_npc_position(out));
	EXPECT_EQ(out.number, 9);
	EXPECT_EQ(out.lift, 1);

	Friend_shape_change change;
	change.old_shape = 270;
	change.shape = 376;
	// Shape changes have a record type and a queue of their own, but their position is packed and
	// unpacked in the same way.
	session.queue_shape_change(change, pack_tile_position(4000, 3, 2));
	Friend_shape_change got;
	ASSERT_TRUE(session.take_shape_change(got));
	EXPECT_EQ(got.x, 4000);
	EXPECT_EQ(got.y, 3);
	EXPECT_EQ(got.old_shape, 270);
	EXPECT_EQ(got.shape, 376);
}

TEST_F(FriendSession, PlayerQueuesAndOneShotMarks) {
	session.queue_joined_player(1);
	session.queue_joined_player(2);
	session.queue_departed_player(1, "Ann");
	// -1 is a real value here, the pick of nobody, and has to come out of the queue like any
	// other.
	session.queue_companion_pick(2, -1);
	// Both pause states are kept and handed out in order, unlike the party list further down,
	// where a newer one replaces the older.
	session.queue_host_paused(true);
	session.queue_host_paused(false);
	int player = -1;
	EXPECT_TRUE(session.take_joined_player(player));
	EXPECT_EQ(player, 1);
	EXPECT_TRUE(session.take_joined_player(player));
	EXPECT_EQ(player, 2);
	EXPECT_FALSE(session.take_joined_player(player));
	std::string name;
	EXPECT_TRUE(session.take_departed_player(player, name));
	EXPECT_EQ(name, "Ann");
	// Starts at 0 so that the -1 checked below must have been written by the call.
	int npc = 0;
	EXPECT_TRUE(session.take_companion_pick(player, npc));
	EXPECT_EQ(npc, -1);
	bool paused = false;
	EXPECT_TRUE(session.take_host_paused(paused));
	EXPECT_TRUE(paused);
	EXPECT_TRUE(session.take_host_paused(paused));
	EXPECT_FALSE(paused);

	// Only the newest party list counts, and it is taken once.
	session.queue_int_list({1, 2});
	session.queue_int_list({3});
	std::vector<int> list;
	EXPECT_TRUE(session.take_int_list(list));
	EXPECT_EQ(list, std::vector<int>{3});
	EXPECT_FALSE(session.take_int_list(list));

	// Taking the mark clears it, so the game side handles it once.
	session.set_companion_unavailable();
	EXPECT_TRUE(session.take_companion_unavailable());
	EXPECT_FALSE(session.take_companion_unavailable());

	// The first end of the link is the one reported, once.
	session.set_connected(true);
	// The first call drops the connected state and records the reason; the second, lost, must not
	// overwrite removed. Taking the event clears the event but not the reason, which get_link_end
	// still returns afterwards.
	session.end_link(Link_end::removed);
	session.end_link(Link_end::lost);
	EXPECT_FALSE(session.connected());
	Link_end how = Link_end::none;
	EXPECT_TRUE(session.take_host_gone(how));
	EXPECT_EQ(how, Link_end::removed);
	EXPECT_FALSE(session.take_host_gone(how));
	EXPECT_EQ(session.get_link_end(), Link_end::removed);
}

TEST_F(FriendSession, BlobsOverTheLimitAreRefusedBothWays) {
	session.set_role(1);
	test_support::Friend_wire_link two(session, 2);
	test_support::Friend_wire_link three(session, 3);
	std::vector<uint8_t> at_limit(friend_blob_limit, 0x5a);
	// A blob of exactly the limit is accepted. The last two arguments choose player 2 and leave
	// nobody out.
	EXPECT_TRUE(session.send_blob(9, at_limit, 2, -1));
	// From here on the vector is one byte over the limit, in spite of its name, and it is also the
	// payload that queue_blob refuses below.
	at_limit.push_back(0);
	{
		test_support::Captured_stderr err;
		EXPECT_FALSE(session.send_blob(9, at_limit));
		EXPECT_EQ(err.text(), "Friend Mode: blob too large (16777217 bytes)\n");
	}
	const auto got = two.take();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].type, friend_record::blob_header);
	EXPECT_EQ(got[0].word2, 9);
	EXPECT_EQ(static_cast<uint32_t>(got[0].word1), 0x01000000u);
	EXPECT_EQ(got[0].payload.size(), friend_blob_limit);
	EXPECT_TRUE(three.take().empty()) << "addressed to player 2 alone; the refused one went nowhere";

	// The receiving side applies the same limit. The refused blob must leave nothing in the queue,
	// so the first one taken below is the one-byte payload queued after it.
	EXPECT_FALSE(session.queue_blob(Friend_blob{30, 0, at_limit}));
	EXPECT_TRUE(session.queue_blob(Friend_blob{30, 0, {1}}));
	// An empty payload is valid and takes its place in the queue.
	EXPECT_TRUE(session.queue_blob(Friend_blob{18, 1, {}}));
	Friend_blob blob;
	ASSERT_TRUE(session.take_blob(blob));
	EXPECT_EQ(blob.kind, 30);
	EXPECT_EQ(blob.payload, std::vector<uint8_t>{1});
	ASSERT_TRUE(session.take_blob(blob));
	EXPECT_EQ(blob.kind, 18);
	EXPECT_EQ(blob.sender, 1);
	EXPECT_FALSE(session.take_blob(blob));
}

TEST_F(FriendSession, TypedSendsGoToTheirPlayerAndRemovalEndsALink) {
	session.set_role(1);
	test_support::Friend_wire_link three(session, 3);
	test_support::Friend_wire_link four(session, 4);
	// The fifth argument is the player to reach, so it appears in the address but not among the
	// fields checked below. The object position names no player and goes to both links.
	session.send_companion_position(10, 20, 2, 7, 3, 41);
	session.send_object_position(5, 1, 2, 3, 4);
	{
		test_support::Captured_stdout out;
		// Removal queues a record for the player behind what is already waiting and leaves the
		// link open for now, which is why all three records can still be read. The repeat and the
		// unknown number 8 neither print nor send.
		session.remove_player(3);
		session.remove_player(3);
		session.remove_player(8);
		EXPECT_EQ(out.text(), "Friend Mode: removing player 3\n") << "once, and nothing for a number nobody has";
	}
	const auto to_three = three.take();
	ASSERT_EQ(to_three.size(), 3u);
	EXPECT_EQ(to_three[0].type, friend_record::companion_position);
	EXPECT_EQ(to_three[0].fields(), (std::vector<int>{10, 20, 2, 7, 41}));
	EXPECT_EQ(to_three[1].type, friend_record::object_position);
	EXPECT_EQ(to_three[1].fields(), (std::vector<int>{5, 1, 2, 3, 4}));
	EXPECT_EQ(to_three[2].type, friend_record::removed);
	EXPECT_EQ(to_three[2].word2, 0) << "removed, not the end of hosting";
	const auto to_four = four.take();
	ASSERT_EQ(to_four.size(), 1u);
	EXPECT_EQ(to_four[0].type, friend_record::object_position);
	// The removed player's link ends with the next pass, its queue written.
	session.poll();
	EXPECT_EQ(session.accepted_players(), std::vector<int>{4});
}

TEST_F(FriendSession, ResetForgetsQueuesFlagsAndPeersButKeepsTheSettings) {
	// The reset below keeps the guest limit, session number and own name, but not the role, which
	// returns to 0.
	session.set_role(1);
	session.max_guests = 4;
	session.session_number = 77;
	session.own_name = "Hana";
	test_support::Friend_wire_link ann(session, 1);
	// The name belongs to the peer, so it disappears together with the peer on reset, while the
	// session's own name stays.
	ann.peer()->name = "Ann";
	session.set_offered_companions({1, 2});
	session.set_offers_complete(true);
	session.set_companion_unavailable();
	session.queue_world_request(1);
	session.queue_blob(Friend_blob{1, 1, {1}});
	session.queue_int_list({1});
	session.end_link(Link_end::host_stopped);
	Friend_tile_record record;
	session.queue_tile_record(Friend_session::Tile_queue::object_position, record, 0);
	EXPECT_EQ(session.player_name(1), "Ann");
	// Player 0 is the host, so on the hosting side this number gives the session's own name.
	EXPECT_EQ(session.player_name(0), "Hana");

	session.reset();
	EXPECT_TRUE(session.peers.empty());
	EXPECT_EQ(session.get_role(), 0);
	EXPECT_EQ(session.max_guests, 4);
	EXPECT_EQ(session.session_number, 77u);
	EXPECT_EQ(session.own_name, "Hana");
	EXPECT_EQ(session.player_name(1), "");
	EXPECT_TRUE(session.get_offered_companions().empty());
	EXPECT_FALSE(session.get_offers_complete());
	EXPECT_FALSE(session.take_companion_unavailable());
	int player = 0;
	EXPECT_FALSE(session.take_world_request(player));
	Friend_blob blob;
	EXPECT_FALSE(session.take_blob(blob));
	std::vector<int> list;
	EXPECT_FALSE(session.take_int_list(list));
	Link_end how;
	EXPECT_FALSE(session.take_host_gone(how));
	EXPECT_FALSE(session.take_object_position(record));
	// The far end sees its link closed.
	char byte = 0;
	for (int i = 0; i < 1000; ++i) {
		// A result of 0 means nothing has arrived yet and a negative one that the link is closed.
		// The close takes a moment to cross the loopback, hence up to 1000 tries a millisecond
		// apart; received data would fail the check.
		const int32_t r = ann.far_end().receive(&byte, 1);
		if (r != 0) {
			EXPECT_LT(r, 0);
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ADD_FAILURE() << "the link stayed open after the reset";
}
