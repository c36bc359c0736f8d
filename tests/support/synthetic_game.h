#ifndef LNTF_TESTS_SUPPORT_SYNTHETIC_GAME_H
#define LNTF_TESTS_SUPPORT_SYNTHETIC_GAME_H

#include "conf/config_store.h"
#include "gamemgr/game.h"
#include "support/synthetic_world.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A complete synthetic game folder of Black Gate, Serpent Isle or the
// development game, for the
// tests that start the engine as a player would: made on disk, then started
// through the game window's own loading (init_gamedat, init_game_files,
// read_gamewin_dat, setup_game). Everything is written byte by byte by the
// fixture writers, over the world of Synthetic_world:
//
//   <STATIC>  shapes.vga, tfa.dat, wgtvol.dat (the world shapes of
//             world_files_shapes), palettes.flx, xform.tbl, gumps.vga,
//             sprites.vga, faces.vga (paperdol.vga in Serpent Isle) as
//             write_library_game has them; text.flx (entry n: "shape n");
//             u7chunks, u7map (every chunk grass), u7ifix00-8f; map01/
//             u7map and u7ifix00-8f (map 1: chunk (0, 0) water, the rest
//             grass);
//             mainshp.flx (shape 0: a 32 x 20 loading picture, entry 1
//             its palette); pointers.shp (pointer_shapes.h); Black Gate
//             intropal.dat, endshape.flx, intrordm.dat, introsnd.dat
//             and mainshp.flx entries 13 and 15 (bg_intro_fixtures.h);
//             initgame.dat holding
//               identity       the identity text ended by Ctrl-Z
//               npc.dat        the Avatar (NPC 0) and the party NPCs 1-3,
//                              all in the first group
//               schedule.dat   NPCs 1-3 each with two entries
//               u7iregSS       the start view's movable objects
//               flaginit       2048 clear flags
//               usecode.dat    the party NPCs 1-3, no timers, no saved
//                              position
//             usecode: a symbol table naming the NPCs' functions 1025-1027
//             "Member_1" to "Member_3" (each says "static"), the shape
//             function 0x800 of shape 1100, the class "Lamp" (0, two
//             members, method "light" 0x801) and the bag's function 22,
//             which writes "The bag is used" with error_message and sets
//             flag 100
//   <PATCH>   gumps.vga, faces.vga, blends.dat, shortcutbar.vga;
//             shape_info.txt (the locked shapes), bodies.txt (the body
//             shapes); usecode
//             replacing function 1025 (it says "patched")
//   <DATA>    orvan.flx and the game's engine archive (fonts, shortcut
//             icons, shape and avatar tables)
//   orvan.cfg the configuration, the engine's `config` while the object
//             lives: config/disk/game/<key>/path names the folder,
//             gamedat_path and savegame_path its gamedat and save folders.
//
// Tiles and numbers (base = the Avatar's tile):
//   Black Gate  key "blackgate", identity "ULTIMA7", base (1044, 2188),
//               superchunk 0x64;
//   Serpent Isle key "serpentisle", identity "SERPENT ISLE", base
//               (420, 2492), superchunk 0x6d.
//   The development game (DEV_GAME): laid out as Serpent Isle, key
//               "demo", identity "demo", which the game list takes for the
//               demo game under its default key, with no settings of its
//               own.
//   NPC 1 at base + (2, 0), NPC 2 at base + (4, 0), NPC 3 at base + (0, 2):
//   person shape, in the party (status bit 11), schedule 11 (loiter),
//   usecode 1024 + n; named "Member 1" to "Member 3".
//   A door (world_shape::door_x) at base + (8, -4), in the next chunk east;
//   a bag (world_shape::bag, quality 7) at base + (-4, 4) holding a stone;
//   a stack of 50 coins at base + (-2, -2), flat, last of its chunk.
//   Keys and locks (world_files_shape): keys of quality 5 and 6 at
//   base + (-6, -4) and (-7, -4), the keyring (1100) at base + (-8, -4); the
//   chest (270, frame 2: locked) of quality 5 at base + (6, 4); the strongbox
//   (800, a locked shape) holding a key of quality 7 at base + (4, -6); the
//   door 522 of quality 255 at base + (10, 6). <PATCH>/shape_info.txt lists
//   the locked shapes (522, 800).
//   A wall of pillars (world_shape::pillar, 1 x 1 x 3) down the first column
//   of the chunk east of the Avatar's, base x + 12, from base y - 8 to
//   base y + 6, with an open door (world_shape::open_door) in it at
//   base y - 2: walking north two tiles and then east leads through it.
//   The front end is the game's own class (BG_Game, SI_Game, DEV_Game), made
//   by create_game_object from the game list's entry of the folder (Black
//   Gate's and Serpent Isle's mainshp.flx carry their release's checksum);
//   its start view (Game::get_start_tile_x, _y) is base - (20, 12): the
//   Avatar in the middle of a 320 x 200 view.
//
// Later tests grow it: more NPCs, eggs, maps, usecode state.
namespace test_support {

struct Synthetic_game_numbers {
	int base_x;
	int base_y;
	int superchunk;
	const char* key;
	const char* identity;
};
Synthetic_game_numbers synthetic_game_numbers(int game);

// The schedule of a party member following the Avatar.
constexpr int synthetic_game_follow_schedule = 31;

namespace synthetic_game_npc {
constexpr int avatar = 0;
constexpr int first_member = 1;
constexpr int last_member = 3;
// Added by add_townsperson: not in the party.
constexpr int townsperson = 4;
// Added by add_targeting_scene: a hostile monster, not in the party.
constexpr int monster = 5;
} // namespace synthetic_game_npc

// The wall across the way east, as offsets from base.
namespace synthetic_game_wall {
constexpr int dx = 12;
constexpr int first_dy = -8;
constexpr int last_dy = 6;
constexpr int door_dy = -2;
} // namespace synthetic_game_wall

// The dungeon patch of add_dungeon_patch, just east of the start view: the
// square of side tiles from base + (dx, dy), aligned to the 4 x 4-tile
// blocks of both games' bases.
namespace synthetic_game_dungeon {
constexpr int dx = 24;
constexpr int dy = -4;
constexpr int side = 8;
constexpr int lift = 5;
} // namespace synthetic_game_dungeon
// The title screens of mainshp.flx, besides the loading picture (0) and its
// palette (1): the 320 x 200 title picture (2, background_colour with a band
// of colour 1 across rows 90-109); the menu entries 4-8, 17, 18 and the
// labels 10-12, 25 with two frames (normal: colour 10 + n for the entries,
// 10 + n % 20 for the labels; highlighted: lit_colour), their origin at the
// top left; the pointer (19, pointer_shape_file); the texts' picture (20);
// the credits (14) and quotes (16) texts; the title palette (26). Black
// Gate's intropal.dat gains entry 6.
namespace synthetic_title {
constexpr int background_colour = 3;
constexpr int lit_colour = 30;
constexpr int entry_width = 60;
constexpr int label_width = 40;
constexpr int entry_height = 10;
constexpr int title_palette_base = 96;
constexpr int intro_palette_base = 160;
constexpr const char* credits_text = "\\CThe credits\nof the test game\n";
constexpr const char* quotes_text = "\\CA quote\n";
} // namespace synthetic_title
std::vector<std::vector<uint8_t>> synthetic_mainshp_entries(const std::vector<uint8_t>& loading_picture);

// Shown: the game window paints into an image window of 320 x 200 (scale 2,
// point scaler), so that a test can read back the frame.
enum class Synthetic_view { hidden, shown };

// The pictures of gumps.vga for the gump tests, written to <STATIC> and
// <PATCH> over those of write_library_game: every shape 0-95 is a framed
// rectangle (frame colour 1, inside colour 10 + n % 20) of
// gump_picture_width(n) x gump_picture_height(n) with its origin at the top
// left, except shape 2, the check mark ("gumps/check" in both games): a
// 7 x 5 tick of colour 2 (frame 0) and colour 3 (frame 1, pressed). Black
// Gate's yes/no box (69) is 128 x 64, its yes and no buttons (70, 71) are
// 18 x 10 with a second, pressed frame whose inside is pressed_colour(n).
// The number prompt's picture (14) is 136 x 34, its diamond (15) 7 x 7, its
// right and left arrows (16, 17) 8 x 11 with a pressed frame and their
// hot spot at the bottom left.
namespace synthetic_gump {
constexpr int frame_colour = 1;
constexpr int check = 2;
constexpr int check_width = 7;
constexpr int check_height = 5;
constexpr int check_colour = 2;
constexpr int check_pressed_colour = 3;
constexpr int yesno_box = 69;
constexpr int yes_button = 70;
constexpr int no_button = 71;
inline bool is_yesno_button(int n) { return n == yes_button || n == no_button; }
// The number prompt's picture and its parts ("gumps/slider" and the
// "gumps/slider_..." shapes in both games): the arrows have a pressed frame.
constexpr int slider_box = 14;
constexpr int slider_diamond = 15;
constexpr int slider_right = 16;
constexpr int slider_left = 17;
inline bool is_slider_arrow(int n) { return n == slider_right || n == slider_left; }
inline bool has_pressed_frame(int n) { return is_yesno_button(n) || is_slider_arrow(n); }
inline int picture_width(int n) {
	return n == yesno_box         ? 128
	       : is_yesno_button(n)   ? 18
	       : n == slider_box      ? 136
	       : n == slider_diamond  ? 7
	       : is_slider_arrow(n)   ? 8
	                              : 60 + (n % 4) * 8;
}
inline int picture_height(int n) {
	return n == yesno_box         ? 64
	       : is_yesno_button(n)   ? 10
	       : n == slider_box      ? 34
	       : n == slider_diamond  ? 7
	       : is_slider_arrow(n)   ? 11
	                              : 40 + (n % 3) * 6;
}
inline int inside_colour(int n) { return 10 + n % 20; }
inline int pressed_colour(int n) { return 30 + n % 6; }
} // namespace synthetic_gump
void write_gump_pictures(const Game_folders& folders);

// The paper doll of Serpent Isle: <STATIC>/paperdol.vga keeps shape 0 of
// write_library_game (one row 5 wide) and gets solid pictures with their
// hot spot at the top left: the gump (shape 123, 140 x 150, colour 3 inside
// a frame of colour 1), the figure of the person shape (body 20, head 21,
// arms 22 with three frames), the collar (shape 10, frame 0 female, 1
// male) and the ring's picture (shape 30). <PATCH>/paperdol_info.txt names
// them: "characters" for the Avatar's shapes of the avatar table (5 male,
// 7 female, which is_female marks) and the person shape (the members),
// "items" for the ring (world_shape::coins frame 1 stands for it: a small
// object of the world shapes) worn on spot 1, the left finger.
namespace synthetic_paperdoll {
constexpr int gump = 123;
constexpr int avatar_shape = 5;
constexpr int female_avatar_shape = 7;
constexpr int gump_width = 140;
constexpr int gump_height = 150;
constexpr int body = 20;
constexpr int head = 21;
constexpr int arms = 22;
constexpr int collar = 10;
constexpr int ring_picture = 30;
constexpr int body_colour = 30;
constexpr int head_colour = 31;
constexpr int arms_colour = 32;
constexpr int ring_colour = 33;
constexpr int female_collar_colour = 34;
constexpr int male_collar_colour = 35;
constexpr int ring_spot = 1;
constexpr int ring_frame = 1;
} // namespace synthetic_paperdoll
void write_paperdoll_pictures(const Game_folders& folders);

// The portraits of <PATCH>/faces.vga for the conversation tests: solid
// rectangles of the sizes below with their hot spot at the top left, frame
// f of colour colour + f (the special colours of the library palette, so
// that they show); shape 2 stays the 17-pixel row of the library
// game. Shape 0 is the Avatar's portrait (its skin record names face 0),
// shape 1 that of NPC 1.
namespace synthetic_face {
struct Portrait {
	int shape;
	int width;
	int height;
	int frames;
	int colour;
};
constexpr Portrait avatar{0, 24, 28, 1, 11};
constexpr Portrait member_1{1, 40, 46, 2, 15};
constexpr Portrait large{3, 130, 60, 1, 14};
constexpr Portrait tall{4, 50, 150, 1, 14};
constexpr Portrait just_large{5, 119, 40, 1, 16};
constexpr Portrait widest_small{6, 118, 40, 1, 11};
constexpr Portrait portraits[] = {avatar, member_1, large, tall, just_large, widest_small};
} // namespace synthetic_face
void write_face_portraits(const Game_folders& folders);

// A conversation for NPC 1's function 1025 in assembler text (a patch
// usecode that replaces the game's): its face (frame 0), the greeting
// "Well met.~I keep the lamps of the town." said in two pieces, the
// answers "name", "job" and "bye", and a converse loop whose cases say
// "My name is Member One.", "I tend the lamps." and "Farewell." (which
// ends the loop); every picked answer is written with error_message, and
// the name answer is removed once asked.
std::string member_1_conversation(int game);

// Starts the game for a conversation shown on its window: the patch's
// fonts_original.vga holds a font of 4 x 8 blocks for every font, the
// palette's fades are off and the screen faded in, and the window's events
// are emptied.
class Synthetic_game;
void start_for_conversation(Synthetic_game& g);

// Grown by Synthetic_game::add_dynamic_gump: the bag's gump is shape 83 of
// gumps.vga (84 x 52, inside colour 13), made data-driven by
// <PATCH>/gump_info.txt, and <PATCH>/container.dat gives the bag that gump:
// a double click opens it instead of running the bag's function.
//   object area (4, 4) 50 x 26, check mark at (76, 44), name "Bag";
//   snap zones "left" (0, 0) 30 x 20 snapping to (15, 18), "right" (20, 0)
//     30 x 20 snapping to (40, 18), of equal priority (they overlap);
//   a button of the yes shape (70) at (58, 4) that closes the gump;
//   text field 1 at (58, 18) in font 1 (the ASCII font of the font
//     fixtures, which the patch font files hold as fonts 0 and 1, for every
//     font setting);
//   shape field 2 at (70, 30): the check mark's tick (gumps file);
//   slider field 5 at (4, 44), level: arrows 17 (down) and 16 (up), knob 15,
//     0 to 100 in steps of 5 from 0, a track of 47 (the knob travels 40),
//     function 84.
// The patch usecode adds function 83 (the gump's: sets text field 1 of its
// item to "Hi") and function 84 (puts its item's slider value into static
// 0 of its own), beside the patched function 1025.
namespace synthetic_dynamic_gump {
constexpr int shape = 83;
constexpr int width = 84;
constexpr int height = 52;
constexpr int area_x = 4;
constexpr int area_y = 4;
constexpr int area_w = 50;
constexpr int area_h = 26;
constexpr int right_snap_x = 40;
constexpr int right_snap_y = 18;
constexpr int left_snap_x = 15;
constexpr int left_snap_y = 18;
constexpr int text_field = 1;
constexpr const char* text = "Hi";
constexpr int slider_field = 5;
constexpr int slider_x = 4;
constexpr int slider_y = 44;
constexpr int slider_function = 84;
} // namespace synthetic_dynamic_gump

// Grown by Synthetic_game::add_container_gumps: <PATCH>/container.dat gives
// the bag, the chest and the backpack (and the pouch) their container gumps
// ("gumps/bag", "gumps/chest", "gumps/backpack", "gumps/bag"), and
// <PATCH>/gump_info.txt fits their object areas and check marks into the
// pictures of write_gump_pictures. The Avatar wears a backpack on its back
// (spot 1, where the engine looks for an actor's pack). The start view gains, as offsets from base: a backpack, a
// stone (a single small object), an anvil (too heavy for the party) and a
// pouch (volume 1) already holding a stone.
namespace synthetic_containers {
constexpr int back_spot = 1;
// South of the Avatar, clear of where the gumps open.
constexpr int backpack_dx = -2;
constexpr int backpack_dy = 5;
constexpr int stone_dx = -6;
constexpr int stone_dy = 6;
constexpr int anvil_dx = 2;
constexpr int anvil_dy = 5;
constexpr int pouch_dx = -1;
constexpr int pouch_dy = 8;
// Object areas and check marks, by gump: x, y, w, h, check x, check y.
struct Area {
	const char* gump;
	int x, y, w, h, check_x, check_y;
};
constexpr Area areas[] = {
    {"gumps/bag", 4, 4, 44, 28, 56, 30},
    {"gumps/backpack", 4, 4, 52, 34, 64, 36},
    {"gumps/chest", 4, 4, 52, 34, 64, 36},
};
} // namespace synthetic_containers
// Grown by Synthetic_game::add_editor_world, beside add_container_gumps:
// path eggs (world_files_shape::egg, frame 6, kind 9, the path number as
// quality): path `path` at base + (near_dx, near_dy) and at the far tile
// (far_x, far_y) of superchunk 0, which a scan of the map row by row meets
// first; path `other_path` at (other_x, other_y), before both. Chunk (2, 0)
// uses pattern 2 (the rock) and chunk (7, 1) pattern 3 (cliff). The map then
// uses the shapes of the start view, the eggs, grass, rock and cliff, and
// never the anvil's shape outside the start view, nor shape 1000.
namespace synthetic_editor_world {
constexpr int path = 3;
constexpr int other_path = 5;
constexpr int near_dx = 3;
constexpr int near_dy = -3;
constexpr int far_x = 20;
constexpr int far_y = 20;
constexpr int other_x = 4;
constexpr int other_y = 4;
constexpr int rock_chunk_x = 2;
constexpr int rock_chunk_y = 0;
constexpr int cliff_chunk_x = 7;
constexpr int cliff_chunk_y = 1;
constexpr int unused_shape = 1000;
} // namespace synthetic_editor_world
// Where add_party_bag puts its bag, as offsets from base.
namespace synthetic_party_bag {
constexpr int dx = -3;
constexpr int dy = 2;
} // namespace synthetic_party_bag
// Grown by Synthetic_game::add_drag_scene, beside add_container_gumps, as
// offsets from base: an open chest holding an empty bag, a crate, and a
// column of fixed pillars over the 2 x 2 tiles from (column_dx, column_dy),
// column_lifts high: taller than the Avatar reaches from the ground.
namespace synthetic_drag_scene {
constexpr int chest_dx = -8;
constexpr int chest_dy = 1;
constexpr int crate_dx = 3;
constexpr int crate_dy = -1;
constexpr int column_dx = 6;
constexpr int column_dy = 8;
constexpr int column_lifts = 6;
} // namespace synthetic_drag_scene
// The icons of add_ring_icons: shortcut-bar icon n is shape
// first_shape + k of <PATCH>/shortcutbar.vga for the k-th of `icons`, a
// 16 x 16 square of colour first_colour + k framed in colour 0.
namespace synthetic_ring_icons {
constexpr int icons[] = {2, 3, 5, 6, 8};
constexpr int first_shape = 10;
constexpr int first_colour = 20;
constexpr int side = 16;
} // namespace synthetic_ring_icons
// Grown by Synthetic_game::add_item_scene (for Black Gate, whose rules the
// keys and the food follow), over add_container_gumps and add_text_fonts:
// the chest gump's check mark moved (chest_check_x, _y) so that its
// buttons lie inside it; the townsperson (NPC 4) beside its unlocked chest, which holds a stone,
// an anvil (too heavy for the party) and a lamp, in that order; a key of
// quality 255 on the ground near the keyring and the loose keys; the
// Avatar's backpack worn in spot 1 (where the item commands look for it),
// holding the key of the locked chest (quality 5), a food and a
// stack of 12 coins; member 2 the hungriest of the party. The patch usecode
// gives the key a use that sets its clicked object's frame to 0 (the locked
// chest opens) and the food one that raises its clicked eater's food level
// by food_value and removes the food.
namespace synthetic_item_scene {
// The chest gump's check mark, moved left (its object area 4, 4, 64 x 18).
constexpr int chest_check_x = 8;
constexpr int chest_check_y = 30;
constexpr int pack_spot = 1;
constexpr int townsperson_dx = -6;
constexpr int townsperson_dy = 1;
constexpr int shop_chest_dx = -5;
constexpr int shop_chest_dy = 1;
constexpr int special_key_dx = -7;
constexpr int special_key_dy = -6;
constexpr int locked_chest_dx = 6;
constexpr int locked_chest_dy = 4;
constexpr int locked_chest_quality = 5;
constexpr int food = 377;
constexpr int food_value = 10;
constexpr int pack_coins = 12;
constexpr int hungry_member = 2;
constexpr unsigned hungry_food = 4;
} // namespace synthetic_item_scene
// Grown by Synthetic_game::add_targeting_scene, as offsets from base: the
// townsperson (NPC 4) and a hostile monster (NPC 5, world_shape::monster,
// alignment 2, with a <PATCH>/monsters.dat record of alignment 2), both
// standing; a hut of four posts (a pillar with a tall block on it) under a
// roof (world_shape::roof, its south-east tile at roof_dx, roof_dy and
// lift roof_lift, high enough to hide what lies below) with an unlocked
// chest (world_files_shape::chest, frame 0) under it; a key lifted six
// lifts up and a key 19 tiles away, out of the thing key's reach. The patch
// usecode gains the door's function (world_shape::door_x): it turns the
// door into the open door (world_shape::open_door) and sets flag 101;
// function 1025 (Member 1) also sets flag 102 when it speaks.
namespace synthetic_targeting {
constexpr int townsperson_dx = 3;
constexpr int townsperson_dy = -2;
constexpr int monster_dx = -6;
constexpr int monster_dy = 1;
constexpr int roof_dx = -9;
constexpr int roof_dy = 8;
constexpr int roof_lift = 5;
constexpr int hut_chest_dx = -10;
constexpr int hut_chest_dy = 7;
constexpr int high_key_dx = 3;
constexpr int high_key_dy = 3;
constexpr int high_key_lift = 6;
constexpr int far_key_dx = -19;
constexpr int far_key_dy = -3;
constexpr int door_opened_flag = 101;
constexpr int member_spoke_flag = 102;
} // namespace synthetic_targeting
// Grown by Synthetic_game::add_inventory_scene: the Avatar's shapes of the
// avatar table (synthetic_paperdoll::avatar_shape, female_avatar_shape),
// which the world shapes leave without pictures, get the person shape's
// frames and record in avatar_colour, so that the Avatar shows in the
// world and a click on it finds it; the coins gain the frame that stands
// for the ring (synthetic_paperdoll::ring_frame), so that a ring shows in a
// container's gump.
namespace synthetic_inventory_scene {
constexpr int avatar_colour = 34;
} // namespace synthetic_inventory_scene
// The fonts add_text_fonts writes.
constexpr int synthetic_text_fonts = 10;
// The fonts add_menu_fonts writes: up to the menu font of either game.
constexpr int synthetic_menu_fonts = 18;

class Synthetic_game {
public:
	// Writes every file; the game is the running game for the object's life.
	explicit Synthetic_game(int game, Synthetic_view view = Synthetic_view::hidden);
	// The same with an image window of that game size (scale 2, point
	// scaler) that the game window paints into.
	Synthetic_game(int game, int game_width, int game_height);
	~Synthetic_game();
	Synthetic_game(const Synthetic_game&) = delete;
	Synthetic_game& operator=(const Synthetic_game&) = delete;

	Synthetic_world& world() { return *world_; }
	Game_window& window() { return world_->window(); }
	Config_store& configuration() { return store_; }
	const Synthetic_game_numbers& numbers() const { return numbers_; }
	int game() const { return game_; }
	std::string config_path() const;
	// What choosing the game printed: its start line and its folders.
	const std::string& start_lines() const { return start_lines_; }
	Game& front_end() { return *front_end_; }

	// Grows the game before start(): NPC 4, "Townsperson", of the person
	// shape at base + (dx, dy), outside the party, standing (schedule 15).
	void add_townsperson(int dx, int dy);
	// Grows the game before start(), after add_townsperson: the
	// townsperson's name and its day, one entry a period of three hours
	// from `period` on (schedule type, tile as an offset from base), which
	// schedule.dat gives NPC 4 after the members.
	struct Day_entry {
		int period;
		int type;
		int dx;
		int dy;
	};
	void set_townsperson_day(const std::string& name, const std::vector<Day_entry>& day);
	// Grows the game before start(): NPC 5, a hostile monster named name
	// (world_shape::monster, alignment 2, its <PATCH>/monsters.dat record
	// of alignment 2) standing at base + (dx, dy), in the schedule given:
	// waiting (15) until something starts a fight, or in combat (0), when
	// it comes at the party on sight.
	void add_monster(int dx, int dy, const std::string& name = "Monster", int schedule = 15);
	// Grows the game before start(): what the target keys and Space act on
	// (synthetic_targeting above), the townsperson included.
	void add_targeting_scene();
	// Grows the game before start(): the party members follow the Avatar
	// (schedule 31), as the members of a party under way do; without it
	// they loiter (schedule 11), and the party stays where it stands.
	void make_party_follow();
	// Grows the game before start(): the party members' schedule lists say
	// "follow the Avatar" all day, from their start tiles (by default they
	// sleep until the morning's third hour and loiter after it). A new
	// game's Avatar set-up puts the NPCs on the schedule of its hour before
	// the party is formed: with these lists the members go on following.
	void make_member_days_follow();
	// Grows the game before start(): the bag's data-driven gump
	// (synthetic_dynamic_gump above).
	void add_dynamic_gump();
	// Grows the game before start(): the container gumps, the Avatar's
	// backpack and the start view's containers (synthetic_containers above).
	void add_container_gumps();
	// Grows the game before start(): fonts 0 to synthetic_text_fonts - 1 of
	// every font setting write printable ASCII (the glyphs of ascii_glyphs
	// in the font fixtures), so that the texts of dialogs, books and menus
	// show; without it the engine's fonts hold only 'a'.
	void add_text_fonts();
	// Grows the game before start(): as add_text_fonts, with fonts 0 to
	// synthetic_menu_fonts - 1, so that the texts of the menu font (the
	// controller's ring, the window notes) show too.
	void add_menu_fonts();
	// Grows the game before start(): the patch usecode gains the function
	// of the door's shape (world_shape::door_x), which opens it: the door
	// becomes world_shape::open_door. It replaces the patch usecode of
	// add_dynamic_gump, so the two do not go together.
	void add_opening_door();
	// Grows the game before start(): a bag of the party's at base +
	// (synthetic_party_bag::dx, dy), holding a stone that the party may
	// take (the bag's okay-to-take flag passes to what it holds), unlike
	// the start view's bag, whose stone would be stolen.
	void add_party_bag();
	// Grows the game before start(): the container gumps and the drag
	// scene (synthetic_drag_scene above).
	void add_drag_scene();
	// Grows the game before start(): pictures for the shortcut-bar icons
	// that the controller's rings show (synthetic_ring_icons), and the
	// xform table 8 that dims a disabled entry (every colour c to c / 2,
	// so that dimmed pixels show changed). It adds to the patch's
	// gump_info.txt; call it after add_container_gumps or
	// add_dynamic_gump, which write that file whole.
	void add_ring_icons();
	// Grows the game before start(): the dungeon patch of
	// synthetic_game_dungeon, a roof of hills (world_shape::hill, mountain
	// top 1) at its lift over its square, each hill by the south-east tile
	// of its 2 x 2; a camera actor under it stands in a dungeon.
	void add_dungeon_patch();
	// Grows the game before start(): the Avatar's shape (the male Avatar
	// of the avatar table, synthetic_paperdoll::avatar_shape) gets the
	// person shape's pictures, so that the Avatar shows on screen and is
	// found at its own points; without it the Avatar has no pictures.
	void add_avatar_figure();
	// Grows the game before start(): the last party member (NPC 3) lies
	// dead, off the map, and its body (world_files_shape::body, naming the
	// NPC) lies at base + (dx, dy).
	void kill_last_member(int dx, int dy);
	// Grows the game before start(): what the map editor looks for
	// (synthetic_editor_world above): the container gumps, path eggs near
	// and far, and chunks of the patterns beyond the first.
	void add_editor_world();
	// Grows the game before start(): the scene of the item commands
	// (synthetic_item_scene above).
	void add_item_scene();
	// Grows the game before start(): an object of the start view's
	// superchunk at base + (dx, dy) in the IREG file, as its record gives it
	// (ireg_egg, ireg_plain ...).
	void add_start_view_record(int dx, int dy, const Bytes& record);
	// Grows the game before start(): what the inventory gumps' recorded
	// runs look at (synthetic_inventory_scene above).
	void add_inventory_scene();
	// A new game, as Init starts it: the gamedat directory from
	// initgame.dat, the game's files, gamewin.dat, the set-up. Standard
	// output is swallowed.
	void start();

private:
	void write_game_files();
	void write_npc_file();
	// From the game list's entry of the folder, as the start menu chooses.
	void make_front_end();

	int game_;
	Synthetic_game_numbers numbers_;
	std::unique_ptr<Synthetic_world> world_;
	Config_store store_;
	Config_store* saved_config_ = nullptr;
	std::unique_ptr<Game> front_end_;
	Game* saved_game_ = nullptr;
	std::string saved_key_;
	std::string alias_prefix_;
	std::string start_lines_;
	std::vector<std::pair<std::pair<int, int>, Bytes>> extra_records_;
	uint32_t saved_ticks_ = 0;
	int member_schedule_ = 11;
	bool member_days_follow_ = false;
	bool has_townsperson_ = false;
	bool has_monster_ = false;
	bool dead_member_ = false;
	bool avatar_backpack_ = false;
	bool item_scene_ = false;
	std::array<int, 2> townsperson_{};
	std::array<int, 2> monster_{};
	std::string townsperson_name_ = "Townsperson";
	std::string monster_name_ = "Monster";
	int monster_schedule_ = 15;
	std::vector<Day_entry> townsperson_day_;
};

// The text of the game's own usecode (<STATIC>/usecode, before the
// assembler), for a game that adds functions of its own to it.
std::string synthetic_game_usecode(int game);

// The configuration naming the game of that key in dir (its gamedat and save
// folders below it) and the data folder (dir/data when empty).
std::string synthetic_game_config(const std::string& key, const std::string& dir, const std::string& data_path);

// The same game folder, written by Synthetic_game and kept in `folder` with
// an orvan.cfg naming it there, for a program started on it (a child
// process, the development game). Nothing of the writer stays behind: no
// window, no running game. data_path as for synthetic_game_config; key: the
// game's key in orvan.cfg (empty: the game's own). grow, when given, adds to
// the game before its files are copied (it writes what it changes).
void write_synthetic_game_folder(int game, const std::filesystem::path& folder, const std::string& data_path = {},
                                 const std::string& key = {},
                                 const std::function<void(Synthetic_game&)>& grow = {});

} // namespace test_support

#endif
