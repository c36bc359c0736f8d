// Saving and restoring a game of a size a real one has (every file of a save,
// 144 object files on map 0 and 40 on map 1) in each of the three layouts,
// in bytes of the gamedat per second. zlib deflating the same bytes at the
// same level, in memory, is the yardstick of the zip layouts.
#include "app/run_program.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/save_fixtures.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <iostream>
#include <zlib.h>

namespace {
using test_support::Bytes;
using test_support::Gamedat_tree;

Bytes game_bytes(size_t size, uint32_t seed) {
	Bytes out(size);
	uint32_t x = seed;
	for (size_t i = 0; i < size; ++i) {
		x = x * 1103515245u + 12345u;
		// Object files are runs of records with repeated fields.
		out[i] = static_cast<uint8_t>(i % 12 < 6 ? (x >> 24) % 16 : i % 12);
	}
	return out;
}

const Gamedat_tree& big_game() {
	static const Gamedat_tree tree = [] {
		Gamedat_tree t = test_support::synthetic_gamedat();
		t["npc.dat"] = game_bytes(150000, 1);
		t["usecode.dat"] = game_bytes(60000, 2);
		char name[32];
		for (int sc = 0; sc < 144; ++sc) {
			std::snprintf(name, sizeof name, "u7ireg%02x", sc);
			t[name] = game_bytes(3000 + 37 * sc, 10 + sc);
		}
		for (int sc = 0; sc < 40; ++sc) {
			std::snprintf(name, sizeof name, "map01/u7ireg%02x", sc);
			t[name] = game_bytes(2000 + 11 * sc, 200 + sc);
		}
		return t;
	}();
	return tree;
}

size_t game_size() {
	size_t total = 0;
	for (const auto& [name, bytes] : big_game()) {
		total += bytes.size();
	}
	return total;
}

struct Save_world {
	test_support::Temp_dir root;
	std::unique_ptr<Game_window> gwin;
	Save_world() {
		for (const char* dir : {"gamedat", "save", "static"}) {
			std::filesystem::create_directories(root.path() / dir);
		}
		Path_aliases::set_alias("<GAMEDAT>", (root.path() / "gamedat").string());
		Path_aliases::set_alias("<SAVEGAME>", (root.path() / "save").string());
		Path_aliases::set_alias("<STATIC>", (root.path() / "static").string());
		game_type = SERPENT_ISLE;
		game_config_name = "ULTIMA7";
		test_support::write_tree(root.path() / "gamedat", big_game());
		gwin = std::make_unique<Game_window>();
		gwin->use_map(1);
	}
};

void BM_save(benchmark::State& state) {
	Save_world world;
	save_compression_level = static_cast<int32_t>(state.range(0));
	for (auto _ : state) {
		world.gwin->save_to_slot(0, "bench");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game_size()));
}
BENCHMARK(BM_save)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_restore(benchmark::State& state) {
	Save_world world;
	save_compression_level = static_cast<int32_t>(state.range(0));
	world.gwin->save_to_slot(0, "bench");
	std::streambuf* out = std::cout.rdbuf(nullptr);
	for (auto _ : state) {
		world.gwin->restore_slot(0);
	}
	std::cout.rdbuf(out);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game_size()));
}
BENCHMARK(BM_restore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_zlib_deflate_reference(benchmark::State& state) {
	std::vector<Bytes> files;
	for (const auto& [name, bytes] : big_game()) {
		files.push_back(bytes);
	}
	Bytes out;
	for (auto _ : state) {
		for (const Bytes& f : files) {
			uLongf len = compressBound(static_cast<uLong>(f.size()));
			out.resize(len);
			compress2(out.data(), &len, f.data(), static_cast<uLong>(f.size()), 9);
			benchmark::DoNotOptimize(out.data());
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game_size()));
}
BENCHMARK(BM_zlib_deflate_reference)->Unit(benchmark::kMillisecond);
} // namespace
