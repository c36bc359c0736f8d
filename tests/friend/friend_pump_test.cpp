// The session pump: new links, the validation places, the joining limit,
// closing, departures and the readers, over real TCP on 127.0.0.1 with the
// session's clock stepped by hand.
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "support/captured_output.h"
#include "support/hostile_peer.h"
#include "support/session_links.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace test_support;
// The fixture, the joining guests and the raw hello records below all use this one number, so each
// link asks for the session the host serves.
constexpr uint32_t pump_session = 77;

struct Pump : Hosting_test {
	Pump() : Hosting_test(pump_session) {}
	// Joins, then polls both ends until the guest is connected and the host holds its name under
	// the guest's number. Waiting for the name as well as the connection means no naming is still
	// under way when a test sends its own records. The name must reach the host unchanged, so one
	// that the host would cut can never match. False when the join fails or the wait runs out.
	bool join(Friend_session& guest, const std::string& name) {
		guest.own_name = name;
		if (!guest.join("127.0.0.1", port, pump_session, "")) {
			return false;
		}
		return pump_until([&] { return guest.connected() && host.player_name(guest.own_player) == name; },
		                  {&host, &guest});
	}
};

TEST_F(Pump, a_fifth_waiting_link_is_closed_at_once_and_the_next_taken_once_a_place_is_free) {
	std::vector<std::unique_ptr<Raw_link>> quiet;
	for (const char* source : {"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
		quiet.push_back(std::make_unique<Raw_link>(port, source));
	}
	// All four must be in the host's list before the fifth connects, otherwise the fifth could
	// take a place that is still free.
	ASSERT_TRUE(pump_until([&] { return host.peers.size() == 4; }, {&host}));
	Captured_stdout out;
	Raw_link fifth(port, "127.0.0.6");
	EXPECT_TRUE(pump_until([&] { return fifth.ended_by_host(); }, {&host}));
	EXPECT_EQ(host.peers.size(), 4u);
	EXPECT_EQ(out.text().find("validating"), std::string::npos) << "closed without a line";

	// This host has no password, so the hello is answered at once with an acceptance (type 2). The
	// link stays in the list but no longer counts as waiting, which frees one of the four places.
	// With the sixth link the list then holds 5: one accepted and four waiting.
	quiet[0]->queue(wire_record(1, pump_session));
	ASSERT_EQ(first_of(*quiet[0], {2}, {&host}).type, 2);
	Raw_link sixth(port, "127.0.0.6");
	pump_passes(3, {&host}, {&sixth});
	EXPECT_FALSE(sixth.ended_by_host());
	EXPECT_EQ(host.peers.size(), 5u);
}

TEST_F(Pump, a_link_that_never_finishes_joining_is_closed_after_15_seconds) {
	host.password = "moonglow";
	Raw_link silent(port, "127.0.0.1");
	Raw_link challenged(port, "127.0.0.3");
	// The password makes the host answer the hello with a challenge (type 42). This link never
	// replies to it, so it stays unfinished like the silent one, only one step further on.
	challenged.queue(wire_record(1, pump_session));
	ASSERT_EQ(first_of(challenged, {42}, {&host}).type, 42);
	// The clock moves only by hand, so both links are exactly 15000 ms old here and must still be
	// open. One more millisecond closes them: the limit itself still counts as in time.
	clock.advance(15000);
	pump_passes(3, {&host});
	EXPECT_FALSE(silent.ended_by_host());
	EXPECT_FALSE(challenged.ended_by_host());
	Captured_stderr err;
	clock.advance(1);
	EXPECT_TRUE(pump_until([&] { return silent.ended_by_host() && challenged.ended_by_host(); }, {&host}));
	EXPECT_NE(err.text().find("Friend Mode: closed a connection that never finished joining\n"), std::string::npos);
	EXPECT_TRUE(host.peers.empty());
}

TEST_F(Pump, stopping_writes_the_end_to_accepted_guests_and_closes_the_rest) {
	Friend_session guest;
	ASSERT_TRUE(join(guest, "Spark"));
	Raw_link waiting(port, "127.0.0.3");
	// These passes let the host take the waiting link. It sends no hello, so it is still in
	// admission when the hosting stops.
	pump_passes(2, {&host});
	host.stop_hosting();
	// The host is polled on after stop_hosting, because the end still has to be written and the
	// links closed.
	ASSERT_TRUE(pump_until([&] { return !guest.connected_to_host() && waiting.ended_by_host(); }, {&host, &guest}));
	// The two flags tell the guest why the link ended: a host that stopped sets host_stopped and
	// leaves removed false.
	EXPECT_TRUE(guest.host_stopped);
	EXPECT_FALSE(guest.removed);
	EXPECT_TRUE(guest.take_host_lost());
	EXPECT_FALSE(guest.take_host_lost()) << "set once";
	EXPECT_EQ(guest.host_name(), "Iolo") << "the name stays until the session is reset";
	EXPECT_TRUE(waiting.take_arrived().empty()) << "a guest in admission gets no record";
}

TEST_F(Pump, a_closing_link_that_takes_nothing_is_closed_at_its_deadline) {
	Raw_link g(port, "127.0.0.1");
	g.queue(wire_record(1, pump_session));
	ASSERT_EQ(first_of(g, {2}, {&host}).type, 2);
	// Far more than the socket buffers hold, and the guest reads none of it.
	host.send_blob(1, std::vector<uint8_t>(8u << 20, 1));
	pump_passes(5, {&host});
	// Removing the player does not drop the link at once, since unsent bytes are still queued for
	// it. At 400 ms the peer and its connection must remain, and at 501 ms both must be gone
	// although the guest never read anything.
	host.remove_player(1);
	clock.advance(400);
	pump_passes(3, {&host});
	ASSERT_EQ(host.peers.size(), 1u);
	EXPECT_TRUE(host.peers.front()->connection != nullptr);
	clock.advance(101);
	pump_passes(1, {&host});
	EXPECT_TRUE(host.peers.empty());
}

TEST_F(Pump, a_departed_guest_leaves_its_name_and_takes_its_entries_along) {
	Friend_session stays, leaves;
	// The order of the joins gives the numbers: Dupre is player 1 and Spark player 2.
	ASSERT_TRUE(join(stays, "Dupre"));
	ASSERT_TRUE(join(leaves, "Spark"));
	leaves.send_blob(4, {1, 2, 3});
	leaves.send_chat_line(-1, 2, "bye", -1, -1);
	leaves.send_activate_request(1, 2, 0, 3, 4);
	stays.send_chat_line(-1, 1, "hello", -1, -1);
	// Both chat lines and the blob must be at the host before Spark leaves. Otherwise there would
	// be no unread entries for the departure to clear away.
	pump_until([&] { return host.chat_lines.size() == 2 && !host.blobs.empty(); }, {&stays, &leaves, &host});
	leaves.reset();
	ASSERT_TRUE(pump_until([&] { return host.accepted_players().size() == 1; }, {&host}));
	int player = 0;
	std::string name;
	ASSERT_TRUE(host.take_departed_player(player, name));
	EXPECT_EQ(player, 2);
	EXPECT_EQ(name, "Spark");
	int kind = 0;
	std::vector<uint8_t> bytes;
	// Spark's unread blob, activate request and chat line are dropped along with the link, while
	// Dupre's "hello" stays. The same holds for the queue of named players, where only player 1 is
	// left.
	EXPECT_FALSE(host.take_blob(kind, bytes));
	Friend_object_change change;
	EXPECT_FALSE(host.take_activate_request(change));
	int npc = 0, sender = 0;
	std::string text;
	ASSERT_TRUE(host.take_chat_line(npc, sender, text));
	EXPECT_EQ(text, "hello");
	EXPECT_FALSE(host.take_chat_line(npc, sender, text));
	ASSERT_TRUE(host.take_named_player(&player));
	EXPECT_EQ(player, 1);
	EXPECT_FALSE(host.take_named_player(&player));
}

TEST_F(Pump, the_readers_serve_guests_in_peer_order_and_only_linked_ones) {
	Friend_session a, b;
	ASSERT_TRUE(join(a, "Spark"));
	ASSERT_TRUE(join(b, "Dupre"));
	// The second guest sends first, so order of arrival and order in the peer list differ, and the
	// reads below show which of them decides.
	b.send_world_request();
	a.send_world_request();
	b.send_position_record(9, 9, 0, 1, 1);
	a.send_position_record(1, 2, 3, 4, 5);
	pump_passes(6, {&a, &b, &host});
	int player = 0;
	ASSERT_TRUE(host.take_world_request(&player));
	EXPECT_EQ(player, 1) << "the one earlier in the peer list first";
	ASSERT_TRUE(host.take_world_request(&player));
	EXPECT_EQ(player, 2);
	EXPECT_FALSE(host.take_world_request(&player));
	// Both position records are still unread at this point. Closing the first guest discards its
	// record, so the only move left is the one from player 2 with x 9.
	a.reset();
	pump_until([&] { return host.accepted_players().size() == 1; }, {&host});
	int x = 0, y = 0, lift = 0, frame = 0, seq = 0;
	ASSERT_TRUE(host.take_move_request(x, y, lift, frame, seq, &player));
	EXPECT_EQ(player, 2) << "never an entry of a guest whose link is gone";
	EXPECT_EQ(x, 9);
	EXPECT_FALSE(host.take_move_request(x, y, lift, frame, seq, &player));
	EXPECT_EQ(host.host_name(), "") << "a host has no host name";
	EXPECT_EQ(host.incoming_blob_size(), 0u);
}

TEST_F(Pump, a_guest_reads_the_latest_values_and_lists_the_host_sent) {
	Friend_session guest;
	ASSERT_TRUE(join(guest, "Spark"));
	int kind = 0;
	std::vector<uint8_t> untouched = {4, 5};
	// A take that finds nothing returns false and leaves the caller's buffer as it was.
	EXPECT_FALSE(guest.take_blob(kind, untouched));
	EXPECT_EQ(untouched, (std::vector<uint8_t>{4, 5}));
	host.send_host_avatar_position(1, 2, 3, 4);
	host.send_host_avatar_position(5, 6, 7, 8);
	// An empty list is still a value: the guest's take succeeds once and clears the list passed
	// in.
	host.send_int_list({}, -1);
	host.send_host_paused(true, -1);
	host.send_companion_offers({11, 12}, 1);
	host.send_companion_assignment(11, 1);
	host.send_companion_position(7, 8, 1, 2, 1, 99);
	host.send_bark_text(33, true, "Hail", -1);
	host.send_answer_choice(2, "Bye", -1);
	// The bark and the answer were sent last and one link keeps its order, so once both have
	// arrived everything sent before them has too.
	pump_until([&] { return !guest.barks.empty() && !guest.answer_texts.empty(); }, {&host, &guest});
	int x = 0, y = 0, lift = 0, frame = 0, seq = 0;
	ASSERT_TRUE(guest.take_host_avatar_position(x, y, lift, frame));
	// Of the two positions only the later is kept, and reading it uses it up. The second take
	// therefore fails instead of giving the older one.
	EXPECT_EQ(x, 5);
	EXPECT_EQ(frame, 8);
	EXPECT_FALSE(guest.take_host_avatar_position(x, y, lift, frame));
	std::vector<int> list = {1};
	ASSERT_TRUE(guest.take_int_list(list));
	EXPECT_TRUE(list.empty());
	EXPECT_FALSE(guest.take_int_list(list));
	bool paused = false;
	ASSERT_TRUE(guest.take_host_paused(paused));
	EXPECT_TRUE(paused);
	EXPECT_EQ(guest.companion_offers, (std::vector<int>{11, 12}));
	EXPECT_TRUE(guest.offers_complete);
	int npc = 0;
	ASSERT_TRUE(guest.take_companion_assignment(npc));
	EXPECT_EQ(npc, 11);
	ASSERT_TRUE(guest.take_companion_position(x, y, lift, frame, seq));
	EXPECT_EQ(seq, 99);
	uint8_t flag = 0;
	std::string text;
	ASSERT_TRUE(guest.take_bark_text(npc, flag, text));
	EXPECT_EQ(npc, 33);
	EXPECT_EQ(flag, 1);
	EXPECT_EQ(text, "Hail");
	int player = 0;
	ASSERT_TRUE(guest.take_answer_text(player, text));
	EXPECT_EQ(player, 2);
	EXPECT_EQ(text, "Bye");
}

TEST(Pump_off, a_session_that_is_off_does_nothing) {
	// Neither start_hosting nor join is called, so this session has no listener and no peers, and
	// polling it must be harmless.
	Friend_session s;
	s.poll();
	EXPECT_TRUE(s.peers.empty());
	EXPECT_FALSE(s.take_host_lost());
	EXPECT_FALSE(s.connected());
	EXPECT_FALSE(s.connected_to_host());
}
} // namespace
