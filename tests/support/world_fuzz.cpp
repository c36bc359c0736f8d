/*
 * Keeps one lazily made world for the whole process and offers the steps around each input: write
 * the file, check the objects read from it, clear what remains. Writing and resetting both fetch
 * the world through fuzz_world, so either may come first. The size checks compare an object's
 * stated size with the bytes it really writes.
 */
#include "support/world_fuzz.h"

#include "files/data_source.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "support/synthetic_world.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {
std::filesystem::path fuzz_world_root;

// Runs at exit, so it takes the error code form of remove_all, which reports a failed removal
// through ec instead of throwing.
void remove_fuzz_world_root() {
	std::error_code ec;
	std::filesystem::remove_all(fuzz_world_root, ec);
}
} // namespace

Synthetic_world& fuzz_world() {
	// Kept to the end of the run (the engine's singletons point into it);
	// only its folder goes then.
	static Synthetic_world* world = [] {
		auto* w = new Synthetic_world();
		// The path is stored before the handler is registered, because an atexit handler takes no
		// arguments and must find it in a global.
		fuzz_world_root = w->folders().dir().path();
		std::atexit(remove_fuzz_world_root);
		w->load();
		return w;
	}();
	return *world;
}

void fuzz_write_file(const std::string& alias_name, const uint8_t* data, size_t size) {
	// Makes sure the world and its folders exist before the alias is expanded.
	fuzz_world();
	const std::filesystem::path path = Path_aliases::expand_path(alias_name);
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void fuzz_reset_world() {
	Synthetic_world& sw = fuzz_world();
	Usecode_script::clear_all();
	World_map::get_bodies_to_remove().clear();
	sw.window().set_moving_barge(nullptr);
	sw.map(1).clear();
	sw.window().get_bodies().clear();
}

void fuzz_check_size(Game_object* obj) {
	const int size = obj->ireg_size();
	if (size < 0) {
		return;
	}
	std::ostringstream bytes;
	OStreamDataSource out(&bytes);
	obj->write_ireg(out);
	if (bytes.str().size() != static_cast<size_t>(size)) {
		// Stops the process at once, so that a fuzzer reports the input as a crash.
		__builtin_trap();
	}
}

void fuzz_check_sizes(World_map& map) {
	for (int cy = 0; cy < c_num_chunks; cy++) {
		for (int cx = 0; cx < c_num_chunks; cx++) {
			World_chunk* chunk = map.find_chunk(cx, cy);
			// A chunk may be absent from the map; there is nothing to check then.
			if (chunk) {
				chunk->walk_objects(fuzz_check_size);
			}
		}
	}
}
} // namespace test_support
