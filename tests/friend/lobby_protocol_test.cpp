#include "friend/lobby_guest.h"
#include "friend/lobby_protocol.h"
#include "friend/rtc_connection.h"
#include "support/fake_rtc.h"
#include "support/lobby_waits.h"
#include "support/test_lobby_rooms.h"

#include <gtest/gtest.h>

#include <cstdlib>

using nlohmann::json;
using test_support::Fake_peer;
using test_support::wait_until;

namespace {
struct Error_case {
	const char* name;
	json message;
	std::string expected;
};
} // namespace

TEST(LobbyErrorText, KeepsPrintableAsciiUpToEighty) {
	const std::string fallback = "fallback";
	const std::string long_text(200, 'x');
	const Error_case cases[] = {
	    {"no message", json{{"type", "error"}}, fallback},
	    {"not an object", json::array({"message"}), fallback},
	    {"message not a string", json{{"message", 12}}, fallback},
	    {"only control characters", json{{"message", "\t\r\n\x01"}}, fallback},
	    {"empty", json{{"message", ""}}, fallback},
	    {"plain", json{{"message", "Room is full"}}, "Room is full"},
	    {"tabs and newlines dropped", json{{"message", "a\tb\nc"}}, "abc"},
	    {"200 printable", json{{"message", long_text}}, std::string(80, 'x')},
	    {"non-ASCII dropped", json{{"message", "caf\xc3\xa9 ok"}}, "caf ok"},
	    {"eighty kept after skipped ones", json{{"message", "\x01\x02" + std::string(81, 'y')}}, std::string(80, 'y')},
	};
	for (const Error_case& c : cases) {
		EXPECT_EQ(lobby_error_text(c.message, fallback), c.expected) << c.name;
	}
}

TEST(ParseLobbyMessage, TextIsJsonOrDiscardedAndBinaryIsNull) {
	EXPECT_TRUE(parse_lobby_message({false, "{\"type\":\"code\"}"}).is_object());
	const json broken = parse_lobby_message({false, "{\"type\": oops"});
	EXPECT_TRUE(broken.is_discarded());
	EXPECT_FALSE(broken.is_object());
	EXPECT_FALSE(parse_lobby_message({false, "{\"a\":1} // note"}).is_object());
	EXPECT_TRUE(parse_lobby_message({true, "{\"type\":\"code\"}"}).is_null());
}

TEST(ApplySignal, DescriptionFirstThenCandidateElseNothing) {
	struct Case {
		const char* name;
		json data;
		std::vector<std::string> applied;
		bool logs;
	};
	const Case cases[] = {
	    {"description", json{{"sdp", "v=0"}, {"kind", "offer"}}, {"description offer v=0"}, false},
	    {"candidate", json{{"candidate", "candidate:1"}, {"mid", "0"}}, {"candidate 0 candidate:1"}, false},
	    {"both: the description only", json{{"sdp", "v=0"}, {"kind", "answer"}, {"candidate", "c"}, {"mid", "0"}},
	     {"description answer v=0"}, false},
	    {"sdp without kind", json{{"sdp", "v=0"}}, {}, false},
	    {"candidate without mid", json{{"candidate", "c"}}, {}, false},
	    {"not an object", json::array({1, 2}), {}, false},
	    {"a field not a string", json{{"sdp", 5}, {"kind", "offer"}}, {}, true},
	    {"refused", json{{"sdp", "refuse"}, {"kind", "offer"}}, {}, true},
	};
	for (const Case& c : cases) {
		Fake_peer peer;
		testing::internal::CaptureStderr();
		apply_signal(peer, c.data);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(peer.applied_signals(), c.applied) << c.name;
		EXPECT_EQ(err.find("Friend Mode: bad signal from the lobby (") == 0, c.logs) << c.name << ": " << err;
	}
}

TEST(NormaliseRoomCode, TypedFormsBecomeTheLobbysCode) {
	const std::pair<std::string, std::string> cases[] = {
	    {"wolf 1234", "WOLF-1234"}, {"WOLF-1234", "WOLF-1234"}, {"wolf1234", "WOLF-1234"},
	    {"Wolf--1234", "WOLF-1234"}, {"w0lf", "W-0LF"},          {"ab_12", "AB-12"},
	    {"ab 12 ", "AB-12-"},       {"ab-", "AB-"},              {" - ab", "AB"},
	    {"12ab", "12AB"},           {"?!.,", ""},                {"", ""},
	    {std::string(32, 'a'), std::string(32, 'A')},            {std::string(32, 'a') + "1", ""},
	};
	for (const auto& [typed, expected] : cases) {
		EXPECT_EQ(normalise_room_code(typed), expected) << typed;
	}
}

namespace {
struct Config_case {
	const char* name;
	json ice;
	std::vector<std::string> urls;        // as configured, in order
	std::vector<std::string> usernames;   // of the same servers
};
} // namespace

TEST(BuildRtcConfiguration, ServersFromTheIceList) {
	unsetenv("FRIEND_RTC_RELAY_ONLY");
	const std::string fallback = build_rtc_configuration(json()).ice_servers.at(0).url;
	EXPECT_EQ(fallback.rfind("stun:", 0), 0u);
	EXPECT_NE(fallback.find(":3478"), std::string::npos);
	const Config_case cases[] = {
	    {"turns with a user, then the default STUN",
	     json::array({{{"urls", "turns:relay.example:5349"}, {"username", "u"}, {"credential", "p"}}}),
	     {"turns:relay.example:5349", fallback}, {"u", ""}},
	    {"turn without a user is skipped", json::array({{{"urls", "turn:relay.example:3478"}}}), {fallback}, {""}},
	    {"an object, not a list", json{{"urls", "stun:127.0.0.1:3478"}}, {fallback}, {""}},
	    {"not a list at all", json("stun:127.0.0.1:3478"), {fallback}, {""}},
	    {"STUN and TURN in order, no default",
	     json::array({{{"urls", json::array({"stun:127.0.0.1:3478", 7, "turn:127.0.0.1:3478?transport=udp"})},
	                   {"username", "guest"}},
	                  "not an object",
	                  {{"username", "no urls"}},
	                  {{"urls", 12}}}),
	     {"stun:127.0.0.1:3478", "turn:127.0.0.1:3478?transport=udp"}, {"", "guest"}},
	    {"an unknown scheme is skipped", json::array({{{"urls", "http://127.0.0.1"}}}), {fallback}, {""}},
	};
	for (const Config_case& c : cases) {
		const Rtc_configuration config = build_rtc_configuration(c.ice);
		std::vector<std::string> urls, users;
		for (const Rtc_ice_server& s : config.ice_servers) {
			urls.push_back(s.url);
			users.push_back(s.username);
		}
		EXPECT_EQ(urls, c.urls) << c.name;
		EXPECT_EQ(users, c.usernames) << c.name;
		EXPECT_FALSE(config.relay_only) << c.name;
	}
	const Rtc_configuration with_password = build_rtc_configuration(
	    json::array({{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}, {"credential", "secret"}}}));
	EXPECT_EQ(with_password.ice_servers.at(0).password, "secret");
}

TEST(BuildRtcConfiguration, RelaySwitchTakesALeadingOne) {
	const std::pair<const char*, bool> cases[] = {{"1", true}, {"10", true}, {"yes", false}, {"0", false}, {"", false}};
	for (const auto& [value, relay] : cases) {
		setenv("FRIEND_RTC_RELAY_ONLY", value, 1);
		EXPECT_EQ(build_rtc_configuration(json::array()).relay_only, relay) << value;
	}
	unsetenv("FRIEND_RTC_RELAY_ONLY");
	EXPECT_FALSE(build_rtc_configuration(json::array()).relay_only);
}

TEST(BuildRtcConfiguration, RefusedServerLineShowsNoCredentials) {
	struct Case {
		json element;
		const char* shown;
	};
	const Case cases[] = {
	    {{{"urls", "turn:alice:s3cret@:3478"}, {"username", "alice"}}, "turn::3478"},
	    {{{"urls", "turns://alice:s3cret@relay.example:0"}, {"username", "alice"}}, "turns://relay.example:0"},
	    {{{"urls", "stun:alice:s3cret@"}}, "stun:"},
	    {{{"urls", "turn:relay.example:3478"}, {"username", 5}, {"credential", "s3cret"}}, "turn:relay.example:3478"},
	};
	for (const Case& c : cases) {
		testing::internal::CaptureStderr();
		const Rtc_configuration config = build_rtc_configuration(json::array({c.element}));
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(config.ice_servers.size(), 1u) << err;
		EXPECT_EQ(err.rfind(std::string("Friend Mode: skipped ICE server ") + c.shown + " (", 0), 0u) << err;
		EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
		EXPECT_EQ(err.find("alice"), std::string::npos) << err;
	}
}

TEST(ShownIceUrl, CutsTheUserPart) {
	const std::pair<const char*, const char*> cases[] = {
	    {"turn:relay.example:3478", "turn:relay.example:3478"},
	    {"turn:user:pass@relay.example:3478", "turn:relay.example:3478"},
	    {"turns://user:p@ss@relay.example", "turns://relay.example"},
	};
	for (const auto& [url, shown] : cases) {
		EXPECT_EQ(shown_ice_url(url), shown) << url;
	}
}

// The wire forms, as the lobby receives them.
TEST(LobbyEnvelopesThreads, SignalsAndKeepaliveAsTheLobbyReadsThem) {
	test_support::Test_lobby_rooms rooms;
	std::shared_ptr<Lobby_websocket> socket = make_lobby_socket();
	socket->open(rooms.url() + "/host");
	ASSERT_TRUE(wait_until([&] { return socket->is_open(); }));

	auto host_peer = std::make_shared<Fake_peer>();
	signal_through(host_peer, socket, json{{"to", 7}});
	auto guest_peer = std::make_shared<Fake_peer>();
	signal_through(guest_peer, socket, json::object());
	host_peer->fire_description("v=0\r\n", "answer");
	host_peer->fire_candidate("candidate:1 1 UDP 1 127.0.0.1 9 typ host", "0");
	guest_peer->fire_description("v=0\r\n", "offer");
	send_to_lobby(socket, json{{"type", "keepalive"}});
	// Invalid UTF-8 cannot be written strictly: dropped with a line, the socket goes on.
	testing::internal::CaptureStderr();
	send_to_lobby(socket, json{{"type", "signal"}, {"data", "\xff"}});
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err.rfind("Friend Mode: lobby send failed (", 0), 0u) << err;
	send_to_lobby(nullptr, json{{"type", "keepalive"}});
	send_to_lobby(socket, json{{"type", "last"}});

	ASSERT_TRUE(wait_until([&] { return rooms.received_containing("last"); }));
	std::vector<std::string> texts;
	for (const auto& [connection, text] : rooms.received()) {
		texts.push_back(text);
	}
	ASSERT_EQ(texts.size(), 5u);
	EXPECT_EQ(json::parse(texts[0]),
	          (json{{"type", "signal"}, {"to", 7}, {"data", {{"sdp", "v=0\r\n"}, {"kind", "answer"}}}}));
	EXPECT_EQ(json::parse(texts[1]),
	          (json{{"type", "signal"}, {"to", 7}, {"data", {{"candidate", "candidate:1 1 UDP 1 127.0.0.1 9 typ host"}, {"mid", "0"}}}}));
	EXPECT_EQ(json::parse(texts[2]), (json{{"type", "signal"}, {"data", {{"sdp", "v=0\r\n"}, {"kind", "offer"}}}}));
	EXPECT_EQ(texts[3], "{\"type\":\"keepalive\"}");
	EXPECT_EQ(rooms.keepalives(), 1);
	// A handler that outlives its socket sends nothing.
	socket.reset();
	host_peer->fire_description("v=0\r\n", "answer");
}

TEST(LobbyWebsocketThreads, AListenerThatNeverAnswersTimesOut) {
	test_support::Silent_listener silent;
	Lobby_websocket_settings settings;
	settings.connect_timeout_ms = 150;
	Lobby_websocket socket(settings);
	std::mutex mutex;
	std::vector<std::string> events;
	socket.on_error([&](const std::string& e) {
		std::lock_guard<std::mutex> lock(mutex);
		events.push_back("error " + e);
	});
	socket.on_closed([&] {
		std::lock_guard<std::mutex> lock(mutex);
		events.push_back("closed");
	});
	socket.open("ws://127.0.0.1:" + std::to_string(silent.port()) + "/host");
	ASSERT_TRUE(wait_until([&] {
		std::lock_guard<std::mutex> lock(mutex);
		return events.size() == 2;
	}));
	std::lock_guard<std::mutex> lock(mutex);
	EXPECT_EQ(events, (std::vector<std::string>{"error Connection timed out", "closed"}));
	EXPECT_FALSE(socket.is_open());
}

TEST(LobbyWebsocketThreads, RefusedAddressesAndMessagesThatAreNoObjects) {
	EXPECT_THROW(Lobby_websocket({}).open("https://127.0.0.1/host"), std::invalid_argument);
	EXPECT_THROW(Lobby_websocket({}).open("ws://user@127.0.0.1/host"), std::invalid_argument);
	EXPECT_THROW(Lobby_websocket({}).open("ws://127.0.0.1:99999/host"), std::invalid_argument);

	test_support::Room_faults faults;
	faults.junk_first = true;
	test_support::Test_lobby_rooms rooms(faults);
	struct Seen {
		std::mutex mutex;
		std::vector<std::string> types;
	};
	auto seen = std::make_shared<Seen>();
	std::shared_ptr<Lobby_websocket> socket = make_lobby_socket();
	on_lobby_messages(socket, std::weak_ptr<Seen>(seen), [](const std::shared_ptr<Seen>& s, const std::weak_ptr<Lobby_websocket>&, const json& m) {
		std::lock_guard<std::mutex> lock(s->mutex);
		s->types.push_back(m.is_object() ? m.value("type", "?") : m.is_null() ? "null" : "discarded");
		if (m.is_object() && m.value("type", "") == "code") throw std::runtime_error("handler threw");
	});
	testing::internal::CaptureStderr();
	socket->open(rooms.url() + "/host");
	const bool all = wait_until([&] {
		std::lock_guard<std::mutex> lock(seen->mutex);
		return seen->types.size() == 3;
	});
	// The line follows the throw on the socket's thread: closing the socket
	// joins that thread, so the line is out before it is read.
	socket.reset();
	const std::string err = testing::internal::GetCapturedStderr();
	ASSERT_TRUE(all);
	std::lock_guard<std::mutex> lock(seen->mutex);
	EXPECT_EQ(seen->types, (std::vector<std::string>{"discarded", "null", "code"}));
	EXPECT_EQ(err, "Friend Mode: ignored a bad lobby message (handler threw)\n");
}
