/*
 * Builds a small, startable game on disk from made-up shapes, NPCs, schedules, usecode and
 * pictures, and points the engine's globals at it for a test. The constructor of Synthetic_game
 * writes the files, swaps in its own configuration and picks the game through the game list; the
 * destructor puts the globals back. Scene methods such as add_monster keep their change in fields
 * or in the world and write the affected files again, so they belong before start(), which has the
 * engine load the result. Free functions make single pieces, such as pictures, a conversation or a
 * copy of the game in a chosen folder.
 */
#include "support/synthetic_game.h"

#include "support/bg_intro_fixtures.h"

#include "app/main_loop.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "game/gamewin.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/new_avatar.h"
#include "shapes/palette.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/game_list_fixtures.h"
#include "support/npc_file_fixtures.h"
#include "support/pointer_shapes.h"
#include "support/shape_data_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/shape_library_fixtures.h"
#include "support/usecode_assembler.h"
#include "support/world_files.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace test_support {
namespace {
// Members are numbered 1 to this value, the Avatar being 0. The tables of start tiles below are
// sized by it but list three members: a larger value leaves the further ones at offset 0, 0, on
// the Avatar's tile, and a smaller one no longer compiles.
constexpr int members = synthetic_game_npc::last_member;

// A palette whose colour c is (c / 4, c / 4, 63 - c / 4), so that palettes
// told apart by a shift differ everywhere.
Bytes ramp_palette(int shift) {
	// Three bytes a colour, each within 0 to 63. The mask lets the ramp wrap: with shift 32,
	// colour 0 has v = 32 / 4 = 8 and becomes (8, 8, 55), while colour 240 has (272 & 255) / 4 = 4
	// and becomes (4, 4, 59).
	Bytes rgb(768);
	for (int c = 0; c < 256; c++) {
		const auto v = static_cast<uint8_t>(((c + shift) & 255) / 4);
		rgb[3 * c] = v;
		rgb[3 * c + 1] = v;
		rgb[3 * c + 2] = static_cast<uint8_t>(63 - v);
	}
	return rgb;
}

// What the opt-in scenes add to the NPCs: the Avatar's backpack's contents
// (IREG entries without their end) and one member's lower food level.
struct Npc_extras {
	// Left empty, the backpack is written as an empty container. Otherwise npc_file puts the
	// container's record in front and the end marker behind, so a marker in here would close the
	// backpack too early.
	Bytes pack_contents;
	// NPC numbers start at 0, so -1 matches nobody and hungry_food goes unused.
	int hungry_member = -1;
	unsigned hungry_food = 0;
	std::string townsperson_name = "Townsperson";
	// Waiting (15) keeps the townsperson off any schedule list it has.
	unsigned townsperson_schedule = 15;
	std::string monster_name = "Monster";
	unsigned monster_schedule = 15;
};

// Builds npc.dat whole: the Avatar and the members first, then the townsperson, then the monster.
// The last two are given as pairs of tile offsets from the base position, and a null pointer
// leaves that record out. The count handed to npc_dat is taken from the records gathered, so it
// follows what was left out.
Bytes npc_file(const Synthetic_game_numbers& n, const int* townsperson = nullptr, int member_schedule = 11,
               bool last_member_dead = false, bool avatar_backpack = false, const Npc_extras& extras = {},
               const int* monster = nullptr) {
	std::vector<Bytes> records;
	// Tile offsets from the base position, by NPC number. schedule_file repeats the members' three
	// pairs for days that follow the Avatar, so a change here has to be made there too, or the
	// members' schedule entries name other tiles than those they start on.
	const int offsets[members + 1][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}};
	for (int num = 0; num <= members; num++) {
		Npc_fixture f = npc_fixture(num, n.base_x + offsets[num][0], n.base_y + offsets[num][1]);
		// The Avatar's alignment is friendly; the members are in the party.
		f.status = num == 0 ? 1u << 3 : 1u << 11;
		f.alignment = num == 0 ? 1 : 0;
		f.name = num == 0 ? "Avatar" : "Member " + std::to_string(num);
		// Everyone walks, as a started game's actors do.
		f.type_flags = 1u << 5;
		if (num != 0) {
			f.schedule_type = static_cast<unsigned>(member_schedule);
		}
		if (avatar_backpack && num == 0) {
			if (extras.pack_contents.empty()) {
				f.contents = npc_content(synthetic_containers::back_spot,
				                         ireg_container(0, 0, world_files_shape::backpack, 0, 0, 0, 0));
			} else {
				// The last argument is 1 where the empty backpack has 0: non-zero says that
				// entries follow, up to an end marker. The empty container above therefore goes
				// without a marker.
				Bytes pack = ireg_container(0, 0, world_files_shape::backpack, 0, 0, 0, 1);
				pack.insert(pack.end(), extras.pack_contents.begin(), extras.pack_contents.end());
				const Bytes end = ireg_contents_end();
				pack.insert(pack.end(), end.begin(), end.end());
				f.contents = npc_content(synthetic_item_scene::pack_spot, pack);
			}
		}
		if (num == extras.hungry_member) {
			f.food = extras.hungry_food;
		}
		if (last_member_dead && num == members) {
			f.health = -10; // below a third of the strength: dead, and off the map
		}
		records.push_back(npc_record(f));
	}
	if (townsperson != nullptr) {
		Npc_fixture f =
		    npc_fixture(synthetic_game_npc::townsperson, n.base_x + townsperson[0], n.base_y + townsperson[1]);
		f.schedule_type = extras.townsperson_schedule;
		f.name = extras.townsperson_name;
		records.push_back(npc_record(f));
	}
	if (monster != nullptr) {
		Npc_fixture f = npc_fixture(synthetic_game_npc::monster, n.base_x + monster[0], n.base_y + monster[1]);
		f.shape = world_shape::monster;
		f.shape64 = world_shape::monster;
		f.schedule_type = extras.monster_schedule;
		// Hostile, in the status word as the game keeps it.
		f.status = 2u << 3;
		f.alignment = 2;
		f.type_flags = 1u << 5;
		f.name = extras.monster_name;
		records.push_back(npc_record(f));
	}
	return npc_dat(static_cast<int>(records.size()), 0, records);
}

// Gives a list for each member in order of number, then the townsperson's if it has a day. A day
// that follows holds a single entry from period 0; otherwise a member moves between two spots.
// With Black Gate's base of 1044, 2188, member 1 has tile 1045, 2182 at period 0 and 1045, 2194 at
// period 3.
Bytes schedule_file(const Synthetic_game_numbers& n, const std::vector<Synthetic_game::Day_entry>& townsperson_day,
                    bool member_days_follow) {
	std::vector<std::vector<Schedule_fixture_entry>> lists;
	for (int num = 1; num <= members; num++) {
		if (member_days_follow) {
			const int start[members][2] = {{2, 0}, {4, 0}, {0, 2}};
			lists.push_back({{.time = 0,
			                  .type = synthetic_game_follow_schedule,
			                  .x = n.base_x + start[num - 1][0],
			                  .y = n.base_y + start[num - 1][1]}});
			continue;
		}
		lists.push_back({{.time = 0, .type = 14, .x = n.base_x + num, .y = n.base_y - 6},
		                 {.time = 3, .type = 11, .x = n.base_x + num, .y = n.base_y + 6}});
	}
	// An empty day adds no list, so the file then ends with the last member's.
	if (!townsperson_day.empty()) {
		std::vector<Schedule_fixture_entry> day;
		for (const Synthetic_game::Day_entry& e : townsperson_day) {
			day.push_back({.time = e.period, .type = e.type, .x = n.base_x + e.dx, .y = n.base_y + e.dy});
		}
		lists.push_back(day);
	}
	return schedule_dat(Schedule_form::full, lists);
}

// A wall of pillars down the first column of the chunk east of the
// Avatar's (base x + 12, from base y - 8 to base y + 6), with an open door
// in it at base y - 2: the way east leads through the door.
void add_wall_with_open_door(Ireg_superchunk& sc, const Synthetic_game_numbers& n) {
	namespace ws = world_shape;
	// Chunk and tile must come from the same world position, the chunk as 0 to 15 and the tile as
	// 0 to 255 within the superchunk. The door takes the place of one pillar in the column, so no
	// row of the wall is left open beside it.
	const int x = n.base_x + synthetic_game_wall::dx;
	for (int dy = synthetic_game_wall::first_dy; dy <= synthetic_game_wall::last_dy; dy++) {
		const int y = n.base_y + dy;
		const int shape = dy == synthetic_game_wall::door_dy ? ws::open_door : ws::pillar;
		sc.add((x / 16) % 16, (y / 16) % 16, ireg_plain(x % 256, y % 256, shape, 0, 0));
	}
}

// The start view's movable objects, in the engine's order within each
// chunk: what stands up, then what lies flat.
Bytes start_view_ireg(const Synthetic_game_numbers& n,
                      const std::vector<std::pair<std::pair<int, int>, Bytes>>& extra = {}) {
	namespace ws = world_shape;
	// These turn world tiles into places within a superchunk of 256 x 256 tiles, or 16 x 16
	// chunks. Black Gate's base x 1044 gives tile 1044 % 256 = 20 and chunk (1044 / 16) % 16 = 1.
	// Both wrap without complaint, so a position beyond the superchunk's edge would land on its
	// opposite side.
	const auto at = [](int tile) { return tile % 256; };
	const auto chunk = [](int tile) { return (tile / 16) % 16; };
	Ireg_superchunk sc;
	const int bag_x = n.base_x - 4;
	const int bag_y = n.base_y + 4;
	// The container, its contents and the end marker must be one run of bytes, since sc.add takes
	// them as one record for the bag's chunk. The last argument has to be non-zero to announce
	// contents; the stone's shape number serves for that here.
	Bytes bag = ireg_container(at(bag_x), at(bag_y), ws::bag, 0, 0, 7, ws::stone);
	const Bytes stone = ireg_plain(at(bag_x), at(bag_y), ws::stone, 0, 0);
	bag.insert(bag.end(), stone.begin(), stone.end());
	const Bytes end = ireg_contents_end();
	bag.insert(bag.end(), end.begin(), end.end());
	sc.add(chunk(bag_x), chunk(bag_y), bag);
	// Black Gate's keys and locks: two keys and the keyring on the ground,
	// the chest that the first key opens, a strongbox of a locked shape
	// holding the second key, and a door that a lockpick opens.
	namespace wf = world_files_shape;
	const int keys_x = n.base_x - 6;
	const int keys_y = n.base_y - 4;
	// The 5 pairs this key with the chest below, whose record carries 5 too. The second key's 6
	// and the 7 of the key in the strongbox match no lock placed here.
	sc.add(chunk(keys_x), chunk(keys_y), ireg_plain(at(keys_x), at(keys_y), wf::key, 0, 0, 5));
	sc.add(chunk(keys_x - 1), chunk(keys_y), ireg_plain(at(keys_x - 1), at(keys_y), wf::key, 0, 0, 6));
	sc.add(chunk(keys_x - 2), chunk(keys_y), ireg_plain(at(keys_x - 2), at(keys_y), wf::big, 0, 0, 0));
	const int chest_x = n.base_x + 6;
	const int chest_y = n.base_y + 4;
	sc.add(chunk(chest_x), chunk(chest_y), ireg_container(at(chest_x), at(chest_y), wf::chest, 2, 0, 5, 0));
	const int box_x = n.base_x + 4;
	const int box_y = n.base_y - 6;
	Bytes box = ireg_container(at(box_x), at(box_y), wf::strongbox, 0, 0, 0, wf::key);
	const Bytes boxed_key = ireg_plain(at(box_x), at(box_y), wf::key, 0, 0, 7);
	box.insert(box.end(), boxed_key.begin(), boxed_key.end());
	box.insert(box.end(), end.begin(), end.end());
	sc.add(chunk(box_x), chunk(box_y), box);
	const int locked_x = n.base_x + 10;
	const int locked_y = n.base_y + 6;
	sc.add(chunk(locked_x), chunk(locked_y), ireg_plain(at(locked_x), at(locked_y), wf::locked_door, 0, 0, 255));
	const int coins_x = n.base_x - 2;
	const int coins_y = n.base_y - 2;
	sc.add(chunk(coins_x), chunk(coins_y), ireg_plain(at(coins_x), at(coins_y), ws::coins, 0, 0, 50));
	const int door_x = n.base_x + 8;
	const int door_y = n.base_y - 4;
	sc.add(chunk(door_x), chunk(door_y), ireg_plain(at(door_x), at(door_y), ws::door_x, 0, 0));
	add_wall_with_open_door(sc, n);
	// The offset only picks the chunk; the tile is already inside the record. Callers must work
	// out both from the same offset, or the object is filed under one chunk while its record names
	// a tile in another.
	for (const auto& [offset, record] : extra) {
		sc.add(chunk(n.base_x + offset.first), chunk(n.base_y + offset.second), record);
	}
	return sc.bytes();
}

// The world shapes again, as the game's own tables: the library reads them
// from these files when the game's files are loaded.
// The usecode of the game: a function for each party NPC (1024 + n, named
// "Member_n"), a shape function for shape 1100, a class, the bag's function
// (it writes "The bag is used" with error_message and sets flag 100; the
// intrinsic is 0x40 in Serpent Isle, 0x34 in the other games), and a patch that
// replaces the first member's function; the new game's flags, all clear.
constexpr const char* patched_member_function =
    "function 1025\n  data \"patched\"\n  code\n    pushs 0\n    say\n    ret\nend\n";

} // namespace

// Returns the assembler source of the static usecode. Its member functions say "static" while the
// patch's function 1025 says "patched", so the first member's words tell which of the two files
// was used.
std::string synthetic_game_usecode(int game) {
	std::string text = "symbols\n";
	for (int n = 1; n <= members; n++) {
		text += "  symbol Member_" + std::to_string(n) + " 0 " + std::to_string(1024 + n) + "\n";
	}
	text += R"(  shape Lamp_shape 0x800 1100
  class Lamp 0
    symbol light 0 0x801
    methods 0x801
    vars 2
  endclass
end
function 0x800
  code
    ret
end
function 0x801
  args 1
  code
    ret
end
function 22
  args 1
  data "The bag is used"
  code
    pushs 0
    calli ERROR_MESSAGE 1
    pushi 1
    popf 100
    ret
end
)";
	for (int n = 1; n <= members; n++) {
		text += "function " + std::to_string(1024 + n) + "\n  data \"static\"\n  code\n    pushs 0\n    say\n    ret\nend\n";
	}
	// The raw text is the same for each game, so the intrinsic's number goes in afterwards. The
	// name stands there once and is 13 characters long; were it missing, find would return npos
	// and replace would throw.
	const size_t at = text.find("ERROR_MESSAGE");
	text.replace(at, 13, game == SERPENT_ISLE ? "0x40" : "0x34");
	return text;
}

namespace {

void write_usecode_files(const Game_folders& folders, Synthetic_world& world, int game) {
	folders.write_static("usecode", assemble_usecode(synthetic_game_usecode(game)));
	folders.write_patch("usecode", assemble_usecode(patched_member_function));
	world.add_initgame_file("flaginit", Bytes(2048, 0));
	// The party as the usecode state lists it: the members in order, no
	// timers, no saved position.
	Bytes dat{static_cast<uint8_t>(members), 0};
	// Numbers take two bytes, low byte first, in eight slots, with 0 for an unused one. With three
	// members the file holds the count 3, the slots 1, 2, 3, 0, 0, 0, 0, 0 and fourteen 0xff
	// bytes: 2 + 16 + 14 = 32 bytes.
	for (int i = 0; i < 8; i++) {
		dat.insert(dat.end(), {static_cast<uint8_t>(i < members ? i + 1 : 0), 0});
	}
	dat.insert(dat.end(), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
	world.add_initgame_file("usecode.dat", dat);
}

// Writes the shape pictures and the tables indexed by shape number out of one list, so that they
// agree. write_game_files uses the default list; add_inventory_scene calls this again with a
// longer one, which replaces these files whole.
void write_world_tables(const Game_folders& folders, const std::vector<World_shape>& shapes = world_files_shapes()) {
	// The tables have to reach the highest shape number, not the number of list entries. Shape 100
	// takes bytes 300 to 302 of tfa.dat and bytes 200 and 201 of wgtvol.dat; shape numbers the
	// list lacks stay zero.
	int count = 0;
	for (const World_shape& s : shapes) {
		count = std::max(count, s.shape + 1);
	}
	Bytes tfa(static_cast<size_t>(3 * count), 0);
	Bytes wgtvol(static_cast<size_t>(2 * count), 0);
	for (const World_shape& s : shapes) {
		const std::array<uint8_t, 3> rec = world_tfa(s);
		std::copy(rec.begin(), rec.end(), tfa.begin() + 3 * s.shape);
		wgtvol[static_cast<size_t>(2 * s.shape)] = static_cast<uint8_t>(s.weight);
		wgtvol[static_cast<size_t>(2 * s.shape + 1)] = static_cast<uint8_t>(s.volume);
	}
	folders.write_static("shapes.vga", world_shapes_archive(shapes));
	folders.write_static("tfa.dat", tfa);
	folders.write_static("wgtvol.dat", wgtvol);
	// The locked shapes, as a patch's shape table gives them.
	Data_file_writer shape_info;
	shape_info.version(6).section("locked_containers");
	for (const World_shape& s : shapes) {
		if ((s.shape_flags & (1u << Shape_info::locked)) != 0) {
			shape_info.line(std::to_string(s.shape));
		}
	}
	// The hills and roofs that make dungeons and roofs over what they cover.
	shape_info.section("mountain_tops");
	for (const World_shape& s : shapes) {
		if (s.mountain_top != 0) {
			shape_info.line(std::to_string(s.shape) + "/" + std::to_string(s.mountain_top));
		}
	}
	folders.write_patch("shape_info.txt", shape_info.text());
	// The body shapes, as a patch's body table gives them.
	Data_file_writer bodies;
	bodies.version(2).section("bodyshapes");
	for (const World_shape& s : shapes) {
		if ((s.shape_flags & (1u << Shape_info::is_body)) != 0) {
			bodies.line(std::to_string(s.shape) + "/1");
		}
	}
	folders.write_patch("bodies.txt", bodies.text());
}
} // namespace

namespace {
// Fonts 0 to count - 1 of every font setting's patch file in the printable
// ASCII of the font fixtures.
void write_patch_ascii_fonts(const Game_folders& folders, int count) {
	// One font fills each slot of the three files, so text measures the same whichever setting or
	// font number is in use. add_text_fonts, add_menu_fonts and add_dynamic_gump write these same
	// files with their own counts, so the last call decides how many fonts there are.
	const Bytes plain = font_shape(ascii_glyphs(), 128);
	const std::vector<Bytes> fonts(static_cast<size_t>(count), plain);
	for (const char* name : {"fonts.vga", "fonts_original.vga", "fonts_serif.vga"}) {
		folders.write_patch(name, flex_file(fonts));
	}
}
} // namespace

namespace {
// The releases' own checksums of mainshp.flx, so that the game list takes
// the folders for the games they are; the development game has none.
constexpr uint32_t black_gate_mainshp_crc = 0xAFC35523;
constexpr uint32_t serpent_isle_mainshp_crc = 0xF98F5F3E;

// Endings of the path aliases made for a game's entry in the list. The destructor puts the opening
// bracket and alias_prefix_ in front of each to remove them; an alias left out here would outlive
// the game object and still name its folder.
constexpr const char* list_alias_suffixes[] = {"_PATH>", "_STATIC>", "_MODS>", "_PATCH>", "_SOURCE>", "_SAVEGAME>",
                                               "_GAMEDAT>"};

// <PATCH>/gump_info.txt with the object areas and check marks of the
// container gumps; a replacement, when given, takes the place of its gump's.
void write_container_gump_info(const Game_folders& folders, const synthetic_containers::Area* replacement) {
	// Works on a copy, so the replacement holds for this one write. A replacement for a gump that
	// the list lacks changes nothing. Both sections below run over the same copy, so a gump's area
	// and its check mark come from the same entry.
	std::vector<synthetic_containers::Area> areas(std::begin(synthetic_containers::areas),
	                                              std::end(synthetic_containers::areas));
	for (synthetic_containers::Area& a : areas) {
		if (replacement != nullptr && std::string(a.gump) == replacement->gump) {
			a = *replacement;
		}
	}
	Data_file_writer info;
	info.section("container_area");
	for (const synthetic_containers::Area& a : areas) {
		info.line(std::to_string(game_shape(a.gump)) + "/" + std::to_string(a.x) + "/" + std::to_string(a.y) + "/" +
		          std::to_string(a.w) + "/" + std::to_string(a.h));
	}
	info.section("checkmark_pos");
	for (const synthetic_containers::Area& a : areas) {
		info.line(std::to_string(game_shape(a.gump)) + "/" + std::to_string(a.check_x) + "/" +
		          std::to_string(a.check_y));
	}
	folders.write_patch("gump_info.txt", info.text());
}

} // namespace

// Base position and superchunk belong together. Black Gate's 1044, 2188 lies in superchunk column
// 1044 / 256 = 4 and row 2188 / 256 = 8; at twelve to a row that is 8 * 12 + 4 = 100, or 0x64. The
// other position gives 9 * 12 + 1 = 109, or 0x6d. Moving a base across a superchunk's edge means
// changing the number too, or the start view's objects land elsewhere on the map. Other game types
// throw.
Synthetic_game_numbers synthetic_game_numbers(int game) {
	if (game == BLACK_GATE) {
		return {1044, 2188, 0x64, "blackgate", "ULTIMA7"};
	}
	if (game == SERPENT_ISLE) {
		return {420, 2492, 0x6d, "serpentisle", "SERPENT ISLE"};
	}
	if (game == DEV_GAME) {
		return {420, 2492, 0x6d, "demo", "demo"};
	}
	throw std::invalid_argument("a synthetic game is Black Gate, Serpent Isle or the development game");
}

// Makes shapes 0 to 95 as plain boxes whose fill lets a test tell what was painted. Frame 0 is the
// normal look and frame 1, where there is one, the pressed look. The same archive goes to the
// static and the patch folder, so a lookup in either finds the same pictures.
void write_gump_pictures(const Game_folders& folders) {
	namespace sg = synthetic_gump;
	std::vector<Bytes> shapes;
	for (int n = 0; n < 96; ++n) {
		if (n == sg::check) {
			std::vector<Bytes> frames;
			for (const int colour : {sg::check_colour, sg::check_pressed_colour}) {
				const char c = colour_char(colour);
				// Five rows of seven characters. Each sum has a std::string among its first two
				// terms, because adding two plain chars would add their codes instead of joining
				// them.
				const Art tick{std::string("......") + c, std::string(".....") + c + c,
				               c + std::string("...") + c + c + ".", std::string(1, c) + c + "." + c + c + "..",
				               std::string(".") + c + c + c + "..."};
				frames.push_back(rle_frame(tick, 0, 0, Scanlines::plain));
			}
			shapes.push_back(rle_shape_entry(frames));
			continue;
		}
		const int w = sg::picture_width(n);
		const int h = sg::picture_height(n);
		const char edge = colour_char(sg::frame_colour);
		std::vector<Bytes> frames;
		std::vector<int> insides{sg::inside_colour(n)};
		if (sg::has_pressed_frame(n)) {
			insides.push_back(sg::pressed_colour(n));
		}
		for (const int colour : insides) {
			const char inside = colour_char(colour);
			// The width must be at least 2: below that, w - 2 turns into a huge size and the
			// string cannot be made. The first and last rows are then replaced by full rows of the
			// edge colour, which closes the frame. At width 5 a middle row is one edge, three
			// inside and one edge character.
			Art art(static_cast<size_t>(h), edge + std::string(static_cast<size_t>(w - 2), inside) + edge);
			art.front() = std::string(static_cast<size_t>(w), edge);
			art.back() = art.front();
			// The slider's arrows stand on their hot spot, as the game's do.
			frames.push_back(rle_frame(art, 0, sg::is_slider_arrow(n) ? h - 1 : 0, Scanlines::plain));
		}
		shapes.push_back(rle_shape_entry(frames));
	}
	const Bytes archive = shape_archive(shapes);
	folders.write_static("gumps.vga", archive);
	folders.write_patch("gumps.vga", archive);
}

// write_game_files calls this for Serpent Isle. The pictures and paperdol_info.txt depend on each
// other: the frame numbers in the text have to exist in the shapes, which is why the head gets two
// frames and the arms three.
void write_paperdoll_pictures(const Game_folders& folders) {
	namespace sp = synthetic_paperdoll;
	const auto solid = [](int w, int h, int colour) {
		return rle_frame(Art(static_cast<size_t>(h), std::string(static_cast<size_t>(w), colour_char(colour))), 0, 0,
		                 Scanlines::plain);
	};
	// The list ends at gump, so that must be the highest shape number used below. Numbers that are
	// not filled stay empty entries.
	std::vector<Bytes> shapes(sp::gump + 1);
	shapes[0] = one_row_shape(5, 1);
	shapes[sp::collar] = rle_shape_entry({solid(4, 4, sp::female_collar_colour), solid(4, 4, sp::male_collar_colour)});
	shapes[sp::body] = rle_shape_entry({solid(20, 40, sp::body_colour)});
	shapes[sp::head] = rle_shape_entry({solid(8, 8, sp::head_colour), solid(8, 8, sp::head_colour)});
	shapes[sp::arms] = rle_shape_entry(
	    {solid(6, 6, sp::arms_colour), solid(6, 6, sp::arms_colour), solid(6, 6, sp::arms_colour)});
	shapes[sp::ring_picture] = rle_shape_entry({solid(3, 3, sp::ring_colour)});
	const char edge = colour_char(1);
	Art art(static_cast<size_t>(sp::gump_height),
	        edge + std::string(static_cast<size_t>(sp::gump_width - 2), colour_char(3)) + edge);
	art.front() = std::string(static_cast<size_t>(sp::gump_width), edge);
	art.back() = art.front();
	shapes[sp::gump] = rle_shape_entry({rle_frame(art, 0, 0, Scanlines::plain)});
	folders.write_static("paperdol.vga", shape_archive(shapes));
	// After a picture's shape number come its frames: 0 for the body, 0 and 1 for the head, and 0,
	// 1 and 2 for the arms.
	const auto figure = [](int shape, bool female) {
		char line[160];
		std::snprintf(line, sizeof line, "%d/%d/0/%d/0/%d/0/1/%d/0/1/2", shape, female ? 1 : 0, sp::body, sp::head,
		              sp::arms);
		return std::string(line);
	};
	char ring[160];
	std::snprintf(ring, sizeof ring, "%d/%d/0/%d/0/0/%d/0/-1/-1/-1", world_shape::coins, sp::ring_frame,
	              sp::ring_spot, sp::ring_picture);
	folders.write_patch("paperdol_info.txt", Data_file_writer()
	                                             .version(3)
	                                             .section("characters")
	                                             .line(figure(sp::avatar_shape, false))
	                                             .line(figure(sp::female_avatar_shape, true))
	                                             .line(figure(world_shape::person, false))
	                                             .section("items")
	                                             .line(ring)
	                                             .text());
}

// A size of 0 by 0 makes the constructor below build the world without a view size.
Synthetic_game::Synthetic_game(int game, Synthetic_view view)
    : Synthetic_game(game, view == Synthetic_view::shown ? 320 : 0, view == Synthetic_view::shown ? 200 : 0) {}

// Takes over global state for the life of this object. If two are alive at once they have to end
// in reverse order, since the second has saved the first one's values. With a width of 0 or less
// the height goes unused.
Synthetic_game::Synthetic_game(int game, int game_width, int game_height)
    : game_(game), numbers_(synthetic_game_numbers(game)),
      world_(game_width > 0 ? std::make_unique<Synthetic_world>(game_width, game_height, world_files_shapes(), game)
                            : std::make_unique<Synthetic_world>(world_files_shapes(), game)) {
	// The order of these steps counts. The old values are saved before they are overwritten,
	// orvan.cfg must exist before the store reads it, and config must point at the store before
	// make_front_end builds the game list. current_game is saved before the front end is made, as
	// that may change it.
	saved_key_ = game_config_name;
	saved_ticks_ = main_loop_ticks;
	game_config_name = numbers_.key;
	write_game_files();
	store_.read_file(config_path());
	store_.write_back();
	saved_config_ = config;
	config = &store_;
	saved_game_ = current_game;
	make_front_end();
	window().set_view_size(320, 200);
}

// Chooses the game and makes its front end. Console output is captured around both steps: the
// list's is dropped, that of create_game_object is kept in start_lines_. The capture is ended
// before an exception goes on, because googletest allows one capture of a stream at a time and the
// next one would abort the run.
void Synthetic_game::make_front_end() {
	// The game as the start menu would choose it: its entry in the game list.
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	std::unique_ptr<Game_list> list;
	try {
		list = std::make_unique<Game_list>(true);
	} catch (...) {
		testing::internal::GetCapturedStderr();
		testing::internal::GetCapturedStdout();
		throw;
	}
	testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStdout();
	// A missing entry and one of the wrong type both end here. For the two releases the type
	// depends on the checksum that write_game_files gives mainshp.flx, so bytes changed after that
	// step would show up as this error.
	const ModManager* entry = list->find_game(numbers_.key);
	if (entry == nullptr || entry->get_game_type() != game_) {
		throw std::runtime_error(std::string("the game list does not take the synthetic folder for ") + numbers_.key);
	}
	alias_prefix_ = entry->get_alias_prefix();
	testing::internal::CaptureStdout();
	try {
		front_end_ = create_game_object(*entry);
	} catch (...) {
		testing::internal::GetCapturedStdout();
		throw;
	}
	start_lines_ = testing::internal::GetCapturedStdout();
	if (front_end_ == nullptr) {
		throw std::runtime_error("the synthetic game's type makes no front end");
	}
}

// The front end goes first, while config and the path aliases are still in place. world_, which
// holds the folders, is destroyed after this body has run.
Synthetic_game::~Synthetic_game() {
	front_end_.reset();
	// The front end's end forgets the game type; the folders still hold it.
	game_type = static_cast<Orvan_Game>(game_);
	current_game = saved_game_;
	// The list's aliases of the game and the ones choosing it set.
	for (const char* suffix : list_alias_suffixes) {
		Path_aliases::remove_alias("<" + alias_prefix_ + suffix);
	}
	for (const char* name : {"<SOURCE>", "<MODS>", "<SAVEGAME>", "<ULTIMA7_STATIC>", "<SERPENT_STATIC>"}) {
		Path_aliases::remove_alias(name);
	}
	main_loop_ticks = saved_ticks_;
	// store_ is a member of this object, so config must stop pointing at it before the members are
	// destroyed.
	config = saved_config_;
	game_config_name = saved_key_;
	// These last two were not saved by the constructor. They go to fixed values, so that what one
	// test chose does not reach the next.
	original_gamedat = false;
	set_new_avatar("", -1, -1);
}

// The name has to match the one write_game_files gives the file, as the constructor reads back
// what that method wrote.
std::string Synthetic_game::config_path() const {
	return world_->folders().dir().str() + "/orvan.cfg";
}

// There are seven shapes, so a portrait's number has to be 0 to 6, and a portrait numbered 2 would
// replace the one-row picture. Frame f is a solid block of p.colour + f: with a first colour of 30
// the third frame is 32, so one pixel tells the frame.
void write_face_portraits(const Game_folders& folders) {
	std::vector<Bytes> shapes(7);
	shapes[2] = one_row_shape(17, 1);
	for (const synthetic_face::Portrait& p : synthetic_face::portraits) {
		std::vector<Bytes> frames;
		for (int f = 0; f < p.frames; f++) {
			const Art art(static_cast<size_t>(p.height),
			              std::string(static_cast<size_t>(p.width), colour_char(p.colour + f)));
			frames.push_back(rle_frame(art, 0, 0, Scanlines::plain));
		}
		shapes[static_cast<size_t>(p.shape)] = rle_shape_entry(frames);
	}
	folders.write_patch("faces.vga", shape_archive(shapes));
}

// Returns source text that replaces the first member's function (1024 + 1); the caller has to
// assemble it and write it as the patch's usecode. After the greeting it loops: the chosen answer
// is written out through error_message, then compared with the three words in turn. "name" is
// removed once used, "job" can be asked again, and "bye" jumps out of the loop.
std::string member_1_conversation(int game) {
	// Intrinsic numbers can differ between Serpent Isle and the other games, so they are spliced
	// into the text. This pair must agree with the one in synthetic_game_usecode.
	const std::string error_message = game == SERPENT_ISLE ? "0x40" : "0x34";
	const std::string show_face = game == SERPENT_ISLE ? "0x03" : "0x03";
	const std::string add_answer = game == SERPENT_ISLE ? "0x0c" : "0x05";
	const std::string remove_answer = game == SERPENT_ISLE ? "0x0d" : "0x06";
	return R"(function 1025
  args 1
  data hello "Well met.~I keep the lamps of the town."
  data name "name"
  data job "job"
  data bye "bye"
  data myname "My name is Member One."
  data myjob "I tend the lamps."
  data farewell "Farewell."
  code
    pushi 0
    pushi -1
    calli )" + show_face + R"( 2
    addsi @hello
    say
    pushs @bye
    pushs @job
    pushs @name
    arrc 3
    calli )" + add_answer + R"( 1
  talk:
    startconv done
    push choice
    calli )" + error_message + R"( 1
    pushs @name
    cmps 1 notname
    addsi @myname
    say
    pushs @name
    calli )" + remove_answer + R"( 1
  notname:
    pushs @job
    cmps 1 notjob
    addsi @myjob
    say
  notjob:
    pushs @bye
    cmps 1 notbye
    addsi @farewell
    say
    jmp done
  notbye:
    jmp talk
  done:
    ret
end
)";
}

// Leaves a started game ready to talk in: glyphs of known size, fades off, the palette set and no
// events waiting. The font file and the fade setting have to come before g.start(), since the
// fonts are loaded and the opening fades run there.
void start_for_conversation(Synthetic_game& g) {
	std::vector<Glyph_spec> glyphs;
	for (int c = 33; c < 128; ++c) {
		glyphs.push_back({c, 4, 8, 2, 13});
	}
	glyphs.push_back({' ', 4, 0, 0, -1});
	const Bytes font = font_shape(glyphs, 128);
	g.world().folders().write_patch("fonts_original.vga", flex_file(std::vector<Bytes>(9, font)));
	g.window().get_pal()->set_fades_enabled(false);
	g.start();
	g.window().get_pal()->fade(0, true, -1);
	// Pumping comes first so that events the system still holds reach SDL's queue and are flushed
	// with the rest. Flushing alone would let them turn up in the middle of a test.
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

// Entries 3, 9, 13, 15 and 21 to 24 stay empty. The list has 27 entries, so the palette at 26 is
// at the last index that may be filled.
std::vector<Bytes> synthetic_mainshp_entries(const Bytes& loading_picture) {
	using namespace synthetic_title;
	std::vector<Bytes> entries(27);
	entries[0] = loading_picture;
	entries[1] = ramp_palette(32);
	// The title picture: its colour with a darker band across the middle.
	Art title(200, std::string(320, colour_char(background_colour)));
	for (int y = 90; y < 110; ++y) {
		title[static_cast<size_t>(y)] = std::string(320, colour_char(1));
	}
	entries[2] = rle_shape_entry({rle_frame(title, 0, 0, Scanlines::encoded)});
	// Frame 0 has the entry's own colour and frame 1 the lit colour they share, so a pixel tells
	// whether an entry is painted as selected.
	auto two_frames = [](int width, int height, int colour) {
		const Art normal(static_cast<size_t>(height), std::string(static_cast<size_t>(width), colour_char(colour)));
		const Art lit(static_cast<size_t>(height), std::string(static_cast<size_t>(width), colour_char(lit_colour)));
		return rle_shape_entry({rle_frame(normal, 0, 0, Scanlines::encoded), rle_frame(lit, 0, 0, Scanlines::encoded)});
	};
	// The colour follows the shape number: 4 to 8 give 14 to 18, and 17 and 18 give 27 and 28.
	for (const int shape : {4, 5, 6, 7, 8, 17, 18}) {
		entries[static_cast<size_t>(shape)] = two_frames(entry_width, entry_height, 10 + shape);
	}
	for (const int shape : {10, 11, 12, 25}) {
		// With % 20, shapes 10, 11 and 12 get colours 20, 21 and 22, while 25 comes down to 10 + 5
		// = 15, which shape 5 has too.
		entries[static_cast<size_t>(shape)] = two_frames(label_width, entry_height, 10 + shape % 20);
	}
	entries[19] = pointer_shape_file(false);
	entries[20] = rle_shape_entry({rle_frame(Art(8, std::string(8, colour_char(7))), 0, 0, Scanlines::plain)});
	entries[14] = bytes_of(std::string(credits_text));
	entries[16] = bytes_of(std::string(quotes_text));
	entries[26] = ramp_palette(title_palette_base);
	return entries;
}

// Runs from the constructor, before a scene method can be called, so the NPC and schedule files
// start without a townsperson or a monster. The files handed to add_initgame_file need the
// write_files call near the end to reach the disk.
void Synthetic_game::write_game_files() {
	const Game_folders& folders = world_->folders();
	write_library_game(folders, game_);
	write_face_portraits(folders);
	write_gump_pictures(folders);
	if (game_ == SERPENT_ISLE) {
		write_paperdoll_pictures(folders);
	}
	write_world_tables(folders);
	write_pointer_shapes(folders);
	write_usecode_files(folders, *world_, game_);
	std::vector<Bytes> names;
	for (int s = 0; s < 64; s++) {
		const std::string name = "shape " + std::to_string(s);
		Bytes text(name.begin(), name.end());
		text.push_back(0);
		names.push_back(text);
	}
	folders.write_static("text.flx", flex_file(names));
	const Art picture(20, std::string(32, colour_char(20)));
	std::vector<Bytes> mainshp_entries =
	    synthetic_mainshp_entries(rle_shape_entry({rle_frame(picture, 0, 0, Scanlines::plain)}));
	if (game_ == BLACK_GATE) {
		// The intro's subtitles and the Guardian's timing records.
		mainshp_entries = bg_intro_mainshp_entries(std::move(mainshp_entries));
	}
	Bytes mainshp = flex_file(mainshp_entries);
	// Setting the checksum must be the last step on these bytes: a later change would alter it,
	// and the game list would no longer take the folder for that release.
	if (game_ == BLACK_GATE) {
		mainshp = with_release_crc(std::move(mainshp), black_gate_mainshp_crc);
	} else if (game_ == SERPENT_ISLE) {
		mainshp = with_release_crc(std::move(mainshp), serpent_isle_mainshp_crc);
	}
	folders.write_static("mainshp.flx", mainshp);
	if (game_ == BLACK_GATE) {
		write_bg_intro_files(folders);
	}
	world_->add_initgame_file("identity", bytes_of(std::string(numbers_.identity) + "\x1a"));
	world_->add_initgame_file("npc.dat", npc_file(numbers_));
	world_->add_initgame_file("schedule.dat", schedule_file(numbers_, townsperson_day_, member_days_follow_));
	// Two hex digits name the superchunk, so 0x64 gives u7ireg64. add_start_view_record builds the
	// same name to replace this file.
	char ireg_name[16];
	std::snprintf(ireg_name, sizeof ireg_name, "u7ireg%02x", numbers_.superchunk);
	world_->add_initgame_file(ireg_name, start_view_ireg(numbers_));
	// A second map, whose first chunk is water, for what names a map.
	world_->set_chunk_pattern(0, 0, 1, 1);
	world_->write_files();
	folders.dir().write("orvan.cfg", synthetic_game_config(numbers_.key, folders.dir().str(), ""));
}

// Serves both the temporary game and the copy made by write_synthetic_game_folder. An empty
// data_path means the data folder under dir. The key becomes an element name in the XML, so it
// must be a legal one, without spaces.
std::string synthetic_game_config(const std::string& key, const std::string& dir, const std::string& data_path) {
	const std::string data = data_path.empty() ? dir + "/data" : data_path;
	return "<config>\n  <disk>\n    <data_path>" + data + "</data_path>\n" +
	       "    <game>\n      <" + key + ">\n        <path>" + dir + "</path>\n        <gamedat_path>" + dir +
	       "/gamedat</gamedat_path>\n        <savegame_path>" + dir + "/save</savegame_path>\n      </" + key +
	       ">\n    </game>\n  </disk>\n" +
	       // No wait for a display's refresh at each frame: the headless
	       // driver only sleeps it out in real time.
	       "  <video>\n    <vsync>0</vsync>\n  </video>\n</config>\n";
}

// Makes a game folder that outlives the object that wrote it; grow, when given, can add scenes
// before the copy. The inner block matters: the copy has to happen while the game still holds its
// folders, and the game's destructor puts the globals back before the function goes on.
void write_synthetic_game_folder(int game, const std::filesystem::path& folder, const std::string& data_path,
                                 const std::string& key, const std::function<void(Synthetic_game&)>& grow) {
	namespace fs = std::filesystem;
	{
		Synthetic_game made(game);
		if (grow) {
			grow(made);
		}
		const fs::path from = made.world().folders().dir().path();
		fs::create_directories(folder);
		fs::copy(from, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
	}
	// The copy's own folders, not those of the writer's temporary one.
	const std::string dir = fs::absolute(folder).lexically_normal().string();
	// The copied orvan.cfg still names the temporary folder, so it is written anew with the
	// absolute path of the copy.
	std::ofstream cfg(folder / "orvan.cfg", std::ios::binary | std::ios::trunc);
	cfg << synthetic_game_config(key.empty() ? synthetic_game_numbers(game).key : key, dir, data_path);
	// A stream that failed to open also fails here, so this one test covers opening, writing and
	// flushing.
	if (!cfg.flush()) {
		throw std::runtime_error("cannot write " + (folder / "orvan.cfg").string());
	}
}

// The offsets are tiles from the base position. A second call moves the townsperson instead of
// adding another, because npc.dat is built again from the fields.
void Synthetic_game::add_townsperson(int dx, int dy) {
	townsperson_ = {dx, dy};
	has_townsperson_ = true;
	write_npc_file();
	world_->write_files();
}

// Can come before or after add_townsperson, since name and day are kept in fields. On its own it
// adds a list to schedule.dat but no person to npc.dat; has_townsperson_ decides that. Both files
// are written again because the day also sets the schedule the person starts on.
void Synthetic_game::set_townsperson_day(const std::string& name, const std::vector<Day_entry>& day) {
	townsperson_name_ = name;
	townsperson_day_ = day;
	write_npc_file();
	world_->add_initgame_file("schedule.dat", schedule_file(numbers_, townsperson_day_, member_days_follow_));
	world_->write_files();
}

// There is one monster: a second call moves and renames it. Its name and schedule stay in fields
// because later scene methods build npc.dat again and would otherwise lose them.
void Synthetic_game::add_monster(int dx, int dy, const std::string& name, int schedule) {
	monster_ = {dx, dy};
	monster_name_ = name;
	monster_schedule_ = schedule;
	has_monster_ = true;
	write_npc_file();
	// Byte 8's low bits are the reach of its bare blow. A fighter without a
	// weapon closes in only to three tiles, so a reach below that (none was
	// given before) let the creature follow its foe about and never strike.
	world_->folders().write_patch(
	    "monsters.dat",
	    binary_table({binary_record(world_shape::monster, 25,
	                                {{2, 10 << 2}, {3, 10 << 2}, {4, 10 << 2}, {5, (10 << 2) | 2}, {8, 3}, {9, 4}})}));
	world_->write_files();
}

// Puts a townsperson, a monster, a roof on posts, a chest and two keys around the Avatar. The
// usecode written at the end sets a flag in the door's function and another in the first member's,
// so a test can read from the flags which of them ran.
void Synthetic_game::add_targeting_scene() {
	namespace st = synthetic_targeting;
	namespace wf = world_files_shape;
	add_townsperson(st::townsperson_dx, st::townsperson_dy);
	add_monster(st::monster_dx, st::monster_dy);
	const Game_folders& folders = world_->folders();
	const int roof_x = numbers_.base_x + st::roof_dx;
	const int roof_y = numbers_.base_y + st::roof_dy;
	// The roof's 4 x 4 tiles reach up and left from its tile; a post of
	// five lifts stands under each corner.
	for (const auto& [px, py] : {std::pair{-3, -3}, {0, -3}, {-3, 0}, {0, 0}}) {
		world_->add_fixed(roof_x + px, roof_y + py, 0, world_shape::pillar);
		world_->add_fixed(roof_x + px, roof_y + py, 3, world_shape::tall);
	}
	world_->add_fixed(roof_x, roof_y, st::roof_lift, world_shape::roof);
	// Gives the tile a record needs, 0 to 255 within its superchunk. It must get the same offsets
	// as the add_start_view_record call beside it, which takes the chunk from them.
	const auto at = [&](int dx, int dy) { return std::pair{(numbers_.base_x + dx) % 256, (numbers_.base_y + dy) % 256}; };
	const auto [cx, cy] = at(st::hut_chest_dx, st::hut_chest_dy);
	add_start_view_record(st::hut_chest_dx, st::hut_chest_dy, ireg_container(cx, cy, wf::chest, 0, 0, 0, 0));
	const auto [hx, hy] = at(st::high_key_dx, st::high_key_dy);
	add_start_view_record(st::high_key_dx, st::high_key_dy, ireg_plain(hx, hy, wf::key, 0, st::high_key_lift, 1));
	const auto [fx, fy] = at(st::far_key_dx, st::far_key_dy);
	add_start_view_record(st::far_key_dx, st::far_key_dy, ireg_plain(fx, fy, wf::key, 0, 0, 2));
	// The door's function opens it; the first member's marks that it spoke.
	const std::string set_shape = "0x0d";
	const std::string program =
	    "function 1025\n  data \"patched\"\n  code\n    pushi 1\n    popf " + std::to_string(st::member_spoke_flag) +
	    "\n    pushs 0\n    say\n    ret\nend\n" + "function " + std::to_string(world_shape::door_x) +
	    "\n  args 1\n  code\n    pushi " + std::to_string(world_shape::open_door) + "\n    push itemref\n    calli " +
	    set_shape + " 2\n    pushi 1\n    popf " + std::to_string(st::door_opened_flag) + "\n    ret\nend\n";
	// Replaces the patch's usecode as a whole, which is why function 1025 is in the program again.
	// add_opening_door, add_dynamic_gump and add_item_scene write the same file: when several are
	// called, the last one's functions remain.
	folders.write_patch("usecode", assemble_usecode(program));
	world_->write_files();
}

// Rebuilds npc.dat from the fields, so scene methods can be combined without losing one another's
// changes to the NPCs. The caller still has to reach world_->write_files(), directly or through
// add_start_view_record.
void Synthetic_game::write_npc_file() {
	Npc_extras extras;
	extras.townsperson_name = townsperson_name_;
	// With a day of its own the townsperson starts on the entry of a new
	// game's hour, six in the morning (period 2), and keeps to its day.
	for (const Day_entry& e : townsperson_day_) {
		// The first entry is taken whatever its period, since the schedule is still 15; later ones
		// replace it when their period is 2 or less. Entries at periods 0, 2 and 4, in that order,
		// give the one at 2, and a day that starts at period 5 gives that first entry. An entry of
		// type 15 counts as none taken yet.
		if (e.period <= 2 || extras.townsperson_schedule == 15) {
			extras.townsperson_schedule = static_cast<unsigned>(e.type);
		}
	}
	extras.monster_name = monster_name_;
	extras.monster_schedule = static_cast<unsigned>(monster_schedule_);
	// These entries reach npc.dat only when avatar_backpack_ is set as well. add_item_scene sees
	// to that by calling add_container_gumps before it sets item_scene_.
	if (item_scene_) {
		namespace is = synthetic_item_scene;
		const auto add = [&](const Bytes& record) {
			extras.pack_contents.insert(extras.pack_contents.end(), record.begin(), record.end());
		};
		add(ireg_plain(0, 0, world_files_shape::key, 0, 0, is::locked_chest_quality));
		add(ireg_plain(0, 0, is::food, 0, 0));
		add(ireg_plain(0, 0, world_shape::coins, 0, 0, is::pack_coins));
		extras.hungry_member = is::hungry_member;
		extras.hungry_food = is::hungry_food;
	}
	// Someone who was not added is passed as a null pointer, so the offsets in an unused field do
	// not become a record.
	world_->add_initgame_file("npc.dat", npc_file(numbers_, has_townsperson_ ? townsperson_.data() : nullptr,
	                                              member_schedule_, dead_member_, avatar_backpack_, extras,
	                                              has_monster_ ? monster_.data() : nullptr));
}

void Synthetic_game::make_party_follow() {
	member_schedule_ = synthetic_game_follow_schedule;
	write_npc_file();
	world_->write_files();
}

// Each member gets a single entry at period 0, so no later period in the list names another
// schedule. set_townsperson_day passes the same flag when it writes the file again, so neither
// call undoes the other.
void Synthetic_game::make_member_days_follow() {
	member_days_follow_ = true;
	world_->add_initgame_file("schedule.dat", schedule_file(numbers_, townsperson_day_, member_days_follow_));
	world_->write_files();
}

void Synthetic_game::add_avatar_figure() {
	std::vector<World_shape> shapes = world_files_shapes();
	// Walks a separate list, not shapes, because push_back may move the elements of the vector
	// being walked.
	for (const World_shape& s : world_files_shapes()) {
		if (s.shape == world_shape::person) {
			World_shape figure = s;
			figure.shape = synthetic_paperdoll::avatar_shape;
			shapes.push_back(figure);
		}
	}
	world_->folders().write_static("shapes.vga", world_shapes_archive(shapes));
}

void Synthetic_game::add_dungeon_patch() {
	namespace d = synthetic_game_dungeon;
	// Steps of two with the + 1 put a hill on the lower right tile of each 2 x 2 block: a side of
	// 4 gives offsets 1 and 3 both ways, so four hills. An odd side would put the last ones a tile
	// past the edge.
	for (int y = 0; y < d::side; y += 2) {
		for (int x = 0; x < d::side; x += 2) {
			world_->add_fixed(numbers_.base_x + d::dx + x + 1, numbers_.base_y + d::dy + y + 1, d::lift,
			                  world_shape::hill);
		}
	}
	world_->write_files();
}

// The death has two parts that must agree: the NPC's record with its health below zero, and a body
// on the ground that carries the same NPC number. write_npc_file has to come first, as
// add_start_view_record then writes both files out.
void Synthetic_game::kill_last_member(int dx, int dy) {
	dead_member_ = true;
	write_npc_file();
	const int x = numbers_.base_x + dx;
	const int y = numbers_.base_y + dy;
	add_start_view_record(dx, dy,
	                      ireg_record(x % 256, y % 256, world_files_shape::body, 0,
	                                  body13_rest(0, false, 1, synthetic_game_npc::last_member, 0, 0, 0)));
}

// Builds the start view's file again with its standard objects and then the extras in the order of
// the calls. The record must hold the tile that dx and dy lead to, within the base position's
// superchunk. Black Gate's base is tile 20, 140 in it, so dx can be -20 to 235 and dy -140 to 115.
void Synthetic_game::add_start_view_record(int dx, int dy, const Bytes& record) {
	extra_records_.push_back({{dx, dy}, record});
	char ireg_name[16];
	std::snprintf(ireg_name, sizeof ireg_name, "u7ireg%02x", numbers_.superchunk);
	world_->add_initgame_file(ireg_name, start_view_ireg(numbers_, extra_records_));
	world_->write_files();
}

// The gamedat directory has to be made first, as the later steps read from it. Its failure is
// turned into an exception inside the try block, so that the capture is ended on that path too.
// What the engine prints here is dropped.
void Synthetic_game::start() {
	Game_window& gwin = window();
	// The start's fades wait out each step in real time on a moving clock;
	// on a standing hand-stepped one they paint every step at once. A test
	// that steps its own clock keeps it.
	std::optional<Ticks::Manual_clock> standing;
	// The clock stands at the present time until start() returns, when the optional destroys it.
	if (!Ticks::hand_stepped()) {
		standing.emplace(Ticks::now_ms());
	}
	testing::internal::CaptureStdout();
	try {
		if (!gwin.init_gamedat(true)) {
			throw std::runtime_error("the synthetic game's gamedat directory could not be made");
		}
		gwin.init_game_files(false);
		gwin.read_gamewin_dat();
		gwin.setup_game(false);
	} catch (...) {
		testing::internal::GetCapturedStdout();
		throw;
	}
	testing::internal::GetCapturedStdout();
}

void Synthetic_game::add_text_fonts() {
	write_patch_ascii_fonts(world_->folders(), synthetic_text_fonts);
}

void Synthetic_game::add_menu_fonts() {
	write_patch_ascii_fonts(world_->folders(), synthetic_menu_fonts);
}

void Synthetic_game::add_opening_door() {
	// set_item_shape of the game's intrinsic table.
	const std::string set_shape = game_ == SERPENT_ISLE ? "0x14" : "0x0d";
	// Begins with the first member's function, so that it still says "patched" after the file is
	// replaced. The door's function passes two arguments to set_shape: the open door's shape
	// number and, pushed last, the door itself.
	const std::string program = std::string(patched_member_function) + "function " +
	                            std::to_string(world_shape::door_x) + "\n  args 1\n  code\n    pushi " +
	                            std::to_string(world_shape::open_door) + "\n    push itemref\n    calli " + set_shape +
	                            " 2\n    ret\nend\n";
	world_->folders().write_patch("usecode", assemble_usecode(program));
}

void Synthetic_game::add_party_bag() {
	namespace pb = synthetic_party_bag;
	// A single bit, 1 << 3, given to the bag's record but not to the stone inside it.
	constexpr int okay_to_take = 8;
	const int x = (numbers_.base_x + pb::dx) % 256;
	const int y = (numbers_.base_y + pb::dy) % 256;
	Bytes bag = ireg_container(x, y, world_shape::bag, 0, 0, 0, world_shape::stone, 0, okay_to_take);
	const Bytes inside = ireg_plain(x, y, world_shape::stone, 0, 0);
	const Bytes end = ireg_contents_end();
	bag.insert(bag.end(), inside.begin(), inside.end());
	bag.insert(bag.end(), end.begin(), end.end());
	add_start_view_record(pb::dx, pb::dy, bag);
}

void Synthetic_game::add_drag_scene() {
	namespace ds = synthetic_drag_scene;
	namespace wf = world_files_shape;
	add_container_gumps();
	const auto at = [&](int dx, int dy) { return std::pair{(numbers_.base_x + dx) % 256, (numbers_.base_y + dy) % 256}; };
	const auto [cx, cy] = at(ds::chest_dx, ds::chest_dy);
	Bytes chest = ireg_container(cx, cy, wf::chest, 0, 0, 0, world_shape::bag);
	// This bag is empty, with 0 as its last argument, so it brings no marker of its own and the
	// single one below closes the chest. A bag with contents would need a second marker.
	const Bytes bag = ireg_container(cx, cy, world_shape::bag, 0, 0, 0, 0);
	const Bytes end = ireg_contents_end();
	chest.insert(chest.end(), bag.begin(), bag.end());
	chest.insert(chest.end(), end.begin(), end.end());
	add_start_view_record(ds::chest_dx, ds::chest_dy, chest);
	const auto [kx, ky] = at(ds::crate_dx, ds::crate_dy);
	add_start_view_record(ds::crate_dx, ds::crate_dy, ireg_plain(kx, ky, world_shape::crate, 0, 0));
	// A column of fixed pillars, two on top of each other on each tile of a
	// 2 x 2 square: its top, at lift 6, is above what the Avatar reaches
	// from the ground (5 lifts up).
	for (int dy = 0; dy < 2; dy++) {
		for (int dx = 0; dx < 2; dx++) {
			for (const int lift : {0, 3}) {
				world_->add_fixed(numbers_.base_x + ds::column_dx + dx, numbers_.base_y + ds::column_dy + dy, lift,
				                  world_shape::pillar);
			}
		}
	}
	world_->write_files();
}

// Has to follow add_container_gumps when both are wanted. This method reads the patch's
// gump_info.txt and adds its section at the end, while write_container_gump_info writes the file
// anew and would drop the icons.
void Synthetic_game::add_ring_icons() {
	namespace ri = synthetic_ring_icons;
	const Game_folders& folders = world_->folders();
	// The library game's shortcut pictures stay (shape 1, one row).
	std::vector<Bytes> shapes{Bytes(), one_row_shape(19, 1)};
	// Fills up with empty shapes so that the first icon pushed below lands on first_shape. That
	// has to be 2 or more, or the resize would cut off shape 1. Icon k is then shape first_shape +
	// k in the archive and in its record.
	shapes.resize(static_cast<size_t>(ri::first_shape));
	Data_file_writer records;
	records.section("shortcutbar_icon");
	int k = 0;
	for (const int icon : ri::icons) {
		const std::string edge(static_cast<size_t>(ri::side), colour_char(0));
		Art art(static_cast<size_t>(ri::side),
		        colour_char(0) + std::string(static_cast<size_t>(ri::side - 2), colour_char(ri::first_colour + k)) +
		            colour_char(0));
		art.front() = edge;
		art.back() = edge;
		shapes.push_back(rle_shape_entry({rle_frame(art, 0, 0, Scanlines::plain)}));
		records.line(std::to_string(icon) + "/0/0/" + std::to_string(ri::first_shape + k) + "/0");
		++k;
	}
	folders.write_patch("shortcutbar.vga", shape_archive(shapes));
	const std::filesystem::path info = folders.dir().path() / "patch" / "gump_info.txt";
	std::string text;
	if (std::filesystem::exists(info)) {
		std::ifstream in(info, std::ios::binary);
		text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	text += records.text();
	folders.write_patch("gump_info.txt", text);
	// Table 8 needs nine blends (the tables are as many, the file's entry
	// k being table count - 1 - k); the library game's three come first.
	constexpr int tables = 9;
	std::vector<Blend_record> blends{{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
	blends.resize(tables, Blend_record{0, 0, 0, 0});
	folders.write_patch("blends.dat", flex_file({blends_file_entry(tables, blends)}));
	Bytes identity(256);
	Bytes dimmed(256);
	for (int c = 0; c < 256; c++) {
		identity[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
		dimmed[static_cast<size_t>(c)] = static_cast<uint8_t>(c / 2);
	}
	std::vector<Bytes> xform(tables, identity);
	// Table 8 is entry 9 - 1 - 8 = 0. It halves the colour number, 200 becoming 100, while the
	// other entries leave colours as they are, so a changed pixel shows that table 8 was used.
	xform[tables - 1 - 8] = dimmed;
	folders.write_patch("xform.tbl", flex_file(xform));
}

// Writes gump_info.txt, container.dat, the patch fonts and the patch usecode whole. Together with
// add_container_gumps or a scene built on it, the later call's files are the ones that count. The
// gump's function fills its text field, and the slider's function leaves the value it reads in
// static 0, where a test can find it.
void Synthetic_game::add_dynamic_gump() {
	namespace dg = synthetic_dynamic_gump;
	const Game_folders& folders = world_->folders();
	const std::string g = std::to_string(dg::shape) + "/";
	const Data_file_writer info = Data_file_writer()
	                                  .section("container_area")
	                                  .line(g + "4/4/50/26")
	                                  .section("checkmark_pos")
	                                  .line(g + "76/44")
	                                  .section("snap_zones")
	                                  .line(g + "left/0/0/30/20/15/18/0/reagent")
	                                  .line(g + "right/20/0/30/20/40/18/0/focus")
	                                  .section("dynamic_buttons")
	                                  .line(g + "70/58/4/0/1/-1/-1/1/-1/0")
	                                  .section("dynamic_texts")
	                                  .line(g + "1/58/18/1/0/0")
	                                  .section("dynamic_shapes")
	                                  .line(g + "2/70/30/2/0/1")
	                                  .section("dynamic_sliders")
	                                  .line(g + "5/4/44/17/16/15/0/100/5/0/47/84/1")
	                                  .section("gump_name")
	                                  .line(g + "Bag");
	folders.write_patch("gump_info.txt", info.text());
	// The gump's shape number goes into a single byte, so it has to be below 256.
	folders.write_patch("container.dat",
	                    binary_table({binary_record(world_shape::bag, 4, {{2, static_cast<uint8_t>(dg::shape)}})}, 1));
	write_patch_ascii_fonts(folders, 2);
	// The gump intrinsics: set_gump_text and get_slider_value.
	const bool si = game_ == SERPENT_ISLE;
	const std::string set_text = si ? "0xe0" : "0xdf";
	const std::string get_value = si ? "0xe3" : "0xe2";
	const std::string program = std::string(patched_member_function) + "function " + std::to_string(dg::shape) +
	                            "\n  args 1\n  data \"" + dg::text + "\"\n  code\n    pushs 0\n    pushi " +
	                            std::to_string(dg::text_field) + "\n    push itemref\n    calli " + set_text +
	                            " 3\n    ret\nend\n" + "function " + std::to_string(dg::slider_function) +
	                            "\n  args 1\n  code\n    pushi " + std::to_string(dg::slider_field) +
	                            "\n    push itemref\n    callis " + get_value + " 2\n    pop static 0\n    ret\nend\n";
	folders.write_patch("usecode", assemble_usecode(program));
}

// Lays out three path eggs: the near one in the start view and the far one in superchunk 0 share a
// path number, and the third has another. Two chunks also get patterns of their own.
void Synthetic_game::add_editor_world() {
	namespace se = synthetic_editor_world;
	namespace wf = world_files_shape;
	add_container_gumps();
	const auto path_egg = [](int x, int y, int number) {
		return ireg_egg(x % 256, y % 256, wf::egg, 6, 0, egg_type_word(9, 0, 0), 100, number, 0);
	};
	add_start_view_record(se::near_dx, se::near_dy,
	                      path_egg(numbers_.base_x + se::near_dx, numbers_.base_y + se::near_dy, se::path));
	// Superchunk 0 covers world tiles 0 to 255, so dividing by 16 gives the chunk directly. The
	// positions must stay below 256 both ways, or they do not belong in u7ireg00.
	Ireg_superchunk first;
	first.add(se::other_x / 16, se::other_y / 16, path_egg(se::other_x, se::other_y, se::other_path));
	first.add(se::far_x / 16, se::far_y / 16, path_egg(se::far_x, se::far_y, se::path));
	world_->add_initgame_file("u7ireg00", first.bytes());
	world_->set_chunk_pattern(se::rock_chunk_x, se::rock_chunk_y, 2);
	world_->set_chunk_pattern(se::cliff_chunk_x, se::cliff_chunk_y, 3);
	world_->write_files();
}

// add_drag_scene, add_item_scene and add_editor_world call this first. Its ground objects are
// appended to extra_records_, so a second call, as when two of those scenes are used together,
// lays out the backpack, stone, anvil and pouch twice.
void Synthetic_game::add_container_gumps() {
	namespace sc = synthetic_containers;
	namespace wf = world_files_shape;
	const Game_folders& folders = world_->folders();
	const auto gump = [](const char* name) { return static_cast<uint8_t>(game_shape(name)); };
	// The pouch shares the bag's gump. The cast in gump() keeps one byte, so these gump shapes
	// have to be below 256.
	folders.write_patch("container.dat", binary_table({binary_record(world_shape::bag, 4, {{2, gump("gumps/bag")}}),
	                                                   binary_record(wf::chest, 4, {{2, gump("gumps/chest")}}),
	                                                   binary_record(wf::backpack, 4, {{2, gump("gumps/backpack")}}),
	                                                   binary_record(wf::pouch, 4, {{2, gump("gumps/bag")}})},
	                                                  1));
	write_container_gump_info(folders, nullptr);
	// Must be set before write_npc_file, which reads it. The new npc.dat goes out with the first
	// add_start_view_record below.
	avatar_backpack_ = true;
	write_npc_file();
	const auto at = [&](int dx, int dy) { return std::pair{(numbers_.base_x + dx) % 256, (numbers_.base_y + dy) % 256}; };
	const auto [bx, by] = at(sc::backpack_dx, sc::backpack_dy);
	add_start_view_record(sc::backpack_dx, sc::backpack_dy, ireg_container(bx, by, wf::backpack, 0, 0, 0, 0));
	const auto [sx, sy] = at(sc::stone_dx, sc::stone_dy);
	add_start_view_record(sc::stone_dx, sc::stone_dy, ireg_plain(sx, sy, world_shape::stone, 0, 0));
	const auto [ax, ay] = at(sc::anvil_dx, sc::anvil_dy);
	add_start_view_record(sc::anvil_dx, sc::anvil_dy, ireg_plain(ax, ay, wf::anvil, 0, 0));
	const auto [px, py] = at(sc::pouch_dx, sc::pouch_dy);
	Bytes pouch = ireg_container(px, py, wf::pouch, 0, 0, 0, world_shape::stone);
	const Bytes inside = ireg_plain(px, py, world_shape::stone, 0, 0);
	pouch.insert(pouch.end(), inside.begin(), inside.end());
	const Bytes end = ireg_contents_end();
	pouch.insert(pouch.end(), end.begin(), end.end());
	add_start_view_record(sc::pouch_dx, sc::pouch_dy, pouch);
}

// The order of calls counts. gump_info.txt is written again after add_container_gumps so that the
// moved check mark wins, and item_scene_ is set before add_townsperson, whose write_npc_file then
// also fills the backpack and lowers one member's food.
void Synthetic_game::add_item_scene() {
	namespace is = synthetic_item_scene;
	namespace wf = world_files_shape;
	add_container_gumps();
	add_text_fonts();
	// The chest's check mark moves to the left, so that its sort and
	// take-all buttons, put beside it, lie inside the chest's picture.
	constexpr synthetic_containers::Area chest_area{"gumps/chest", 4, 4, 64, 18, is::chest_check_x, is::chest_check_y};
	write_container_gump_info(world_->folders(), &chest_area);
	item_scene_ = true;
	add_townsperson(is::townsperson_dx, is::townsperson_dy);
	const auto at = [&](int dx, int dy) { return std::pair{(numbers_.base_x + dx) % 256, (numbers_.base_y + dy) % 256}; };
	const auto [cx, cy] = at(is::shop_chest_dx, is::shop_chest_dy);
	// The final 1 announces contents without naming one of the shapes inside. Three plain entries
	// follow on the chest's own tile, and a single marker closes them.
	Bytes chest = ireg_container(cx, cy, wf::chest, 0, 0, 0, 1);
	for (const int shape : {world_shape::stone, wf::anvil, world_shape::lamp}) {
		const Bytes inside = ireg_plain(cx, cy, shape, 0, 0);
		chest.insert(chest.end(), inside.begin(), inside.end());
	}
	const Bytes end = ireg_contents_end();
	chest.insert(chest.end(), end.begin(), end.end());
	add_start_view_record(is::shop_chest_dx, is::shop_chest_dy, chest);
	const auto [kx, ky] = at(is::special_key_dx, is::special_key_dy);
	add_start_view_record(is::special_key_dx, is::special_key_dy, ireg_plain(kx, ky, wf::key, 0, 0, 255));
	// The key opens with the chest as its clicked object: it unlocks it.
	// The food raises its eater's food level and is eaten.
	const std::string program = std::string(patched_member_function) + "function " +
	                            std::to_string(wf::key) +
	                            "\n  args 1\n  locals 1\n  code\n    callis 0x33 0\n    pop 1\n    pushi 0\n"
	                            "    pushi 1\n    aidx 1\n    calli 0x13 2\n    ret\nend\n" +
	                            "function " + std::to_string(is::food) +
	                            "\n  args 1\n  locals 1\n  code\n    callis 0x33 0\n    pop 1\n    pushi " +
	                            std::to_string(is::food_value) +
	                            "\n    pushi 9\n    pushi 1\n    aidx 1\n    calli 0x21 3\n"
	                            "    push itemref\n    calli 0x6f 1\n    ret\nend\n";
	// Both functions get a click through 0x33 and keep the answer in local 1, whose element 1 is
	// the object clicked. The key passes that object and 0 to 0x13. The food passes it with 9 and
	// food_value to 0x21, then passes itself to 0x6f.
	world_->folders().write_patch("usecode", assemble_usecode(program));
}

// Adds both avatar shapes as copies of the person in another colour, so that a painted avatar can
// be told from the person shape.
void Synthetic_game::add_inventory_scene() {
	namespace sp = synthetic_paperdoll;
	std::vector<World_shape> shapes = world_files_shapes();
	for (World_shape& shape : shapes) {
		if (shape.shape == world_shape::coins) {
			// ring_frame is an index, so the shape needs one frame more than its value: frame 5
			// would take 6 frames. max keeps a larger count that the shape may already have.
			shape.frames = std::max(shape.frames, sp::ring_frame + 1);
		}
	}
	const auto person = std::find_if(shapes.begin(), shapes.end(),
	                                 [](const World_shape& s) { return s.shape == world_shape::person; });
	// The copy is made before the pushes below, which may move the vector's elements and leave the
	// iterator dangling. The list must contain the person shape, as the iterator is dereferenced
	// directly.
	World_shape avatar = *person;
	avatar.colour = synthetic_inventory_scene::avatar_colour;
	for (const int shape : {sp::avatar_shape, sp::female_avatar_shape}) {
		avatar.shape = shape;
		shapes.push_back(avatar);
	}
	// Writing the tables along with the pictures gives the added shapes their entries in tfa.dat
	// and wgtvol.dat, which grow to the highest shape number.
	write_world_tables(world_->folders(), shapes);
}

} // namespace test_support
