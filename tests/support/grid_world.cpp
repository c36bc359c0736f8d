/*
 * Turns text pictures into a populated world and builds the doors, barges, chests and eggs that
 * tests put in it. Each constructor makes the world from a shape list and then marks the slow
 * ground in its shape data; lay sets the ground and places what each character stands for,
 * recording doors, actors and marks for lookup. The grid owns the ground patterns and hands the
 * chunks raw pointers, so the world has to go before them.
 */
#include "support/grid_world.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>

#include <array>
#include <stdexcept>
#include <string>

// Stands in the global namespace, beside Tile_pos, so that gtest finds it by argument-dependent
// lookup.
void PrintTo(const Tile_pos& t, std::ostream* os) {
	*os << "(" << t.x << ", " << t.y << ", " << t.z << ")";
}

namespace test_support {

const std::vector<World_shape>& grid_world_shapes() {
	using A = World_shape::Art;
	// Built once, on the first call; the constructors that take extra shapes append them to a
	// copy.
	static const std::vector<World_shape> shapes = [] {
		std::vector<World_shape> all = standard_world_shapes();
		all.push_back({.shape = grid_shape::slow_flat, .height = 0, .art = A::flat, .colour = 8});
		all.push_back({.shape = grid_shape::road, .height = 0, .frames = 4, .art = A::flat, .colour = 9});
		all.push_back({.shape = grid_shape::door_along_x, .xtiles = 3, .height = 4, .solid = true, .door = true,
		               .frames = 4, .colour = 24});
		all.push_back({.shape = grid_shape::door_along_y, .ytiles = 3, .height = 4, .solid = true, .door = true,
		               .frames = 4, .colour = 25});
		all.push_back({.shape = grid_shape::high_wall, .height = 5, .solid = true, .colour = 26});
		return all;
	}();
	return shapes;
}

Grid_world::Grid_world() : world_(std::make_unique<World>(grid_world_shapes())) {
	// The second terrain bit of the slow ground: bit 4 of its class byte.
	Shape_info& slow = world_->library().get_or_create_info(grid_shape::slow_flat);
	slow.set_tfa_byte(1, static_cast<unsigned char>(slow.get_tfa(1) | 0x10));
}

Grid_world::Grid_world(const std::vector<World_shape>& extra, int game)
    : world_(std::make_unique<World>(
          [&extra] {
	          std::vector<World_shape> all = grid_world_shapes();
	          all.insert(all.end(), extra.begin(), extra.end());
	          return all;
          }(),
          game)) {
	Shape_info& slow = world_->library().get_or_create_info(grid_shape::slow_flat);
	slow.set_tfa_byte(1, static_cast<unsigned char>(slow.get_tfa(1) | 0x10));
}

// Colour 100 is (25, 60, 38) at 100 percent and (12, 30, 19) at 50, as the divisions round down.
// At full brightness all 256 entries differ: the four colours sharing c / 4 have greens 7 apart
// modulo 64.
std::array<uint8_t, 768> grid_colours(int percent) {
	std::array<uint8_t, 768> rgb{};
	for (int c = 0; c < 256; c++) {
		rgb[static_cast<size_t>(3 * c)] = static_cast<uint8_t>(c / 4 * percent / 100);
		rgb[static_cast<size_t>(3 * c + 1)] = static_cast<uint8_t>((7 * c) % 64 * percent / 100);
		rgb[static_cast<size_t>(3 * c + 2)] = static_cast<uint8_t>((63 - c / 4) * percent / 100);
	}
	return rgb;
}

namespace {
std::unique_ptr<Image_window8> shown_window(int w, int h) {
	// The video subsystem stays up for the process: windows come and go.
	if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
		throw std::runtime_error(std::string("no video: ") + SDL_GetError());
	}
	auto win = std::make_unique<Image_window8>(w, h, w, h, 1, false, Scalers::point, 1, Scalers::point);
	const std::array<uint8_t, 768> rgb = grid_colours();
	win->set_palette(rgb.data(), 63, 100);
	return win;
}
} // namespace

Grid_world::Grid_world(const std::vector<World_shape>& extra, int game, int view_width, int view_height)
    : world_(std::make_unique<World>(
          [&extra] {
	          std::vector<World_shape> all = grid_world_shapes();
	          all.insert(all.end(), extra.begin(), extra.end());
	          return all;
          }(),
          shown_window(view_width, view_height), game)) {
	Shape_info& slow = world_->library().get_or_create_info(grid_shape::slow_flat);
	slow.set_tfa_byte(1, static_cast<unsigned char>(slow.get_tfa(1) | 0x10));
}

Grid_world::~Grid_world() {
	// Actors and doors are released while the world still stands. The flats go last, as members
	// are destroyed after this body.
	actors_.clear();
	doors_.clear();
	world_.reset();
}

// Ground is kept per chunk: the first tile written creates the chunk's flats and makes them its
// pattern, and later tiles change that same object. Coordinates wrap first, so x = 3075 is tile 3.
void Grid_world::set_flat(int x, int y, int shape, int frame) {
	x = wrap_tile(x);
	y = wrap_tile(y);
	const int cx = x / c_tiles_per_chunk;
	const int cy = y / c_tiles_per_chunk;
	auto& flats = flats_[{cx, cy}];
	World_chunk* chunk = window().get_map()->get_chunk(cx, cy);
	if (!flats) {
		flats = std::make_unique<Chunk_flats>();
		chunk->set_pattern(flats.get());
	}
	flats->set_flat(x % c_tiles_per_chunk, y % c_tiles_per_chunk, ShapeID(shape, frame));
}

void Grid_world::restore_ground() {
	for (const auto& [chunk, flats] : flats_) {
		World_chunk* c = window().get_map()->get_chunk(chunk.first, chunk.second);
		if (c->get_terrain() != flats.get()) {
			c->set_pattern(flats.get());
		}
	}
}

// Pictures add up: a second call appends to the doors, actors and marks of the first. A malformed
// door throws midway and leaves what was already laid.
void Grid_world::lay(const std::vector<std::string>& rows, int x0, int y0) {
	namespace ws = world_shape;
	for (size_t row = 0; row < rows.size(); row++) {
		const std::string& line = rows[row];
		for (size_t col = 0; col < line.size(); col++) {
			const int x = wrap_tile(x0 + static_cast<int>(col));
			const int y = wrap_tile(y0 + static_cast<int>(row));
			const char c = line[col];
			set_flat(x, y, c == '~' ? grid_shape::slow_flat : c == '+' ? grid_shape::road : ws::grass, 0);
			switch (c) {
			case '.':
			case '~':
			case '+':
				break;
			case '#':
				world_->place(grid_shape::high_wall, x, y, 0);
				break;
			case '^':
				world_->place(ws::block, x, y, 0);
				break;
			case 'd':
				doors_.push_back(world_->place(ws::open_door, x, y, 0));
				break;
			case '=':
				// A door's tile is its south-east one: placed at the run's last.
				if (col + 1 >= line.size() || line[col + 1] != '=') {
					// In "#===#" columns 1 and 2 wait because another '=' follows; column 3 passes
					// this check and places the door.
					if (col < 2 || line[col - 1] != '=' || line[col - 2] != '=') {
						throw std::invalid_argument("a door along x is three '=' in a row");
					}
					doors_.push_back(world_->place(grid_shape::door_along_x, x, y, 0));
				}
				break;
			case '|':
				if (row + 1 >= rows.size() || col >= rows[row + 1].size() || rows[row + 1][col] != '|') {
					if (row < 2 || rows[row - 1][col] != '|' || rows[row - 2][col] != '|') {
						throw std::invalid_argument("a door along y is three '|' in a column");
					}
					doors_.push_back(world_->place(grid_shape::door_along_y, x, y, 0));
				}
				break;
			case 'A':
			case 'W':
			case 'Z':
			case 'F': {
				auto actor = add_walker(Tile_pos(x, y, 0));
				if (c == 'W') {
					actor->set_frame_time(100);
				} else if (c == 'Z') {
					actor->change_frame(13);
				} else if (c == 'F') {
					actor->set_schedule_type(0);
				}
				break;
			}
			default:
				// A space lands here too and becomes a mark.
				marks_[c].emplace_back(x, y, 0);
				break;
			}
		}
	}
}

// The grid keeps a reference, so the actor stays alive until the grid goes, even if the caller
// drops the result.
std::shared_ptr<Actor> Grid_world::add_walker(const Tile_pos& t) {
	auto actor = Game_object::create<Actor>(world_shape::person, 0);
	actor->set_type_flag(5); // walks
	actor->move(t.x, t.y, t.z);
	actors_.push_back(actor);
	return actor;
}

std::shared_ptr<Npc_actor> Grid_world::add_npc(const Tile_pos& t) {
	auto npc = Game_object::create<Npc_actor>(world_shape::person, 0);
	npc->set_type_flag(5); // walks
	npc->move(t.x, t.y, t.z);
	actors_.push_back(npc);
	return npc;
}

// n counts from 0 over all pictures laid, so mark('S', 1) is the second S. An unknown character, a
// negative n or one past the last throws.
Tile_pos Grid_world::mark(char c, int n) const {
	const auto it = marks_.find(c);
	if (it == marks_.end() || n < 0 || static_cast<size_t>(n) >= it->second.size()) {
		throw std::out_of_range(std::string("no mark ") + c);
	}
	return it->second[static_cast<size_t>(n)];
}

// The shape changes only while the door is out of its chunk, so the removal sees the old shape and
// the adding sees the new one.
void Toggle_door::activate(int) {
	World_chunk* chunk = get_chunk();
	// Keeps the door alive should the chunk hold the last reference.
	const Game_object_shared hold = shared_from_this();
	chunk->remove(this);
	set_shape(get_shapenum() == grid_shape::door_along_y ? world_shape::open_door : grid_shape::door_along_y, 0);
	chunk->add(this);
	++uses;
	qualities.push_back(get_quality());
}

std::shared_ptr<Toggle_door> place_toggle_door(Grid_world& grid, char c, int quality) {
	// The third mark in reading order is the southernmost of a vertical run, the tile a door along
	// y is placed by. With fewer than three marks this throws.
	const Tile_pos south = grid.mark(c, 2);
	auto door = grid.world().place<Toggle_door>(grid_shape::door_along_y, south.x, south.y, 0);
	door->set_quality(quality);
	return door;
}

// For (20, 20) the low barge covers tiles 13 to 20 on both axes and the high one 16 to 19, so the
// deck lies wholly within the larger outline.
Barge_pair place_overlapping_barges(Grid_world& grid, int x, int y) {
	Barge_pair pair;
	pair.low = Game_object::create<Barge_object>(world_shape::barge, 0, 0, 0, 0, 8, 8, 0);
	pair.low->move(x, y, 0);
	pair.high = Game_object::create<Barge_object>(world_shape::barge, 0, 0, 0, 0, 4, 4, 0);
	pair.high->move(x - 1, y - 1, 5);
	static_cast<void>(grid);
	return pair;
}

std::shared_ptr<Ireg_game_object> place_tall_door(Grid_world& grid, int x, int y, int lift) {
	Shape_info& door = grid.world().library().get_or_create_info(world_shape::tall);
	// The bit belongs to the shape's data in this world, not to the one object placed here.
	door.set_tfa_byte(1, static_cast<unsigned char>(door.get_tfa(1) | 0x20));
	return grid.world().place(world_shape::tall, x, y, lift);
}

std::shared_ptr<Ireg_game_object> place_carpet(Grid_world& grid, int x, int y, int lift) {
	Shape_info& carpet = grid.world().library().get_or_create_info(world_shape::rug);
	carpet.set_tfa_byte(0, static_cast<unsigned char>(carpet.get_tfa(0) | 0x04));
	return grid.world().place(world_shape::rug, x, y, lift);
}

std::shared_ptr<Container_game_object> place_chest(Grid_world& grid, int x, int y, int n) {
	auto chest = grid.world().place<Container_game_object>(world_shape::bag, x, y, 0);
	// A negative n keeps the loop going until add refuses a crate; the limit ends it after 501
	// crates if none is refused. A count of 0 leaves the chest empty.
	for (int i = 0; n < 0 || i < n; i++) {
		auto crate = Game_object::create<Ireg_game_object>(world_shape::crate, 0, 0, 0, 0);
		if (!chest->add(crate.get(), n >= 0) || (n < 0 && i >= 500)) {
			break;
		}
	}
	return chest;
}

std::shared_ptr<Counting_egg> place_egg(Grid_world& grid, const Tile_pos& t, int frame, int type, int criterion,
                                        int distance) {
	constexpr int egg_shape = 275;
	// Type takes bits 0 to 3, criterion bits 4 to 6 and distance bits 10 to 14; larger values lose
	// their upper bits. Type 5, criterion 2 and distance 1 give 5 + 32 + 1024 = 1061.
	const unsigned word = static_cast<unsigned>((type & 15) | ((criterion & 7) << 4) | ((distance & 31) << 10));
	auto egg = Game_object::create<Counting_egg>(egg_shape, frame, 0, 0, 0, word, 100, 0, 0, 0);
	egg->move(t.x, t.y, t.z);
	static_cast<void>(grid);
	return egg;
}

} // namespace test_support
