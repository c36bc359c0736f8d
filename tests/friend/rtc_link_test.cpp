/*
 * Joins a host and a guest through a scripted lobby and sends bytes over the real link between
 * them, directly, through a relay and with the lobby behind TLS. The host opens a room and waits
 * for its code, the guest connects with that code, and the host then polls accept until the
 * guest's connection arrives. Nothing here blocks until it is done, so each step is repeated under
 * a time limit, and the printed lines show which path the link took.
 */
#include "friend/lobby_guest.h"
#include "friend/lobby_room.h"
#include "support/lobby_waits.h"
#include "support/test_lobby.h"
#include "support/test_lobby_rooms.h"

#include <gtest/gtest.h>

using test_support::wait_until;
using namespace std::chrono_literals;

namespace {
// The loopback setting keeps the connections on this machine, and the failure texts are loaded so
// that a failed step can be told by its number.
class RtcLinkThreads : public ::testing::Test {
protected:
	void SetUp() override {
		rtc_keep_to_loopback(true);
		test_support::set_friend_failure_texts();
	}
	void TearDown() override { Message_table::clear(); }
};

// Sends all of it, polling as the session's pump does.
bool send_all(Friend_connection& link, const std::string& bytes, std::vector<int32_t>* takes = nullptr) {
	// A result of 0 means the link is not open yet or is holding back, and the loop offers the
	// same bytes again. A negative result ends the waiting too, so the final comparison is what
	// separates success from a broken link.
	size_t done = 0;
	return wait_until([&] {
		const int32_t n = link.send(bytes.data() + done, static_cast<int32_t>(bytes.size() - done));
		if (n < 0) return true;
		if (n > 0 && takes) takes->push_back(n);
		done += static_cast<size_t>(n);
		return done == bytes.size();
	}, 10000ms) && done == bytes.size();
}
std::string receive_n(Friend_connection& link, size_t count) {
	// Gathers bytes until at least count have come, the link ends or ten seconds pass. A short
	// result therefore shows as a mismatch in the caller's comparison, and more than count is
	// possible when extra bytes are waiting.
	std::string out;
	char buffer[65536];
	wait_until([&] {
		const int32_t n = link.receive(buffer, sizeof buffer);
		if (n < 0) return true;
		out.append(buffer, static_cast<size_t>(n));
		return out.size() >= count;
	}, 10000ms);
	return out;
}
} // namespace

TEST_F(RtcLinkThreads, AGuestJoinsByCodeAndBytesCrossBothWays) {
	test_support::Test_lobby_rooms rooms({}, test_support::local_stun_ice());
	std::string failure;
	std::unique_ptr<Friend_lobby_host> host = open_lobby_room(rooms.url(), failure);
	ASSERT_NE(host, nullptr) << failure;
	ASSERT_TRUE(wait_until([&] { return host->code() == "WOLF-1234"; }));
	testing::internal::CaptureStdout();
	// The code is typed in small letters with a space and must still find room WOLF-1234. The
	// guest's connection is returned while the link is still being made, so the host has to poll
	// for its side below.
	std::unique_ptr<Friend_connection> guest = Friend_rtc_connect(rooms.url(), "wolf 1234", 20000, failure);
	ASSERT_NE(guest, nullptr) << failure;
	std::unique_ptr<Friend_connection> on_host;
	ASSERT_TRUE(wait_until([&] { return (on_host = host->accept()) != nullptr; }, 10000ms)) << guest->failure_text() << [&] {
		std::string all;
		for (auto& [c, t] : rooms.received()) all += std::to_string(c) + ": " + t.substr(0, 300) + "\n";
		return all;
	}();
	std::vector<int32_t> takes;
	const std::string big(100000, 'b');
	ASSERT_TRUE(send_all(*guest, big, &takes)) << guest->failure_text();
	// The first piece of the 100000 bytes has the full size a single send may take; the remaining
	// ones follow as the link accepts them.
	EXPECT_EQ(takes.front(), 16384);
	EXPECT_EQ(receive_n(*on_host, big.size()), big);
	ASSERT_TRUE(send_all(*on_host, "hello guest"));
	EXPECT_EQ(receive_n(*guest, 11), "hello guest");
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Friend Mode: joined the lobby as guest 1; connecting\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Friend Mode: lobby guest 1 connected directly\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Friend Mode: link open directly\n"), std::string::npos) << out;
	// Bytes sent before a close arrive before the end.
	ASSERT_TRUE(send_all(*on_host, "last words"));
	// Gives the bytes time to cross before the host closes; the guest then has to get them first
	// and see the end after that.
	std::this_thread::sleep_for(200ms);
	on_host->close();
	EXPECT_EQ(receive_n(*guest, 10), "last words");
	char c;
	EXPECT_TRUE(wait_until([&] { return guest->receive(&c, 1) < 0; }, 10000ms));
}

TEST_F(RtcLinkThreads, TheRelaySwitchSendsEverythingThroughTurn) {
	test_support::Local_turn_server turn("guest", "relay-pass");
	if (!turn.running()) {
		GTEST_SKIP() << "turnserver (Debian's coturn) is not installed";
	}
	const std::string port = std::to_string(turn.port());
	const std::string ice = "[{\"urls\":\"stun:127.0.0.1:" + port + "\"},{\"urls\":[\"turn:127.0.0.1:" + port +
	                        "?transport=udp\"],\"username\":\"guest\",\"credential\":\"relay-pass\"}]";
	test_support::Test_lobby_rooms rooms({}, ice);
	// Set before the room is opened and before the guest connects, since both ends run in this
	// process and both must keep to the relay.
	setenv("FRIEND_RTC_RELAY_ONLY", "1", 1);
	std::string failure;
	std::unique_ptr<Friend_lobby_host> host = open_lobby_room(rooms.url(), failure);
	ASSERT_NE(host, nullptr) << failure;
	ASSERT_TRUE(wait_until([&] { return !host->code().empty(); }));
	testing::internal::CaptureStdout();
	std::unique_ptr<Friend_connection> guest = Friend_rtc_connect(rooms.url(), host->code(), 20000, failure);
	std::unique_ptr<Friend_connection> on_host;
	// The outcome is kept in flags rather than asserted at once, so that the captured output is
	// collected and the variable removed before a failure can leave the test.
	const bool accepted = guest && wait_until([&] { return (on_host = host->accept()) != nullptr; }, 10000ms);
	const bool crossed = accepted && send_all(*guest, "through the relay") && receive_n(*on_host, 17) == "through the relay";
	const std::string out = testing::internal::GetCapturedStdout();
	unsetenv("FRIEND_RTC_RELAY_ONLY");
	ASSERT_TRUE(crossed) << out << (guest ? guest->failure_text() : failure);
	EXPECT_NE(out.find("Friend Mode: link open through the relay\n"), std::string::npos) << out;
	// Neither end may report a direct link, even if the bytes would have crossed that way as well.
	EXPECT_EQ(out.find("Friend Mode: link open directly"), std::string::npos) << out;
}

// The lobby over wss://, its certificate from an authority made for the test
// and named by RTC_CA_FILE.
TEST_F(RtcLinkThreads, ThroughASecureLobby) {
	test_support::Test_ca ca;
	const std::string bundle = testing::TempDir() + "lobby_ca.pem";
	ca.write_bundle(bundle);
	setenv("RTC_CA_FILE", bundle.c_str(), 1);
	test_support::Test_lobby_options options;
	options.identity = ca.issue("localhost");
	options.rooms = std::make_shared<test_support::Scripted_lobby_rooms>(test_support::Room_faults{},
	                                                                      test_support::local_stun_ice());
	options.lifetime_ms = 20000;
	test_support::Test_lobby lobby(options);
	// The address must use the name the certificate was issued for; an IP address here would not
	// match it.
	const std::string url = lobby.url("localhost");
	std::string failure;
	std::unique_ptr<Friend_lobby_host> host = open_lobby_room(url, failure);
	ASSERT_NE(host, nullptr) << failure;
	// Also stops when the room reports a failure, so a refused certificate shows its text at once
	// instead of using up the wait.
	ASSERT_TRUE(wait_until([&] { return !host->code().empty() || !host->failure_text().empty(); }));
	ASSERT_EQ(host->code(), "WOLF-1234") << host->failure_text();
	testing::internal::CaptureStdout();
	std::unique_ptr<Friend_connection> guest = Friend_rtc_connect(url, "WOLF-1234", 20000, failure);
	std::unique_ptr<Friend_connection> on_host;
	const bool accepted = guest && wait_until([&] { return (on_host = host->accept()) != nullptr; }, 10000ms);
	const bool crossed = accepted && send_all(*on_host, "secure") && receive_n(*guest, 6) == "secure";
	const std::string out = testing::internal::GetCapturedStdout();
	unsetenv("RTC_CA_FILE");
	EXPECT_TRUE(crossed) << out << (guest ? guest->failure_text() : failure);

	// Without the authority the certificate is refused, and the room says why.
	std::unique_ptr<Friend_lobby_host> untrusting = open_lobby_room(url, failure);
	// The room object is returned even though the lobby will be refused, because the connection is
	// made afterwards. The refusal has to be read from failure_text.
	ASSERT_NE(untrusting, nullptr);
	ASSERT_TRUE(wait_until([&] { return !untrusting->failure_text().empty(); }));
	// Checks just the beginning: the number of the message is fixed, while the reason after it may
	// be worded differently.
	EXPECT_EQ(untrusting->failure_text().rfind("m6472 ", 0), 0u) << untrusting->failure_text();
	EXPECT_EQ(untrusting->code(), "");
}
