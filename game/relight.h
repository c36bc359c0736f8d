#ifndef LNTF_GAME_RELIGHT_H
#define LNTF_GAME_RELIGHT_H

#include <cstdint>
#include <string>
#include <vector>

class Actor;
class Game_object;
class Game_window;
class Shape_frame;
struct Held_item_frame;

// The lighting engine's settings, kept under config/video/lighting.
struct Relight_settings {
	bool enabled = false;
	bool shadows = true; // soft
	int strength = 1;    // 0 low, 1 medium, 2 high
	bool colour = true;  // full colour rather than palette remapping
	int sunlight = 1;    // 0 off, 1 soft, 2 bright
	int night_edges = 1; // 0 off, 1 subtle, 2 deeper

	bool operator==(const Relight_settings&) const = default;
};

// The lighting engine: it lights the flat-lit frame of the map from a 2.5-D
// description of the painted picture (the scene planes), with sun shadows,
// lamps and glowing magic. Everything here runs on the main thread; only the
// row functions it hands to the row pool run on the workers.
namespace Relight {
// ---- Settings and switches ----
// Loaded from the configuration on first use.
Relight_settings& settings();
void load_settings();
// Reads the six keys again, as if for the first time.
void reload_settings();
// Writes all six keys and saves the configuration file once; false when
// the file could not be written (the settings still apply).
bool store_settings(const Relight_settings& s);

bool lighting_active();
// Lighting is on and the daylight (the clock's hour and minute, or the
// weather shade) moved on since the frame last lit.
bool daylight_changed(Game_window* gwin);
// 0 normal, 1 height view, 2 light view.
int debug_view();
void next_debug_view();
const char* debug_view_name();

// Lighting is off while the suspension count is not 0 (negative too, after a
// resume without its suspend): painters that must show the world unlit, such
// as the save thumbnail, bracket their painting with these.
void suspend();
void resume();
int suspension_count();

// The weather shade the frame driver fades toward the clock's overcast,
// 0 .. 1; overcast_changing tells the main loop to keep repainting while the
// shade has not reached it.
float overcast_level();
void set_overcast_level(float level);
bool overcast_changing();
// What the shade fades toward: 1 in fog, 0.5 under clouds, else 0.
float overcast_target(Game_window* gwin);

// ---- Shape sets ----
// A classification of shape numbers: fixed lists for the two games, and
// words matched against the item names for any other game.
class Shape_set {
public:
	Shape_set(std::vector<int> black_gate, std::vector<int> serpent_isle, std::vector<std::string> include,
	          std::vector<std::string> exclude);
	// The answers are kept per shape until another game starts or the item
	// names are loaded again.
	bool contains(int shape);

private:
	std::vector<int> bg;
	std::vector<int> si;
	std::vector<std::string> include_words;
	std::vector<std::string> exclude_words;
	std::vector<int8_t> cache; // -1 not decided yet
	int cached_game = -1;
	int32_t cached_names = -1;
};

bool is_terrain_shape(int shape);
bool is_moongate_shape(int shape);
bool is_glow_shape(int shape);
bool is_window_shape(int shape);

// ---- Lamps ----
// One light of a frame's lamp list; positions in window pixels.
struct Lamp {
	float x = 0;
	float y = 0;
	float z = 0;
	float radius = 0;
	float intensity = 0;
	bool soft_falloff = false;
	bool white = false;
	bool window = false;
	int inner_x = -1;
	int inner_y = -1;
	bool glow = false;
	bool unconditional = false;
	bool flat = false;
	float burial_z = 0;

	// The inner point is not part of a lamp's identity.
	bool operator==(const Lamp& o) const;
	// Moves the lamp to the middle of the object's frame as painted with its
	// hot spot at (sx, sy) and makes it a flat lamp.
	void center_on_frame(const Game_object* obj, int sx, int sy);
};

// The lamps of the last gathered frame, in gathering order.
std::vector<Lamp>& lamps();

// ---- Scene planes ----
// The byte planes over the lighting area (the window's buffer grown by 128
// pixels on every side), addressed by window pixel.
struct Scene {
	int x0 = 0;
	int y0 = 0;
	int width = 0;
	int height = 0;
	int x1 = 0;
	int y1 = 0;
	std::vector<uint8_t> heights;     // pixels above the ground, 4 per lift
	std::vector<uint8_t> faces;       // 0 up, 1 the x side, 2 the y side
	std::vector<uint8_t> bases;       // 4 x the lift of the pixel's object
	std::vector<uint8_t> actors;      // 1 on actor pixels
	std::vector<uint8_t> terrain;     // 1 terrain, 2 other over terrain
	std::vector<uint8_t> ground_save; // height under the first actor pixel
	std::vector<uint8_t> casters;     // what casts sun shadows
	std::vector<uint8_t> roofs;       // 1 under a hidden roof
	// The rectangle the painter paints this frame.
	int px0 = 0;
	int px1 = 0;
	int py0 = 0;
	int py1 = 0;
	bool under_roof = false;
	int roof_height = 0;

	bool inside(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
	size_t index(int x, int y) const {
		return static_cast<size_t>(y - y0) * static_cast<size_t>(width) + static_cast<size_t>(x - x0);
	}
};

Scene& scene();
// Makes the planes anew (zeroed) for an area that differs from theirs.
void set_lighting_area(int x0, int y0, int width, int height);

// What one frame stamp writes with.
struct Stamp_context {
	int hx = 0; // hot spot
	int hy = 0;
	int base = 0; // 4 x lift
	int top = 0;  // 4 x (lift + height in lifts)
	int clip_x = 0;
	int clip_y = 0;
	int clip_w = 0;
	int clip_h = 0;
	int mode = 0; // 0 painted objects, 1 scene gathering, 2 hidden roofs
	int roof_base = 0;
	int dx = 0; // frame offset of a held-item overlay
	int dy = 0;
	bool actor = false;
	bool flat = false;
	bool terrain = false;
};

void begin_scene(int x, int y, int w, int h);
// After the painter painted it.
void stamp_object(Game_object* obj);
// The same with the actor's held-item overlay given (null: none).
void stamp_object_with(Game_object* obj, const Held_item_frame* overlay);
void stamp_frame(const Shape_frame* frame, const Stamp_context& ctx);
void stamp_pixel(const Stamp_context& ctx, int x, int y);
// The map painter's hand-over: every painted object but moongates and
// barges, while lighting is active.
void note_painted_object(Game_object* obj);
// After the map is painted: the objects outside the painted rectangle and
// the hidden roofs, the terrain ramps, the roof edges, then the lamps.
void gather_scene();
void ramp_terrain_heights();
void erode_roof_edges(int roof_height);

// ---- Sun shadows ----
// The view's sun shadow mask (w x h bytes, 1 shadowed), sized and cleared by
// the caller before a sweep or a march.
std::vector<uint8_t>& sun_shadow_mask();
// (dx, dy): the screen step of a rising sun ray per unit; k its rise per
// unit; bias the height a caster must clear the ray by.
void sweep_shadows(int x, int y, int w, int h, float dx, float dy, float k, float bias);
void march_shadows(int x, int y, int w, int h, float dx, float dy, float k, float bias, int highest_caster);

// ---- Light of a frame ----
// The view buffers of the last computed frame, w x h pixels of 3 floats
// (R, G, B), row-major from the view's top-left pixel: the light factor
// (1.0 leaves the painted colour as it is) and, in full colour, the lamps'
// light kept apart for the additive lamp image.
std::vector<float>& light_buffer();
std::vector<float>& lamp_light_buffer();
// Fills the light buffer for the view (x, y, w, h) inside the lighting area
// at that hour (game hour + minute / 60): sun, sky, shadows, occlusion,
// interiors, window light, night edges, then the lamps.
void compute_light(Game_window* gwin, int x, int y, int w, int h, float hour);
// Adds the lamps of the lamp list to target (w x h x 3 floats); s is the
// sun's height, colour the full-colour lamp colours.
void add_lamps(Game_window* gwin, int x, int y, int w, int h, float s, bool sun_up, bool colour,
               std::vector<float>& target);
// Numbers the rooms of covered floor over the whole lighting area and marks
// those daylight reaches (an opening, or a window lamp inside).
void find_daylit_rooms();
// The view's daylit-room buffer (w x h bytes, 1 in a daylit room), filled
// from find_daylit_rooms.
std::vector<uint8_t>& daylit_rooms();
void daylit_room_mask(int x, int y, int w, int h);
// The shadow method the benchmark compares: the old march instead of the
// sweep.
void set_old_march(bool on);
bool old_march();

// ---- Frame driver ----
// The lighting step of a paint, after the map and before effects, texts and
// gumps, for the inner paint rectangle.
void light_frame(Game_window* gwin, int x, int y, int w, int h);
// Burns the light into the frame (palette mode) or builds the light and lamp
// images (colour). pixels addresses the frame pixel of window pixel (0, 0):
// pixel (px, py) is pixels[py * pitch + px].
void present(Game_window* gwin, int x, int y, int w, int h, unsigned char* pixels, int pitch, bool colour);
// The last lighting step of a paint: hands the images to the window, with
// neutral light where something was painted after the lighting step.
void finish(Game_window* gwin);
void run_bench(Game_window* gwin, int x, int y, int w, int h);
// LNTF_RELIGHT_BENCH set, not empty and not starting with "0"; read once.
bool bench_enabled();
// Reads the variable again and starts the diagnostics afresh.
void reset_diagnostics();

// The palette remapping tables: level i (0 .. 19) maps each colour to the
// one showing it at light f(i) (i / 15 up to 15, then 0.075 more a level);
// the grey ramp runs from black to the brightest grey. Made for a palette of
// 256 RGB triples, through a cache of the last four palettes.
void use_palette(const uint8_t* rgb768);
const uint8_t* remap_table(); // 20 x 256
const uint8_t* grey_ramp();   // 20
float remap_level_light(int level);
// How often the tables were built rather than taken from the cache.
int palette_tables_built();
// The light and lamp images of the presented frame (opaque ARGB per view
// pixel), and those last handed to the window.
const std::vector<uint32_t>& light_image();
const std::vector<uint32_t>& lamp_image();
const std::vector<uint32_t>& handed_light_image();
const std::vector<uint32_t>& handed_lamp_image();
// Whether a colour frame waits for finish.
bool frame_pending();
// Frames whose light was computed, and reused, since the program started.
int computed_frames();
int reused_frames();
} // namespace Relight

// The weight of a light source at the viewer for the palette's light level:
// it falls off with the tile distance between the footprints' centres, the
// short way round the world.
int light_source_weight(const Game_object* source, const Game_object* viewer, int light);

#endif
