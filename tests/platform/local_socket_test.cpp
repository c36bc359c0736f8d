// The loopback sockets of the map-editor link: the socket table reader,
// the port file, and whole-buffer reads and sends that never wait past
// their limit.
#include "platform/local_socket.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Two loopback ends as /proc/net/tcp writes them: 127.0.0.1 is 0100007F on
// a little-endian machine, the address word printed as it lies in memory.
const char* const tcp_table =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:A1B2 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1 0\n"
    "   1: 0100007F:C350 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1001        0 12 1 0\n"
    "   2: 0100007F:A1B2 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 13 1 0\n"
    "   3: garbage\n"
    "   4: 0100007F:C351 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  12x4       0 14 1 0\n";
const char* const tcp6_table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:A1B2 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 15 1 0\n"
    "   1: 00000000000000000000000001000000:D432 0000000000000000FFFF00000100007F:A1B2 01 00000000:00000000 "
    "00:00000000 00000000  1003        0 16 1 0\n";

TEST(Socket_table, FindsTheOwnerOfTheSocketWithBothEnds) {
	const uint32_t lo = htonl(INADDR_LOOPBACK);
	const uint32_t other = htonl(0x7f000002);
	if (htonl(1) != 1) {
		// The fixture's address words are those of a little-endian machine.
		ASSERT_EQ(lo, 0x0100007fu);
	}
	struct Case {
		const char* table;
		uint32_t local;
		uint16_t local_port;
		uint32_t remote;
		uint16_t remote_port;
		long owner;
	} cases[] = {
	    {tcp_table, lo, 0xc350, lo, 0xa1b2, 1001},
	    {tcp_table, lo, 0xa1b2, lo, 0xc350, 0},
	    // The listener's line has no remote end; no line has these ends.
	    {tcp_table, lo, 0xa1b2, lo, 0xa1b2, -1},
	    {tcp_table, other, 0xc350, lo, 0xa1b2, -1},
	    {tcp_table, lo, 0xc350, lo, 0xa1b3, -1},
	    // A uid that is not a number is no owner.
	    {tcp_table, lo, 0xc351, lo, 0xa1b2, -1},
	    // IPv4-mapped ends in the IPv6 table; a plain IPv6 address is not one.
	    {tcp6_table, lo, 0xd431, lo, 0xa1b2, 1002},
	    {tcp6_table, htonl(0x01000000), 0xd432, lo, 0xa1b2, -1},
	    {"", lo, 0xc350, lo, 0xa1b2, -1},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(platform::socket_table_owner(c.table, c.local, c.local_port, c.remote, c.remote_port), c.owner)
		    << std::hex << c.local_port << " " << c.remote_port;
	}
	// A table cut inside a line.
	const std::string cut = std::string(tcp_table).substr(0, 200);
	EXPECT_EQ(platform::socket_table_owner(cut, lo, 0xc350, lo, 0xa1b2), -1);
}

struct Connected {
	int listener = -1;
	int client = -1;
	int server = -1;
	Connected() {
		listener = platform::tcp_socket();
		EXPECT_TRUE(platform::socket_bind_loopback(listener, 0));
		EXPECT_TRUE(platform::socket_listen(listener, 1));
		client = platform::tcp_socket();
		EXPECT_TRUE(platform::socket_connect_loopback(client, platform::socket_local_port(listener)));
		EXPECT_EQ(platform::socket_wait_readable(listener, 5000), 1);
		server = platform::socket_accept(listener);
		EXPECT_GE(server, 0);
	}
	~Connected() {
		for (int s : {listener, client, server}) {
			platform::socket_close(s);
		}
	}
};

TEST(Local_socket, APeerOfThisUserIsKnownAsOne) {
	Connected c;
	EXPECT_TRUE(platform::peer_is_current_user(c.server));
	EXPECT_TRUE(platform::peer_is_current_user(c.client));
	// Not a connected socket.
	EXPECT_FALSE(platform::peer_is_current_user(c.listener));
	int pair[2];
	ASSERT_TRUE(platform::socket_pair(pair));
	EXPECT_FALSE(platform::peer_is_current_user(pair[0])) << "not a loopback TCP socket";
	platform::socket_close(pair[0]);
	platform::socket_close(pair[1]);
}

TEST(Local_socket, WholeReadsSayHowTheyEnded) {
	Connected c;
	const unsigned char bytes[5] = {1, 2, 3, 4, 5};
	ASSERT_TRUE(platform::socket_send_all(c.client, bytes, 3, 1000));
	unsigned char got[5] = {};
	// What came is taken, the rest is not waited for with no time left.
	ASSERT_EQ(platform::socket_wait_readable(c.server, 5000), 1);
	platform::Read_result r = platform::socket_receive_all(c.server, got, 5, 0);
	EXPECT_EQ(r.end, platform::Read_end::timed_out);
	EXPECT_EQ(r.got, 3u);
	EXPECT_EQ(platform::socket_peek(c.server, got, 1), -1) << "nothing left to peek";

	ASSERT_TRUE(platform::socket_send_all(c.client, bytes, 5, 1000));
	ASSERT_EQ(platform::socket_wait_readable(c.server, 5000), 1);
	EXPECT_EQ(platform::socket_peek(c.server, got, 1), 1);
	r = platform::socket_receive_all(c.server, got, 5, 5000);
	EXPECT_EQ(r.end, platform::Read_end::complete);
	EXPECT_EQ(std::vector<unsigned char>(got, got + 5), std::vector<unsigned char>(bytes, bytes + 5));

	ASSERT_TRUE(platform::socket_send_all(c.client, bytes, 2, 1000));
	platform::socket_close(c.client);
	c.client = -1;
	r = platform::socket_receive_all(c.server, got, 5, 5000);
	EXPECT_EQ(r.end, platform::Read_end::closed);
	EXPECT_EQ(r.got, 2u);
	EXPECT_EQ(platform::socket_receive_all(-1, got, 1, 0).end, platform::Read_end::failed);
}

TEST(Local_socket, ASendToAPeerThatNeverReadsGivesUpAtTheLimit) {
	Connected c;
	const std::vector<unsigned char> block(64 * 1024, 7);
	// The socket buffers fill; then a send with no time left fails at once
	// instead of blocking.
	int sent = 0;
	while (sent < 4096 && platform::socket_send_all(c.server, block.data(), block.size(), 0)) {
		++sent;
	}
	EXPECT_LT(sent, 4096) << "the buffers never filled";
	EXPECT_FALSE(platform::socket_send_all(c.server, block.data(), 1, 0));
	platform::socket_close(c.client);
	c.client = -1;
	EXPECT_FALSE(platform::socket_send_all(c.server, block.data(), block.size(), 1000)) << "the peer is gone";
	EXPECT_FALSE(platform::socket_send_all(-1, block.data(), 1, 0));
}

mode_t mode_of(const fs::path& path) {
	struct stat st {};
	EXPECT_EQ(::lstat(path.c_str(), &st), 0);
	return st.st_mode;
}

TEST(Port_file, HoldsThePortHighByteFirstForThisUserOnly) {
	test_support::Temp_dir dir;
	const fs::path path = dir.path() / "orvanserver";
	platform::Published_file file;
	ASSERT_TRUE(platform::publish_port_file(path.string(), 0xc351, file));
	EXPECT_EQ(test_support::read_file(path), (std::vector<uint8_t>{0xc3, 0x51}));
	EXPECT_EQ(mode_of(path) & 0777, 0600u);
	uint16_t port = 0;
	EXPECT_EQ(platform::read_port_file(path.string(), port), 2);
	EXPECT_EQ(port, 0xc351);
	platform::withdraw_port_file(file);
	EXPECT_FALSE(fs::exists(path));
	EXPECT_FALSE(file.open);
	EXPECT_EQ(platform::read_port_file(path.string(), port), -1);
	dir.write("short", std::vector<uint8_t>{1});
	EXPECT_EQ(platform::read_port_file((dir.path() / "short").string(), port), 1);
	// No temporary is left behind.
	EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Port_file, AStaleFileOrAPlantedLinkIsReplacedNotFollowed) {
	test_support::Temp_dir dir;
	const fs::path path = dir.path() / "orvanserver";
	// A stale file of an earlier run, readable by all.
	dir.write("orvanserver", std::vector<uint8_t>{9, 9, 9, 9});
	fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
	platform::Published_file file;
	ASSERT_TRUE(platform::publish_port_file(path.string(), 258, file));
	EXPECT_EQ(test_support::read_file(path), (std::vector<uint8_t>{1, 2}));
	EXPECT_EQ(mode_of(path) & 0777, 0600u);
	platform::withdraw_port_file(file);

	// A link to a file elsewhere: the link goes, its target stays as it was.
	const std::string target = dir.write("victim", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
	fs::create_symlink(target, path);
	ASSERT_TRUE(platform::publish_port_file(path.string(), 258, file));
	EXPECT_TRUE(S_ISREG(mode_of(path)));
	EXPECT_EQ(test_support::read_file(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

	// A newer file written over ours meanwhile is not removed with ours.
	platform::Published_file newer;
	ASSERT_TRUE(platform::publish_port_file(path.string(), 259, newer));
	platform::withdraw_port_file(file);
	EXPECT_EQ(test_support::read_file(path), (std::vector<uint8_t>{1, 3}));
	platform::withdraw_port_file(newer);
	EXPECT_FALSE(fs::exists(path));

	// No folder to write in.
	EXPECT_FALSE(platform::publish_port_file((dir.path() / "none" / "orvanserver").string(), 258, file));
	EXPECT_FALSE(file.open);
}

TEST(Port_file, AnotherUsersFileIsLeftAlone) {
	if (::getuid() != 0) {
		GTEST_SKIP() << "making a file of another user needs root";
	}
	test_support::Temp_dir dir;
	const std::string path = dir.write("orvanserver", std::vector<uint8_t>{1, 2});
	ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
	platform::Published_file file;
	EXPECT_FALSE(platform::publish_port_file(path, 999, file));
	EXPECT_EQ(test_support::read_file(path), (std::vector<uint8_t>{1, 2}));
}

// A program that ends with its port files still published removes them on
// the way out, and ends cleanly doing so.
TEST(Port_file, StillPublishedAtExitItIsRemoved) {
	test_support::Temp_dir dir;
	const fs::path first = dir.path() / "orvanserver";
	const fs::path second = dir.path() / "second";
	const test_support::Child_result r = test_support::run_in_child([&] {
		platform::Published_file a;
		platform::Published_file b;
		if (!platform::publish_port_file(first.string(), 258, a) ||
		    !platform::publish_port_file(second.string(), 259, b)) {
			return 3;
		}
		std::exit(0);
	});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_FALSE(fs::exists(first));
	EXPECT_FALSE(fs::exists(second));
}

} // namespace

namespace {
TEST(Link_socket, AConnectTakesOnlyTheAddressesOfItsFamily) {
	const platform::Listen_result listening = platform::socket_listen_any(0, 4);
	ASSERT_EQ(listening.end, platform::Link_end::ok);
	ASSERT_TRUE(listening.dual_stack);
	const int port = platform::socket_port(listening.socket);
	ASSERT_NE(port, 0);
	using platform::Address_family;
	using platform::Link_end;
	struct Case {
		const char* host;
		Address_family family;
		Link_end end;
	} cases[] = {
	    {"127.0.0.1", Address_family::any, Link_end::ok},
	    {"::1", Address_family::any, Link_end::ok},
	    {"127.0.0.1", Address_family::ipv4, Link_end::ok},
	    {"::1", Address_family::ipv4, Link_end::unresolved},
	};
	for (const Case& c : cases) {
		const platform::Connect_result r = platform::socket_connect_bounded(c.host, port, 2000, c.family);
		EXPECT_EQ(r.end, c.end) << c.host;
		EXPECT_EQ(r.socket >= 0, c.end == Link_end::ok) << c.host;
		platform::socket_close(r.socket);
	}
	platform::socket_close(listening.socket);
}

TEST(Link_socket, BlockingTimeoutsEndAReadThatGetsNothing) {
	const platform::Listen_result listening = platform::socket_listen_any(0, 4);
	ASSERT_EQ(listening.end, platform::Link_end::ok);
	const platform::Connect_result r =
	    platform::socket_connect_bounded("127.0.0.1", platform::socket_port(listening.socket), 2000);
	ASSERT_EQ(r.end, platform::Link_end::ok);
	char byte = 0;
	// Never blocking: nothing there is "not now" at once.
	EXPECT_EQ(platform::socket_receive(r.socket, &byte, 1), -1);
	EXPECT_TRUE(platform::socket_would_block(platform::socket_error()));
	// Waiting, but only so long.
	ASSERT_TRUE(platform::socket_set_blocking_timeouts(r.socket, 50));
	EXPECT_EQ(platform::socket_receive(r.socket, &byte, 1), -1);
	EXPECT_TRUE(platform::socket_would_block(platform::socket_error()));
	platform::socket_close(r.socket);
	platform::socket_close(listening.socket);
}
} // namespace
