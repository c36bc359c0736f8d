#include "friend/lobby_guest.h"
#include "friend/lobby_room.h"
#include "support/fake_rtc.h"
#include "support/lobby_waits.h"
#include "support/test_lobby_rooms.h"

#include <gtest/gtest.h>

using nlohmann::json;
using test_support::Fake_channel;
using test_support::Fake_peer;
using test_support::wait_until;
using namespace std::chrono_literals;

namespace {
using LobbyGuestThreads = test_support::Lobby_test;

// Polls the link as the session does until it ends; its failure text.
std::string end_of(Friend_connection& link) {
	char buffer[16];
	const bool ended = wait_until([&] { return link.receive(buffer, sizeof buffer) < 0; });
	return ended ? link.failure_text() : "(still running)";
}
} // namespace

TEST_F(LobbyGuestThreads, TakeGuestByType) {
	struct Case {
		const char* name;
		std::vector<json> messages;
		bool closed;
		std::string failure;
	};
	const Case cases[] = {
	    {"closed", {{{"type", "closed"}}}, true, "m6477"},
	    {"error with a text", {{{"type", "error"}, {"message", "No room\tWOLF-1"}}}, true, "No roomWOLF-1"},
	    {"error without one", {{{"type", "error"}}}, true, "m6475"},
	    {"closed, then an error", {{{"type", "closed"}}, {{"type", "error"}, {"message", "x"}}}, true, "m6477"},
	    {"unknown and signal without data", {{{"type", "what"}}, {{"type", "signal"}}, json(3)}, false, ""},
	};
	for (const Case& c : cases) {
		auto state = std::make_shared<Channel_state>();
		for (const json& m : c.messages) take_guest(state, {}, m);
		EXPECT_EQ(state->closed, c.closed) << c.name;
		EXPECT_EQ(state->failure, c.failure) << c.name;
	}
}

TEST_F(LobbyGuestThreads, JoinedMakesThePeerAndTheGameChannel) {
	auto state = std::make_shared<Channel_state>();
	testing::internal::CaptureStdout();
	take_guest(state, {}, json{{"type", "joined"}, {"id", 4}, {"ice", json::array({{{"urls", "stun:127.0.0.1:1"}}})}});
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Friend Mode: joined the lobby as guest 4; connecting\n");
	ASSERT_EQ(peers.all().size(), 1u);
	const auto peer = peers.all()[0];
	EXPECT_EQ(peer->channel_labels, std::vector<std::string>{"game"});
	EXPECT_EQ(peer->configuration.ice_servers.at(0).url, "stun:127.0.0.1:1");
	EXPECT_EQ(state->peer, peer);
	EXPECT_EQ(state->channel, peer->made_channel);
	take_guest(state, {}, json{{"type", "signal"}, {"data", {{"candidate", "candidate:9"}, {"mid", "0"}}}});
	EXPECT_EQ(peer->applied_signals(), std::vector<std::string>{"candidate 0 candidate:9"});
	// "disconnected" keeps the link; "failed" ends it, also after the channel opened.
	peer->made_channel->fire_open();
	peer->fire_state(Rtc_peer_state::disconnected);
	EXPECT_FALSE(state->closed);
	peer->fire_state(Rtc_peer_state::failed);
	EXPECT_TRUE(state->closed);
	EXPECT_EQ(state->failure, "");

	// Failed before opening: its own text.
	auto early = std::make_shared<Channel_state>();
	testing::internal::CaptureStdout();
	take_guest(early, {}, json{{"type", "joined"}});
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Friend Mode: joined the lobby as guest 0; connecting\n");
	peers.all()[1]->fire_state(Rtc_peer_state::failed);
	EXPECT_EQ(early->failure, "m6476");

	// Joined after the attempt ended: made, but kept by no one.
	auto ended = std::make_shared<Channel_state>();
	ended->fail("gone");
	testing::internal::CaptureStdout();
	take_guest(ended, {}, json{{"type", "joined"}, {"id", 5}});
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(peers.all().size(), 3u);
	EXPECT_EQ(ended->peer, nullptr);
	EXPECT_EQ(ended->channel, nullptr);
}

TEST_F(LobbyGuestThreads, CodesThatNormaliseToNothingOpenNoSocket) {
	test_support::Test_lobby_rooms rooms;
	for (const std::string& code : {std::string("?!.,"), std::string(33, 'a'), std::string(30, 'a') + "123"}) {
		std::string failure;
		EXPECT_EQ(Friend_rtc_connect(rooms.url(), code, 20000, failure), nullptr) << code;
		EXPECT_EQ(failure, "m6465") << code;
	}
	std::string failure;
	EXPECT_EQ(Friend_rtc_connect("http://lobby.example", "WOLF-1234", 20000, failure), nullptr);
	EXPECT_EQ(failure, "The lobby address must start with wss://");
	std::this_thread::sleep_for(50ms);
	EXPECT_TRUE(rooms.received().empty());
}

TEST_F(LobbyGuestThreads, TheLobbyEndsAnAttemptBeforeTheChannel) {
	struct Case {
		const char* name;
		test_support::Room_faults faults;
		std::string failure;
	};
	test_support::Room_faults closing, erring, unknown;
	closing.close_room_on_join = true;
	erring.error_on_join = true;
	erring.error_text = "Room\nfull";
	const Case cases[] = {
	    {"closed before joined", closing, "m6477"},
	    {"an error", erring, "Roomfull"},
	};
	for (const Case& c : cases) {
		test_support::Test_lobby_rooms rooms(c.faults);
		Rtc_host host(rooms.url());
		ASSERT_TRUE(wait_until([&] { return !host.code().empty(); }));
		std::string failure;
		auto link = Friend_rtc_connect(rooms.url(), "wolf 1234", 20000, failure);
		ASSERT_NE(link, nullptr) << failure;
		EXPECT_EQ(end_of(*link), c.failure) << c.name;
	}
	// No room under the code: the lobby's error, then its close; the error stays.
	test_support::Test_lobby_rooms rooms;
	std::string failure;
	auto link = Friend_rtc_connect(rooms.url(), "no 1", 20000, failure);
	ASSERT_NE(link, nullptr) << failure;
	EXPECT_EQ(end_of(*link), "No room has the code NO-1.");
	// A lobby that cannot be reached.
	auto refused = Friend_rtc_connect("ws://127.0.0.1:" + std::to_string(test_support::unused_local_port()), "ab 1",
	                                  20000, failure);
	ASSERT_NE(refused, nullptr);
	EXPECT_EQ(end_of(*refused), "m6479 Connection refused");
}

TEST_F(LobbyGuestThreads, ANeverJoiningLobbyRunsIntoTheTimeLimit) {
	test_support::Room_faults faults;
	faults.never_join = true;
	test_support::Test_lobby_rooms rooms(faults);
	Rtc_host host(rooms.url());
	ASSERT_TRUE(wait_until([&] { return !host.code().empty(); }));
	std::string failure;
	auto link = Friend_rtc_connect(rooms.url(), "Wolf--1234", 20000, failure);
	ASSERT_NE(link, nullptr);
	ASSERT_TRUE(wait_until([&] { return peers.all().size() == 1; }));  // the host heard of the guest
	char buffer[8];
	EXPECT_EQ(link->send("hello", 5), 0);
	EXPECT_EQ(link->receive(buffer, sizeof buffer), 0);
	rtc_clock_skip(19s);
	EXPECT_EQ(link->send("hello", 5), 0);
	rtc_clock_skip(1001ms);
	EXPECT_EQ(link->send("hello", 5), -1);
	EXPECT_EQ(link->receive(buffer, sizeof buffer), -1);
	EXPECT_EQ(link->failure_text(), "m6471");
}

// Both ends through the test lobby, their PeerConnections stood in: the
// signals cross with "from" and "to", and the channel's arrival and opening
// make a link on each side.
TEST_F(LobbyGuestThreads, SignalsCrossTheLobbyBothWays) {
	test_support::Test_lobby_rooms rooms;
	Rtc_host host(rooms.url());
	ASSERT_TRUE(wait_until([&] { return host.code() == "WOLF-1234"; }));
	std::string failure;
	auto guest = Friend_rtc_connect(rooms.url(), "wolf1234", 20000, failure);
	ASSERT_NE(guest, nullptr);
	ASSERT_TRUE(wait_until([&] { return peers.all().size() == 2; }));
	// Which is which: the guest's made the channel.
	auto a = peers.all()[0], b = peers.all()[1];
	ASSERT_TRUE(wait_until([&] { return a->made_channel || b->made_channel; }));
	const auto guest_peer = a->made_channel ? a : b;
	const auto host_peer = a->made_channel ? b : a;
	guest_peer->fire_description("v=0 offer", "offer");
	guest_peer->fire_candidate("candidate:guest", "0");
	ASSERT_TRUE(wait_until([&] { return host_peer->applied_signals().size() == 2; }));
	EXPECT_EQ(host_peer->applied_signals(),
	          (std::vector<std::string>{"description offer v=0 offer", "candidate 0 candidate:guest"}));
	host_peer->fire_description("v=0 answer", "answer");
	ASSERT_TRUE(wait_until([&] { return guest_peer->applied_signals().size() == 1; }));
	EXPECT_EQ(guest_peer->applied_signals()[0], "description answer v=0 answer");

	auto host_channel = std::make_shared<Fake_channel>();
	host_peer->fire_channel(host_channel);
	auto on_host = host.accept();
	ASSERT_NE(on_host, nullptr);
	EXPECT_EQ(host.accept(), nullptr);
	host_channel->fire_open();
	guest_peer->made_channel->fire_open();
	EXPECT_EQ(guest->send("hi host", 7), 7);
	EXPECT_EQ(on_host->send("hi guest", 8), 8);
	ASSERT_EQ(guest_peer->made_channel->sent_messages().size(), 1u);
	host_channel->fire_message("hi host");
	char buffer[16] = {};
	EXPECT_EQ(on_host->receive(buffer, sizeof buffer), 7);
	EXPECT_STREQ(buffer, "hi host");
	// The guest's lobby socket went when its channel opened: the lobby saw it leave.
	EXPECT_TRUE(wait_until([&] { return rooms.received().size() == 3; }));
}
