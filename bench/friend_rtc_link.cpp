// The lobby's WebRTC link against the loopback's own bound: a guest joined
// by code through the test lobby, its data channel polled as the session's
// pump polls it, beside a plain TCP echo over 127.0.0.1 in the same binary.
// Both ends of each link live in this process, each on webrtcbin of its own;
// the packets go over loopback UDP as between two processes.
#include "friend/lobby_guest.h"
#include "friend/lobby_room.h"
#include "support/test_lobby_rooms.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {
constexpr size_t record_size = 20;
constexpr size_t blob_size = 16u << 20;

// Both ends of one link, with the lobby they meet in. Members are destroyed in reverse order if
// the constructor throws, so the connections go before the room, and the room before the lobby it
// was opened on.
struct Rtc_pair {
	test_support::Test_lobby_rooms rooms{{}, test_support::local_stun_ice()};
	std::unique_ptr<Friend_lobby_host> room;
	std::unique_ptr<Friend_connection> guest;
	std::unique_ptr<Friend_connection> host;

	Rtc_pair() {
		// Set before the room and the guest are created, so that it already holds when their links
		// are set up.
		rtc_keep_to_loopback(true);
		std::string failure;
		room = open_lobby_room(rooms.url(), failure);
		if (!room) throw std::runtime_error(failure);
		// One ten-second deadline covers the waits for the code, the guest's arrival and the first
		// byte. Time spent connecting counts against it too, though accept() is still tried at
		// least once.
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (room->code().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		guest = Friend_rtc_connect(rooms.url(), room->code(), 20000, failure);
		if (!guest) throw std::runtime_error(failure);
		while (!(host = room->accept()) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		if (!host) throw std::runtime_error("no guest arrived");
		// Open once the first byte crosses.
		const char ping = 'p';
		while (guest->send(&ping, 1) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// Takes the ping off the link. Left there, it would count towards the first benchmark's
		// bytes, and move_bytes would return one byte early.
		char c;
		while (host->receive(&c, 1) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(50));
	}
};

// The benchmarks share this pair and fetch it before their loops, so joining the lobby is not
// timed. If the constructor throws, the next call tries again.
Rtc_pair& rtc_pair() {
	static Rtc_pair* pair = new Rtc_pair;  // webrtcbin's threads outlive static destruction
	return *pair;
}

// Pumps from's bytes to to, the reader draining as it goes, until count arrived.
void move_bytes(Friend_connection& from, Friend_connection& to, const std::vector<char>& data, size_t count) {
	// Both are running totals that may pass data.size(), as count can be larger than data, which
	// must not be empty. With 1 MiB of data and sent at 1.5 MiB, the next send starts at offset
	// 512 KiB and offers at most 512 KiB.
	size_t sent = 0, got = 0;
	std::vector<char> buffer(65536);
	// One thread serves both ends and never sleeps: a send or receive that returns 0 just leads to
	// another pass. Reading on each pass makes room for a sender whose queue is full. The link
	// must be empty on entry, and is empty again on return.
	while (got < count) {
		if (sent < count) {
			const int32_t n = from.send(data.data() + sent % data.size(),
			                            static_cast<int32_t>(std::min(count - sent, data.size() - sent % data.size())));
			if (n < 0) throw std::runtime_error("link ended");
			sent += static_cast<size_t>(n);
		}
		const int32_t r = to.receive(buffer.data(), static_cast<int32_t>(buffer.size()));
		if (r < 0) throw std::runtime_error("link ended");
		got += static_cast<size_t>(r);
	}
}

void BM_rtc_round_trip(benchmark::State& state) {
	Rtc_pair& pair = rtc_pair();
	const std::vector<char> record(record_size, 'r');
	for (auto _ : state) {
		// The reply starts only when the whole record has arrived, so an iteration is one full
		// round trip.
		move_bytes(*pair.guest, *pair.host, record, record_size);
		move_bytes(*pair.host, *pair.guest, record, record_size);
	}
	state.SetItemsProcessed(state.iterations());
}
// Wall time, because webrtcbin works on its own threads, which this thread's processor time would
// leave out.
BENCHMARK(BM_rtc_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_rtc_records(benchmark::State& state) {
	Rtc_pair& pair = rtc_pair();
	// The thousand records are offered as one run of 20,000 bytes, not in a send for each record.
	const std::vector<char> records(record_size * 1000, 'r');
	for (auto _ : state) {
		move_bytes(*pair.guest, *pair.host, records, records.size());
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_rtc_records)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_rtc_blob_16MiB(benchmark::State& state) {
	Rtc_pair& pair = rtc_pair();
	// One MiB, which move_bytes goes through sixteen times to reach blob_size.
	const std::vector<char> blob(1 << 20, 'b');
	for (auto _ : state) {
		move_bytes(*pair.guest, *pair.host, blob, blob_size);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob_size));
}
BENCHMARK(BM_rtc_blob_16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The anchor: a TCP echo over 127.0.0.1, blocking, one thread a side.
struct Tcp_echo {
	int client = -1;
	std::thread server;
	// The port is left at zero, so the system picks one and getsockname puts it into address for
	// the connect. Connecting before accept works in one thread because the listen queue completes
	// the handshake.
	Tcp_echo() {
		const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof address;
		::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
		::listen(listener, 1);
		::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
		client = ::socket(AF_INET, SOCK_STREAM, 0);
		::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
		const int peer = ::accept(listener, nullptr, nullptr);
		::close(listener);
		// Turns off Nagle's algorithm on both ends, so a 20-byte record is not held back to wait
		// for an acknowledgement.
		const int one = 1;
		setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
		setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
		// Takes peer by value, since the thread outlives the constructor. It echoes until the read
		// reports an end or an error, or a write falls short, then closes its socket.
		server = std::thread([peer] {
			char buffer[65536];
			for (;;) {
				const ssize_t n = ::read(peer, buffer, sizeof buffer);
				if (n <= 0) break;
				if (::write(peer, buffer, static_cast<size_t>(n)) != n) break;
			}
			::close(peer);
		});
		// A std::thread that is still joinable when destroyed ends the program; detaching avoids
		// that and needs no join.
		server.detach();
	}
	// Returns when count bytes have come back. Sends don't block and reads are mixed in, because
	// the echo thread stops reading while its own write is blocked; a client that only sent could
	// then stall both sides.
	void exchange(const char* data, size_t count) {
		std::vector<char> back(65536);
		size_t sent = 0, got = 0;
		while (got < count) {
			if (sent < count) {
				const ssize_t n = ::send(client, data + sent % (1 << 20), std::min<size_t>(count - sent, 65536), MSG_DONTWAIT);
				if (n > 0) sent += static_cast<size_t>(n);
			}
			// Once everything is sent, nothing is left to do but wait, so the read may block
			// instead of spinning.
			const ssize_t r = ::recv(client, back.data(), back.size(), sent < count ? MSG_DONTWAIT : 0);
			if (r > 0) got += static_cast<size_t>(r);
		}
	}
};

Tcp_echo& tcp_echo() {
	// Never deleted, so both TCP benchmarks use the same connection and its echo thread.
	static Tcp_echo* echo = new Tcp_echo;
	return *echo;
}

void BM_tcp_round_trip(benchmark::State& state) {
	const std::vector<char> record(record_size, 'r');
	for (auto _ : state) {
		tcp_echo().exchange(record.data(), record_size);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_tcp_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_tcp_blob_16MiB(benchmark::State& state) {
	const std::vector<char> blob(1 << 20, 'b');
	for (auto _ : state) {
		// The blob travels out and back before this returns, while the byte counter takes it once.
		tcp_echo().exchange(blob.data(), blob_size);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob_size));
}
BENCHMARK(BM_tcp_blob_16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace
