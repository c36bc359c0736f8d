/*
 * Builds a small game world from in-memory descriptions, turns them into game files in a temporary
 * folder, and has a headless game window read them back. Builder calls only fill the containers
 * keyed by map and superchunk; nothing reaches the disk until write_files() runs, which load()
 * calls first. The keys of chunk_patterns_ double as the list of maps in use, so builder calls
 * that touch a map also make an entry there. Placing actors and setting dungeon or cave tiles act
 * on the window's current map in memory and never reach the files written here.
 */
#include "support/synthetic_world.h"

#include "actors/main_actor.h"
#include "files/path_aliases.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "objs/chunks.h"
#include "gamemgr/game.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/headless_present.h"
#include "support/temp_dir.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace test_support {
namespace {
// The superchunk number is two hex digits, and maps other than 0 get a folder in front of the
// base: superchunk 10 of map 1 with base u7ifix gives map01/u7ifix0a, while map 0 gives u7ifix0a.
// Callers put static/ or gamedat/ before the result.
std::string superchunk_name(const std::string& base, int s, int map) {
	char digits[8];
	std::snprintf(digits, sizeof digits, "%02x", s);
	if (map == 0) {
		return base + digits;
	}
	char folder[16];
	std::snprintf(folder, sizeof folder, "map%02x/", map);
	return folder + base + digits;
}

std::string map_name(const std::string& base, int map) {
	if (map == 0) {
		return base;
	}
	char folder[16];
	std::snprintf(folder, sizeof folder, "map%02x/", map);
	return folder + base;
}
} // namespace

const std::vector<World_shape>& world_files_shapes() {
	namespace wf = world_files_shape;
	// The list is built on the first call and kept, so the returned reference stays good for the
	// whole run and can serve as a default argument.
	static const std::vector<World_shape> shapes = [] {
		std::vector<World_shape> all = standard_world_shapes();
		// Fields not named in an entry keep the defaults of World_shape. The Shape_info names are
		// bit numbers, hence the shift to make a mask.
		all.push_back({.shape = wf::body,
		               .xtiles = 2,
		               .height = 0,
		               .shape_class = 6,
		               .weight = 5,
		               .volume = 20,
		               .colour = 33,
		               .shape_flags = 1u << Shape_info::is_body});
		all.push_back({.shape = wf::spellbook, .shape_class = 8, .weight = 1, .colour = 34});
		all.push_back({.shape = wf::virtue, .shape_class = 11, .weight = 1, .colour = 35});
		all.push_back({.shape = wf::plate, .shape_class = 5, .weight = 1, .colour = 5});
		all.push_back({.shape = wf::jawbone,
		               .shape_class = 6,
		               .weight = 1,
		               .volume = 20,
		               .frames = 20,
		               .colour = 30,
		               .shape_flags = 1u << Shape_info::jawbone});
		all.push_back({.shape = wf::tooth, .weight = 0, .volume = 1, .frames = 19, .colour = 31});
		all.push_back({.shape = wf::big, .weight = 1, .volume = 1, .frames = 80, .colour = 6});
		all.push_back({.shape = wf::lockpick, .shape_class = 2, .weight = 1, .volume = 1, .colour = 24});
		all.push_back({.shape = wf::key, .shape_class = 2, .weight = 1, .volume = 1, .colour = 25});
		all.push_back({.shape = wf::chest,
		               .xtiles = 2,
		               .shape_class = 6,
		               .door = true,
		               .weight = 10,
		               .volume = 40,
		               .frames = 4,
		               .colour = 26});
		all.push_back({.shape = wf::locked_door,
		               .xtiles = 2,
		               .height = 4,
		               .solid = true,
		               .door = true,
		               .frames = 4,
		               .colour = 27,
		               .shape_flags = 1u << Shape_info::locked});
		all.push_back({.shape = wf::strongbox,
		               .shape_class = 6,
		               .weight = 5,
		               .volume = 20,
		               .colour = 28,
		               .shape_flags = 1u << Shape_info::locked});
		all.push_back({.shape = wf::backpack, .shape_class = 6, .weight = 2, .volume = 20, .colour = 29});
		all.push_back({.shape = wf::pouch, .shape_class = 6, .weight = 1, .volume = 1, .colour = 32});
		all.push_back({.shape = wf::anvil, .solid = true, .weight = 250, .volume = 1, .colour = 8});
		all.push_back({.shape = wf::egg, .shape_class = 7, .frames = 8, .colour = 25});
		return all;
	}();
	return shapes;
}

namespace {
std::unique_ptr<Image_window8> game_window_of(int w, int h) {
	// The video subsystem stays up for the process: windows come and go.
	if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
		throw std::runtime_error(std::string("no video: ") + SDL_GetError());
	}
	// The first pair is the window size, twice the game size to match the scale of 2: a 320 by 200
	// game gets a 640 by 400 window.
	auto window = std::make_unique<Image_window8>(2 * w, 2 * h, w, h, 2, false, Scalers::point, 2, Scalers::point);
	present_without_refresh_waits(*window);
	return window;
}
} // namespace

Synthetic_world::Synthetic_world(int game_width, int game_height, const std::vector<World_shape>& shapes, int game)
    : world_(shapes, game_window_of(game_width, game_height), game) {
	set_up();
}

Synthetic_world::Synthetic_world(const std::vector<World_shape>& shapes, int game) : world_(shapes, game) {
	set_up();
}

// Runs after world_ is built, since the folders come from it. The order of the pushes fixes the
// pattern numbers 0 to 3, so a new built-in pattern must go after these.
void Synthetic_world::set_up() {
	std::filesystem::create_directories(folders().dir().path() / "gamedat");
	Path_aliases::set_alias("<GAMEDAT>", (folders().dir().path() / "gamedat").string());
	patterns_.push_back(uniform_pattern(world_shape::grass));
	patterns_.push_back(uniform_pattern(world_shape::water));
	Pattern rocky = uniform_pattern(world_shape::grass, 1);
	// Tiles are stored in rows of 16, so tile (5, 5) is index 85.
	rocky[5 * 16 + 5] = Flat{world_shape::rock, 0};
	patterns_.push_back(rocky);
	patterns_.push_back(uniform_pattern(world_shape::cliff));
	// The bare index inserts an empty entry, so map 0 gets its files and is read even if no
	// builder call mentions it.
	chunk_patterns_[0];
}

// The body runs before the members are destroyed, so the alias is gone before world_ is.
Synthetic_world::~Synthetic_world() {
	Path_aliases::remove_alias("<GAMEDAT>");
}

std::string Synthetic_world::path_of(const std::string& alias_name) const {
	return Path_aliases::expand_path(alias_name);
}

// Reads from the disk, so a test sees what was last saved there, which may differ from what the
// builder calls described.
Bytes Synthetic_world::read(const std::string& alias_name) const {
	return read_file(path_of(alias_name));
}

// The number is the index in patterns_; the first pattern added gets 4. Patterns are only
// appended, so numbers given out earlier stay right.
int Synthetic_world::add_pattern(const Pattern& pattern) {
	patterns_.push_back(pattern);
	return static_cast<int>(patterns_.size()) - 1;
}

void Synthetic_world::set_chunk_pattern(int cx, int cy, int pattern, int map) {
	chunk_patterns_[map][{cx, cy}] = pattern;
}

// Splits a world tile into superchunk, chunk and tile, with 12 superchunks to a row. Tile (300,
// 20) is in chunk (18, 1), so superchunk 1, chunk 1 * 16 + 2 = 18 within it, tile (12, 4).
// Repeated calls add further objects and replace none.
void Synthetic_world::add_fixed(int x, int y, int lift, int shape, int frame, int map) {
	const int cx = x / 16;
	const int cy = y / 16;
	const int s = (cy / 16) * 12 + cx / 16;
	fixed_[{map, s}].push_back(Ifix_object{(cy % 16) * 16 + cx % 16, x % 16, y % 16, lift, shape, frame});
	// Marks the map as used; write_files() would otherwise pass over its fixed objects.
	chunk_patterns_[map];
}

// The entry is made on first use, and its file is then written even if nothing is added. The
// reference stays valid while other superchunks are added, as std::map does not move its elements.
Ireg_superchunk& Synthetic_world::ireg(int s, int map) {
	chunk_patterns_[map];
	return ireg_[{map, s}];
}

void Synthetic_world::add_movable(int x, int y, int lift, int shape, int frame, int quality, int map) {
	const int cx = x / 16;
	const int cy = y / 16;
	const int s = (cy / 16) * 12 + cx / 16;
	// Positions here are relative to the superchunk, 256 tiles across: x 300 becomes 44, in chunk
	// column 2.
	ireg(s, map).add(cx % 16, cy % 16, ireg_plain(x % 256, y % 256, shape, frame, lift, quality));
}

// A name given again replaces the content in place, so the files keep the order in which they were
// first added.
void Synthetic_world::add_initgame_file(const std::string& name, const Bytes& bytes) {
	for (auto& [existing, content] : initgame_) {
		if (existing == name) {
			content = bytes;
			return;
		}
	}
	initgame_.emplace_back(name, bytes);
}

void Synthetic_world::write_files() {
	const Temp_dir& dir = folders().dir();
	// The world is written again after each change to it, hundreds of files
	// each time, most of them as they were: a file that holds its bytes
	// already is left alone, as rewriting one in place makes the file
	// system put it on the disk at once.
	const auto write = [&dir](const std::string& relative, const Bytes& bytes) {
		const std::filesystem::path full = dir.path() / relative;
		std::error_code ec;
		// For a missing file file_size sets ec and returns the largest value, so the test fails
		// and the file is written. Comparing sizes first spares reading files that must differ.
		if (std::filesystem::file_size(full, ec) == bytes.size() && !ec && read_file(full) == bytes) {
			return;
		}
		dir.write(relative, bytes);
	};
	write("static/u7chunks", u7chunks_file(patterns_, wide_patterns_));
	for (const auto& [map, patterns] : chunk_patterns_) {
		write("static/" + map_name("u7map", map), u7map_file(patterns));
	}
	// Every superchunk of a map has its IFIX file, as in the games.
	for (const auto& [map, patterns] : chunk_patterns_) {
		(void)patterns;
		for (int s = 0; s < 144; s++) {
			// find is used because indexing would insert an entry; a superchunk without fixed
			// objects gets a file made from an empty list.
			const auto found = fixed_.find({map, s});
			write("static/" + superchunk_name("u7ifix", s, map),
			      ifix_file(found == fixed_.end() ? std::vector<Ifix_object>{} : found->second, ifix_version_));
		}
	}
	// Only superchunks asked for through ireg() get a file. If the game has since saved over one
	// of them, it is put back to the described bytes.
	for (const auto& [key, data] : ireg_) {
		write("gamedat/" + superchunk_name("u7ireg", key.second, key.first), data.bytes());
	}
	if (!initgame_.empty()) {
		write("static/initgame.dat", initgame_file(initgame_));
	}
}

void Synthetic_world::load() {
	write_files();
	for (const auto& [map, patterns] : chunk_patterns_) {
		(void)patterns;
		window().get_or_create_map(map);
	}
	// Map 0 first: it opens the patterns the others share.
	map(0).read_map();
	for (const auto& [map_num, patterns] : chunk_patterns_) {
		(void)patterns;
		// Map 0 has been read just above and must not be read twice.
		if (map_num != 0) {
			map(map_num).read_map();
		}
	}
}

World_map& Synthetic_world::map(int num) {
	return *window().get_or_create_map(num);
}

std::shared_ptr<Main_actor> Synthetic_world::place_avatar(int x, int y, int z) {
	auto avatar = Game_object::create<Main_actor>("Avatar", world_shape::person, 0);
	window().set_main_actor(avatar.get());
	window().set_camera_actor(avatar.get());
	window().set_npc(avatar.get(), 0);
	avatar->move(x, y, z);
	return avatar;
}

// The rectangle is in world tiles and is handled chunk by chunk: one starting at x 10 and 10 wide
// touches chunk columns 0 and 1, and each chunk sets only its own part.
void Synthetic_world::set_dungeon(int x, int y, int w, int h, int level) {
	for_each_chunk_in(*window().get_map(), Tile_rect{x, y, w, h},
	                  [level](World_chunk& chunk, const Tile_rect& part) { chunk.set_tile_levels(part, level); });
}

void Synthetic_world::set_cave(int cx, int cy) {
	window().get_map()->get_chunk(cx, cy)->set_kind(World_chunk::cave_kind);
}

// The message must not be null, as its first character picks the check: a substring match, or an
// exactly empty stream. The editing flag is global and ends up false whatever it was before, so a
// test that wants it on must set it again.
void expect_report(const std::function<void()>& read, bool editing, const char* message, const std::string& what) {
	game_is_editing = editing;
	testing::internal::CaptureStderr();
	read();
	const std::string err = testing::internal::GetCapturedStderr();
	game_is_editing = false;
	if (*message) {
		EXPECT_NE(err.find(message), std::string::npos) << what << ": " << err;
	} else {
		EXPECT_EQ(err, "") << what;
	}
}
} // namespace test_support
