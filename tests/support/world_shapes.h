#ifndef LNTF_TESTS_SUPPORT_WORLD_SHAPES_H
#define LNTF_TESTS_SUPPORT_WORLD_SHAPES_H

#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "support/game_data_fixtures.h"

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class Shape_library;

// Synthetic world shapes for the tests of the world model: each with its
// footprint, class, flags, weight, volume and frames, written into a real
// shapes.vga under a temporary <STATIC> and loaded into a real
// Shape_library, whose information records then get the same data.
//
// Frames. A box shape (the default) has RLE frames that cover exactly the
// screen picture of its 3-D box: with the hot spot at the lower right pixel,
// xleft = 8 x xtiles - 1 + 4 x height and yabove = 8 x ytiles - 1 + 4 x
// height, xright = ybelow = 0, every pixel of colour `colour`. So screen
// rectangles, and with them the paint-order tests, follow the footprints. A
// flat shape has 8 x 8 flat tiles (the ground of chunk patterns). Frame
// numbers with bit 5 set beyond the frame count are the reflected frames of
// the shape archive, as in the games.
//
// Information. The tfa bytes are encoded here as the games store them
// (world_tfa), then set on the record; weight, volume, occlusion, the
// mountain-top kind (through the shape_info section reader) and per-frame
// lights follow.
//
// Usage: make a World (below) in a test, or a World_shapes alone when no
// game window is wanted; the standard shapes are in `world_shape`.
namespace test_support {

struct World_shape {
	enum class Art { box, flat };

	int shape = 0;
	int xtiles = 1;
	int ytiles = 1;
	int height = 1;
	int shape_class = 0;
	bool solid = false;
	bool water = false;
	bool door = false;
	bool animated = false;
	bool light_source = false; // every frame gives light 1 unless frame_lights says otherwise
	bool transparent = false;  // bit 7 of the class byte: searches skip it without mask 128
	bool translucent = false;
	bool occludes = false;
	int weight = 0;
	int volume = 0;
	int mountain_top = 0;
	int frames = 1;
	Art art = Art::box;
	int colour = 7;
	// Light by frame number; frames not listed give none.
	std::vector<std::pair<int, int>> frame_lights{};
	// Bits of the data files' shape flags (Shape_info::Shape_flag), such as
	// 1 << Shape_info::is_body.
	unsigned shape_flags = 0;
};

// The three tfa bytes of a record, bit by bit as the game's table has them.
std::array<uint8_t, 3> world_tfa(const World_shape& s);

// An egg's packed type word as the IREG records store it: bits 0-3 type,
// 4-6 criteria, 10-14 distance; flags adds 0x80 nocturnal, 0x100 once,
// 0x200 hatched, 0x8000 auto-reset.
unsigned egg_type_word(int type, int criteria, int distance, unsigned flags = 0);

// Numbers of the standard shapes.
namespace world_shape {
constexpr int grass = 1;       // flat tiles, 4 frames: plain ground
constexpr int water = 2;       // flat tiles, water
constexpr int cliff = 3;       // flat tiles, solid ground
constexpr int rock = 4;        // a 1 x 1 x 1 RLE ground piece for chunk patterns
constexpr int block = 10;      // 1 x 1 x 1 solid
constexpr int crate = 11;      // 2 x 2 x 2 solid, weight 5, volume 4
constexpr int pillar = 12;     // 1 x 1 x 3 solid
constexpr int wall = 13;       // 3 x 3 x 3 solid
constexpr int tall = 14;       // 1 x 1 x 2 solid
constexpr int stone = 15;      // 1 x 1 x 1 solid, weight 2: movable
constexpr int rug = 16;        // 2 x 2 x 0, not solid: flat
constexpr int slab = 17;       // 4 x 4 x 1 solid, occludes
constexpr int wide = 18;       // 2 x 1 x 1 solid, weight 3 (rotated frames 32+ are 1 x 2)
constexpr int coins = 20;      // quantity class 3, weight 1, volume 1, height 0
constexpr int lamp = 21;       // light source: frame 1 lit, frame 0 dark; weight 1
constexpr int bag = 22;        // container class 6, volume 10, weight 2
constexpr int door_x = 30;     // door lying along x: 2 x 1 x 4, solid
constexpr int door_y = 31;     // door lying along y: 1 x 2 x 4, solid
constexpr int open_door = 32;  // door flag, not solid
constexpr int person = 40;     // NPC class 13, 1 x 1 x 4 solid, 32 frames (13 lies down)
constexpr int monster = 41;    // NPC class 12, 1 x 1 x 4 solid
constexpr int egg = 50;        // egg class 7, 1 x 1 x 1, not solid
constexpr int barge = 51;      // barge class 9, 1 x 1 x 0
constexpr int glass = 60;      // transparent class byte, 1 x 1 x 1 solid
constexpr int roof = 70;       // building class 14, mountain top 2, 4 x 4 x 1 solid
constexpr int hill = 71;       // building class 14, mountain top 1, 2 x 2 x 1 solid
constexpr int tower = 72;      // building class 14, 1 x 1 x 1, no mountain top
constexpr int si_tiebreak = 209; // 1 x 1 x 1 solid, 20 frames
constexpr int bed = 312;       // 2 x 3 x 1 solid, 21 frames
} // namespace world_shape

// The standard shapes, numbered as above.
const std::vector<World_shape>& standard_world_shapes();

// The bytes of shapes.vga for the shapes (entries without a shape empty).
std::vector<uint8_t> world_shapes_archive(const std::vector<World_shape>& shapes);

// A game folder with the shapes archive, and a shape library holding it and
// the shapes' information. The game type (1 Black Gate, 2 Serpent Isle) is
// set for its life.
class World_shapes {
public:
	explicit World_shapes(const std::vector<World_shape>& shapes = standard_world_shapes(), int game = BLACK_GATE);
	~World_shapes();
	World_shapes(const World_shapes&) = delete;
	World_shapes& operator=(const World_shapes&) = delete;

	Shape_library& library() { return *library_; }
	const Game_folders& folders() const { return folders_; }

private:
	Game_folders folders_;
	std::unique_ptr<Shape_library> library_;
};

// A headless game window (map 0 current) over the world shapes, with a
// helper that makes and places objects.
class World {
public:
	explicit World(const std::vector<World_shape>& shapes = standard_world_shapes(), int game = BLACK_GATE);
	// With an image window to paint into (null: headless).
	World(const std::vector<World_shape>& shapes, int game, std::unique_ptr<Image_window8> window);
	~World();

	Game_window& window() { return *gwin_; }
	Shape_library& library() { return shapes_.library(); }
	const Game_folders& folders() const { return shapes_.folders(); }

	// Made by the factory and moved to (x, y, z) of map (-1: current).
	template <class T = Ireg_game_object>
	std::shared_ptr<T> place(int shape, int x, int y, int z = 0, int frame = 0, int map = -1) {
		std::shared_ptr<T> obj;
		if constexpr (std::is_constructible_v<T, int, int, int, int, int>) {
			obj = Game_object::create<T>(shape, frame, 0, 0, 0);
		} else {
			obj = Game_object::create<T>(shape, frame);
		}
		obj->move(x, y, z, map);
		return obj;
	}

private:
	World_shapes shapes_;
	std::unique_ptr<Game_window> gwin_;
};

} // namespace test_support

#endif
