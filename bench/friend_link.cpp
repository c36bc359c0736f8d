// A 16 MiB blob from the session's send_blob through write_peer to the bytes
// at the other end of a loopback TCP link, beside the same 16 MiB written by
// hand to a plain pair of the same TCP links (16 KiB and 1 MiB a call),
// both in one thread that
// writes and reads in turn; and the two raced on processor time. The
// listener's line goes nowhere.
#include "friend/friend_session.h"
#include "friend/tcp_transport.h"
#include "support/friend_wire.h"
#include "support/paired_rate.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <vector>

namespace {
constexpr size_t blob_bytes = friend_blob_limit;

std::vector<uint8_t> world() {
	std::vector<uint8_t> bytes(blob_bytes);
	for (size_t i = 0; i < bytes.size(); ++i) {
		bytes[i] = static_cast<uint8_t>(i * 13 + i / 4093);
	}
	return bytes;
}

// Reads everything that waits; the count of bytes taken.
size_t drain(Friend_connection& link, std::vector<uint8_t>& into) {
	size_t got = 0;
	for (;;) {
		const int32_t n = link.receive(into.data(), static_cast<int32_t>(into.size()));
		if (n <= 0) {
			return got;
		}
		got += static_cast<size_t>(n);
	}
}

struct Quiet {
	std::ostringstream sink;
	std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
	~Quiet() { std::cout.rdbuf(saved); }
};

// A host whose one accepted guest is the far end of a loopback link.
struct Session_link {
	Quiet quiet;
	Friend_session session;
	std::unique_ptr<test_support::Friend_wire_link> link;
	std::vector<uint8_t> payload = world();
	std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
	Session_link() {
		session.set_role(1);
		link = std::make_unique<test_support::Friend_wire_link>(session, 1);
	}
	bool send() {
		session.send_blob(1, payload, -1, -1);
		Friend_peer& peer = *link->peer();
		size_t got = 0;
		while (got < friend_packet::size + payload.size()) {
			session.write_peer(peer);
			if (!peer.connection) {
				return false;
			}
			got += drain(link->far_end(), buffer);
		}
		return true;
	}
};

// The same bytes over a plain pair of the same links, offered in pieces of
// `piece` bytes (the session offers 16 KiB at a time).
struct Plain_link {
	explicit Plain_link(size_t piece_bytes = 1 << 20) : piece(piece_bytes) {}
	size_t piece;
	Quiet quiet;
	test_support::Tcp_pair pair = test_support::make_tcp_pair();
	std::vector<uint8_t> payload = world();
	std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
	bool send() {
		size_t sent = 0;
		size_t got = 0;
		while (got < payload.size()) {
			if (sent < payload.size()) {
				const int32_t n = pair.near->send(payload.data() + sent,
				                                  static_cast<int32_t>(std::min(payload.size() - sent, piece)));
				if (n < 0) {
					return false;
				}
				sent += static_cast<size_t>(n);
			}
			got += drain(*pair.far, buffer);
		}
		return true;
	}
};

void BM_friend_blob_16mib(benchmark::State& state) {
	Session_link link;
	for (auto _ : state) {
		if (!link.send()) {
			state.SkipWithError("the link broke");
			break;
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob_bytes));
}
BENCHMARK(BM_friend_blob_16mib)->Unit(benchmark::kMillisecond);

void BM_plain_tcp_same_bytes(benchmark::State& state) {
	Plain_link link(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		if (!link.send()) {
			state.SkipWithError("the link broke");
			break;
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob_bytes));
}
BENCHMARK(BM_plain_tcp_same_bytes)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Both in turn on processor time: the session's cost over the bare link
// (below 1 means slower).
void BM_blob_against_plain_tcp(benchmark::State& state) {
	Session_link ours;
	Plain_link theirs;
	for (auto _ : state) {
		const Paired_spread s = paired_cpu_rate([&] { ours.send(); }, blob_bytes, [&] { theirs.send(); }, blob_bytes, 9);
		report_spread(state, "blob_vs_tcp", s);
	}
}
BENCHMARK(BM_blob_against_plain_tcp)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
