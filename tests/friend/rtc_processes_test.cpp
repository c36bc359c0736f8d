#include "friend/lobby_guest.h"
#include "friend/lobby_room.h"
#include "support/child_process.h"
#include "support/lobby_waits.h"
#include "support/test_lobby_rooms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using test_support::Child_result;
using test_support::wait_until;
using namespace std::chrono_literals;

// A host and a guest in processes of their own, meeting in the test lobby of
// this one. This process never starts GStreamer: each child starts its own.
namespace {
constexpr size_t blob_size = 100000;

std::string pattern(size_t n) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
	return s;
}

// Both children poll their link as the session's pump does: never blocking.
int host_body(const std::string& url) {
	rtc_keep_to_loopback(true);
	std::string failure;
	auto room = open_lobby_room(url, failure);
	if (!room) return 10;
	std::unique_ptr<Friend_connection> link;
	if (!wait_until([&] { return (link = room->accept()) != nullptr; }, 15000ms)) return 11;
	std::string got;
	char buffer[65536];
	if (!wait_until([&] {
		    const int32_t n = link->receive(buffer, sizeof buffer);
		    if (n > 0) got.append(buffer, static_cast<size_t>(n));
		    return n < 0 || got.size() >= blob_size;
	    }, 15000ms) || got != pattern(blob_size)) {
		return 12;
	}
	const std::string reply = "host got " + std::to_string(got.size());
	size_t sent = 0;
	if (!wait_until([&] {
		    const int32_t n = link->send(reply.data() + sent, static_cast<int32_t>(reply.size() - sent));
		    if (n > 0) sent += static_cast<size_t>(n);
		    return n < 0 || sent == reply.size();
	    }) || sent != reply.size()) {
		return 13;
	}
	std::this_thread::sleep_for(300ms);  // the reply leaves before the close
	link->close();
	std::this_thread::sleep_for(500ms);  // the close reaches the guest before this process ends
	return 0;
}

int guest_body(const std::string& url) {
	rtc_keep_to_loopback(true);
	std::string failure;
	auto link = Friend_rtc_connect(url, "wolf 1234", 20000, failure);
	if (!link) return 20;
	const std::string blob = pattern(blob_size);
	size_t sent = 0;
	int32_t first = 0;
	if (!wait_until([&] {
		    const int32_t n = link->send(blob.data() + sent, static_cast<int32_t>(blob.size() - sent));
		    if (n > 0 && first == 0) first = n;
		    if (n > 0) sent += static_cast<size_t>(n);
		    return n < 0 || sent == blob.size();
	    }, 15000ms) || sent != blob.size()) {
		std::printf("failure: %s\n", link->failure_text().c_str());
		return 21;
	}
	std::printf("first send took %d\n", static_cast<int>(first));
	std::string got;
	char buffer[256];
	int32_t n = 0;
	wait_until([&] {
		n = link->receive(buffer, sizeof buffer);
		if (n > 0) got.append(buffer, static_cast<size_t>(n));
		return n < 0;
	}, 15000ms);
	std::printf("got \"%s\" then %d\n", got.c_str(), static_cast<int>(n));
	return 0;
}
} // namespace

// Not a threads suite: ThreadSanitizer does not follow a fork of a process with threads.
TEST(RtcProcesses, AGuestProcessJoinsAHostProcessByCode) {
	test_support::Test_lobby_rooms rooms({}, test_support::local_stun_ice());
	const std::string url = rooms.url();
	Child_result host;
	std::thread host_thread([&] { host = test_support::run_in_child([&] { return host_body(url); }, 30000ms); });
	ASSERT_TRUE(wait_until([&] { return rooms.rooms_open() == 1; }, 10000ms));
	const Child_result guest = test_support::run_in_child([&] { return guest_body(url); }, 30000ms);
	host_thread.join();
	EXPECT_EQ(host.exit_code, 0) << host.out << host.err;
	EXPECT_EQ(guest.exit_code, 0) << guest.out << guest.err;
	EXPECT_NE(host.out.find("Friend Mode: lobby guest 1 connected directly\n"), std::string::npos) << host.out;
	EXPECT_NE(guest.out.find("Friend Mode: joined the lobby as guest 1; connecting\n"), std::string::npos) << guest.out;
	EXPECT_NE(guest.out.find("Friend Mode: link open directly\n"), std::string::npos) << guest.out;
	EXPECT_NE(guest.out.find("first send took 16384\n"), std::string::npos) << guest.out;
	// What the host sent before it closed came before the end.
	EXPECT_NE(guest.out.find("got \"host got 100000\" then -1\n"), std::string::npos) << guest.out;
}
