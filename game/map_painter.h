#ifndef LNTF_GAME_MAP_PAINTER_H
#define LNTF_GAME_MAP_PAINTER_H

#include <cstdint>

class Game_object;
class Game_window;

// Turns the visible chunks of the current map into pixels of the window's
// paint buffer: flat ground first, then flat objects, then the other objects
// chunk by chunk along anti-diagonals, each after the objects it depends on.
// Objects at or above the skip lift are not painted, which opens the
// building the camera actor stands in.
class Map_painter {
public:
	explicit Map_painter(Game_window& gwin) : gwin(gwin) {}
	Map_painter(const Map_painter&) = delete;
	Map_painter& operator=(const Map_painter&) = delete;

	// Paints the map into the rectangle (window pixels); answers the light
	// count of the visible chunks (10 for the flats-only view).
	int paint_map(int x, int y, int w, int h);
	// Chunk ranges: start inclusive, end exclusive, modulo 192.
	void paint_flat_rows(int cx0, int cy0, int cx1, int cy1);
	void paint_chunk_flats_image(int cx, int cy, int sx, int sy);
	void mask_outside_dungeon(int cx0, int cy0, int cx1, int cy1, uint8_t colour);
	void paint_chunk_flat_objects(int cx, int cy);
	// The chunk's light sum for the viewer.
	int paint_chunk_objects(int cx, int cy);
	void paint_object(Game_object* obj);
	void paint_if_below_skip(Game_object* obj);
	// Steps the bounding-box colour through 15, 0, 22, 38, 5, 64, 80, 94, off.
	void toggle_bounding_boxes();

	uint32_t get_pass() const { return pass; }
	int get_skip_lift() const { return skip_lift; }
	int get_bbox_colour() const { return bbox_colour; }
	void set_bbox_colour(int colour) { bbox_colour = colour; }

	// The screen position of chunk (cx, cy)'s top-left pixel.
	void chunk_screen_pos(int cx, int cy, int& sx, int& sy) const;

private:
	void paint_chunk_lines_and_label(int cx, int cy);
	void paint_edit_overlays(int cx0, int cy0, int cx1, int cy1);
	void stamp(Game_object* obj);

	Game_window& gwin;
	uint32_t pass = 0;
	int skip_lift = 31;
	int bbox_colour = -1;
};

#endif
