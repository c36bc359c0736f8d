#ifndef LNTF_TESTS_SUPPORT_TOWN_WORLD_H
#define LNTF_TESTS_SUPPORT_TOWN_WORLD_H

#include "actors/npc_actor.h"
#include "actors/schedule_entry.h"
#include "files/ticks.h"
#include "support/grid_world.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
} // namespace town_shape

// The grid's shapes and the town's.
const std::vector<World_shape>& town_shapes();

// One entry of a daily list: from the period (0 .. 7, three hours each) the
// schedule type at the tile.
Schedule_entry town_entry(int period, int type, const Tile_pos& place);

class Town_world {
public:
	// The picture laid with its north-west tile at (x, y); the view shows it
	// (320 x 200 pixels from 5 tiles up-left of it) and its superchunks are
	// read. Picture characters as the grid world's.
	explicit Town_world(const std::vector<std::string>& picture, int game = BLACK_GATE, int x = 100, int y = 100);
	// The same with the test's own shapes joining the town's.
	Town_world(const std::vector<std::string>& picture, const std::vector<World_shape>& extra, int game = BLACK_GATE,
	           int x = 100, int y = 100);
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
	// An object of the shape put at the tile.
	Game_object_shared furniture(int shape, const Tile_pos& t, int frame = 0, int quality = 0);
	Game_object_shared bell(const Tile_pos& t) { return furniture(town_shape::bell, t, town_shape::bell_frame); }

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
	bool saved_enhancements;
};

} // namespace test_support

#endif
