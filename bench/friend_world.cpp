// Friend Mode's world in step: the host's replication tick over the 49
// chunks round the Avatar, each holding 100 objects (ten bags of nine
// stones), with nothing changed, so that every chunk is listed, sorted and
// hashed and none is sent; beside it a plain copy of the same record bytes.
// (The world sent at join over loopback TCP waits for the session's TCP
// link.)
#include "actors/actor.h"
#include "friend/friend_session.h"
#include "friend/replication.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "support/actor_fixtures.h"
#include "support/friend_wire.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace t = test_support;
namespace ws = test_support::world_shape;

namespace {
constexpr int centre_chunk = 8;
constexpr int bags_per_chunk = 10;
constexpr int stones_per_bag = 9;

struct Replicated_world {
	Replicated_world() {
		SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
		world = std::make_unique<t::Actor_world>();
		world->window().get_map()->read_superchunk(0);
		avatar = world->make_avatar();
		avatar->move(centre_chunk * 16 + 8, centre_chunk * 16 + 8, 0);
		for (int cy = centre_chunk - 3; cy <= centre_chunk + 3; ++cy) {
			for (int cx = centre_chunk - 3; cx <= centre_chunk + 3; ++cx) {
				for (int b = 0; b < bags_per_chunk; ++b) {
					auto bag = world->world().place<Container_game_object>(ws::bag, cx * 16 + b, cy * 16 + 3, 0);
					bag->set_quality(b);
					for (int s = 0; s < stones_per_bag; ++s) {
						auto stone = world->item(ws::stone, 0, s);
						bag->add(stone.get(), true);
					}
					bags.push_back(bag);
				}
			}
		}
		Friend_session& session = friend_session();
		session.reset();
		session.set_role(1);
		session.set_connected(true);
		link = std::make_unique<t::Friend_wire_link>(session, 1);
		clear_replication_hashes();
		replicate_chunks(false);
		link->take();
		for (const int index : chunks_near_players()) {
			World_chunk* chunk = world->window().get_map()->find_chunk(index % c_num_chunks, index / c_num_chunks);
			for (const Byte_record& record : chunk_sync_records(*chunk)) {
				record_bytes += record.size();
			}
		}
	}
	std::unique_ptr<t::Actor_world> world;
	std::shared_ptr<Actor> avatar;
	std::vector<std::shared_ptr<Container_game_object>> bags;
	std::unique_ptr<t::Friend_wire_link> link;
	size_t record_bytes = 0;
};

Replicated_world& replicated_world() {
	static Replicated_world w;
	return w;
}

void BM_ReplicationTick(benchmark::State& state) {
	Replicated_world& w = replicated_world();
	for (auto _ : state) {
		replicate_chunks(true);
	}
	if (!w.link->take_type(friend_record::blob_header).empty()) {
		state.SkipWithError("an unchanged world sent chunks");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.record_bytes));
	state.counters["record_bytes"] = static_cast<double>(w.record_bytes);
}
BENCHMARK(BM_ReplicationTick)->Unit(benchmark::kMicrosecond);

void BM_ReplicationTickCopyReference(benchmark::State& state) {
	const size_t bytes = replicated_world().record_bytes;
	std::vector<uint8_t> from(bytes, 3);
	std::vector<uint8_t> to(bytes, 0);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), bytes);
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReplicationTickCopyReference)->Unit(benchmark::kMicrosecond);
} // namespace
