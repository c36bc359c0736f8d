// A host under hostile clients from 127.0.0.2 keeps serving a good guest
// from 127.0.0.1: every way of Hostile_act at once, for a fixed stretch of
// the session's clock.
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "support/captured_output.h"
#include "support/hostile_peer.h"
#include "support/session_links.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace test_support;
constexpr uint32_t hostile_session = 0x600DF00D;

TEST(Hostile_peers, a_good_guest_is_admitted_and_chats_while_every_hostile_way_goes_on) {
	// The session's timeouts follow this clock, which moves only through advance(), so forty
	// seconds of session time pass in a fraction of that.
	Ticks::Manual_clock clock{1000};
	Captured_stdout out;
	Captured_stderr err;
	Friend_session host;
	host.own_name = "Iolo";
	host.password = "moonglow";
	uint16_t port = 0;
	ASSERT_TRUE(host_on_free_port(host, hostile_session, port));

	std::vector<std::unique_ptr<Hostile_peer>> hostile;
	// Each hostile peer gets a seed of its own, 7 to 11 in the order of the list, so they differ
	// from one another yet start alike in every run.
	uint32_t seed = 7;
	for (const Hostile_act act : {Hostile_act::random_bytes, Hostile_act::crafted_records, Hostile_act::byte_per_second,
	                              Hostile_act::never_reads, Hostile_act::reconnect_storm}) {
		hostile.push_back(std::make_unique<Hostile_peer>(act, port, hostile_session, seed++));
	}
	// The never-reading one needs the password's answer it cannot give, so
	// a second one joins a host of no password below.
	Friend_session guest;
	guest.own_name = "Spark";
	guest.password = "moonglow";
	bool joined = false;
	int guest_lines = 0, host_lines = 0;
	// 40 s of the session's clock in steps of 50 ms.
	for (int pass = 0; pass < 800; pass++) {
		for (auto& h : hostile) {
			h->step(clock.now());
		}
		// At pass 40 the hostile peers have been busy for two seconds of the session's clock, so
		// the guest has to get through admission under load.
		if (pass == 40) {
			joined = guest.join("127.0.0.1", port, hostile_session, "");
		}
		host.poll();
		guest.poll();
		// Every twentieth pass is one second. From pass 40 to pass 780 that makes at most 38 lines
		// each way, and the 20 asked for below leave room for a slow admission.
		if (guest.connected() && pass % 20 == 0) {
			guest.send_chat_line(-1, guest.own_player, "hello " + std::to_string(pass), -1, -1);
			host.send_chat_line(-1, 0, "welcome " + std::to_string(pass), -1, -1);
		}
		int npc = 0, sender = 0;
		std::string text;
		while (host.take_chat_line(npc, sender, text)) {
			// Lines count by their sender, so text that a hostile peer might get through cannot
			// help to reach the total.
			host_lines += sender == guest.own_player;
		}
		while (guest.take_chat_line(npc, sender, text)) {
			guest_lines += sender == 0;
		}
		clock.advance(50);
		// The manual clock gives the sockets no real time. These short sleeps, about a hundred
		// milliseconds in all, let the system move the data.
		if (pass % 8 == 0) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	EXPECT_TRUE(joined);
	EXPECT_TRUE(guest.connected()) << err.text().substr(0, 2000);
	EXPECT_EQ(guest.own_player > 0, true);
	EXPECT_GE(host_lines, 20);
	EXPECT_GE(guest_lines, 20);
	for (auto& h : hostile) {
		EXPECT_GT(h->links_ended(), 0) << "the host ended every hostile way at least once";
	}
	EXPECT_LE(host.accepted_players().size(), 2u);
	host.reset();
}

TEST(Hostile_peers, a_guest_that_never_reads_is_closed_and_others_go_on) {
	Ticks::Manual_clock clock{1000};
	Captured_stderr err;
	Friend_session host;
	host.own_name = "Iolo";
	uint16_t port = 0;
	ASSERT_TRUE(host_on_free_port(host, hostile_session, port));
	Hostile_peer deaf(Hostile_act::never_reads, port, hostile_session, 1, "127.0.0.2");
	Friend_session guest;
	guest.own_name = "Spark";
	ASSERT_TRUE(guest.join("127.0.0.1", port, hostile_session, ""));
	const std::vector<uint8_t> chunk(1u << 20, 0x42);
	int blobs = 0;
	bool both = false;
	// The flag both stays set once two players were accepted. Without it the loop could end as
	// soon as the first one is in, before anybody was dropped.
	for (int pass = 0; pass < 400 && !(both && host.accepted_players().size() == 1); pass++) {
		deaf.step(clock.now());
		host.poll();
		guest.poll();
		if (host.accepted_players().size() == 2) {
			both = true;
			host.send_blob(2, chunk);
		}
		int kind = 0;
		std::vector<uint8_t> bytes;
		// The good guest empties its blobs on every pass, so the megabytes pile up for the deaf
		// one alone.
		while (guest.take_blob(kind, bytes)) {
			blobs++;
		}
		clock.advance(100);
	}
	ASSERT_TRUE(both);
	EXPECT_EQ(host.accepted_players(), std::vector<int>{2}) << "the deaf one was player 1";
	// The hostile side learns of the closed link in its own step, so it may need a few more passes
	// after the host has dropped it.
	for (int pass = 0; pass < 100 && deaf.links_ended() == 0; pass++) {
		deaf.step(clock.now());
		host.poll();
		clock.advance(100);
	}
	EXPECT_GT(deaf.links_ended(), 0);
	EXPECT_NE(err.text().find("stopped reading"), std::string::npos);
	EXPECT_TRUE(guest.connected());
	EXPECT_GT(blobs, 10);
	host.reset();
}
} // namespace
