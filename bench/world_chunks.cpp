// The world model's hot paths: the blocking test of a chunk cache and of a
// stepping footprint, placing an object in a crowded chunk, and the nearby
// search of schedules and combat, over a synthetic world of the standard
// world shapes.
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "support/world_shapes.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace ws = test_support::world_shape;

namespace {
// A fixed sequence, so that every run measures the same world.
uint32_t next_random(std::mt19937& gen) {
	return static_cast<uint32_t>(gen());
}

// A town of 6 x 6 chunks from tile (160, 160): walls, crates, pillars,
// stones and people on lifts 0 to 6, every chunk with its cache made.
class Town {
public:
	static constexpr int origin = 160;
	static constexpr int side = 6 * 16;

	Town() {
		std::mt19937 seed(12345);
		const int shapes[] = {ws::block, ws::crate, ws::pillar, ws::wall, ws::stone, ws::rug, ws::lamp, ws::slab};
		for (int cy = 10; cy < 16; cy++) {
			for (int cx = 10; cx < 16; cx++) {
				world.window().get_map()->get_chunk(cx, cy)->need_cache();
			}
		}
		for (int i = 0; i < 6 * 6 * 60; i++) {
			const int shape = shapes[next_random(seed) % 8];
			const int x = origin + static_cast<int>(next_random(seed) % side);
			const int y = origin + static_cast<int>(next_random(seed) % side);
			const int z = static_cast<int>(next_random(seed) % 7);
			objects.push_back(world.place(shape, x, y, z));
		}
	}

	test_support::World world;
	std::vector<Game_object_shared> objects;
};

Town& town() {
	static Town t;
	return t;
}

void BM_ChunkCacheIsBlocked(benchmark::State& state) {
	Town& t = town();
	const Chunk_cache& cache = t.world.window().get_map()->get_chunk(12, 12)->need_cache();
	std::mt19937 seed(7);
	std::vector<int> tiles(1024);
	for (int& tile : tiles) {
		tile = static_cast<int>(next_random(seed) % 256);
	}
	size_t i = 0;
	int blocked = 0;
	for (auto _ : state) {
		const int tile = tiles[i++ & 1023];
		int new_lift;
		blocked += cache.is_blocked(4, tile & 3, tile % 16, tile / 16, new_lift, move_walk, 1);
		benchmark::DoNotOptimize(new_lift);
	}
	benchmark::DoNotOptimize(blocked);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkCacheIsBlocked);

// A footprint of xs x ys stepping one tile in one of the 8 directions.
void BM_IsMoveBlocked(benchmark::State& state) {
	Town& t = town();
	(void)t;
	const int xs = static_cast<int>(state.range(0));
	const int ys = static_cast<int>(state.range(1));
	std::mt19937 seed(99);
	struct Step {
		Tile_pos from, to;
	};
	std::vector<Step> steps(1024);
	for (Step& s : steps) {
		const int x = Town::origin + 20 + static_cast<int>(next_random(seed) % (Town::side - 40));
		const int y = Town::origin + 20 + static_cast<int>(next_random(seed) % (Town::side - 40));
		const int dir = static_cast<int>(next_random(seed) % 8);
		const int dx[] = {0, 1, 1, 1, 0, -1, -1, -1};
		const int dy[] = {-1, -1, 0, 1, 1, 1, 0, -1};
		s.from = Tile_pos(x, y, 0);
		s.to = Tile_pos(x + dx[dir], y + dy[dir], 0);
	}
	size_t i = 0;
	int blocked = 0;
	for (auto _ : state) {
		const Step& s = steps[i++ & 1023];
		Tile_pos to = s.to;
		blocked += World_chunk::is_move_blocked(xs, ys, 4, s.from, to, move_walk);
	}
	benchmark::DoNotOptimize(blocked);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsMoveBlocked)->Args({1, 1})->Args({2, 2})->Args({8, 16});

// Places a batch of objects into a chunk already holding 200 non-flat ones,
// each ordered against its neighbours; taking them out again is not timed.
void BM_ChunkAddToDenseChunk(benchmark::State& state) {
	test_support::World& world = town().world;
	World_map& map = *world.window().get_map();
	World_chunk* chunk = map.get_chunk(40, 40);
	chunk->need_cache();
	std::mt19937 seed(5);
	std::vector<Game_object_shared> crowd;
	for (int i = 0; i < 200; i++) {
		crowd.push_back(world.place(i % 2 ? ws::block : ws::crate, 640 + static_cast<int>(next_random(seed) % 16),
		                            640 + static_cast<int>(next_random(seed) % 16),
		                            static_cast<int>(next_random(seed) % 5)));
	}
	constexpr int batch = 64;
	std::vector<Game_object_shared> added;
	for (int i = 0; i < batch; i++) {
		auto obj = Game_object::create<Ireg_game_object>(ws::stone, 0, static_cast<int>(next_random(seed) % 16),
		                                                 static_cast<int>(next_random(seed) % 16),
		                                                 static_cast<int>(next_random(seed) % 5));
		added.push_back(obj);
	}
	for (auto _ : state) {
		for (const Game_object_shared& obj : added) {
			chunk->add(obj.get());
		}
		state.PauseTiming();
		for (const Game_object_shared& obj : added) {
			chunk->remove(obj.get());
		}
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ChunkAddToDenseChunk);

// The default search of schedules: every object within 24 tiles.
void BM_CollectNearby24(benchmark::State& state) {
	Town& t = town();
	(void)t;
	Game_object_vector found;
	found.reserve(4096);
	int total = 0;
	for (auto _ : state) {
		found.clear();
		total += Game_object::collect_nearby(found, Town::origin + Town::side / 2, Town::origin + Town::side / 2,
		                                     c_any_shapenum, 24, 0);
	}
	benchmark::DoNotOptimize(total);
	state.counters["found"] = static_cast<double>(found.size());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollectNearby24);
} // namespace
