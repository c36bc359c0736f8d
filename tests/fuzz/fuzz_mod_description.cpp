// Any bytes as a mod's description file: the mod is built from it (or
// refused), its folders stay inside the game's, and its required version is
// tested, without a crash or a read past the text.
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/modmgr.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {
struct Fuzz_game {
	test_support::Temp_dir dir;
	Fuzz_game() {
		for (const char* sub : {"game", "game/mods", "saves"}) {
			std::filesystem::create_directories(dir.path() / sub);
		}
		Path_aliases::set_alias("<FUZZ_PATH>", dir.str() + "/game");
		Path_aliases::set_alias("<FUZZ_MODS>", dir.str() + "/game/mods");
		Path_aliases::set_alias("<FUZZ_SAVEGAME>", dir.str() + "/saves");
	}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static Fuzz_game game;
	const std::string file = game.dir.str() + "/mod.cfg";
	{
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	const ModInfo mod(1, 0, "fuzz", "mod", "FUZZ", false, false, false, file);
	mod_version_ok(std::string_view(reinterpret_cast<const char*>(data), size));
	std::cerr.rdbuf(err);
	const std::string prefix = "<FUZZ_" + to_upper_copy(mod.get_mod_title());
	// A title holding an angle bracket makes alias names that expansion
	// cannot take apart; they are looked up whole, so only that check skips.
	const bool checkable = mod.get_refusal().empty() && mod.get_mod_title().find_first_of("<>") == std::string::npos;
	const std::filesystem::path root = game.dir.path().lexically_normal();
	for (const char* suffix : {"_PATCH>", "_SOURCE>", "_GAMEDAT>", "_SAVEGAME>"}) {
		if (checkable) {
			const std::filesystem::path folder =
			    std::filesystem::path(Path_aliases::expand_path(prefix + suffix)).lexically_normal();
			const std::filesystem::path rel = folder.lexically_relative(root);
			if (rel.empty() || *rel.begin() == "..") {
				__builtin_trap();
			}
		}
		Path_aliases::remove_alias(prefix + suffix);
	}
	// Whatever the file said, nothing was made outside the temporary folder:
	// the folders a mod makes all lie below <FUZZ_SAVEGAME>.
	std::error_code ec;
	for (const auto& entry : std::filesystem::directory_iterator(game.dir.path(), ec)) {
		const std::string name = entry.path().filename().string();
		if (name != "game" && name != "saves" && name != "mod.cfg") {
			__builtin_trap();
		}
	}
	std::filesystem::remove_all(game.dir.path() / "saves" / "mods", ec);
	return 0;
}
