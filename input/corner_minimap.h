#ifndef LNTF_INPUT_CORNER_MINIMAP_H
#define LNTF_INPUT_CORNER_MINIMAP_H

#include <cstdint>
#include <string>
#include <vector>

// The small map in the top right corner of the game view: 48 x 48 pixels,
// one per 4 x 4 tiles round the camera actor, coloured from the ground art,
// dungeons blacked out, with a square for each player; and under it the
// caption button ("Hold button"). Both are layers of group 4.

// One player to show: a tile and a palette colour.
struct Minimap_marker {
	int16_t x = 0;
	int16_t y = 0;
	int16_t lift = 0;
	int32_t colour = 0;
	bool operator==(const Minimap_marker&) const = default;
};

// Once a frame, with the players and the button's caption (empty hides it).
void paint_corner_minimap(const std::vector<Minimap_marker>& markers, const std::string& caption);
void hide_corner_minimap();
// The game pixels the corner block takes, for what is placed below it.
int minimap_height();
// The point (window coordinates) lies on the visible button.
bool minimap_hit(float x, float y);
// The minimap marks no spots of its own: it repaints whole.
void clear_minimap_highlights();
// Forgets the pictures, the caches and the layers (a game started anew
// brings other ground art and another window).
void forget_corner_minimap();

// What the corner block shows now, for the frame code and the tests.
struct Corner_minimap_state {
	int map_layer = -1;
	int button_layer = -1;
	bool map_visible = false;
	bool button_visible = false;
	int bottom = -1; // screen y of the minimap's lower edge, -1 hidden
	int redraws = 0;
	int button_redraws = 0;
};
const Corner_minimap_state& corner_minimap_state();

// The colour of each 4 x 4-tile block of a pattern, row by row (computed
// on first use and kept), and the colour of the blocks along a dungeon's
// edge; false when the pattern's art is missing.
bool minimap_block_colours(int pattern, uint8_t (&colours)[16]);
uint8_t minimap_edge_colour();
// Whether the block holding tile (x, y) of the current map is a dungeon.
bool minimap_dungeon_block(int x, int y);

#endif
