// A 16 MiB blob from the session's send_blob through write_peer to the bytes
// at the other end of a loopback TCP link, beside the same 16 MiB written by
// hand to a plain pair of the same TCP links (16 KiB and 1 MiB a call),
// both in one thread that
// writes and reads in turn; and the two raced on processor time. The
// listener's line goes nowhere. At the end, the receiving side: records per
// second and the round trip of one record between two pumped sessions,
// beside the plain TCP pair of the same sizes; an idle poll of a host with
// 12 guests; and the round trip under a hostile flood.
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "friend/tcp_transport.h"
#include "support/friend_wire.h"
#include "support/hostile_peer.h"
#include "support/paired_rate.h"
#include "support/session_links.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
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

// ---- receiving and the pump ----
// Two sessions pumped in one thread over loopback TCP: a host and a guest
// it accepted, their lines swallowed; beside them the plain TCP pair of
// the same sizes.
namespace {
struct Pumped_pair {
	std::ostringstream sink;
	std::streambuf* saved_out = nullptr;
	std::streambuf* saved_err = nullptr;
	Friend_session host;
	std::vector<std::unique_ptr<Friend_session>> guests;
	uint16_t port = 0;
	explicit Pumped_pair(int guest_count = 1) {
		saved_out = std::cout.rdbuf(sink.rdbuf());
		saved_err = std::cerr.rdbuf(sink.rdbuf());
		host.own_name = "Host";
		host.max_guests = 16;
		if (!test_support::host_on_free_port(host, 45, port)) {
			return;
		}
		for (int i = 0; i < guest_count; i++) {
			auto g = std::make_unique<Friend_session>();
			g->own_name = "Guest" + std::to_string(i);
			if (!g->join("127.0.0.1", port, 45, "")) {
				return;
			}
			Friend_session* gp = g.get();
			guests.push_back(std::move(g));
			for (int pass = 0; pass < 10000 && !(gp->connected() && host.accepted_players().size() == guests.size());
			     pass++) {
				host.poll();
				gp->poll();
			}
		}
	}
	~Pumped_pair() {
		for (auto& g : guests) {
			g->reset();
		}
		host.reset();
		std::cout.rdbuf(saved_out);
		std::cerr.rdbuf(saved_err);
	}
	bool ready() const { return !guests.empty() && guests.front()->connected(); }
	Friend_session& guest() { return *guests.front(); }
};

constexpr int records_per_batch = 1000;

// The host's NPC positions to the guest, taken out as the game layer does.
bool send_record_batch(Pumped_pair& p) {
	for (int i = 0; i < records_per_batch; i++) {
		p.host.send_npc_position(i, i & 0xfff, 7, 1, i);
	}
	int taken = 0, npc = 0, x = 0, y = 0, lift = 0, w3 = 0;
	for (int pass = 0; pass < 100000 && taken < records_per_batch; pass++) {
		p.host.poll();
		p.guest().poll();
		while (p.guest().take_npc_position(npc, x, y, lift, w3)) {
			taken++;
		}
	}
	return taken == records_per_batch;
}

bool tcp_batch(test_support::Tcp_pair& pair, std::vector<uint8_t>& buffer) {
	size_t sent = 0, got = 0;
	const size_t total = buffer.size();
	for (int pass = 0; pass < 1000000 && got < total; pass++) {
		if (sent < total) {
			const int32_t n = pair.near->send(buffer.data() + sent, static_cast<int32_t>(total - sent));
			if (n < 0) {
				return false;
			}
			sent += static_cast<size_t>(n);
		}
		uint8_t in[16384];
		const int32_t r = pair.far->receive(in, sizeof in);
		if (r < 0) {
			return false;
		}
		got += static_cast<size_t>(r);
	}
	return got == total;
}

void BM_session_records_per_second(benchmark::State& state) {
	Pumped_pair p;
	if (!p.ready()) {
		state.SkipWithError("the guest was not accepted");
		return;
	}
	for (auto _ : state) {
		if (!send_record_batch(p)) {
			state.SkipWithError("records were lost");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations() * records_per_batch);
	state.SetBytesProcessed(state.iterations() * records_per_batch * 20);
}
BENCHMARK(BM_session_records_per_second);

void BM_tcp_records_same_bytes(benchmark::State& state) {
	test_support::Tcp_pair pair = test_support::make_tcp_pair();
	std::vector<uint8_t> buffer(records_per_batch * 20, 0x55);
	for (auto _ : state) {
		if (!tcp_batch(pair, buffer)) {
			state.SkipWithError("the pair broke");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations() * records_per_batch);
	state.SetBytesProcessed(state.iterations() * records_per_batch * 20);
}
BENCHMARK(BM_tcp_records_same_bytes);

// One record from the guest, one back from the host when it took it.
bool session_round_trip(Pumped_pair& p, Friend_session& guest) {
	guest.send_world_request();
	int player = 0;
	for (int pass = 0; pass < 1000000; pass++) {
		p.host.poll();
		// Every asker gets its answer; the guest waits for its own.
		while (p.host.take_world_request(&player)) {
			p.host.send_host_paused(false, player);
			p.host.poll();
		}
		guest.poll();
		bool paused = false;
		if (guest.take_host_paused(paused)) {
			return true;
		}
	}
	return false;
}

bool tcp_round_trip(test_support::Tcp_pair& pair) {
	uint8_t record[20] = {};
	for (Friend_connection* from : {pair.near.get(), pair.far.get()}) {
		Friend_connection* to = from == pair.near.get() ? pair.far.get() : pair.near.get();
		if (from->send(record, 20) != 20) {
			return false;
		}
		int32_t got = 0;
		for (int pass = 0; pass < 1000000 && got < 20; pass++) {
			const int32_t r = to->receive(record + got, 20 - got);
			if (r < 0) {
				return false;
			}
			got += r;
		}
		if (got != 20) {
			return false;
		}
	}
	return true;
}

void BM_session_round_trip(benchmark::State& state) {
	Pumped_pair p;
	if (!p.ready()) {
		state.SkipWithError("the guest was not accepted");
		return;
	}
	for (auto _ : state) {
		if (!session_round_trip(p, p.guest())) {
			state.SkipWithError("the round trip was lost");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_session_round_trip);

void BM_tcp_round_trip_20_bytes(benchmark::State& state) {
	test_support::Tcp_pair pair = test_support::make_tcp_pair();
	for (auto _ : state) {
		if (!tcp_round_trip(pair)) {
			state.SkipWithError("the pair broke");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_tcp_round_trip_20_bytes);

void BM_session_idle_poll_12_peers(benchmark::State& state) {
	Pumped_pair p(12);
	if (p.host.accepted_players().size() != 12) {
		state.SkipWithError("not every guest was accepted");
		return;
	}
	for (auto _ : state) {
		p.host.poll();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_session_idle_poll_12_peers);

// The good guest's round trip while a raw guest the host accepted sends
// world requests as fast as the link takes them, and a storm of links
// from another address presses on the validation places.
void BM_session_round_trip_under_flood(benchmark::State& state) {
	Pumped_pair p;
	if (!p.ready()) {
		state.SkipWithError("the guest was not accepted");
		return;
	}
	test_support::Raw_link flood(p.port, "127.0.0.2");
	flood.queue(test_support::wire_record(1, 45));
	test_support::Hostile_peer storm(test_support::Hostile_act::reconnect_storm, p.port, 45, 1, "127.0.0.3");
	std::vector<uint8_t> burst;
	for (int i = 0; i < 4096; i++) {
		test_support::append_bytes(burst, test_support::wire_record(36, 45));
	}
	uint64_t flooded = 0;
	for (auto _ : state) {
		if (flood.unsent() < burst.size()) {
			flood.queue(burst);
			flooded += burst.size();
		}
		flood.pump();
		flood.take_arrived();
		storm.step(Ticks::now_ms());
		if (!session_round_trip(p, p.guest())) {
			state.SkipWithError("the round trip was lost");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations());
	state.counters["flood_bytes"] = benchmark::Counter(static_cast<double>(flooded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_session_round_trip_under_flood);
} // namespace
