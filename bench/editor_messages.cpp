// The map editor's whole-map requests over a full synthetic map (every one
// of the 36,864 chunks made, its superchunks read): the path-egg search
// (message 54) for a path no egg has, which scans every chunk, and the used
// shapes (message 26); beside a plain walk over the objects of the same
// chunks in the same binary. And one status request handled and answered
// over a socket pair. The engine's lines go nowhere.
#include "objs/chunks.h"
#include "platform/local_socket.h"
#include "support/editor_record_fixtures.h"
#include "support/paired_rate.h"
#include "support/synthetic_world.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"
#include "tools/editor_server.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

// The world with every chunk made and the link to an editor in map-edit
// mode; frames are handed to the dispatcher one at a time.
struct Session {
	std::ostringstream sink;
	std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
	test_support::Synthetic_world world;
	int sockets[2] = {-1, -1};
	Session() {
		world.load();
		World_map& map = world.map();
		for (int s = 0; s < 144; s++) {
			map.read_superchunk(s);
		}
		for (int cy = 0; cy < 192; cy++) {
			for (int cx = 0; cx < 192; cx++) {
				map.get_chunk(cx, cy);
			}
		}
		platform::socket_pair(sockets);
		editor_set_client_socket(sockets[0]);
		cheat.map_edit_mode = true;
	}
	~Session() {
		cheat.map_edit_mode = false;
		editor_set_client_socket(-1);
		platform::socket_close(sockets[0]);
		platform::socket_close(sockets[1]);
		std::cout.rdbuf(saved);
	}
	// One frame handled; the reply, when one is awaited, read whole.
	bool exchange(const Bytes& frame, bool replied) {
		if (!platform::socket_send_all(sockets[1], frame.data(), frame.size(), 1000)) {
			return false;
		}
		editor_dispatch_message(&editor_client_state);
		sink.str({});
		return !replied || test_support::read_editor_frame(sockets[1], 1000).first >= 0;
	}
	long plain_walk() {
		long objects = 0;
		World_map& map = world.map();
		for (int cy = 0; cy < 192; cy++) {
			for (int cx = 0; cx < 192; cx++) {
				map.get_chunk(cx, cy)->walk_objects([&objects](Game_object*) { objects++; });
			}
		}
		return objects;
	}
};

const Bytes seek_path = test_support::editor_frame(54, {200, 0});
const Bytes used_shapes = test_support::editor_frame(26, {});
const Bytes status = test_support::editor_frame(6, {});

void run(benchmark::State& state, const Bytes& frame, bool replied) {
	Session session;
	for (auto _ : state) {
		if (!session.exchange(frame, replied)) {
			state.SkipWithError("the link broke");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * 36864);
}

void BM_seek_path_egg_full_map(benchmark::State& state) {
	run(state, seek_path, false);
}
BENCHMARK(BM_seek_path_egg_full_map)->Unit(benchmark::kMillisecond);

void BM_used_shapes_full_map(benchmark::State& state) {
	run(state, used_shapes, true);
}
BENCHMARK(BM_used_shapes_full_map)->Unit(benchmark::kMillisecond);

void BM_plain_chunk_walk(benchmark::State& state) {
	Session session;
	for (auto _ : state) {
		benchmark::DoNotOptimize(session.plain_walk());
	}
	state.SetItemsProcessed(state.iterations() * 36864);
}
BENCHMARK(BM_plain_chunk_walk)->Unit(benchmark::kMillisecond);

void BM_status_request(benchmark::State& state) {
	Session session;
	for (auto _ : state) {
		if (!session.exchange(status, true)) {
			state.SkipWithError("the link broke");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_status_request);

// Each search against the plain walk on processor time, in turn: the ratio
// is the walk's speed over the search's (below 1: the search is slower).
void BM_searches_against_walk(benchmark::State& state) {
	Session session;
	for (auto _ : state) {
		report_spread(state, "seek_path_vs_walk",
		              paired_cpu_rate([&] { session.exchange(seek_path, false); }, 36864,
		                              [&] { benchmark::DoNotOptimize(session.plain_walk()); }, 36864, 9));
		report_spread(state, "used_shapes_vs_walk",
		              paired_cpu_rate([&] { session.exchange(used_shapes, true); }, 36864,
		                              [&] { benchmark::DoNotOptimize(session.plain_walk()); }, 36864, 9));
	}
}
BENCHMARK(BM_searches_against_walk)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
