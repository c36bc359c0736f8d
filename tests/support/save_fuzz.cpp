/*
 * Restores fuzzed saves into a throwaway folder and traps as soon as a restore leaves behind
 * something it must not. The world is built once, with its folders, path aliases, window and small
 * game; after that an input goes through put_save and the path it returns through
 * restore_and_check, which compares snapshots of the folder from before and after. An accepted
 * save may change the gamedat directory, so reset_gamedat has to run before check_untouched can
 * compare the whole folder with its first snapshot.
 */
#include "support/save_fuzz.h"

#include "app/run_program.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/save_fixtures.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace test_support {
namespace {
// A copy of the world's root, since an exit handler takes no arguments.
fs::path fuzz_root;

void remove_fuzz_root() {
	std::error_code ec;
	// The form with an error code, so that a failure at exit does not throw.
	fs::remove_all(fuzz_root, ec);
}

// One entry of a folder tree: its kind apart from its bytes, so that a file
// that happens to hold any bytes at all never passes for a link.
struct Fs_entry {
	// Folders and other kinds keep empty content and are compared by name and kind only.
	fs::file_type kind;
	Bytes content; // a file's bytes, a link's target
	bool operator==(const Fs_entry&) const = default;
};
using Fs_tree = std::map<std::string, Fs_entry>;

// The tree of everything under the root, links not followed.
Fs_tree snapshot(const fs::path& root, const fs::path& skip) {
	Fs_tree tree;
	for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
		const fs::path& p = it->path();
		// The slash matters: skipping "gamedat" must not also skip "gamedat.restoring" beside it.
		if (p == skip || p.string().starts_with(skip.string() + "/")) {
			continue;
		}
		Fs_entry entry{it->symlink_status().type(), {}};
		if (entry.kind == fs::file_type::symlink) {
			entry.content = bytes_of(fs::read_symlink(p).string());
		} else if (entry.kind == fs::file_type::regular) {
			entry.content = read_file(p);
		}
		tree[p.lexically_relative(root).generic_string()] = entry;
	}
	return tree;
}

const Gamedat_tree& small_game() {
	static const Gamedat_tree tree{{"npc.dat", bytes_of("npcs")},
	                               {"usecode.dat", bytes_of("usecode")},
	                               {"u7ireg00", bytes_of("objects")},
	                               {"map01/u7ireg00", bytes_of("more objects")}};
	return tree;
}
} // namespace

Save_fuzz_world& Save_fuzz_world::get() {
	static Save_fuzz_world world;
	return world;
}

Save_fuzz_world::Save_fuzz_world() {
	std::string pattern = (fs::temp_directory_path() / "lntf-fuzz-save-XXXXXX").string();
	if (mkdtemp(pattern.data()) == nullptr) {
		std::abort();
	}
	root_ = pattern;
	fuzz_root = root_;
	// Registered before the constructor ends, so at exit the world and its window are destroyed
	// first and the folder goes after them.
	std::atexit(remove_fuzz_root);
	for (const char* dir : {"gamedat", "save", "static"}) {
		fs::create_directories(root_ / dir);
	}
	Path_aliases::set_alias("<GAMEDAT>", (root_ / "gamedat").string());
	Path_aliases::set_alias("<SAVEGAME>", (root_ / "save").string());
	Path_aliases::set_alias("<STATIC>", (root_ / "static").string());
	game_type = SERPENT_ISLE;
	game_config_name = "ULTIMA7";
	gwin_ = std::make_unique<Game_window>();
	gwin_->use_map(1);
	reset_gamedat();
}

void Save_fuzz_world::reset_gamedat() {
	// write_tree only adds and overwrites, so files left by a restore have to go first.
	fs::remove_all(root_ / "gamedat");
	fs::create_directories(root_ / "gamedat");
	write_tree(root_ / "gamedat", small_game());
}

std::string Save_fuzz_world::put_save(const Bytes& bytes) {
	const fs::path path = root_ / "save" / "orvan00si.sav";
	// A new file rather than a truncated one, which the file system would
	// write out at once.
	fs::remove(path);
	write_tree(root_ / "save", {{"orvan00si.sav", bytes}});
	return path.string();
}

void Save_fuzz_world::check_untouched() {
	static const fs::path save = root_ / "save" / "orvan00si.sav";
	const Fs_tree now = snapshot(root_, save);
	// The first call sets the reference and passes; later calls need the gamedat directory to be
	// as it was then.
	static const Fs_tree first = now;
	if (now != first) {
		__builtin_trap();
	}
}

void Save_fuzz_world::restore_and_check(const std::string& path) {
	const fs::path gamedat = root_ / "gamedat";
	const Fs_tree outside_before = snapshot(root_, gamedat);
	// snapshot wants a path to skip; "-" names an entry the small game does not have.
	const Fs_tree before = snapshot(gamedat, gamedat / "-");
	bool refused = false;
	// A stream without a buffer drops what is written to it; setting the buffer again also clears
	// the error state. Only the two exceptions caught below count as a refusal, any other goes on
	// to the caller.
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	std::streambuf* out = std::cout.rdbuf(nullptr);
	try {
		gwin_->restore_gamedat(path);
	} catch (const file_exception&) {
		refused = true;
	} catch (const quit_exception&) {
		refused = true;
	}
	std::cerr.rdbuf(err);
	std::cout.rdbuf(out);
	// The second test also catches an unpacking folder that was already there before this restore
	// and so is in both snapshots.
	if (snapshot(root_, gamedat) != outside_before || fs::exists(gamedat.string() + ".restoring")) {
		__builtin_trap();
	}
	const Fs_tree after = snapshot(gamedat, gamedat / "-");
	// A refusal must leave the old game whole; after a success only links are ruled out.
	if (refused && after != before) {
		__builtin_trap();
	}
	for (const auto& [name, entry] : after) {
		if (entry.kind == fs::file_type::symlink) {
			__builtin_trap();
		}
	}
	if (gwin_->is_loading_screen_up()) {
		__builtin_trap();
	}
}

// One byte picks the name. Below 200 it is taken modulo the 20 names, ten byte values for each: 47
// gives the name at 7, "map01/u7ireg00". From 200 up, b - 200 bytes of the input follow as the
// name, so 200 itself gives an empty one and 255 at most 55 bytes. An input that has run out reads
// as 0 and gives "npc.dat".
std::string Fuzz_reader::name() {
	static const char* const names[] = {
	    "npc.dat", "identity", "saveinfo.dat", "scrnshot.shp", "usecode.dat", "u7ireg00", "map01", "map01/u7ireg00",
	    "GAMEDAT", "friendbar.da", "../evil", "/tmp/lntf-evil", "C:evil", "a\\b", "a..b", ".", "map..", "x/../../y",
	    "mapzz", "schedule.dat."};
	const uint8_t b = byte();
	if (b >= 200) {
		// Now and then a name of the input's own bytes.
		const Bytes raw = bytes(b - 200);
		return std::string(raw.begin(), raw.end());
	}
	return names[b % (sizeof names / sizeof names[0])];
}
} // namespace test_support
