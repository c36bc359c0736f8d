/*
 * Fills a Game's tables with the built-in shape numbers and resource places of Black Gate or
 * Serpent Isle, and lists the objects to move or remove on their maps. The shape and archive
 * tables hold one column for each game, and a negative number keeps a name out of that game's
 * table. The three public functions are independent of each other, and each treats any game other
 * than BLACK_GATE as Serpent Isle.
 */
#include "gamemgr/game_tables.h"

#include "gamemgr/game.h"
#include "shapes/engine_archive.h"
#include "shapes/shapeinf/data_files.h"
#include "world/map_patch.h"

#include <array>
#include <memory>
#include <string>

namespace {
// Black Gate has no picture for some gumps: 4095 names none; -1: the game
// does not have the name at all.
struct Named_shape {
	const char* name;
	int black_gate;
	int serpent_isle;
};

// 0 and 4095 are both registered; only -1 is left out. So "gumps/jawbone" answers 4095 in Black
// Gate, while "gumps/tree" is unknown there and Game::get_shape gives 0, the same number as
// "gumps/box".
constexpr std::array<Named_shape, 53> named_shapes{{
    {"gumps/check", 2, 2},
    {"gumps/fileio", 3, 3},
    {"gumps/fntext", 4, 4},
    {"gumps/loadbtn", 5, 5},
    {"gumps/savebtn", 6, 6},
    {"gumps/halo", 7, 7},
    {"gumps/disk", 24, 19},
    {"gumps/heart", 25, 20},
    {"gumps/statatts", 28, 23},
    {"gumps/musicbtn", 29, 24},
    {"gumps/speechbtn", 30, 25},
    {"gumps/soundbtn", 31, 26},
    {"gumps/spellbook", 43, 38},
    {"gumps/statsdisplay", 47, 42},
    {"gumps/combat", 46, 41},
    {"gumps/quitbtn", 56, 50},
    {"gumps/yesnobox", 69, 51},
    {"gumps/yesbtn", 70, 52},
    {"gumps/nobtn", 71, 53},
    {"gumps/book", 32, 27},
    {"gumps/scroll", 55, 49},
    {"gumps/combat_stats", -1, 91},
    {"gumps/combatmode", 12, 12},
    {"gumps/slider", 14, 14},
    {"gumps/slider_diamond", 15, 15},
    {"gumps/slider_right", 16, 16},
    {"gumps/slider_left", 17, 17},
    {"gumps/box", 0, 0},
    {"gumps/crate", 1, 1},
    {"gumps/barrel", 8, 8},
    {"gumps/bag", 9, 9},
    {"gumps/backpack", 10, 10},
    {"gumps/basket", 11, 11},
    {"gumps/chest", 22, 18},
    {"gumps/shipshold", 26, 21},
    {"gumps/drawer", 27, 22},
    {"gumps/woodsign", 49, 44},
    {"gumps/tombstone", 50, 45},
    {"gumps/goldsign", 51, 46},
    {"gumps/body", 53, 48},
    {"gumps/tree", -1, 64},
    {"gumps/cstats/1", -1, 58},
    {"gumps/cstats/2", -1, 59},
    {"gumps/cstats/3", -1, 60},
    {"gumps/cstats/4", -1, 61},
    {"gumps/cstats/5", -1, 62},
    {"gumps/cstats/6", -1, 63},
    {"sprites/map", 22, 22},
    {"sprites/cheatmap", 0, 0},
    {"gumps/scroll_spells", 4095, 66},
    {"gumps/spell_scroll", 4095, 65},
    {"gumps/jawbone", 4095, 56},
    {"gumps/tooth", 4095, 57},
}};

// An entry's number in each game's own archive. Since 0 is a real entry, absence has to be -1.
struct Game_flex_entry {
	const char* name;
	int black_gate; // -1: not in the game
	int serpent_isle;
};

// The numbers differ between the two archives: "config/bodies" is entry 5 for Black Gate and 2 for
// Serpent Isle.
constexpr std::array<Game_flex_entry, 12> game_flex_entries{{
    {"files/gameflx", 0, 0},
    {"files/paperdolvga", 3, -1},
    {"files/mrfacesvga", 4, -1},
    {"config/defaultkeys", 1, 1},
    {"config/bodies", 5, 2},
    {"config/paperdol_info", 6, 3},
    {"config/shape_info", 7, 4},
    {"config/shape_files", 8, 5},
    {"config/avatar_data", 9, 6},
    {"config/autonotes", 12, 9},
    {"files/intro_hand", 13, -1},
    {"files/global_flags", 17, 21},
}};

// A palette's file (in the folder given) and entry.
struct Palette_place {
	std::string file;
	int entry;
};

// Maps a running palette number to a file and entry. In Black Gate 8 stays entry 8, 9 becomes
// entry 10, 11 becomes 12, and 12 to 17 are entries 0 to 5 of intropal.dat. In Serpent Isle 13 is
// entry 1 of mainshp.flx and 14 is entry 26. The folder is a parameter so that the static and
// patch places follow the same mapping.
Palette_place palette_place(bool bg, int n, const std::string& folder) {
	if (bg) {
		if (n < 9) {
			return {folder + "/palettes.flx", n};
		}
		if (n < 12) {
			// Entry 9 of the archive is not one of the game's palettes.
			return {folder + "/palettes.flx", n + 1};
		}
		return {folder + "/intropal.dat", n - 12};
	}
	if (n < 13) {
		return {folder + "/palettes.flx", n};
	}
	return {folder + "/mainshp.flx", n == 13 ? 1 : 26};
}
} // namespace

void add_builtin_shapes(Game& game, int which) {
	const bool bg = which == BLACK_GATE;
	for (const Named_shape& s : named_shapes) {
		const int value = bg ? s.black_gate : s.serpent_isle;
		// The test must accept 0, which is a valid shape number.
		if (value >= 0) {
			game.add_shape(s.name, value);
		}
	}
}

void add_builtin_resources(Game& game, int which) {
	const bool bg = which == BLACK_GATE;
	const std::string engine_flex = engine_archive_path();
	const std::string game_flex = game_engine_archive_path(bg ? BLACK_GATE : SERPENT_ISLE);
	// A file's position in the list becomes its number in "files/shapes/N", so reordering the list
	// renumbers the resources.
	const std::array<std::string, 9> bg_shapes{"<STATIC>/shapes.vga",   "<STATIC>/faces.vga",   "<STATIC>/gumps.vga",
	                                           "<STATIC>/sprites.vga",  "<STATIC>/mainshp.flx", "<STATIC>/endshape.flx",
	                                           "<STATIC>/fonts.vga",    engine_flex,            game_flex};
	const std::array<std::string, 8> si_shapes{"<STATIC>/shapes.vga",  "<STATIC>/faces.vga",   "<STATIC>/gumps.vga",
	                                           "<STATIC>/sprites.vga", "<STATIC>/mainshp.flx", "<STATIC>/paperdol.vga",
	                                           engine_flex,            "<STATIC>/fonts.vga"};
	// Must equal the size of the chosen array, as it is both the published count and the loop
	// bound that indexes it.
	const int shape_files = bg ? 9 : 8;
	game.add_resource("files/shapes/count", "", shape_files);
	for (int i = 0; i < shape_files; i++) {
		game.add_resource("files/shapes/" + std::to_string(i), bg ? bg_shapes[i] : si_shapes[i], 0);
	}
	for (const Game_flex_entry& e : game_flex_entries) {
		const int entry = bg ? e.black_gate : e.serpent_isle;
		if (entry >= 0) {
			game.add_resource(e.name, game_flex, entry);
		}
	}
	// Serpent Isle's count leaves out its last palette, which is still there.
	game.add_resource("palettes/count", "", bg ? 18 : 14);
	// The last number, inclusive, and not taken from the count: Serpent Isle publishes 14 but
	// registers 0 to 14, so a loop bounded by the count would lose palette 14.
	const int last_palette = bg ? 17 : 14;
	for (int n = 0; n <= last_palette; n++) {
		const Palette_place own = palette_place(bg, n, "<STATIC>");
		// Each palette is registered twice under the same number, so the patch folder's place can
		// be found from the static one's.
		const Palette_place patch = palette_place(bg, n, "<PATCH>");
		game.add_resource("palettes/" + std::to_string(n), own.file, own.entry);
		game.add_resource("palettes/patch/" + std::to_string(n), patch.file, patch.entry);
	}
	game.add_resource("xforms/count", "", 20);
	for (int n = 0; n < 20; n++) {
		game.add_resource("xforms/" + std::to_string(n), "<STATIC>/xform.tbl", n);
	}
}

namespace {
// A tile position without its lift; add_map_patches supplies the lift, shape and frame, which are
// the same for the whole list.
struct Bg_move {
	int x, y;
};
constexpr std::array<Bg_move, 15> bg_moved{{{481, 599},
                                            {482, 601},
                                            {482, 600},
                                            {481, 602},
                                            {479, 599},
                                            {477, 597},
                                            {476, 597},
                                            {472, 595},
                                            {473, 598},
                                            {472, 600},
                                            {470, 597},
                                            {469, 597},
                                            {467, 599},
                                            {468, 600},
                                            {467, 601}}};
// The corners of two rectangles: x 681 and 682 with y 1192 and 1195, and x 807 and 811 with y 951
// and 955.
constexpr std::array<Bg_move, 8> bg_removed{
    {{681, 1192}, {682, 1192}, {681, 1195}, {682, 1195}, {807, 951}, {811, 951}, {807, 955}, {811, 955}}};

// Unlike Bg_move, each row carries its own lift, shape, frame and quality, because these objects
// have little in common. All fields go unchanged to Map_patch_remove.
struct Si_remove {
	int x, y, z, shape, frame, quality;
	bool all;
};
} // namespace

// Adds the patches to the list as owned objects; it does not touch a map itself.
void add_map_patches(Map_patch_list& list, int which) {
	if (which == BLACK_GATE) {
		// Wall pieces floating two lifts above the floor they belong to.
		for (const Bg_move& m : bg_moved) {
			// The piece goes down two lifts and back one tile in both x and y, with shape, frame
			// and quality kept: (481, 599, 2) becomes (480, 598, 0).
			list.add(std::make_unique<Map_patch_modify>(Tile_pos(m.x, m.y, 2), 224, 7, 0, Tile_pos(m.x - 1, m.y - 1, 0),
			                                            224, 7, 0));
		}
		for (const Bg_move& m : bg_removed) {
			// All eight objects are shape 874, frame 0, at lift 5.
			list.add(std::make_unique<Map_patch_remove>(Tile_pos(m.x, m.y, 5), 874, 0, 0, false));
		}
		return;
	}
	// Two rows share tile (1034, 2571) and shape 483 but differ in lift, 6 and 5, and in the last
	// flag, so neither stands in for the other.
	constexpr std::array<Si_remove, 4> first{{{647, 1899, 0, 275, 7, 1, false},
	                                          {1035, 2572, 8, 483, 1, 0, true},
	                                          {1034, 2571, 6, 483, 1, 0, false},
	                                          {1034, 2571, 5, 483, 1, 0, true}}};
	for (const Si_remove& r : first) {
		list.add(std::make_unique<Map_patch_remove>(Tile_pos(r.x, r.y, r.z), r.shape, r.frame, r.quality, r.all));
	}
	// Moves one object a tile up in x and one lift higher; its shape, frame and quality stay the
	// same.
	list.add(std::make_unique<Map_patch_modify>(Tile_pos(1012, 873, 0), 867, 13, 0, Tile_pos(1013, 873, 1), 867, 13, 0));
	constexpr std::array<Si_remove, 7> rest{{{2381, 1896, 2, 377, 1, 0, false},
	                                         {2378, 1890, 2, 863, 16, 0, false},
	                                         {2369, 1896, 2, 863, 17, 0, false},
	                                         {35, 1942, 0, 690, 0, 0, false},
	                                         {35, 1954, 0, 692, 0, 0, false},
	                                         {60, 1937, 0, 275, 0, 0, false},
	                                         {406, 2548, 0, 275, 4, 0, false}}};
	for (const Si_remove& r : rest) {
		list.add(std::make_unique<Map_patch_remove>(Tile_pos(r.x, r.y, r.z), r.shape, r.frame, r.quality, r.all));
	}
}
