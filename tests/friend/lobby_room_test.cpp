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
class LobbyRoomThreads : public test_support::Lobby_test {
protected:
	void take(const json& message) { Rtc_host::take(state, {}, message); }
	std::shared_ptr<Host_state> state = std::make_shared<Host_state>();
};
} // namespace

TEST_F(LobbyRoomThreads, CodeErrorAndTheirOrder) {
	struct Case {
		const char* name;
		std::vector<json> messages;
		std::string code;
		std::string failure;
		json ice;
	};
	const json ice = json::array({{{"urls", "stun:127.0.0.1:3478"}}});
	const Case cases[] = {
	    {"a code", {{{"type", "code"}, {"code", "WOLF-1234"}, {"ice", ice}}}, "WOLF-1234", "", ice},
	    {"a code without the shape keeps the list",
	     {{{"type", "code"}, {"code", "12345"}, {"ice", ice}}}, "", "", ice},
	    {"no code at all", {{{"type", "code"}}}, "", "", json::array()},
	    {"a code after an error clears it",
	     {{{"type", "error"}, {"message", "busy"}}, {{"type", "code"}, {"code", "AB 12"}}}, "AB 12", "", json::array()},
	    {"an error without a message", {{{"type", "error"}}}, "", "m6475", json::array()},
	    {"unknown types and no type", {{{"type", "surprise"}}, {{"code", "WOLF-1"}}, json::array()}, "", "", json::array()},
	};
	for (const Case& c : cases) {
		state = std::make_shared<Host_state>();
		for (const json& m : c.messages) take(m);
		EXPECT_EQ(state->code, c.code) << c.name;
		EXPECT_EQ(state->failure, c.failure) << c.name;
		EXPECT_EQ(state->ice, c.ice) << c.name;
	}
	EXPECT_THROW(take(json{{"type", 5}}), std::exception);
	EXPECT_THROW(take(json{{"type", "guest"}, {"id", "seven"}}), std::exception);
}

TEST_F(LobbyRoomThreads, GuestsSignalsAndLeaving) {
	const json ice = json::array({{{"urls", "stun:127.0.0.1:3478"}}});
	take(json{{"type", "code"}, {"code", "WOLF-1234"}, {"ice", ice}});
	take(json{{"type", "guest"}, {"id", 7}});
	ASSERT_EQ(peers.all().size(), 1u);
	const std::shared_ptr<Fake_peer> seven = peers.all()[0];
	EXPECT_EQ(seven->configuration.ice_servers.at(0).url, "stun:127.0.0.1:3478");
	EXPECT_EQ(state->guests.count(7), 1u);
	take(json{{"type", "signal"}, {"from", 7}, {"data", {{"sdp", "v=0"}, {"kind", "offer"}}}});
	take(json{{"type", "signal"}, {"from", 8}, {"data", {{"sdp", "v=0"}, {"kind", "offer"}}}});
	take(json{{"type", "signal"}, {"from", 7}});
	EXPECT_EQ(seven->applied_signals(), (std::vector<std::string>{"description offer v=0"}));
	take(json{{"type", "left"}, {"id", 8}});
	EXPECT_TRUE(state->leaving.empty());
	take(json{{"type", "left"}, {"id", 7}});
	EXPECT_TRUE(state->guests.empty());
	ASSERT_EQ(state->leaving.count(7), 1u);
	take(json{{"type", "signal"}, {"from", 7}, {"data", {{"candidate", "c"}, {"mid", "0"}}}});
	EXPECT_EQ(seven->applied_signals().size(), 1u);
	// Its channel may still be on its way: it goes to accept as any other.
	seven->fire_channel(std::make_shared<Fake_channel>());
	EXPECT_TRUE(state->leaving.empty());
	EXPECT_EQ(state->pending.size(), 1u);
	EXPECT_EQ(seven->closes, 0);
}

TEST_F(LobbyRoomThreads, AGuestThatLeftIsClosedWhenItsChannelDoesNotCome) {
	test_support::Test_lobby_rooms rooms;
	Rtc_host host(rooms.url());
	ASSERT_TRUE(wait_until([&] { return !host.code().empty(); }));
	auto guest = make_lobby_socket();
	guest->open(rooms.url() + "/join/" + host.code());
	ASSERT_TRUE(wait_until([&] { return peers.all().size() == 1; }));
	guest->close();
	guest.reset();
	std::this_thread::sleep_for(100ms);  // the lobby tells the room
	host.accept();
	EXPECT_EQ(peers.all()[0]->closes, 0);
	rtc_clock_skip(4s);
	host.accept();
	EXPECT_EQ(peers.all()[0]->closes, 0);
	rtc_clock_skip(1001ms);
	host.accept();
	EXPECT_EQ(peers.all()[0]->closes, 1);
	host.accept();
	EXPECT_EQ(peers.all()[0]->closes, 1);
}

// A lobby that announces the same id again must not leave the first
// PeerConnection gathering and signalling in the background.
TEST_F(LobbyRoomThreads, ASecondGuestUnderAnIdClosesTheFirst) {
	take(json{{"type", "guest"}, {"id", 3}});
	take(json{{"type", "guest"}, {"id", 3}});
	ASSERT_EQ(peers.all().size(), 2u);
	EXPECT_EQ(peers.all()[0]->closes, 1);
	EXPECT_EQ(peers.all()[1]->closes, 0);
	EXPECT_EQ(state->guests.at(3), peers.all()[1]);
}

TEST_F(LobbyRoomThreads, ARoomHoldsAtMostThirtyTwoAnnouncedGuests) {
	for (int id = 1; id <= 32; ++id) take(json{{"type", "guest"}, {"id", id}});
	testing::internal::CaptureStderr();
	take(json{{"type", "guest"}, {"id", 33}});
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(state->guests.size(), 32u);
	EXPECT_EQ(peers.all().size(), 32u);
	EXPECT_EQ(err, "Friend Mode: ignored lobby guest 33: the room has 32 waiting\n");
	// A known id is still replaced; one that left still counts while its channel may come.
	take(json{{"type", "guest"}, {"id", 5}});
	EXPECT_EQ(peers.all().size(), 33u);
	take(json{{"type", "left"}, {"id", 1}});
	testing::internal::CaptureStderr();
	take(json{{"type", "guest"}, {"id", 33}});
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(state->guests.count(33), 0u);
}

TEST_F(LobbyRoomThreads, ChannelsComeOutInTheOrderTheyArrive) {
	take(json{{"type", "guest"}, {"id", 1}});  // A
	take(json{{"type", "guest"}, {"id", 2}});  // B
	const auto a = peers.all()[0];
	const auto b = peers.all()[1];
	auto b_channel = std::make_shared<Fake_channel>();
	auto a_channel = std::make_shared<Fake_channel>();
	a_channel->reports_open = true;  // opened before its handlers were in place
	testing::internal::CaptureStdout();
	b->fire_channel(b_channel);
	a->fire_channel(a_channel);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Friend Mode: lobby guest 2 connected directly\nFriend Mode: lobby guest 1 connected directly\n");
	EXPECT_TRUE(state->guests.empty());
	ASSERT_EQ(state->pending.size(), 2u);
	EXPECT_EQ(state->pending[0]->channel, b_channel);
	EXPECT_EQ(state->pending[1]->channel, a_channel);
	EXPECT_FALSE(state->pending[0]->open);
	EXPECT_TRUE(state->pending[1]->open);
	// A "left" after the channel came changes nothing.
	take(json{{"type", "left"}, {"id", 1}});
	EXPECT_EQ(a->closes, 0);
	// A channel for a room that is gone is dropped.
	take(json{{"type", "guest"}, {"id", 3}});
	const auto c = peers.all()[2];
	state.reset();
	c->fire_channel(std::make_shared<Fake_channel>());
}

TEST_F(LobbyRoomThreads, TheRoomsSocketThroughTheTestLobby) {
	struct Case {
		const char* name;
		test_support::Room_faults::Host host;
		std::string failure;
		std::string code;
	};
	const Case cases[] = {
	    {"closed before the code", test_support::Room_faults::Host::close_before_code, "m6473", ""},
	    {"closed after the code", test_support::Room_faults::Host::close_after_code, "m6474", ""},
	    {"an error, then the code", test_support::Room_faults::Host::error_first, "", "WOLF-1234"},
	    {"all well", test_support::Room_faults::Host::normal, "", "WOLF-1234"},
	};
	for (const Case& c : cases) {
		test_support::Room_faults faults;
		faults.host = c.host;
		faults.junk_first = true;
		test_support::Test_lobby_rooms rooms(faults);
		Rtc_host host(rooms.url());
		EXPECT_TRUE(wait_until([&] { return host.failure_text() == c.failure && host.code() == c.code; })) << c.name;
		std::this_thread::sleep_for(50ms);
		EXPECT_EQ(host.failure_text(), c.failure) << c.name;
		EXPECT_EQ(host.code(), c.code) << c.name;
	}
	// A socket error, then its close: the error's text stays.
	Rtc_host refused("ws://127.0.0.1:" + std::to_string(test_support::unused_local_port()));
	EXPECT_TRUE(wait_until([&] { return !refused.failure_text().empty(); }));
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(refused.failure_text(), "m6472 Connection refused");
}

TEST_F(LobbyRoomThreads, KeepalivesEveryThirtySecondsOfAccepting) {
	test_support::Test_lobby_rooms rooms;
	Rtc_host host(rooms.url());
	ASSERT_TRUE(wait_until([&] { return !host.code().empty(); }));
	EXPECT_EQ(host.accept(), nullptr);
	rtc_clock_skip(29s);
	EXPECT_EQ(host.accept(), nullptr);
	rtc_clock_skip(2s);
	EXPECT_EQ(host.accept(), nullptr);  // nothing pending, the keepalive goes all the same
	EXPECT_EQ(host.accept(), nullptr);
	rtc_clock_skip(31s);
	EXPECT_EQ(host.accept(), nullptr);
	EXPECT_TRUE(wait_until([&] { return rooms.keepalives() == 2; }));
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(rooms.keepalives(), 2);
}

TEST_F(LobbyRoomThreads, ClosingTheRoomClosesWhatItStillHolds) {
	test_support::Test_lobby_rooms rooms;
	auto host = std::make_unique<Rtc_host>(rooms.url());
	ASSERT_TRUE(wait_until([&] { return host->code() == "WOLF-1234"; }));
	std::vector<std::shared_ptr<Lobby_websocket>> guests;
	for (int i = 0; i < 3; ++i) {
		guests.push_back(make_lobby_socket());
		guests.back()->open(rooms.url() + "/join/WOLF-1234");
		ASSERT_TRUE(wait_until([&] { return peers.all().size() == static_cast<size_t>(i + 1); }));
	}
	const auto all = peers.all();
	auto accepted_channel = std::make_shared<Fake_channel>();
	auto pending_channel = std::make_shared<Fake_channel>();
	all[0]->fire_channel(accepted_channel);
	all[1]->fire_channel(pending_channel);
	std::unique_ptr<Friend_connection> accepted = host->accept();
	ASSERT_NE(accepted, nullptr);
	host.reset();
	EXPECT_EQ(all[0]->closes, 0);
	EXPECT_EQ(accepted_channel->closes, 0);
	EXPECT_EQ(all[1]->closes, 1);
	EXPECT_EQ(pending_channel->closes, 1);
	EXPECT_EQ(all[2]->closes, 1);
}

TEST(LobbyRoomOpen, RefusedAddressesGiveNoRoom) {
	std::string failure;
	testing::internal::CaptureStderr();
	EXPECT_EQ(open_lobby_room("https://lobby.example", failure), nullptr);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(failure, "The lobby address must start with wss://");
	EXPECT_EQ(err, "Friend Mode: The lobby address must start with wss:// (config/friend/lobby_url)\n");
}
