// Hosting and joining on real sockets of this machine (127.0.0.1 and ::1,
// ports nobody listens on): the lines the session prints, a failed join and
// a clean retry, the hello a guest sends, the end of hosting and of one
// player, the listener opened once, and a saved game of the development game
// sent as a blob to a guest in another process that reads slowly.
#include "friend/friend_session.h"
#include "friend/tcp_transport.h"
#include "files/sha1.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/child_process.h"
#include "support/friend_wire.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>

#include <chrono>
#include <iostream>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using test_support::Captured_stderr;
using test_support::Captured_stdout;
using test_support::Friend_wire_link;
using test_support::Wire_reader;
using test_support::Wire_record;

// The host's listener hands over the next link (waiting briefly for it).
std::unique_ptr<Friend_connection> accept_soon(Friend_session& host) {
	// The deadline is on the steady clock, so a change of the wall clock cannot stretch or cut the
	// wait. After five seconds the result is null, which callers must assert before they use the
	// link.
	const auto end = Clock::now() + std::chrono::seconds(5);
	while (Clock::now() < end) {
		if (auto link = host.tcp_listener->accept()) {
			return link;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return nullptr;
}

// Reads whole records from a link until count came or a few seconds passed.
std::vector<Wire_record> read_records(Friend_connection& link, size_t count) {
	// The reader outlives each pass of the loop, so a record split over two reads still comes
	// together. It goes away on return, and bytes read past the last whole record go with it.
	Wire_reader reader;
	std::vector<Wire_record> got;
	const auto end = Clock::now() + std::chrono::seconds(5);
	while (got.size() < count && Clock::now() < end) {
		uint8_t buffer[256];
		const int32_t r = link.receive(buffer, sizeof buffer);
		// A negative count ends the reading with whatever came so far, while zero means nothing
		// has arrived yet and is worth another try.
		if (r < 0) {
			break;
		}
		if (r == 0) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			continue;
		}
		reader.feed(buffer, static_cast<size_t>(r));
		// One read may complete several records, so the result can hold more than count. Callers
		// therefore check the exact size and notice an extra record as well as a late one.
		for (auto& record : reader.take()) {
			got.push_back(std::move(record));
		}
	}
	return got;
}
} // namespace

TEST(FriendControl, HostingNeedsAListenerOrALobbyRoom) {
	Friend_session host;
	{
		Captured_stdout out;
		Captured_stderr err;
		// A refused start has to leave the role at 0 and both streams silent, because the same
		// session object is hosted for real further down.
		EXPECT_FALSE(host.start_hosting(0, 5, ""));
		EXPECT_EQ(host.get_role(), 0);
		EXPECT_EQ(out.text(), "");
		EXPECT_EQ(err.text(), "");
	}
	{
		// A lobby address a room cannot use: its reason is kept.
		Captured_stdout out;
		Captured_stderr err;
		EXPECT_FALSE(host.start_hosting(0, 5, "https://127.0.0.1:1"));
		EXPECT_EQ(host.get_role(), 0);
		EXPECT_FALSE(host.lobby_failure().empty());
		EXPECT_EQ(host.lobby_code(), "");
	}
	const int port = test_support::free_tcp_port();
	Captured_stdout out;
	// This start follows two refused ones on the same session, so it also shows that neither left
	// anything behind that blocks hosting.
	ASSERT_TRUE(host.start_hosting(port, 5, ""));
	EXPECT_EQ(host.get_role(), 1);
	EXPECT_EQ(host.lobby_failure(), "") << "emptied by hosting";
	EXPECT_TRUE(host.listen_tcp(port)) << "a second listen keeps the first";
	const std::string text = out.text();
	const std::string line = "Friend Mode: host listening on port " + std::to_string(port) + "\n";
	EXPECT_NE(text.find(line), std::string::npos) << text;
	// The first and the last place of the line agree when it occurs exactly once. A second listen
	// that opened the port again would print it again and move the last place.
	EXPECT_EQ(text.find(line), text.rfind(line)) << "printed once: " << text;
	// Stopping twice must be harmless: the second call finds the listener already gone.
	host.stop_listening();
	host.stop_listening();
	EXPECT_EQ(host.tcp_listener, nullptr);
	EXPECT_NE(out.text().find("Friend Mode: no longer listening for guests\n"), std::string::npos);
}

TEST(FriendControl, AFailedJoinLeavesNothingAndARetryStartsClean) {
	struct Case {
		const char* address;
	};
	const Case cases[] = {{"127.0.0.1"}, {"::1"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.address);
		Friend_session guest;
		// These three fields imitate a session whose previous attempt was refused. The two outcome
		// flags must be cleared by the join even though it fails; the password is there to be
		// searched for in the output at the end.
		guest.password = "sesame";
		guest.refused_password = true;
		guest.removed = true;
		const int port = test_support::free_tcp_port();
		{
			Captured_stderr err;
			Captured_stdout out;
			EXPECT_FALSE(guest.join(c.address, port, 0x0A0B0C0D, ""));
			// The whole text is compared, so one line and no more is allowed. An IPv6 address gets
			// no brackets: for ::1 and port 5000 the line ends in "::1:5000".
			EXPECT_EQ(err.text(), std::string("Friend Mode: could not connect to ") + c.address + ":" +
			                          std::to_string(port) + "\n");
			EXPECT_EQ(out.text(), "");
		}
		EXPECT_EQ(guest.get_role(), 0);
		EXPECT_TRUE(guest.peers.empty());
		EXPECT_FALSE(guest.refused_password) << "a join clears the last outcome";
		EXPECT_FALSE(guest.removed);

		Friend_session host;
		Captured_stdout out;
		Captured_stderr err;
		// The host takes the very port that just failed, so the guest's second join differs from
		// its first in nothing but the listener now behind the address.
		ASSERT_TRUE(host.start_hosting(port, 0x0A0B0C0D, ""));
		// The join succeeds although the host has not accepted anything yet: the system completes
		// a TCP connection for a listening socket by itself, and accept_soon picks the link up
		// later.
		ASSERT_TRUE(guest.join(c.address, port, 0x0A0B0C0D, ""));
		EXPECT_EQ(guest.get_role(), 2);
		ASSERT_EQ(guest.peers.size(), 1u);
		EXPECT_EQ(guest.peers[0]->player, 0);
		// The host is not polled in this test, so no acceptance can come back. That keeps the
		// guest in the state between being linked and being connected.
		EXPECT_FALSE(guest.connected()) << "linked, not yet accepted";
		EXPECT_TRUE(guest.connected_to_host());
		EXPECT_NE(out.text().find("Friend Mode: connected to host; validating session\n"), std::string::npos);
		// The hello goes out in the guest's poll; without this call read_records would wait out
		// its five seconds and come back empty.
		guest.poll();
		auto link = accept_soon(host);
		ASSERT_NE(link, nullptr);
		const auto hello = read_records(*link, 1);
		ASSERT_EQ(hello.size(), 1u);
		EXPECT_EQ(hello[0].type, friend_record::hello);
		EXPECT_EQ(static_cast<uint32_t>(hello[0].word1), 0x0A0B0C0Du);
		const std::string all = out.text() + err.text();
		EXPECT_EQ(all.find("sesame"), std::string::npos) << "the password is never printed";
	}
}

TEST(FriendControl, StoppingHostingTellsAcceptedGuestsAndClosesEveryLink) {
	Friend_session host;
	Captured_stdout out;
	ASSERT_TRUE(host.start_hosting(test_support::free_tcp_port(), 9, ""));
	// The two links stand for the two kinds of peer a host can have when it stops: player 1,
	// already accepted, and one still in admission under the number -2.
	Friend_wire_link accepted(host, 1);
	Friend_wire_link joining(host, -2, false);
	// Stopping drops the listener at once but merely marks the peers as closing. Their queues and
	// links are dealt with by the next poll, which is why the role is still 1 afterwards.
	host.stop_hosting();
	EXPECT_EQ(host.tcp_listener, nullptr);
	EXPECT_EQ(host.get_role(), 1) << "the links end through the pump";
	EXPECT_TRUE(accepted.peer()->closing);
	EXPECT_TRUE(joining.peer()->closing);
	const auto told = accepted.take();
	ASSERT_EQ(told.size(), 1u);
	EXPECT_EQ(told[0].type, friend_record::removed);
	// The second word tells the guest why it was dropped: 1 here, and 0 when the host removes a
	// single player.
	EXPECT_EQ(told[0].word2, 1) << "the host stopped";
	EXPECT_TRUE(joining.take().empty()) << "a guest in admission gets no record";
	host.poll();
	// Closed, its queue being empty, and cleared away in the same pass.
	EXPECT_EQ(accepted.peer(), nullptr) << "its queue was empty";
	EXPECT_EQ(joining.peer(), nullptr);
	EXPECT_NE(out.text().find("Friend Mode: stopping hosting\n"), std::string::npos) << out.text();
	host.stop_hosting();
	EXPECT_TRUE(accepted.take().empty()) << "a closing peer is not told twice";
}

TEST(FriendControl, RemovingAPlayerRemembersItsNameAndAClosingPeerMeetsItsDeadline) {
	Friend_session host;
	host.set_role(1);
	Friend_wire_link cara(host, 3);
	cara.peer()->name = "Cara";
	Friend_wire_link dan(host, 4);
	// Dan's far end reads nothing: a big world waits in his queue.
	host.send_blob(1, std::vector<uint8_t>(friend_blob_limit, 1), 4, -1);
	host.write_peer(*dan.peer());
	ASSERT_FALSE(dan.peer()->send_queue.empty());
	Friend_wire_link joining(host, -2, false);
	Captured_stdout out;
	// The three removals cover a named player, a player without a name and a guest in admission.
	// Just the first leaves an entry in removed_names; Dan's unset name must not add an empty one.
	host.remove_player(3);
	host.remove_player(4);
	host.remove_player(-2);
	EXPECT_EQ(host.removed_names, (std::set<std::string>{"Cara"}));
	EXPECT_EQ(out.text(),
	          "Friend Mode: removing player 3\nFriend Mode: removing player 4\nFriend Mode: removing player -2\n");
	EXPECT_TRUE(joining.take().empty()) << "a guest in admission is closed without a record";
	EXPECT_TRUE(joining.peer()->closing);
	const auto told = cara.take();
	ASSERT_EQ(told.size(), 1u);
	EXPECT_EQ(told[0].type, friend_record::removed);
	EXPECT_EQ(told[0].word2, 0);
	host.poll();
	EXPECT_EQ(cara.peer(), nullptr) << "closed and cleared away";
	// Both peers were removed in the same way, yet one poll clears Cara and keeps Dan: a closing
	// peer lives on while its queue holds bytes and its deadline has not passed.
	ASSERT_NE(dan.peer(), nullptr);
	EXPECT_NE(dan.peer()->connection, nullptr) << "his queue is not written yet";
	// Moving the deadline one millisecond into the past replaces a real wait. It has to be taken
	// from friend_session_now(), the clock the deadline is compared with.
	dan.peer()->close_deadline = friend_session_now() - std::chrono::milliseconds(1);
	host.poll();
	EXPECT_EQ(dan.peer(), nullptr) << "closed at the deadline, unsent";
	EXPECT_EQ(host.player_name(0), host.own_name);
}

TEST(FriendControl, AGuestInAnotherProcessGetsTheSavedWorldByteForByteWhileReadingSlowly) {
	test_support::Temp_dir dir;
	const std::string save = (dir.path() / "world.sav").string();
	// The development game saved in a child of its own, so that this process
	// has no threads of the game's when the guest forks.
	const test_support::Child_result saved = test_support::run_in_child([&] {
		try {
			// Assertions in a child do not reach this process, so failures travel as exit codes: 7
			// for no video, 8 for an exception, whose text comes back through saved.err.
			if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
				return 7;
			}
			test_support::Synthetic_game game(DEV_GAME);
			game.start();
			game.window().write_gamedat(true);
			game.window().save_gamedat(save, "co-op");
		} catch (const std::exception& e) {
			std::cerr << e.what() << std::endl;
			return 8;
		}
		return 0;
	});
	ASSERT_EQ(saved.exit_code, 0) << saved.out << saved.err;
	std::ifstream in(save, std::ios::binary);
	const std::vector<uint8_t> world{std::istreambuf_iterator<char>(in), {}};
	// A save that could not be opened reads as an empty vector, and the comparison of digests
	// would then say nothing. The size check rules that out.
	ASSERT_GT(world.size(), 1000u);
	// The digest is computed before the fork, so the child inherits a copy and can judge the bytes
	// it receives without a second channel to this process.
	uint8_t digest[20];
	sha1_digest(digest, world.data(), static_cast<uint32_t>(world.size()));
	const int port = test_support::free_tcp_port();
	const uint32_t number = 0x5EED0001;

	Friend_session host;
	{
		Captured_stdout out;
		// Listening starts before the fork, so the guest cannot try to connect too early. The
		// capture ends with its block, so the child does not inherit a redirected output.
		ASSERT_TRUE(host.start_hosting(port, number, ""));
		EXPECT_NE(out.text().find("Friend Mode: host listening on port " + std::to_string(port) + "\n"),
		          std::string::npos);
	}
	const std::string guest_log = (dir.path() / "guest.txt").string();
	// Text still buffered at the fork would exist in both processes and could be printed twice.
	std::cout.flush();
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	// The child leaves through _exit on every path. A normal return would run the rest of the test
	// there and destroy its copies of the host and the temporary directory, deleting files the
	// parent still needs.
	if (child == 0) {
		if (std::freopen(guest_log.c_str(), "w", stdout) == nullptr) {
			_exit(9);
		}
		int code = 0;
		{
			Friend_session guest;
			if (!guest.join("127.0.0.1", port, number, "")) {
				_exit(2);
			}
			// One poll sends the hello the parent waits for. After that the bytes are read
			// straight from the connection, so the session does not consume the blob itself.
			guest.poll();
			Friend_connection& link = *guest.peers[0]->connection;
			// A thousand bytes at a time with a pause: the host's queue backs up.
			std::vector<uint8_t> got;
			const auto end = Clock::now() + std::chrono::seconds(30);
			uint8_t buffer[1000];
			// A record is a header of 20 bytes and its payload: for a world of 5000 bytes the loop
			// ends at 5020, or after thirty seconds.
			while (got.size() < 20 + world.size() && Clock::now() < end) {
				const int32_t n = link.receive(buffer, sizeof buffer);
				if (n < 0) {
					_exit(3);
				}
				got.insert(got.end(), buffer, buffer + n);
				std::this_thread::sleep_for(std::chrono::microseconds(n == 0 ? 1000 : 20));
			}
			Wire_reader reader;
			reader.feed(got.data(), got.size());
			const auto records = reader.take();
			// Exactly one record may have come, with the kind 1 that the host passes to send_blob.
			// Anything else ends as code 4, a wrong digest as 5.
			if (records.size() != 1 || records[0].type != friend_record::blob_header || records[0].word2 != 1) {
				code = 4;
			} else {
				uint8_t seen[20];
				sha1_digest(seen, records[0].payload.data(), static_cast<uint32_t>(records[0].payload.size()));
				code = std::equal(seen, seen + 20, digest) ? 0 : 5;
			}
		}
		// _exit does not flush the stdio buffers, so without this the parent could find the log
		// empty.
		std::fflush(stdout);
		_exit(code);
	}

	auto link = accept_soon(host);
	ASSERT_NE(link, nullptr) << "the listener handed no link over";
	// Its first 20 bytes are the hello with the guest's session number.
	const auto hello = read_records(*link, 1);
	ASSERT_EQ(hello.size(), 1u);
	EXPECT_EQ(hello[0].type, friend_record::hello);
	EXPECT_EQ(static_cast<uint32_t>(hello[0].word1), number);
	// Admission is not this test's: the guest is taken as accepted.
	auto peer = std::make_unique<Friend_peer>();
	peer->connection = std::move(link);
	peer->accepted = true;
	peer->player = 1;
	// The reference is taken before the pointer moves into the host's list, since peer is null
	// afterwards. The object itself stays where it is on the heap.
	Friend_peer& guest = *peer;
	host.peers.push_back(std::move(peer));
	host.send_blob(1, world, 1, -1);
	const auto end = Clock::now() + std::chrono::seconds(30);
	// An empty queue means that the system has taken the bytes, not that the guest has read them.
	// The waitpid below covers the rest, and the child's own deadline bounds that wait.
	while (guest.connection && !guest.send_queue.empty() && Clock::now() < end) {
		host.poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(guest.send_queue.empty());
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	std::ifstream log(guest_log);
	const std::string out{std::istreambuf_iterator<char>(log), {}};
	EXPECT_EQ(WEXITSTATUS(status), 0) << out;
	EXPECT_NE(out.find("Friend Mode: connected to host; validating session"), std::string::npos) << out;
}
