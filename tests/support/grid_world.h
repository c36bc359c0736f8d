#ifndef LNTF_TESTS_SUPPORT_GRID_WORLD_H
#define LNTF_TESTS_SUPPORT_GRID_WORLD_H

#include "objs/egg_object.h"
#include "objs/ireg_game_object.h"
#include "support/world_shapes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class Actor;
class Barge_object;
class Container_game_object;
class Chunk_flats;
class Npc_actor;

// Tiles in test messages as (x, y, z).
void PrintTo(const Tile_pos& t, std::ostream* os);

// A small walking world drawn as a text picture, for the tests of walking,
// path finding and reach: every character is one tile at lift 0, the first
// row the northernmost, and the picture may be laid anywhere, also across
// the world's seam (coordinates wrap at 3072).
//
//   .  open ground (a plain flat)
//   #  a wall: 1 x 1, 5 lifts high, solid
//   ^  a step: a block one lift high that a walker climbs onto
//   ~  slow ground: a flat whose second terrain bit is set
//   +  road: a flat of shape 24, frame 0
//   =  a shut door lying along x, three tiles (===), between walls
//   |  a shut door lying along y, three tiles down, between walls
//   d  an open door (not solid)
//   A  a standing actor; W a walking one (step delay 100 ms); Z a sleeping
//      one (frame 13); F a fighting one (schedule 0)
// Any other character is open ground and a mark the test can look up by
// that character (S start, G goal, and so on).
//
// Actors are of the person shape, walk (type flag 5) and stand on their own
// tiles; a door's three tiles must be written together and framed by walls,
// so that the door counts as shut.
namespace test_support {

namespace grid_shape {
constexpr int slow_flat = 5;  // flat; tfa byte 1 bit 4
constexpr int road = 24;      // flat, 4 frames
constexpr int door_along_x = 33; // 3 x 1 x 4, solid door
constexpr int door_along_y = 34; // 1 x 3 x 4, solid door
constexpr int high_wall = 35; // 1 x 1 x 5, solid
} // namespace grid_shape

// The standard world shapes and the grid's own.
const std::vector<World_shape>& grid_world_shapes();

// The shown grid's palette: colour c as (c / 4, (7 c) mod 64, 63 - c / 4)
// of 63, each at that percent of its brightness.
std::array<uint8_t, 768> grid_colours(int percent = 100);

class Grid_world {
public:
	Grid_world();
	// The grid's shapes joined by the test's own, for the game given.
	Grid_world(const std::vector<World_shape>& extra, int game);
	// The same shown on an image window of that game size (scale 1, point
	// scaler) whose palette is grid_colours(), so that a test can take its
	// frames.
	Grid_world(const std::vector<World_shape>& extra, int game, int view_width, int view_height);
	~Grid_world();
	Grid_world(const Grid_world&) = delete;
	Grid_world& operator=(const Grid_world&) = delete;

	World& world() { return *world_; }
	Game_window& window() { return world_->window(); }

	// Lays the picture with its north-west tile at (x, y).
	void lay(const std::vector<std::string>& rows, int x, int y);
	// The tile of the n-th mark (in reading order) of that character.
	Tile_pos mark(char c, int n = 0) const;
	bool has_mark(char c) const { return marks_.count(c) != 0; }
	// The actors laid, in reading order.
	const std::vector<std::shared_ptr<Actor>>& actors() const { return actors_; }
	// A walking actor of the person shape put at the tile.
	std::shared_ptr<Actor> add_walker(const Tile_pos& t);
	// The same as an NPC, which can step by itself.
	std::shared_ptr<Npc_actor> add_npc(const Tile_pos& t);
	// Doors laid, in reading order.
	const std::vector<Game_object_shared>& doors() const { return doors_; }
	// The ground of one tile becomes that flat (water, say), whatever the
	// picture laid there.
	void set_ground(int x, int y, int shape, int frame = 0) { set_flat(x, y, shape, frame); }
	// Reading a superchunk gives its chunks the map's patterns: this lays
	// the ground of the pictures again.
	void restore_ground();

private:
	void set_flat(int x, int y, int shape, int frame);

	// Before the world: the chunks that show these flats go first.
	std::map<std::pair<int, int>, std::unique_ptr<Chunk_flats>> flats_;
	std::unique_ptr<World> world_;
	std::map<char, std::vector<Tile_pos>> marks_;
	std::vector<std::shared_ptr<Actor>> actors_;
	std::vector<Game_object_shared> doors_;
};

// A door along y that a double-click opens (it becomes an open door on its
// south tile) and shuts again, as the games' door usecode does; it counts
// its uses and the quality each saw.
class Toggle_door : public Ireg_game_object {
public:
	Toggle_door(int shape, int frame, int tx, int ty, int lift) : Ireg_game_object(shape, frame, tx, ty, lift) {}
	void activate(int) override;
	bool is_open() const { return get_shapenum() == world_shape::open_door; }
	int uses = 0;
	std::vector<int> qualities;
};

// A shut toggle door on the three tiles of the marks of that character.
std::shared_ptr<Toggle_door> place_toggle_door(Grid_world& grid, char c, int quality = 0);

// World furniture for the object tests, each with its shape data filled in
// code where the standard shapes lack it.
//
// Two barges overlapping: an 8 x 8 one at lift 0 whose south-east corner is
// (x, y), and a 4 x 4 deck at lift 5 with its corner at (x - 1, y - 1).
struct Barge_pair {
	std::shared_ptr<Barge_object> low;
	std::shared_ptr<Barge_object> high;
};
Barge_pair place_overlapping_barges(Grid_world& grid, int x, int y);
// A door post two lifts high (tfa byte 1 bit 5 set, shape flag 18).
std::shared_ptr<Ireg_game_object> place_tall_door(Grid_world& grid, int x, int y, int lift);
// A carpet: height 0, tfa byte 0 bit 2 set (shape flag 10).
std::shared_ptr<Ireg_game_object> place_carpet(Grid_world& grid, int x, int y, int lift = 0);
// A chest holding n crates; n -1 fills it until it takes no more.
std::shared_ptr<Container_game_object> place_chest(Grid_world& grid, int x, int y, int n = 0);

// An egg that counts its activations and the events they came with.
class Counting_egg : public Egg_object {
public:
	using Egg_object::Egg_object;
	void activate(int event) override { events.push_back(event); }
	void hatch(Game_object*, bool) override { hatches++; }
	std::vector<int> events;
	int hatches = 0;
};
// An egg of shape 275 with that type, criterion and distance.
std::shared_ptr<Counting_egg> place_egg(Grid_world& grid, const Tile_pos& t, int frame, int type, int criterion = 0,
                                        int distance = 1);
// A camera egg: shape 275, frame 7, woken when the view is moved near it.
inline std::shared_ptr<Counting_egg> place_camera_egg(Grid_world& grid, const Tile_pos& t, int criterion = 0) {
	return place_egg(grid, t, 7, 5, criterion);
}

} // namespace test_support

#endif
