#ifndef LNTF_TESTS_SUPPORT_TOWN_WORLD_H
#define LNTF_TESTS_SUPPORT_TOWN_WORLD_H

#include "actors/npc_actor.h"
#include "actors/schedule_entry.h"
#include "files/ticks.h"
#include "schedules/schedule.h"
#include "support/golden_picture.h"
#include "support/grid_world.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Main_actor;
class Usecode_internal;

// A small town for the schedule tests, over the grid world: residents with
// daily schedule lists, the lamps and shutters of the street errands, a
// service bell, furniture by shape number, the view over the town, the
// manual clock and the game clock set by hand. Random draws are the test's
// own (Random::Forced_draws or a seed).
namespace test_support {

namespace town_shape {
constexpr int shutter = 290;        // 8 frames: 0-3 shut, 4-7 open
constexpr int shutter_wide = 291;   // 8 frames as the shutter
constexpr int bg_street_lamp = 322; // Black Gate's night lamps
constexpr int bg_wall_lamp = 372;
constexpr int lamp_lit_day = 336;   // a lamp lit by day
constexpr int lamp_lit_night = 338; // a lamp lit by night
constexpr int sign_light = 526;     // 8 frames
constexpr int bell = 675;           // 21 frames; frame 20 is the service bell
constexpr int bell_frame = 20;
constexpr int candle = 889;         // 8 frames
constexpr int lamp_unlit = 997;
constexpr int si_exempt_person = 853; // a person shape whose loitering runs no idle usecode in Serpent Isle
// The inn, the bedrooms and the office.
constexpr int bed = 696;          // 2 x 3, 24 frames; every game's
constexpr int bed_wide = 1011;    // 3 x 3, 24 frames; every game's
constexpr int bg_bed = 363;       // 2 x 3, 24 frames; Black Gate's
constexpr int bg_bed_other = 312; // 2 x 3, 24 frames; Black Gate's
constexpr int chair = 873;        // 8 frames: frame mod 4 the facing (0 north, clockwise)
constexpr int chair_other = 292;
constexpr int table = 971; // 3 x 2 x 2: eating tables (with a chair near), 847 without one a counter
constexpr int table_long = 633;
constexpr int counter = 847;
constexpr int table_round = 890;
constexpr int table_small = 964;
constexpr int office_table = 1000;
constexpr int desk = 283; // 2 x 1 x 2
constexpr int desk_other = 407;
constexpr int prep_table = 333;    // 2 x 1 x 2, 4 frames
constexpr int prep_cutting = 664;  // 2 x 1 x 2, 4 frames: a random picture while worked at
constexpr int prep_oven = 995;     // 2 x 1 x 2, 4 frames: 0 and 2 while worked at
constexpr int food = 377;          // 32 frames
constexpr int food_other = 944;    // also tableware
constexpr int tableware = 616;     // 8 frames
constexpr int tableware_other = 628;
constexpr int plate = 717;         // 6 frames
constexpr int barge = 961;
constexpr int desk_item = 675;     // the bell's shape: frames 0-9 and 12-15 are desk items
// The crafts. Tables: 1003 (2 x 1 x 2) the smith's tools and a baker's or
// laboratory's table, 1018 (2 x 1 x 2), 890 and 633 (3 x 2 x 2).
constexpr int tool_table = 1003;
constexpr int work_table = 1018;
constexpr int tongs = 994;         // carried, 1 frame
constexpr int hammer = 623;
constexpr int blank = 668;         // 5 frames: the heat
constexpr int fire = 739;          // 2 x 2 x 1, 4 frames
constexpr int anvil = 991;         // 3 x 1 x 1
constexpr int trough = 719;        // 3 x 1 x 1, 4 frames: the water level
constexpr int bellows = 431;       // 3 frames
constexpr int bucket = 810;        // 2 frames
constexpr int well = 470;          // 2 x 2 x 2
constexpr int well_crank = 740;    // 12 frames
constexpr int oven = 831;          // 3 x 2 x 2
constexpr int oven_other = 664;    // the preparation table's shape: 2 x 1 x 2
constexpr int flour = 863;         // 20 frames: 0, 13 and 14 flour; 16-18 Serpent Isle's dough
constexpr int dough = 658;         // 3 frames: Black Gate's dough
constexpr int bread = 377;         // the food shape
constexpr int cauldron = 995;      // the preparation oven's shape: 2 x 1 x 2, 4 frames
constexpr int book = 642;          // 6 frames, two groups of three
constexpr int work_piece = 340;    // 4 frames
constexpr int lectern = 697;       // 6 frames
constexpr int si_lectern = 776;    // 6 frames
constexpr int prayer_place = 724;
constexpr int raw_material = 653;  // 3 frames
constexpr int spinning_wheel = 651; // 4 frames
constexpr int thread = 654;        // 10 frames
constexpr int loom = 261;          // 3 x 1 x 2, 4 frames
constexpr int cloth = 851;         // 10 frames: cloth and scraps
constexpr int shears = 698;
constexpr int garment = 738;       // 8 frames; 249 the other of Black Gate
constexpr int garment_other = 249;
constexpr int si_garment = 403;
// The guards' rounds, the fields and the mines.
constexpr int path_marker = 607;   // 8 frames: the path numbers 0-7; flat, not solid
constexpr int patrol_prop = 642;   // 6 frames: by a seat, in threes
constexpr int scythe = 618;        // weight 1
constexpr int pick = 624;          // weight 1
constexpr int crop = 423;          // 16 frames: four kinds (frame & ~3) of growth steps 0-3
constexpr int rock = 915;          // 4 frames of wear, solid
constexpr int rock_other = 916;
constexpr int ore = 645;           // 2 frames; also the thieves' second loot
constexpr int ore_worn = 760;      // 10 frames
constexpr int loot = 644;          // 644-646, what thieves take; weight 1
// The resting rules' shapes (resting_shapes below, not in the town's own).
constexpr int si_flat_sleeper = 214; // 2 high; Serpent Isle's lies in a bed without an offset
constexpr int short_person = 232;    // 2 high, intelligent
constexpr int short_beast = 233;     // 2 high, not intelligent (with add_resting_records)
} // namespace town_shape

// The grid's shapes and the town's.
const std::vector<World_shape>& town_shapes();

// The resting rules' shapes, for a test's own shapes: NPC shapes of 32
// frames, two lifts high, numbered as in town_shape.
const std::vector<World_shape>& resting_shapes();

// One entry of a daily list: from the period (0 .. 7, three hours each) the
// schedule type at the tile.
Schedule_entry town_entry(int period, int type, const Tile_pos& place);

// An open picture of w x h ground tiles.
std::vector<std::string> open_ground(int w, int h);

// A schedule that does nothing by itself but count the times it was asked,
// so that a test calls the shared operations one at a time.
class Probe_schedule : public Schedule {
public:
	explicit Probe_schedule(Actor* n) : Schedule(n) {}
	void now_what() override { ++asked; }
	int asked = 0;
};

// The NPC gets the schedule type and a probe as its schedule.
Probe_schedule* probe(const std::shared_ptr<Npc_actor>& npc, int type);

class Town_world {
public:
	// The picture laid with its north-west tile at (x, y); the view shows it
	// (320 x 200 pixels from 5 tiles up-left of it) and its superchunks are
	// read. Picture characters as the grid world's.
	explicit Town_world(const std::vector<std::string>& picture, int game = BLACK_GATE, int x = 100, int y = 100);
	// The same with the test's own shapes joining the town's.
	Town_world(const std::vector<std::string>& picture, const std::vector<World_shape>& extra, int game = BLACK_GATE,
	           int x = 100, int y = 100);
	// The game size of a view shown on an image window (Grid_world's), for
	// a test that takes frames: the view is that large, and the game's
	// palettes show the grid's colours by day, dimmed at dusk and at night.
	struct Shown {
		int width;
		int height;
	};
	Town_world(const std::vector<std::string>& picture, const std::vector<World_shape>& extra, int game, int x, int y,
	           Shown view);
	// Paints the shown view as the game's loop does (without the Avatar the
	// map under the view, no effects or texts): what it paints wakes dormant
	// NPCs and comes under the proximity watch. Nothing without a window.
	void paint();
	// The frame of the shown view, painted, as the window composes it.
	Picture frame();
	~Town_world();
	Town_world(const Town_world&) = delete;
	Town_world& operator=(const Town_world&) = delete;

	Grid_world& grid() { return grid_; }
	Game_window& window() { return grid_.window(); }
	Tile_pos at(int dx, int dy, int z = 0) const;
	Tile_pos mark(char c, int n = 0) const { return grid_.mark(c, n); }

	// A resident numbered in the window's NPC table, with its daily list.
	std::shared_ptr<Npc_actor> resident(int num, const std::string& name, const Tile_pos& t,
	                                    std::vector<Schedule_entry> list = {});
	const std::vector<std::shared_ptr<Npc_actor>>& residents() const { return residents_; }
	// The Avatar (NPC 0, the window's main actor) at the tile.
	std::shared_ptr<Main_actor> avatar(const Tile_pos& t);
	// An object of the shape put at the tile.
	Game_object_shared furniture(int shape, const Tile_pos& t, int frame = 0, int quality = 0);
	Game_object_shared bell(const Tile_pos& t) { return furniture(town_shape::bell, t, town_shape::bell_frame); }

	// An eating table (3 x 2, its corner tile t) with a chair on every side
	// facing it, north, east, south and west of it in that order; each
	// chair's seat is the tile between it and the table.
	struct Dining_table {
		Game_object_shared table;
		std::vector<Game_object_shared> chairs;
		std::vector<Tile_pos> seats;
	};
	Dining_table dining_table(const Tile_pos& t, int shape = town_shape::table);
	// The inn: a dining table at (dx, dy) of the town, a preparation table
	// six tiles east of it and a counter six tiles west.
	struct Inn {
		Dining_table dining;
		Game_object_shared prep_table;
		Game_object_shared counter;
	};
	Inn inn(int dx, int dy);
	// A desk (2 x 1, corner tile t) with its chair two tiles south facing
	// north, and a table four tiles east.
	struct Office {
		Game_object_shared desk;
		Game_object_shared chair;
		Game_object_shared table;
	};
	Office office(const Tile_pos& t);
	// A path marker of the number at the tile with the command and the
	// seek and stay bits in its quality.
	Game_object_shared marker(int num, const Tile_pos& t, int command = 0, bool seek = false, bool stay = false);
	// A row of crops of the kind (0-3) eastward from t, one at each growth
	// step 0 to 3.
	std::vector<Game_object_shared> crop_row(const Tile_pos& t, int kind);
	// A row of rocks eastward from t, two tiles apart, at wear 0 to 3.
	std::vector<Game_object_shared> rock_row(const Tile_pos& t);

	// The crafts' rooms, each at (dx, dy) of the town; what they hold is
	// given back (null where left out).
	// A smithy: the fire at (dx, dy), the bellows four tiles west, the anvil
	// six east, the trough at the trough level four south of the anvil, the
	// tool table six south of the fire, the well and its crank 16 east.
	struct Smithy {
		Game_object_shared fire;
		Game_object_shared bellows;
		Game_object_shared anvil;
		Game_object_shared trough;
		Game_object_shared tool_table;
		Game_object_shared well;
		Game_object_shared well_crank;
	};
	Smithy smithy(int dx, int dy, int trough_level = 3, bool with_well = true, bool with_tool_table = true);
	// A bakery: an oven (831 or 664) at (dx, dy), a work table (1003 or, with
	// the 664, 890 frame 5) six east, a display table (633) six south, and
	// flour (863 frame 0) four east of the work table.
	struct Bakery {
		Game_object_shared oven;
		Game_object_shared work_table;
		Game_object_shared display_table;
		Game_object_shared flour;
	};
	Bakery bakery(int dx, int dy, int oven_shape = town_shape::oven, bool with_flour = true);
	// A laboratory: the cauldron at (dx, dy), a table (1003) six east with a
	// book on it and a chair two south of it facing north, a second table
	// (1018) six south of the cauldron.
	struct Laboratory {
		Game_object_shared cauldron;
		Game_object_shared table;
		Game_object_shared book;
		Game_object_shared chair;
		Game_object_shared other_table;
	};
	Laboratory laboratory(int dx, int dy);
	// A chapel: a lectern (the shape given, frame 5: its stand tile east of
	// it) at (dx, dy), two chairs facing north four and six south, and the
	// prayer place (724) eight east.
	struct Chapel {
		Game_object_shared lectern;
		std::vector<Game_object_shared> chairs;
		std::vector<Tile_pos> seats;
		Game_object_shared prayer_place;
	};
	Chapel chapel(int dx, int dy, int lectern_shape = town_shape::lectern);
	// A sewing room: the raw material at (dx, dy), the spinning wheel two
	// east with a chair facing north below it, the loom eight east, the
	// cutting table (971) four south of the loom and the finished table
	// (890) eight south of it.
	struct Sewing_room {
		Game_object_shared raw_material;
		Game_object_shared spinning_wheel;
		Game_object_shared chair;
		Game_object_shared loom;
		Game_object_shared cutting_table;
		Game_object_shared finished_table;
	};
	Sewing_room sewing_room(int dx, int dy);

	// The game clock at day 0, that hour and minute.
	void set_time(int hour, int minute = 0);
	// The manual clock moves on by ms in steps of step ms, running the
	// timers due at each.
	void run(uint64_t ms, uint64_t step = 25);
	// The whole town gets the schedule of the game hour (as at a period
	// change).
	void period_change(int hour);

	Ticks::Manual_clock clock{100000};

private:
	Grid_world grid_;
	int x0;
	int y0;
	std::vector<std::shared_ptr<Npc_actor>> residents_;
	std::vector<Game_object_shared> furniture_;
	std::shared_ptr<Main_actor> avatar_;
	bool saved_enhancements;
};

// Gives the shapes the information records the resting rules read: the
// second chair (292) becomes a barge seat (a barge part of kind 2) and the
// short beast gets a monster record of intelligence 3. The town must hold
// the resting shapes.
void add_resting_records(Town_world& town);

// An assembled usecode program as the town's machine, with the names of the
// scripted schedule classes; the machine leaves the window at the end.
class Town_usecode {
public:
	Town_usecode(Town_world& town, const char* program, std::vector<std::string> schedule_names = {});
	~Town_usecode();
	Town_usecode(const Town_usecode&) = delete;
	Town_usecode& operator=(const Town_usecode&) = delete;

	Usecode_internal& machine() { return *machine_; }
	// Static n of the function: -1 without the function, 0 when never
	// stored.
	int static_of(int fun, int n);

private:
	Town_world& town_;
	std::unique_ptr<Usecode_internal> machine_;
};

} // namespace test_support

#endif
