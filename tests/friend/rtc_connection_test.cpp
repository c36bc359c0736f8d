/*
 * Drives Rtc_connection over a fake channel and a fake peer, whose events the tests fire by hand.
 * Messages, errors and closes pass from the channel through the handlers set by watch_channel into
 * a shared Channel_state, and the connection's receive, send and failure_text answer from that
 * state. A positive result is a number of bytes, 0 means nothing for now and -1 means the link has
 * ended. A failure text is kept for links that never opened; one that had opened ends with an
 * empty text.
 */
#include "friend/rtc_connection.h"
#include "support/fake_rtc.h"
#include "support/lobby_waits.h"

#include <gtest/gtest.h>

#include <thread>

using test_support::Fake_channel;
using test_support::Fake_peer;

namespace {
using namespace std::chrono_literals;

// A connection on a fake channel, watched as the host watches an arrived one.
struct Link {
	std::shared_ptr<Channel_state> state = std::make_shared<Channel_state>();
	std::shared_ptr<Fake_channel> channel = std::make_shared<Fake_channel>();
	std::shared_ptr<Fake_peer> peer = std::make_shared<Fake_peer>();
	std::unique_ptr<Rtc_connection> connection;

	// The limit is the time the channel has to open, counted from the connection's own clock at
	// this moment. The handlers are attached before the connection exists, so a test can fire
	// events as soon as the constructor is done.
	explicit Link(std::chrono::milliseconds limit = 20000ms) {
		state->channel = channel;
		state->peer = peer;
		watch_channel(channel, state);
		connection = std::make_unique<Rtc_connection>(state, rtc_now() + limit);
	}
	std::string drain(int32_t& last) {
		std::string out;
		// Seven bytes are fewer than the tests' longer streams, so reads may end inside a message
		// and the pieces must still join without loss.
		char buffer[7];
		// Stops at 0 as well as at -1 and hands the final result back, so the caller can tell an
		// empty queue from the end.
		while ((last = connection->receive(buffer, sizeof buffer)) > 0) {
			out.append(buffer, static_cast<size_t>(last));
		}
		return out;
	}
};

class RtcChannelThreads : public ::testing::Test {
protected:
	void SetUp() override { test_support::set_friend_failure_texts(); }
	void TearDown() override { Message_table::clear(); }
};
} // namespace

TEST_F(RtcChannelThreads, BytesBeforeACloseArriveBeforeTheEnd) {
	Link link;
	link.channel->fire_open();
	// Messages from a thread of the library's, as GStreamer delivers them.
	std::thread library([&] {
		for (int i = 0; i < 100; ++i) link.channel->fire_message("part" + std::to_string(i) + ";");
		link.channel->fire_closed();
	});
	// Waiting for the thread first means that everything is queued before the drain; otherwise an
	// early 0 could stop it halfway.
	library.join();
	int32_t last = 0;
	std::string expected;
	for (int i = 0; i < 100; ++i) expected += "part" + std::to_string(i) + ";";
	EXPECT_EQ(link.drain(last), expected);
	EXPECT_EQ(last, -1);
	EXPECT_EQ(link.connection->failure_text(), "");
	EXPECT_EQ(link.connection->send("x", 1), -1);
}

TEST_F(RtcChannelThreads, CapacityZeroTakesNothing) {
	Link link;
	link.channel->fire_open();
	link.channel->fire_message("abc");
	char c = 0;
	// The waiting "abc" must survive a read with no room: the next read still gets its first byte.
	EXPECT_EQ(link.connection->receive(&c, 0), 0);
	EXPECT_EQ(link.connection->receive(&c, 1), 1);
	EXPECT_EQ(c, 'a');
}

TEST_F(RtcChannelThreads, MoreThanTheCapEmptiesTheQueueAndEndsWithoutAText) {
	Link link;
	link.channel->fire_open();
	const std::string mib(1 << 20, 'z');
	for (int i = 0; i < 64; ++i) link.channel->fire_message(mib);
	char c;
	EXPECT_EQ(link.connection->receive(&c, 1), 1);  // exactly 64 MiB waits: still taken
	testing::internal::CaptureStderr();
	// One byte was taken from the full queue, so a single byte more would just fit and two go over
	// by one.
	link.channel->fire_message("zz");  // 64 MiB - 1 + 2 passes the cap
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "Friend Mode: peer sent too much; closing\n");
	// After an ordinary close the waiting bytes are still handed out, but here the queue was
	// emptied, so the end comes at once.
	EXPECT_EQ(link.connection->receive(&c, 1), -1);
	EXPECT_EQ(link.connection->failure_text(), "");
}

TEST_F(RtcChannelThreads, SendTakesOnePieceAndPacesOnTheBufferedAmount) {
	Link link;
	const std::vector<char> data(100000, 'd');
	EXPECT_EQ(link.connection->send(data.data(), 100000), 0);  // not open yet
	link.channel->fire_open();
	// A call takes at most 16384 bytes, or the channel's own largest message if that is smaller,
	// as the 1000 below shows. The caller has to offer the rest again.
	EXPECT_EQ(link.connection->send(data.data(), 100000), 16384);
	EXPECT_EQ(link.connection->send(data.data(), 100), 100);
	link.channel->max_message = 1000;
	EXPECT_EQ(link.connection->send(data.data(), 100000), 1000);
	// One byte over 1 MiB still buffered holds the send back with 0, while exactly 1 MiB lets it
	// through. The refused calls leave no message, so four are counted below.
	link.channel->buffered = 1048577;
	EXPECT_EQ(link.connection->send(data.data(), 100000), 0);
	link.channel->buffered = 1048576;
	EXPECT_EQ(link.connection->send(data.data(), 10), 10);
	const auto sent = link.channel->sent_messages();
	ASSERT_EQ(sent.size(), 4u);
	EXPECT_EQ(sent[0].size(), 16384u);
	EXPECT_EQ(sent[1].size(), 100u);
	EXPECT_EQ(sent[2].size(), 1000u);
	// The channel refusing a send ends the link; the text stays empty, as it had opened.
	link.channel->refuse_sends = true;
	EXPECT_EQ(link.connection->send(data.data(), 10), -1);
	EXPECT_EQ(link.connection->failure_text(), "");
}

TEST_F(RtcChannelThreads, OpenDeadlineEndsALinkThatNeverOpened) {
	struct Case {
		bool by_send;
	};
	for (const Case c : {Case{true}, Case{false}}) {
		Link link(1000ms);
		char buffer[4];
		EXPECT_EQ(c.by_send ? link.connection->send("ab", 2) : link.connection->receive(buffer, 4), 0);
		// Moves the connection's clock instead of sleeping. Every round builds its own link with a
		// deadline counted from the moved clock, so the first skip does not use up the second
		// link's time. Sending and receiving must each notice the deadline without the other's
		// help.
		rtc_clock_skip(1001ms);
		EXPECT_EQ(c.by_send ? link.connection->send("ab", 2) : link.connection->receive(buffer, 4), -1);
		EXPECT_EQ(link.connection->failure_text(), "m6471");
		EXPECT_EQ(link.connection->receive(buffer, 4), -1);
	}
}

TEST_F(RtcChannelThreads, FirstFailureStaysAndOpenLinksKeepNone) {
	struct Case {
		const char* name;
		bool open_first;
		std::function<void(Link&)> events;
		std::string failure;
	};
	// The first cause before opening wins, so an error followed by a close keeps the error's text.
	// After opening, the same events end the link without leaving one.
	const Case cases[] = {
	    {"closed before open", false, [](Link& l) { l.channel->fire_closed(); }, "m6468"},
	    {"error before open", false, [](Link& l) { l.channel->fire_error("dtls broke"); }, "m6469 dtls broke"},
	    {"error then close", false, [](Link& l) { l.channel->fire_error("first"); l.channel->fire_closed(); }, "m6469 first"},
	    {"error after open", true, [](Link& l) { l.channel->fire_error("late"); }, ""},
	    {"close after open", true, [](Link& l) { l.channel->fire_closed(); }, ""},
	    {"fail() before open", false, [](Link& l) { l.state->fail("lobby said no"); l.state->fail("second"); }, "lobby said no"},
	};
	for (const Case& c : cases) {
		Link link;
		if (c.open_first) link.channel->fire_open();
		c.events(link);
		char buffer[4];
		EXPECT_EQ(link.connection->receive(buffer, 4), -1) << c.name;
		EXPECT_EQ(link.connection->failure_text(), c.failure) << c.name;
	}
}

TEST_F(RtcChannelThreads, OpenClosesTheGuestsLobbySocketAndReportsThePath) {
	struct Case {
		bool has_pair;
		bool relay;
		std::string line;
	};
	const Case cases[] = {{true, false, "Friend Mode: link open directly\n"},
	                      {true, true, "Friend Mode: link open through the relay\n"},
	                      {false, false, ""}};
	for (const Case& c : cases) {
		Link link;
		link.peer->has_pair = c.has_pair;
		link.peer->relay = c.relay;
		auto lobby = std::make_shared<Lobby_websocket>(Lobby_websocket_settings{});
		link.state->lobby = lobby;
		const std::weak_ptr<Lobby_websocket> weak_lobby = lobby;
		// Leaves the state as the sole owner of the socket, so the weak pointer expires as soon as
		// opening the channel makes the state let go of it.
		lobby.reset();
		testing::internal::CaptureStdout();
		link.channel->fire_open();
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
		EXPECT_TRUE(weak_lobby.expired());
	}
}

TEST_F(RtcChannelThreads, CloseClosesEachPartOnceAndHandlersOutliveTheState) {
	Link link;
	link.channel->fire_open();
	link.connection->close();
	link.connection->close();
	EXPECT_EQ(link.channel->closes, 1);
	EXPECT_EQ(link.peer->closes, 1);
	EXPECT_EQ(link.connection->send("x", 1), -1);
	EXPECT_EQ(link.connection->failure_text(), "");
	link.connection.reset();
	// Destroying a connection that was closed before does not close the channel again.
	EXPECT_EQ(link.channel->closes, 1);
	const std::weak_ptr<Channel_state> weak = link.state;
	link.state.reset();
	// The channel is still alive here and still has its handlers. They must not own the state, or
	// state and channel would keep each other alive.
	EXPECT_TRUE(weak.expired());
	// Events after the state went do nothing.
	link.channel->fire_message("late");
	link.channel->fire_closed();
}
