// The direct TCP link on real sockets of this machine: 127.0.0.1 and ::1 at
// ports the system picks.
#include "friend/tcp_transport.h"
#include "platform/local_socket.h"
#include "support/captured_output.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using test_support::Captured_stderr;
using test_support::Captured_stdout;

// Waits (briefly, in small steps) for the listener's next link.
std::unique_ptr<Friend_connection> accept_soon(Friend_listener& listener) {
	const auto end = Clock::now() + std::chrono::seconds(5);
	while (Clock::now() < end) {
		if (auto link = listener.accept()) {
			return link;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return nullptr;
}

// Receives exactly n bytes within a few seconds; fewer when the link ends.
std::string receive_soon(Friend_connection& link, size_t n) {
	std::string got;
	const auto end = Clock::now() + std::chrono::seconds(5);
	while (got.size() < n && Clock::now() < end) {
		char buffer[256];
		const int32_t r = link.receive(buffer, static_cast<int32_t>(std::min(sizeof buffer, n - got.size())));
		if (r < 0) {
			break;
		}
		if (r == 0) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			continue;
		}
		got.append(buffer, static_cast<size_t>(r));
	}
	return got;
}

// What the link's receive answers once something other than "nothing yet"
// comes, or 0 when only that came for a few seconds.
int32_t first_answer(Friend_connection& link) {
	const auto end = Clock::now() + std::chrono::seconds(5);
	char byte = 0;
	while (Clock::now() < end) {
		const int32_t r = link.receive(&byte, 1);
		if (r != 0) {
			return r;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return 0;
}

struct Link_pair {
	std::unique_ptr<Tcp_listener> listener;
	std::unique_ptr<Tcp_connection> guest;
	std::unique_ptr<Friend_connection> host;
};

Link_pair connect_pair(const std::string& address) {
	Link_pair p;
	{
		Captured_stdout out;
		p.listener = tcp_listen(0);
	}
	if (!p.listener) {
		return p;
	}
	p.guest = tcp_connect(address, p.listener->port(), 2000);
	if (p.guest) {
		p.host = accept_soon(*p.listener);
	}
	return p;
}

TEST(Tcp_link, CarriesBytesBothWaysAndSeesTheOtherSideClose) {
	for (const char* address : {"127.0.0.1", "::1", "localhost"}) {
		SCOPED_TRACE(address);
		Link_pair p = connect_pair(address);
		ASSERT_TRUE(p.listener);
		ASSERT_NE(p.listener->port(), 0);
		ASSERT_TRUE(p.guest);
		ASSERT_TRUE(p.host);
		EXPECT_EQ(p.host->failure_text(), "");

		char byte = 0;
		EXPECT_EQ(p.host->receive(&byte, 1), 0) << "nothing waiting is not a closed link";
		EXPECT_EQ(p.guest->send("hello", 5), 5);
		EXPECT_EQ(receive_soon(*p.host, 5), "hello");
		EXPECT_EQ(p.host->send("back", 4), 4);
		EXPECT_EQ(receive_soon(*p.guest, 4), "back");
		EXPECT_EQ(p.listener->accept(), nullptr) << "nobody else is waiting";

		// An orderly close is negative at the other end, not "nothing yet".
		p.guest->close();
		EXPECT_LT(first_answer(*p.host), 0);
		EXPECT_EQ(p.guest->send("x", 1), -1);
		EXPECT_EQ(p.guest->receive(&byte, 1), -1);
		p.guest->close(); // twice is harmless
		EXPECT_EQ(p.guest->socket(), -1);
	}
}

TEST(Tcp_link, ASendToAPeerThatHasGoneFailsWithoutStoppingTheProgram) {
	Link_pair p = connect_pair("127.0.0.1");
	ASSERT_TRUE(p.host);
	p.host.reset();
	// The first send may still be taken; the peer's reset then fails the next.
	const std::vector<char> block(4096, 'x');
	int32_t last = 0;
	const auto end = Clock::now() + std::chrono::seconds(5);
	while (last >= 0 && Clock::now() < end) {
		last = p.guest->send(block.data(), static_cast<int32_t>(block.size()));
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_LT(last, 0);
}

TEST(Tcp_link, AFullPeerTakesPartOfASendThenNothingWithoutBlocking) {
	Link_pair p = connect_pair("::1");
	ASSERT_TRUE(p.host);
	const std::vector<char> block(1 << 20, 'y');
	int64_t taken = 0;
	int32_t r = 1;
	// The host never reads; the buffers fill and a send takes nothing.
	for (int i = 0; i < 1000 && r > 0; i++) {
		r = p.guest->send(block.data(), static_cast<int32_t>(block.size()));
		if (r > 0) {
			taken += r;
		}
	}
	EXPECT_EQ(r, 0);
	EXPECT_GT(taken, 0);
	EXPECT_LT(taken, 1000LL * static_cast<int64_t>(block.size()));
	// What was taken arrives whole and in order.
	EXPECT_EQ(receive_soon(*p.host, static_cast<size_t>(taken)), std::string(static_cast<size_t>(taken), 'y'));
}

TEST(Tcp_link, ListensDualStackAndTakesIPv4OnTheSameSocket) {
	std::unique_ptr<Tcp_listener> listener;
	Captured_stdout out;
	listener = tcp_listen(0);
	ASSERT_TRUE(listener);
	EXPECT_EQ(out.text(), "Friend Mode: listening for IPv4 and IPv6\n");
	for (const char* address : {"127.0.0.1", "::1"}) {
		auto guest = tcp_connect(address, listener->port(), 2000);
		ASSERT_TRUE(guest) << address;
		EXPECT_TRUE(accept_soon(*listener)) << address;
	}
}

TEST(Tcp_link, AConnectToAFullBacklogEndsAtItsLimitAndPrintsNothing) {
	// A listener that never accepts, with the shortest queue: once it is
	// full the system drops further connection requests unanswered.
	const platform::Listen_result full = platform::socket_listen_any(0, 0);
	ASSERT_EQ(full.end, platform::Link_end::ok);
	const int port = platform::socket_port(full.socket);
	std::vector<std::unique_ptr<Tcp_connection>> queued;
	Captured_stderr err;
	Captured_stdout out;
	std::unique_ptr<Tcp_connection> late;
	Clock::duration took{};
	constexpr int limit_ms = 150;
	// The queue's length is the system's; fill it until a connect waits.
	for (int i = 0; i < 16; i++) {
		const auto start = Clock::now();
		late = tcp_connect("127.0.0.1", port, limit_ms);
		took = Clock::now() - start;
		if (!late) {
			break;
		}
		queued.push_back(std::move(late));
	}
	EXPECT_FALSE(late);
	EXPECT_GE(took, std::chrono::milliseconds(limit_ms - 10));
	EXPECT_LT(took, std::chrono::milliseconds(limit_ms + 2000)) << "the limit holds";
	EXPECT_FALSE(queued.empty());
	EXPECT_EQ(err.text(), "");
	EXPECT_EQ(out.text(), "");
	platform::socket_close(full.socket);
}

TEST(Tcp_link, FailuresSayOnlyWhatTheLinkItselfKnows) {
	// A port nobody listens on: refused at once, and the session says so.
	const platform::Listen_result probe = platform::socket_listen_any(0, 1);
	ASSERT_EQ(probe.end, platform::Link_end::ok);
	const int closed_port = platform::socket_port(probe.socket);
	platform::socket_close(probe.socket);
	{
		Captured_stderr err;
		EXPECT_FALSE(tcp_connect("127.0.0.1", closed_port, 2000));
		EXPECT_EQ(err.text(), "");
	}
	// Ports no address can have are not resolved.
	struct Case {
		int port;
		const char* line;
	} cases[] = {{70000, "Friend Mode: could not resolve 127.0.0.1\n"},
	             {-1, "Friend Mode: could not resolve 127.0.0.1\n"},
	             {0, "Friend Mode: could not resolve 127.0.0.1\n"}};
	for (const Case& c : cases) {
		Captured_stderr err;
		EXPECT_FALSE(tcp_connect("127.0.0.1", c.port, 100));
		EXPECT_EQ(err.text(), c.line) << c.port;
	}
	Captured_stderr err;
	EXPECT_FALSE(tcp_listen(65536));
	EXPECT_EQ(err.text(), "Friend Mode: could not resolve listen address\n");
	// The port of a listener of this run is taken while it listens.
	Captured_stdout out;
	auto first = tcp_listen(0);
	ASSERT_TRUE(first);
	EXPECT_FALSE(tcp_listen(first->port()));
	EXPECT_EQ(err.text(), "Friend Mode: could not resolve listen address\n") << "a taken port prints nothing here";
}

// Holds this process's file limit at its lowest free handle while it lives,
// so that the next socket the process makes fails.
class Out_of_handles {
public:
	Out_of_handles() {
		getrlimit(RLIMIT_NOFILE, &saved_);
		const int lowest_free = dup(0);
		close(lowest_free);
		rlimit tight = saved_;
		tight.rlim_cur = static_cast<rlim_t>(lowest_free);
		ok_ = lowest_free >= 0 && setrlimit(RLIMIT_NOFILE, &tight) == 0;
	}
	~Out_of_handles() { setrlimit(RLIMIT_NOFILE, &saved_); }
	bool ok() const { return ok_; }

private:
	rlimit saved_{};
	bool ok_ = false;
};

TEST(Tcp_link, AListenerThatCannotAcceptSaysSoOnceNotEveryPass) {
	Captured_stdout out;
	auto listener = tcp_listen(0);
	ASSERT_TRUE(listener);
	auto guest = tcp_connect("127.0.0.1", listener->port(), 2000);
	ASSERT_TRUE(guest);
	Captured_stderr err;
	{
		Out_of_handles tight;
		ASSERT_TRUE(tight.ok());
		// The session asks every pass; the guest stays queued meanwhile.
		for (int pass = 0; pass < 5; pass++) {
			EXPECT_EQ(listener->accept(), nullptr);
		}
	}
	EXPECT_EQ(err.text(), "Friend Mode: accept failed\n");
	EXPECT_TRUE(accept_soon(*listener)) << "the queued guest is taken once handles are free";
	auto second = tcp_connect("127.0.0.1", listener->port(), 2000);
	ASSERT_TRUE(second);
	{
		Out_of_handles tight;
		ASSERT_TRUE(tight.ok());
		EXPECT_EQ(listener->accept(), nullptr);
	}
	EXPECT_EQ(err.text(), "Friend Mode: accept failed\nFriend Mode: accept failed\n")
	    << "a failure after a success is told again";
}

TEST(Tcp_link, TheSocketsStartOnceForAllLinks) {
	EXPECT_TRUE(start_winsock());
	Link_pair a = connect_pair("127.0.0.1");
	Link_pair b = connect_pair("::1");
	EXPECT_TRUE(a.host && b.host);
	EXPECT_TRUE(start_winsock());
	(void)host_ipv4_addresses();
	EXPECT_EQ(platform::sockets_start_count(), 1);
}

TEST(Host_addresses, LoopbackAndRepeatsDropSharedRangeLast) {
	struct Case {
		std::vector<std::string> resolved;
		std::vector<std::string> listed;
	} cases[] = {
	    {{"127.0.1.1", "100.64.1.2", "192.168.1.10", "192.168.1.10", "10.0.0.5"},
	     {"192.168.1.10", "10.0.0.5", "100.64.1.2"}},
	    {{}, {}},
	    {{"127.0.0.1"}, {}},
	    {{"100.1.1.1", "100.2.2.2", "8.8.4.4", "100.1.1.1"}, {"8.8.4.4", "100.1.1.1", "100.2.2.2"}},
	    // Only the first three characters and the dot count.
	    {{"10.0.0.1", "1000.0.0.1", "100.0.0.1", "172.16.0.1"}, {"10.0.0.1", "1000.0.0.1", "172.16.0.1", "100.0.0.1"}},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(listed_ipv4_addresses(c.resolved), c.listed);
	}
	struct Order {
		std::vector<std::string> in;
		std::vector<std::string> out;
	} orders[] = {
	    {{"100.64.0.1", "192.168.0.2", "100.64.0.3", "10.1.1.1"}, {"192.168.0.2", "10.1.1.1", "100.64.0.1", "100.64.0.3"}},
	    {{"100.1.0.1", "100.1.0.2"}, {"100.1.0.1", "100.1.0.2"}},
	    {{"10.0.0.1", "127.0.0.1"}, {"10.0.0.1", "127.0.0.1"}},
	};
	for (Order& o : orders) {
		move_private_last(o.in);
		EXPECT_EQ(o.in, o.out);
	}
	for (const std::string& a : host_ipv4_addresses()) {
		EXPECT_NE(a.rfind("127.", 0), 0u) << a;
	}
}
} // namespace
