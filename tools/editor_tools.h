#ifndef LNTF_TOOLS_EDITOR_TOOLS_H
#define LNTF_TOOLS_EDITOR_TOOLS_H

#include "game/gamewin.h"
#include "objs/game_object.h"

#include <cstdint>
#include <string>
#include <vector>

// The map editor's hand in the game window: shapes painted or dropped at a
// point, the shape under a point sent to the editor, and the previews drawn
// while the editor drags something across the window. Placing shapes and
// drawing previews come with the map-editor tools; until then each call is
// noted by its name (with its point) in editor_tool_calls().
std::vector<std::string>& editor_tool_calls();

// What the map editor is dragging over the window: a shape (file, shape,
// frame), a combo (its extent), a chunk pattern; -1 while nothing. The last
// point a preview was drawn at.
struct Editor_drag {
	int shape = -1;
	int frame = -1;
	int file = -1;
	int combo_xtiles = -1;
	int combo_ytiles = -1;
	int combo_right = -1;
	int combo_below = -1;
	int combo_count = -1;
	int chunk = -1;
	int last_x = -1;
	int last_y = -1;
};
Editor_drag& editor_drag();
// The map-editor link's drag messages: starting one kind of drag ends the
// other two; the end ends all three. The frame comes signed, the rest as
// the editor's unsigned 16-bit values.
void editor_drag_shape_begin(uint16_t file, uint16_t shape, int16_t frame);
void editor_drag_combo_begin(uint16_t xtiles, uint16_t ytiles, uint16_t right, uint16_t below, uint16_t count);
void editor_drag_chunk_begin(uint16_t chunk);
void editor_drag_end();

// Window points.
void editor_paint_shape(int x, int y, bool only_new, bool random_frame, bool next_frame);
// A shape dropped at a window point switches map editing on (which needs
// cheats; without them nothing changes): at skip lift 0 it becomes the
// flat of the tile there, else a new object is dropped there as if
// dragged.
void editor_drop_shape(int shape, int frame, int x, int y);
// A new object of the shape: fixed for the fixed shape classes (0 and 14),
// movable (movable set) for the others.
Game_object_shared editor_create_object(int shape, int frame, bool& movable);
// The object under a window point joins the selection (with toggle, it is
// toggled); in the editor's select-and-send mode (3) it is also sent to the
// connected editor. only_new skips the object sent last.
void send_shape_to_map_editor(int x, int y, bool ctrl);
void send_shape_to_map_editor(int x, int y, bool only_new, bool toggle);
// The previews of what the editor drags, at a window point: the shape's
// frame with its hot spot there; for a combo, the box of its tiles lifted
// to the edit lift and lying on the tiles its drop would fill (xtiles by
// ytiles, reaching tiles_right right of and tiles_below below the tile under
// the point). The previous preview is erased first, so only one stands; a
// negative point (the drag has ended) only erases.
void editor_paint_shape_preview(int shape, int frame, int x, int y, int prev_x, int prev_y);
void editor_paint_combo_preview(int x, int y, int prev_x, int prev_y);
// The outline of a box at game pixels (x, y) (a chunk the editor drags),
// erasing the previous preview.
void editor_paint_box_preview(int x, int y, int w, int h);
// The preview standing is repainted from the world.
void editor_erase_preview();
// The game buffer box of the preview now standing; empty when none.
Game_window::Rect editor_preview_box();
// The view tile a combo dropped at game pixel g has its base at: the point
// moved down the edit lift, so that the drop lands under the lifted
// preview.
int combo_drop_tile(int g);

#endif
