// The public-address query against a test lobby on 127.0.0.1 with
// certificates of its own, and the rules of lobby addresses and codes.
#include "friend/public_address.h"
#include "platform/local_socket.h"
#include "support/temp_dir.h"
#include "support/test_lobby.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using test_support::Ip_answer;
using test_support::Test_ca;
using test_support::Test_lobby;
using test_support::Test_lobby_options;

// The request is compared byte for byte, so a changed, added or reordered header fails the test.
// The Host line carries no port, although the query connects to whatever port the test lobby was
// given.
const char* const expected_request =
    "GET /ip HTTP/1.1\r\nHost: localhost\r\nUser-Agent: Orvan-Friend-Mode\r\nConnection: close\r\n\r\n";

// Points the certificate bundle at a file while it lives.
class Bundle_file {
public:
	// The old value is copied into a string before setenv runs, because the pointer from getenv
	// may no longer be valid once the variable changes.
	explicit Bundle_file(const std::string& path) {
		if (const char* old = std::getenv("RTC_CA_FILE")) {
			saved_ = old;
			had_ = true;
		}
		setenv("RTC_CA_FILE", path.c_str(), 1);
	}
	// Puts back what the constructor found, so these objects can be nested: when an inner one
	// goes, the outer one's path is in force again. The bundle test below relies on this for its
	// last query.
	~Bundle_file() {
		if (had_) {
			setenv("RTC_CA_FILE", saved_.c_str(), 1);
		} else {
			unsetenv("RTC_CA_FILE");
		}
	}

private:
	std::string saved_;
	// Kept apart from saved_ because a variable that was set to an empty text must be set to that
	// again, while one that did not exist must be removed.
	bool had_ = false;
};

// A lobby whose certificate the bundle trusts, for "localhost".
struct Trusted_lobby {
	// The order of these members matters, since they are built from top to bottom: the directory
	// must exist before bundle names a path in it, and ca must be ready before the constructor's
	// initialiser issues the lobby's certificate from it. On destruction the lobby goes first and
	// the directory last.
	test_support::Temp_dir dir;
	Test_ca ca;
	std::string bundle = dir.str() + "/ca.pem";
	Bundle_file bundle_env{bundle};
	Test_lobby lobby;
	explicit Trusted_lobby(Ip_answer answer, const std::string& name = "localhost")
	    : lobby(options(ca, answer, name)) {
		// The file is written after the lobby has been built, which is early enough because the
		// tests query it once the constructor has returned.
		ca.write_bundle(bundle);
	}
	// Static because it runs while the lobby member is still being initialised; it works from its
	// arguments alone.
	static Test_lobby_options options(const Test_ca& ca, Ip_answer answer, const std::string& name) {
		Test_lobby_options o;
		o.identity = ca.issue(name);
		o.ip = std::move(answer);
		return o;
	}
	std::string port() const { return std::to_string(lobby.port()); }
};

TEST(Lobby_address, ACodeIsLettersThenOneToFourDigits) {
	// Whitespace at either end is dropped, and one space or one hyphen may stand between letters
	// and digits. So "ab 12" is a code, but "ab--12", "ab 1 2" and a tab in the middle are not.
	// Five digits are too many even after a hyphen, and a letter outside ASCII is refused.
	struct Case {
		const char* text;
		bool code;
	} cases[] = {
	    {"ABC-1234", true}, {"ab 12", true},      {"ab1", true},         {"  XY-0042 \n", true},
	    {"\tqq9\r\n", true}, {"abcdefgh12", true}, {"a1234", false},      {"12345", false},
	    {"abc-", false},    {"abc", false},       {"1234abc", false},    {"192.168.1.10", false},
	    {"", false},        {"   ", false},       {"ab-12345", false},   {"ab--12", false},
	    {"ab 1 2", false},  {"ab-12x", false},    {"lobby.example", false}, {"ab_12", false},
	    {"ab12 ", true},    {" \t", false},       {"ab\t12", false},     {"ÄB12", false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(is_lobby_code(c.text), c.code) << '"' << c.text << '"';
	}
}

TEST(Lobby_address, NormalisingPutsTheSchemeInFrontAndTakesPlainWebSocketsOnlyToThisMachine) {
	struct Case {
		const char* address;
		const char* url;
		const char* failure;
	} cases[] = {
	    {"wss://lobby.example/ / \n", "wss://lobby.example", ""},
	    {"lobby.example:8443", "wss://lobby.example:8443", ""},
	    {"", "wss://", ""},
	    {"///", "wss://", ""},
	    {"ws://localhost:9000", "ws://localhost:9000", ""},
	    {"ws://127.0.0.1", "ws://127.0.0.1", ""},
	    {"ws://[::1]:80/", "ws://[::1]:80", ""},
	    {"ws://localhostevil.example", "", "The lobby address must start with wss://"},
	    {"ws://127.0.0.10:80", "", "The lobby address must start with wss://"},
	    {"ws://lobby.example", "", "The lobby address must start with wss://"},
	    {"https://lobby.example", "", "The lobby address must start with wss://"},
	    {"WSS://lobby.example", "", "The lobby address must start with wss://"},
	};
	for (const Case& c : cases) {
		std::string failure;
		EXPECT_EQ(normalise_lobby_url(c.address, failure), c.url) << c.address;
		EXPECT_EQ(failure, c.failure) << c.address;
	}
}

TEST(Lobby_address, TheQueryGoesToTheHostNameAlone) {
	struct Case {
		const char* url;
		const char* host;
	} cases[] = {
	    {"wss://lobby.example:8443/rooms/x", "lobby.example"},
	    {"wss://lobby.example/x:1", "lobby.example"},
	    {"wss://lobby.example", "lobby.example"},
	    {"wss://", ""},
	    {"ws://localhost:9000", ""},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(lobby_host_name(c.url), c.host) << c.url;
	}
}

TEST(Lobby_address, TheAnswerIsTakenOnlyAsAPlainIPv4Address) {
	const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
	struct Case {
		std::string answer;
		const char* address;
	} cases[] = {
	    {ok + "203.0.113.7\r\n", "203.0.113.7"},
	    {ok + "0.0.0.0", "0.0.0.0"},
	    {ok + "255.255.255.255 \n\t", "255.255.255.255"},
	    {"HTTP/1.1 404 Not Found\r\n\r\n203.0.113.7", ""},
	    {"HTTP/1.0 200 OK\r\n\r\n203.0.113.7", ""},
	    {"HTTP/1.1 200 OK\r\n203.0.113.7", ""},
	    {ok + "2001:db8::1", ""},
	    {ok + std::string(46, '1'), ""},
	    {ok, ""},
	    {ok + "\r\n", ""},
	    // Hexadecimal text, wrong counts of parts and octets out of range
	    // are no IPv4 address, whatever their characters.
	    {ok + "dead.beef", ""},
	    {ok + "abcdef", ""},
	    {ok + "1.2.3", ""},
	    {ok + "1.2.3.4.5", ""},
	    {ok + "256.1.1.1", ""},
	    {ok + "1.2.3.1000", ""},
	    {ok + "1..2.3", ""},
	    {ok + ".1.2.3", ""},
	    {ok + "1.2.3.4.", ""},
	    {ok + "01.2.3.4", ""},
	    {ok + " 1.2.3.4", ""},
	    {ok + "1.2.3.4\r\nX", ""},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(public_address_from_answer(c.answer), c.address) << c.answer;
	}
}

TEST(Public_address, AsksTheLobbyOnceWithTheExactRequestAndTakesOnlyAPlainAddress) {
	struct Case {
		int status;
		std::string body;
		const char* address;
	} cases[] = {
	    {200, "198.51.100.23\n", "198.51.100.23"},
	    {404, "198.51.100.23\n", ""},
	    {200, "2001:db8::17\n", ""},
	    {200, std::string(46, '7'), ""},
	    {200, "cafe.beef", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.body);
		// Each case gets a lobby of its own, so the count below starts from zero. It must be
		// exactly one even for the 404 and the unusable bodies: a bad answer is not asked for
		// again.
		Trusted_lobby t({c.status, c.body});
		EXPECT_EQ(fetch_public_address("localhost", t.port(), 5000), c.address);
		EXPECT_EQ(t.lobby.ip_requests(), 1);
		EXPECT_EQ(t.lobby.last_request(), expected_request);
	}
}

TEST(Public_address, AServerTheBundleDoesNotVouchForGetsNoRequest) {
	struct Case {
		const char* what;
		bool foreign_ca;
		const char* name;
	} cases[] = {
	    {"a foreign authority", true, "localhost"},
	    {"another host name", false, "lobby.example"},
	    {"an address, not the name asked for", false, "127.0.0.1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		test_support::Temp_dir dir;
		Test_ca trusted;
		Test_ca other("Another test CA");
		const std::string bundle = dir.str() + "/ca.pem";
		trusted.write_bundle(bundle);
		Bundle_file env(bundle);
		Test_lobby_options o;
		// The foreign authority issues a certificate for the right name, and the other two cases
		// use the trusted authority with a wrong name, so each case fails for a single reason.
		o.identity = (c.foreign_ca ? other : trusted).issue(c.name);
		o.ip = {200, "198.51.100.23\n"};
		Test_lobby lobby(o);
		EXPECT_EQ(fetch_public_address("localhost", std::to_string(lobby.port()), 5000), "");
		// One connection shows that the query did reach the server; no request beside it shows
		// that the certificate was refused before anything was asked.
		EXPECT_EQ(lobby.connections(), 1);
		EXPECT_EQ(lobby.ip_requests(), 0);
	}
}

TEST(Public_address, NoBundleNoPortOrNoNameFailsWithoutTLS) {
	Trusted_lobby t({200, "198.51.100.23\n"});
	{
		Bundle_file missing(t.dir.str() + "/missing.pem");
		// A path to a file that does not exist counts as no bundle at all, whereas the junk file
		// below is still returned as the path and fails later, when its contents are needed.
		EXPECT_EQ(ca_bundle_path(), "");
		EXPECT_EQ(fetch_public_address("localhost", t.port(), 5000), "");
	}
	{
		// A file that is no bundle.
		const std::string junk = t.dir.write("junk.pem", std::string("not a certificate\n"));
		Bundle_file env(junk);
		EXPECT_EQ(ca_bundle_path(), junk);
		EXPECT_EQ(fetch_public_address("localhost", t.port(), 5000), "");
	}
	EXPECT_EQ(t.lobby.ip_requests(), 0);
	// A port is digits only, from 1 to 65535: 0 and 65536 lie just outside, and "44x" must not be
	// read as 44.
	for (const char* port : {"", "0", "65536", "44x", "-1", "123456"}) {
		EXPECT_EQ(fetch_public_address("localhost", port, 5000), "") << port;
	}
	EXPECT_EQ(fetch_public_address("", t.port(), 5000), "");
	EXPECT_EQ(t.lobby.ip_requests(), 0);
	EXPECT_EQ(ca_bundle_path(), t.bundle);
	// The same lobby answers once the bundle, the port and the name are right, so the failures
	// above came from what each call was given and not from a lobby that was down.
	EXPECT_EQ(fetch_public_address("localhost", t.port(), 5000), "198.51.100.23");
}

TEST(Public_address, AServerThatStallsIsLeftAtTheTimeLimit) {
	// The answer comes long after the query's limit for a read.
	Trusted_lobby t({200, "198.51.100.23\n", 3000});
	const auto start = Clock::now();
	EXPECT_EQ(fetch_public_address("localhost", t.port(), 200), "");
	// The bound lies between the 200 ms limit and the 3000 ms delay, so a query that waited for
	// the answer would miss it, while a slow machine still has room.
	EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
	EXPECT_EQ(t.lobby.ip_requests(), 1);
}

TEST(Public_address, TheConnectIsBoundedByTheSameLimit) {
	// A listener that never accepts, its queue full: connects go unanswered.
	const platform::Listen_result full = platform::socket_listen_any(0, 0);
	ASSERT_EQ(full.end, platform::Link_end::ok);
	const int port = platform::socket_port(full.socket);
	std::vector<platform::Connect_result> queued;
	// Connects until one is not taken within 100 ms, which marks the queue as full. The successful
	// ones are kept open until the end of the test so that they go on filling it.
	for (int i = 0; i < 16; i++) {
		const platform::Connect_result r = platform::socket_connect_bounded("127.0.0.1", port, 100);
		if (r.end != platform::Link_end::ok) {
			break;
		}
		queued.push_back(r);
	}
	const auto start = Clock::now();
	EXPECT_EQ(fetch_public_address("localhost", std::to_string(port), 200), "");
	EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
	for (const platform::Connect_result& r : queued) {
		platform::socket_close(r.socket);
	}
	platform::socket_close(full.socket);
}

TEST(Public_address_Threads, AQueryAnswersOnItsThreadOnce) {
	Trusted_lobby t({200, "192.0.2.44\n"});
	Public_address_query query;
	EXPECT_FALSE(query.known());
	ASSERT_TRUE(query.start("localhost", t.port()));
	// The second start is refused whether or not the first has finished, and the request count at
	// the end confirms that no second query went out.
	EXPECT_FALSE(query.start("localhost", t.port())) << "once per query";
	ASSERT_TRUE(Public_address_query::wait(query.finished(), 10000));
	EXPECT_TRUE(query.known());
	EXPECT_EQ(query.address(), "192.0.2.44");
	EXPECT_EQ(t.lobby.ip_requests(), 1);
}

TEST(Public_address_Threads, AQueryOutlivesItsOwner) {
	Trusted_lobby t({200, "192.0.2.45\n", 150});
	// Taken from the query while it still exists; this shared object is what lets the test wait
	// for the thread after the query is gone. The 150 ms delay gives the block time to end before
	// the answer comes.
	std::shared_ptr<Public_address_query::Finished> finished;
	{
		Public_address_query query;
		ASSERT_TRUE(query.start("localhost", t.port()));
		finished = query.finished();
	}
	// The thread ends after its owner and touches nothing the owner freed.
	EXPECT_TRUE(Public_address_query::wait(finished, 10000));
	EXPECT_EQ(t.lobby.ip_requests(), 1);
}

TEST(Public_address_Threads, TheRunsQueryStartsOnceEvenAfterAFailure) {
	// Not a wss:// lobby: nothing starts.
	Friend_ask_public_ip("ws://127.0.0.1:9");
	EXPECT_FALSE(public_address_known());
	// An empty address becomes "wss://" with no host: the query fails at
	// once and is known, with no address.
	Friend_ask_public_ip("");
	const auto end = Clock::now() + std::chrono::seconds(10);
	while (!public_address_known() && Clock::now() < end) {
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_TRUE(public_address_known());
	// Known means that the query is over, not that it succeeded, so an empty address beside it
	// stands for a failure.
	EXPECT_EQ(lobby_public_address(), "");
}
} // namespace
