/*
 * Draws the corner map and the caption button below it as two overlay layers, and redoes work only
 * when its inputs change. paint_corner_minimap paints the map first and the button second, since
 * the button hangs from the map's lower edge. Pixels come from two caches: mean ground colours per
 * chunk pattern, and dungeon bits per chunk of the current map. The caches, layer ids and last
 * drawn state live in one static Minimap_module, which is emptied when the game window is another
 * one.
 */
#include "input/corner_minimap.h"

#include "actors/actor.h"
#include "files/file_spec.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/hint_line.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/tile_pos.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "world/pattern_colours.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {
constexpr int minimap_group = 4;
constexpr int minimap_z_order = -3;
constexpr uint8_t colour_key = 255;
// The 48-pixel picture plus a border of one pixel on every side.
constexpr int layer_side = 50;
constexpr int picture_side = 48;
constexpr int tiles_per_pixel = 4;
// Half of the picture's 48 pixels at 4 tiles each: 24 * 4 = 96.
constexpr int half_span = 96; // tiles from the camera to the picture's edge
constexpr int button_height = 13;
constexpr int button_min_width = 46;
constexpr int colours_searched = 224;

// The mean colours of a pattern's sixteen blocks, row by row; they count only once ready is set.
struct Pattern_colours {
	uint8_t ready = 0;
	std::array<uint8_t, 16> block_colour{};
};

struct Layer_rect {
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
	bool operator==(const Layer_rect&) const = default;
};

// Everything kept between frames. The camera tile, markers, rectangles and caption are those last
// drawn or placed, and are compared with the new ones to decide what to redo; -1 stands for not
// known yet.
struct Minimap_module {
	Corner_minimap_state shown;
	int cam_x = -1;
	int cam_y = -1;
	int cam_lift = -1;
	std::vector<Minimap_marker> markers;
	Layer_rect map_rect;
	Layer_rect button_rect;
	std::string caption;
	int caption_width = 0;
	std::unique_ptr<Screen_palette> palette;
	int edge_colour = -1;
	std::vector<Pattern_colours> patterns;
	int dungeon_map = -1;
	std::vector<uint16_t> dungeon_bits;
};

Minimap_module& module() {
	static Minimap_module m;
	return m;
}

// The world wraps round at its edges. The second addition is for negative tiles, whose remainder
// is negative: -1 becomes c_num_tiles - 1.
int wrap(int t) {
	return ((t % c_num_tiles) + c_num_tiles) % c_num_tiles;
}

// A palette of the map's own, loaded on first use, so the cached colours do not depend on what the
// game's palette shows at that moment.
Screen_palette& minimap_palette() {
	Minimap_module& m = module();
	if (!m.palette) {
		m.palette = std::make_unique<Screen_palette>();
		m.palette->load_from_file_or_patch(File_spec("<STATIC>/palettes.flx"), File_spec("<PATCH>/palettes.flx"), 0);
		m.palette->set_brightness(100);
	}
	return *m.palette;
}

Image_window8* window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

// Changes the layer and its remembered flag together; a call that changes nothing does not mark
// the frame as painted.
void set_visible(int layer, bool& visible, bool on) {
	Image_window8* win = window();
	if (win == nullptr || layer < 0 || visible == on || win->get_layer(layer) == nullptr) {
		return;
	}
	win->set_layer_visible(layer, on);
	visible = on;
	Game_window::get_instance()->set_painted();
}

void hide_map() {
	Minimap_module& m = module();
	set_visible(m.shown.map_layer, m.shown.map_visible, false);
	m.shown.bottom = -1;
}

void hide_button() {
	Minimap_module& m = module();
	set_visible(m.shown.button_layer, m.shown.button_visible, false);
}

// The anchor of the corner block: the game point 5 pixels in from the top
// right corner, in window coordinates.
void corner_anchor(Game_window& gwin, int& x, int& y) {
	gwin.get_win()->game_to_screen(gwin.get_game_width() - 5, 5, false, x, y);
}

const Pattern_colours* pattern_colours(int pattern);
bool dungeon_block(World_map& map, int x, int y);

// Draws the picture centred on camera tile (x, y). The clearing to 0 stays visible as the border
// and wherever a pattern has no colours to give.
void draw_picture(Image_buffer8& buffer, World_map& map, int x, int y, const std::vector<Minimap_marker>& markers) {
	buffer.fill8(0);
	// The dungeon bit of every sampled block and of the ring just outside
	// the picture: a pixel's four neighbours are the next samples.
	std::array<std::array<bool, layer_side>, layer_side> dungeon{};
	// Index 1 is the first picture pixel, so indexes 0 and 49 hold the outside ring. The tiles may
	// run past the world's edge here, as dungeon_block wraps them itself.
	for (int j = 0; j < layer_side; ++j) {
		const int ty = y - half_span + tiles_per_pixel * (j - 1);
		for (int i = 0; i < layer_side; ++i) {
			dungeon[static_cast<size_t>(j)][static_cast<size_t>(i)] =
			    dungeon_block(map, x - half_span + tiles_per_pixel * (i - 1), ty);
		}
	}
	const int patterns = World_map::get_num_chunk_terrains();
	for (int j = 1; j <= picture_side; ++j) {
		const int ty = wrap(y - half_span + tiles_per_pixel * (j - 1));
		const auto& row = dungeon[static_cast<size_t>(j)];
		for (int i = 1; i <= picture_side; ++i) {
			const int tx = wrap(x - half_span + tiles_per_pixel * (i - 1));
			const int p = map.get_pattern_number(tx / c_tiles_per_chunk, ty / c_tiles_per_chunk);
			const Pattern_colours* blocks = p >= 0 && p < patterns ? pattern_colours(p) : nullptr;
			if (blocks == nullptr) {
				continue;
			}
			// Finds the block inside its chunk: tile column 37 is block 9 of the world, and 9 % 4
			// gives column 1 of the pattern.
			uint8_t colour = blocks->block_colour[static_cast<size_t>((tx / 4) % 4 + 4 * ((ty / 4) % 4))];
			const size_t ci = static_cast<size_t>(i);
			if (row[ci]) {
				colour = 0;
			} else if (row[ci - 1] + row[ci + 1] + dungeon[static_cast<size_t>(j - 1)][ci] +
			               dungeon[static_cast<size_t>(j + 1)][ci] >=
			           2) {
				colour = minimap_edge_colour();
			}
			buffer.put_pixel8(colour, i, j);
		}
	}
	for (const Minimap_marker& marker : markers) {
		const int dx = marker.x - x;
		const int dy = marker.y - y;
		// These limits keep the whole 4 x 4 square inside the picture: -88 gives px 2 and a square
		// from 1 to 4, 87 gives px 45 and a square from 44 to 47.
		if (dx < -88 || dx > 87 || dy < -88 || dy > 87) {
			continue;
		}
		const int px = (dx + half_span) >> 2;
		const int py = (dy + half_span) >> 2;
		// The black square goes first and leaves a one-pixel rim round the coloured 2 x 2 centre.
		buffer.fill8_rect(0, 4, 4, px - 1, py - 1);
		buffer.fill8_rect(static_cast<uint8_t>(marker.colour), 2, 2, px, py);
	}
}

// Brings the map layer up to date in three separate steps: pixels, place and visibility. The frame
// is marked as painted only if one of them changed.
void paint_map(Game_window& gwin, const std::vector<Minimap_marker>& markers) {
	Minimap_module& m = module();
	World_map* map = gwin.get_map();
	Actor* camera = gwin.get_camera_actor();
	if (!minimap_enabled || gwin.is_in_start_menu() || camera == nullptr || gwin.get_dungeon_level() != 0) {
		hide_map();
		return;
	}
	Image_window8* win = gwin.get_win();
	if (!overlay_layer_alive(win, m.shown.map_layer, "Corner minimap")) {
		const int made = win->create_layer("Corner minimap", layer_side, layer_side, colour_key, 0, minimap_z_order);
		if (made < 0) {
			return;
		}
		win->set_layer_group(made, minimap_group);
		win->set_layer_visible(made, false);
		m.shown.map_layer = made;
		m.shown.map_visible = false;
		// An empty rectangle never equals a real one, so the new layer is sure to be placed below.
		m.map_rect = {};
	}
	const Tile_pos tile = camera->get_tile_pos();
	bool changed = false;
	// A hidden map is redrawn before it is shown again, even if the camera has not moved.
	if (tile.x != m.cam_x || tile.y != m.cam_y || tile.z != m.cam_lift || markers != m.markers ||
	    !m.shown.map_visible) {
		Image_buffer8* buffer = win->get_layer_buffer(m.shown.map_layer);
		if (buffer == nullptr) {
			return;
		}
		m.cam_x = tile.x;
		m.cam_y = tile.y;
		m.cam_lift = tile.z;
		m.markers = markers;
		draw_picture(*buffer, *map, tile.x, tile.y, markers);
		win->mark_layer_dirty(m.shown.map_layer);
		++m.shown.redraws;
		changed = true;
	}
	const float s = win->layer_group_scale(minimap_group);
	// With a group scale of 2 the side is 100 window pixels, or 150 for the large map. The right
	// edge stays on the anchor and the map grows to the left and down.
	const int side = static_cast<int>(static_cast<float>(layer_side) * s * (minimap_large ? 1.5f : 1.0f));
	int ax = 0;
	int ay = 0;
	corner_anchor(gwin, ax, ay);
	const Layer_rect rect{ax - side, ay, side, side};
	if (!(rect == m.map_rect)) {
		m.map_rect = rect;
		win->set_layer_dest_rect(m.shown.map_layer, rect.x, rect.y, rect.w, rect.h, false);
		changed = true;
	}
	if (!m.shown.map_visible) {
		win->set_layer_visible(m.shown.map_layer, true);
		m.shown.map_visible = true;
		changed = true;
	}
	m.shown.bottom = ay + side;
	if (changed) {
		gwin.set_painted();
	}
}

// Works like paint_map, but needs the map's bottom and visibility of this frame, so it must run
// after it. An empty caption hides the button and keeps its layer for later.
void paint_button(Game_window& gwin, const std::string& caption) {
	Minimap_module& m = module();
	if (caption.empty() || gwin.is_in_start_menu()) {
		hide_button();
		return;
	}
	Image_window8* win = gwin.get_win();
	const std::shared_ptr<Font> font = Font_registry::get_font("SMALL_BLACK_FONT");
	const int w = std::max(button_min_width, font ? font->text_width(caption.c_str()) + 10 : 0);
	if (!overlay_layer_alive(win, m.shown.button_layer, "Hold button")) {
		m.shown.button_layer = -1;
		m.shown.button_visible = false;
	}
	bool changed = false;
	if (m.shown.button_layer < 0 || w != m.caption_width || caption != m.caption) {
		// A layer's size is fixed when it is made, so another width needs a new layer; a new
		// caption of the same width is drawn into the old one.
		if (m.shown.button_layer >= 0 && w != m.caption_width) {
			win->remove_layer(m.shown.button_layer);
			m.shown.button_layer = -1;
			m.shown.button_visible = false;
		}
		if (m.shown.button_layer < 0) {
			const int made = win->create_layer("Hold button", w, button_height, colour_key, 0, minimap_z_order);
			if (made < 0) {
				return;
			}
			win->set_layer_group(made, minimap_group);
			win->set_layer_visible(made, false);
			m.shown.button_layer = made;
			m.button_rect = {};
		}
		Image_buffer8* buffer = win->get_layer_buffer(m.shown.button_layer);
		if (buffer == nullptr) {
			return;
		}
		buffer->fill8(0);
		buffer->draw_beveled_box(1, 1, w - 2, button_height - 2, 1, 140, 138, 138, 143, 144, uint8_t{141});
		if (font) {
			const Overlay_paint_target target(buffer);
			font->draw_text(buffer, caption.c_str(), (w - font->text_width(caption.c_str())) / 2,
			                (button_height - font->text_height()) / 2);
		}
		m.caption = caption;
		m.caption_width = w;
		win->mark_layer_dirty(m.shown.button_layer);
		++m.shown.button_redraws;
		changed = true;
	}
	const float s = win->layer_group_scale(minimap_group);
	int ax = 0;
	int ay = 0;
	corner_anchor(gwin, ax, ay);
	const int dw = static_cast<int>(static_cast<float>(w) * s);
	const int dh = static_cast<int>(static_cast<float>(button_height) * s);
	// Under a visible map the button leaves a gap of three scaled pixels; without the map it moves
	// up to the anchor.
	const int top = m.shown.map_visible ? m.shown.bottom + static_cast<int>(3.0f * s) : ay;
	const Layer_rect rect{ax - dw, top, dw, dh};
	if (!(rect == m.button_rect)) {
		m.button_rect = rect;
		win->set_layer_dest_rect(m.shown.button_layer, rect.x, rect.y, rect.w, rect.h, false);
		changed = true;
	}
	if (!m.shown.button_visible) {
		win->set_layer_visible(m.shown.button_layer, true);
		m.shown.button_visible = true;
		changed = true;
	}
	if (changed) {
		gwin.set_painted();
	}
}
} // namespace

namespace {
// Returns the cached colours of a pattern, or null for a number out of range or art that cannot be
// had. A failure leaves ready unset, so the next call tries again. The pointer refers into
// m.patterns and must not be kept across a resize or forget_corner_minimap.
const Pattern_colours* pattern_colours(int pattern) {
	Minimap_module& m = module();
	const int count = World_map::get_num_chunk_terrains();
	if (pattern < 0 || pattern >= count) {
		return nullptr;
	}
	if (m.patterns.size() < static_cast<size_t>(count)) {
		m.patterns.resize(static_cast<size_t>(count));
	}
	Pattern_colours& entry = m.patterns[static_cast<size_t>(pattern)];
	if (!entry.ready) {
		Chunk_flats* flats = World_map::get_chunk_flats(pattern);
		if (flats == nullptr) {
			return nullptr;
		}
		flats->mark_used();
		const Image_buffer8* image = flats->get_image();
		if (image == nullptr) {
			return nullptr;
		}
		const int w = image->get_width();
		const int h = image->get_height();
		const Screen_palette& pal = minimap_palette();
		for (int k = 0; k < 4; ++k) {
			for (int c = 0; c < 4; ++c) {
				// Multiplying before dividing makes neighbouring blocks share their borders and
				// cover the whole image: a width of 130 is cut at 0, 32, 65, 97 and 130.
				entry.block_colour[static_cast<size_t>(c + 4 * k)] =
				    mean_image_colour(*image, c * w / 4, k * h / 4, (c + 1) * w / 4, (k + 1) * h / 4, pal);
			}
		}
		entry.ready = 1;
	}
	return &entry;
}

// Looks a tile up in the dungeon bits, one word per chunk with one bit per 4 x 4 block. Bits are
// added while the chunk's levels can be read and are never taken back, so a dungeon once seen
// stays known until the map number changes or the module is forgotten. An unread superchunk is not
// loaded for this; its stored word answers.
bool dungeon_block(World_map& map, int x, int y) {
	Minimap_module& m = module();
	x = wrap(x);
	y = wrap(y);
	if (map.get_num() != m.dungeon_map || m.dungeon_bits.empty()) {
		m.dungeon_bits.assign(static_cast<size_t>(c_num_chunks) * c_num_chunks, 0);
		m.dungeon_map = map.get_num();
	}
	const int cx = x / c_tiles_per_chunk;
	const int cy = y / c_tiles_per_chunk;
	uint16_t& word = m.dungeon_bits[static_cast<size_t>(cy) * c_num_chunks + cx];
	if (map.is_superchunk_read(World_map::superchunk_of(cx, cy))) {
		if (const World_chunk* chunk = map.find_chunk(cx, cy); chunk != nullptr && chunk->has_tile_levels()) {
			for (int b = 0; b < 16; ++b) {
				// One tile near the middle stands for its block: bit 6 is read at tile (10, 6) of
				// the chunk. The lookup below gets the same number back, as 10 / 4 + 4 * (6 / 4) =
				// 6.
				if (chunk->get_tile_level(4 * (b % 4) + 2, 4 * (b / 4) + 2) != 0) {
					word = static_cast<uint16_t>(word | (1u << b));
				}
			}
		}
	}
	const int bit = ((x % c_tiles_per_chunk) / 4) + 4 * ((y % c_tiles_per_chunk) / 4);
	return (word >> bit) & 1u;
}
} // namespace

// On false the caller's array is left as it was.
bool minimap_block_colours(int pattern, uint8_t (&colours)[16]) {
	const Pattern_colours* entry = pattern_colours(pattern);
	if (entry == nullptr) {
		return false;
	}
	std::copy(entry->block_colour.begin(), entry->block_colour.end(), colours);
	return true;
}

uint8_t minimap_edge_colour() {
	Minimap_module& m = module();
	if (m.edge_colour < 0) {
		// A failed search is stored as 0, so it is not repeated on every edge pixel.
		m.edge_colour = std::max(minimap_palette().closest_colour(60, 52, 30, colours_searched), 0);
	}
	return static_cast<uint8_t>(m.edge_colour);
}

bool minimap_dungeon_block(int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	return map != nullptr && dungeon_block(*map, x, y);
}

void paint_corner_minimap(const std::vector<Minimap_marker>& markers, const std::string& caption) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_win() == nullptr || gwin->get_map() == nullptr) {
		return;
	}
	// Layer ids belong to one window, so a different Game_window must start from an empty module
	// before anything is painted.
	static const Game_window* painted_for = nullptr;
	if (gwin != painted_for) {
		forget_corner_minimap();
		painted_for = gwin;
	}
	paint_map(*gwin, markers);
	paint_button(*gwin, caption);
}

void hide_corner_minimap() {
	hide_map();
	hide_button();
}

int minimap_height() {
	const Corner_minimap_state& shown = module().shown;
	if (shown.map_visible) {
		// Unscaled sizes: the margin of 5 plus 50 for the map, or 75 when large. The button adds
		// its gap of 3 and height of 13; alone it takes 5 + 13 = 18.
		return (minimap_large ? 80 : 55) + (shown.button_visible ? 16 : 0);
	}
	return shown.button_visible ? 18 : 0;
}

bool minimap_hit(float x, float y) {
	const Minimap_module& m = module();
	if (!m.shown.button_visible) {
		return false;
	}
	const Layer_rect& r = m.button_rect;
	// The left and top edges count as inside, the right and bottom ones do not. The rectangle is
	// the one last placed, already scaled.
	return x >= static_cast<float>(r.x) && y >= static_cast<float>(r.y) && x < static_cast<float>(r.x + r.w) &&
	       y < static_cast<float>(r.y + r.h);
}

void clear_minimap_highlights() {}

// Assigning a fresh module frees the palette and caches but does not remove the layers from the
// window; just their ids are dropped. References from corner_minimap_state stay valid and show the
// defaults.
void forget_corner_minimap() {
	module() = Minimap_module();
}

const Corner_minimap_state& corner_minimap_state() {
	return module().shown;
}
