// Any bytes as a mod zip, installed into the mods folder of a temporary
// Serpent Isle game: whatever the archive claims, nothing may land outside
// that mods folder, nothing in it may be a link, and a refused mod leaves
// no folder of its own behind.
#include "gamemgr/install_mod.h"
#include "gamemgr/modmgr.h"
#include "support/game_list_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {
struct Fuzz_game {
	Fuzz_game() {
		home.add_game("serpentisle", test_support::initgame_flex("SERPENT ISLE"), 0xF98F5F3E);
		std::streambuf* out = std::cout.rdbuf(nullptr);
		std::streambuf* err = std::cerr.rdbuf(nullptr);
		list = std::make_unique<Game_list>(true);
		std::cout.rdbuf(out);
		std::cerr.rdbuf(err);
		mods = fs::path(home.games()) / "serpentisle" / "mods";
		zip = home.dir().path() / "input.zip";
	}
	test_support::Game_home home;
	std::unique_ptr<Game_list> list;
	fs::path mods;
	fs::path zip;
};

// Everything in the game home but the mods folder and what it holds.
size_t count_outside(const fs::path& root, const fs::path& mods) {
	size_t n = 0;
	for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
		if (it->path() == mods) {
			it.disable_recursion_pending();
			continue;
		}
		++n;
	}
	return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static Fuzz_game game;
	{
		std::ofstream out(game.zip, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	static const size_t before = count_outside(game.home.dir().path(), game.mods);
	std::streambuf* out = std::cout.rdbuf(nullptr);
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	InstallMod(game.zip.string(), nullptr, *game.list, 8u << 20);
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	if (count_outside(game.home.dir().path(), game.mods) != before) {
		__builtin_trap();
	}
	if (fs::exists(game.mods)) {
		for (const auto& entry : fs::recursive_directory_iterator(game.mods)) {
			if (entry.is_symlink() || entry.path().filename().string().rfind(".lntf-install-", 0) == 0) {
				__builtin_trap();
			}
		}
		fs::remove_all(game.mods);
	}
	return 0;
}
