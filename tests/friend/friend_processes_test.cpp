// A host and its guests in processes of their own on 127.0.0.1: the host
// asks for the password, sends each named guest the party list and the
// Avatar's tile and answers every chat line; a wrong password is refused.
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "support/child_process.h"
#include "support/friend_wire.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr uint32_t processes_session = 0x0BADCAFE;

// The host's whole life: serves guests for at most the limit, then exits 0.
int host_process(int port) {
	Friend_session host;
	host.own_name = "Lord British";
	host.password = "moonglow";
	if (!host.start_hosting(port, processes_session, "")) {
		return 2;
	}
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
	int answered = 0;
	while (std::chrono::steady_clock::now() < end && answered < 1) {
		host.poll();
		int player = 0;
		while (host.take_named_player(&player)) {
			host.send_int_list({1, 2, 3}, player);
			host.send_host_avatar_position(1000, 2000, 5, 17);
		}
		int npc = 0, sender = 0;
		std::string text;
		while (host.take_chat_line(npc, sender, text)) {
			host.send_chat_line(-1, 0, "heard: " + text, sender, -1);
			answered++;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// Let the last records go out before the link closes.
	for (int i = 0; i < 50; i++) {
		host.poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	host.reset();
	return answered == 1 ? 0 : 3;
}

bool pump_for(Friend_session& s, const std::function<bool()>& done) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (std::chrono::steady_clock::now() < end) {
		s.poll();
		if (done()) {
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

TEST(Friend_processes, a_guest_joins_with_the_password_and_a_wrong_one_is_refused) {
	const int port = test_support::free_tcp_port();
	ASSERT_GT(port, 0);
	int host_exit = -1;
	std::thread host_thread([&] {
		host_exit = test_support::run_in_child([port] { return host_process(port); }, std::chrono::seconds(20))
		                .exit_code;
	});
	// The host's listener may take a moment to come up.
	Friend_session wrong;
	wrong.own_name = "Spark";
	wrong.password = "moonglov";
	bool joined = false;
	for (int i = 0; i < 200 && !joined; i++) {
		joined = wrong.join("127.0.0.1", port, processes_session, "");
		if (!joined) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
	ASSERT_TRUE(joined);
	EXPECT_TRUE(pump_for(wrong, [&] { return !wrong.connected_to_host(); }));
	EXPECT_TRUE(wrong.refused_password) << "reason 3";

	Friend_session guest;
	guest.own_name = "Dupre";
	guest.password = "moonglow";
	ASSERT_TRUE(guest.join("127.0.0.1", port, processes_session, ""));
	std::vector<int> party;
	int x = 0, y = 0, lift = 0, frame = 0;
	bool tile = false;
	EXPECT_TRUE(pump_for(guest, [&] {
		tile = tile || guest.take_host_avatar_position(x, y, lift, frame);
		return guest.take_int_list(party) && tile;
	}));
	EXPECT_EQ(guest.host_name(), "Lord British");
	EXPECT_EQ(party, (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(x, 1000);
	EXPECT_EQ(y, 2000);
	EXPECT_EQ(lift, 5);
	guest.send_chat_line(-1, guest.own_player, "Hail!", -1, -1);
	int npc = 0, sender = -1;
	std::string text;
	EXPECT_TRUE(pump_for(guest, [&] { return guest.take_chat_line(npc, sender, text); }));
	EXPECT_EQ(text, "heard: Hail!");
	EXPECT_EQ(sender, 0);
	pump_for(guest, [&] { return !guest.connected_to_host(); });
	host_thread.join();
	EXPECT_EQ(host_exit, 0);
	guest.reset();
	wrong.reset();
}
} // namespace
