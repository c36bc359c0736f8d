#ifndef LNTF_TESTS_SUPPORT_PAINT_FIXTURES_H
#define LNTF_TESTS_SUPPORT_PAINT_FIXTURES_H

#include "objs/ireg_game_object.h"
#include "support/synthetic_world.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Image_buffer8;

// What the paint tests and the render_scene program share: a synthetic
// world loaded with an image window to paint into, objects that note when
// they are painted, pixel probes, and the scene render_scene draws.
namespace test_support {

namespace paint_shape {
constexpr int bright_lamp = 90; // light source: frame 0 gives light 2
} // namespace paint_shape

// The world files' shapes and the bright lamp.
const std::vector<World_shape>& paint_shapes();

// A plain object that appends itself to the log when it is painted.
class Logged_object : public Ireg_game_object {
public:
	using Ireg_game_object::Ireg_game_object;
	static std::vector<const Game_object*>& log();
	void paint() override;
};

// How many times the object appears in the log.
int times_painted(const Game_object* obj);

// A loaded synthetic world (every chunk grass unless changed before load)
// with a window of the game size.
class Paint_world : public Synthetic_world {
public:
	explicit Paint_world(int width = 320, int height = 200, int game = BLACK_GATE);
	Image_buffer8& buffer();
	uint8_t pixel(int x, int y);
	// The visible area (game size) row by row.
	std::vector<uint8_t> visible_pixels();
};

// The scene of render_scene: a view straddling the 3071/0 seam, walls that
// overlap across chunk edges and the seam, stacked lifts, a lamp, water
// beyond the seam, and the Avatar under a roof, which the paint opens.
struct Scene_options {
	int width = 320;
	int height = 200;
	int scroll_x = 3052;
	int scroll_y = 100;
	int roof_level = 16; // the painted roof level
};

// Places the scene's objects in a loaded world (water patterns must be set
// before load: call describe_scene_terrain first) and paints it.
void describe_scene_terrain(Synthetic_world& world);
void build_scene(Synthetic_world& world, const Scene_options& options);
// FNV-1a over the bytes.
uint32_t pixel_checksum(const std::vector<uint8_t>& pixels);
// Writes the visible area as a PNG through the screenshot writer, with the
// synthetic palette (index i shows as a distinct colour); false on failure.
bool write_scene_png(Game_window& gwin, const std::string& path);

} // namespace test_support

#endif
