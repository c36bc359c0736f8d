/*
 * Carries out the map editor's tools in the game window: painting and dropping shapes, selecting
 * objects and reporting them to the editor, and drawing drag previews. Points arrive in window
 * coordinates and pass through window_point_to_game before they are used as tiles or objects,
 * except in the box preview. Painting picks a frame and hands over to editor_drop_shape, which
 * changes terrain or places an object depending on the skip lift. The previews share one
 * remembered box, which is repainted from the world before the next is drawn.
 */
#include "tools/editor_tools.h"

#include "app/drag_state.h"
#include "app/screen_points.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/studio_edit.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/object_factory.h"
#include "objs/tile_pos.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/message_table.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "world/world_map.h"

#include <iostream>

namespace {
// Adds an entry such as "editor_drop_shape 40 60" even when the tool then does nothing; the list
// grows until its holder clears it.
void note(const char* name, int x, int y) {
	editor_tool_calls().push_back(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
}
} // namespace

std::vector<std::string>& editor_tool_calls() {
	static std::vector<std::string> calls;
	return calls;
}

// One drag for the process. Shape, combo and chunk exclude each other: each begin function sets
// the other kinds' marker to -1.
Editor_drag& editor_drag() {
	static Editor_drag drag;
	return drag;
}

void editor_drag_shape_begin(uint16_t file, uint16_t shape, int16_t frame) {
	Editor_drag& d = editor_drag();
	d.file = file;
	d.shape = shape;
	d.frame = frame;
	d.combo_xtiles = -1;
	d.chunk = -1;
}

void editor_drag_combo_begin(uint16_t xtiles, uint16_t ytiles, uint16_t right, uint16_t below, uint16_t count) {
	Editor_drag& d = editor_drag();
	d.combo_xtiles = xtiles;
	d.combo_ytiles = ytiles;
	d.combo_right = right;
	d.combo_below = below;
	d.combo_count = count;
	d.shape = -1;
	d.chunk = -1;
}

void editor_drag_chunk_begin(uint16_t chunk) {
	Editor_drag& d = editor_drag();
	d.chunk = chunk;
	d.shape = -1;
	d.combo_xtiles = -1;
}

// Resets only the three markers; the remaining fields keep old values and mean nothing until the
// next begin.
void editor_drag_end() {
	Editor_drag& d = editor_drag();
	d.shape = -1;
	d.combo_xtiles = -1;
	d.chunk = -1;
}

void editor_paint_shape(int x, int y, bool only_new, bool random_frame, bool next_frame) {
	note("editor_paint_shape", x, y);
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(static_cast<float>(x), static_cast<float>(y), gx, gy);
	// A tile is 8 pixels wide: with gx 100 and a scroll of 40, the tile is 100 / 8 + 40 = 52, then
	// wrapped to the map's range.
	const int tx = wrap_tile(gx / 8 + gwin->get_scrolltx());
	const int ty = wrap_tile(gy / 8 + gwin->get_scrollty());
	// A drag paints each tile it crosses once.
	static int last_tx = -1;
	// Kept between calls and updated by single clicks too, so a drag that starts on a tile just
	// clicked does not paint it again.
	static int last_ty = -1;
	if (only_new && tx == last_tx && ty == last_ty) {
		return;
	}
	last_tx = tx;
	last_ty = ty;
	const int shape = cheat.paint_shape;
	int frame = cheat.paint_frame;
	const int frames = ShapeID(shape, 0).count_frames();
	if (random_frame && frames > 0) {
		frame = Random::below(frames);
	} else if (next_frame && frames > 0) {
		// The current frame is painted now and the next one stored: of 4 frames, frame 3 is
		// painted and 0 is kept for the next call. A random choice takes precedence when both are
		// asked for.
		cheat.set_paint_shape_frame(shape, (frame + 1) % frames);
	}
	// Takes the window point, not the tile, because editor_drop_shape does its own conversion.
	editor_drop_shape(shape, frame, x, y);
}

// Shape classes 0 and 14 become fixed objects, all others movable ones. The object is made at
// position 0, 0, 0 and still has to be placed by the caller.
Game_object_shared editor_create_object(int shape, int frame, bool& movable) {
	const Shape_info& info = ShapeID(shape, frame).get_info();
	const int shape_class = info.get_shape_class();
	movable = shape_class != 0 && shape_class != 14;
	if (!movable) {
		return make_fixed_object(shape, frame);
	}
	const Game_window* gwin = Game_window::get_instance();
	return make_movable_object_for_info(gwin != nullptr ? gwin->get_map() : nullptr, info, shape, frame, 0, 0, 0);
}

void editor_drop_shape(int shape, int frame, int x, int y) {
	note("editor_drop_shape", x, y);
	Game_window* gwin = Game_window::get_instance();
	// A shape the shape file lacks lands nowhere, the terrain least of all.
	if (gwin == nullptr || !studio_shape_exists(shape, frame)) {
		return;
	}
	// Launching the editor may switch map editing on, so the mode is tested again afterwards.
	if (!cheat.map_edit_mode) {
		cheat.launch_map_editor();
	}
	// Without cheats map editing stays off, and the drop changes nothing.
	if (!cheat.map_edit_mode) {
		return;
	}
	cheat.clear_selected();
	World_map* map = gwin->get_map();
	if (map == nullptr) {
		return;
	}
	map->set_map_modified();
	int gx = 0;
	int gy = 0;
	window_point_to_game(static_cast<float>(x), static_cast<float>(y), gx, gy);
	// At skip lift 0 the drop replaces the flat in the chunk's terrain; at any other value it
	// places an object.
	if (gwin->get_skip_lift() == 0) {
		const int tx = wrap_tile(gx / 8 + gwin->get_scrolltx());
		const int ty = wrap_tile(gy / 8 + gwin->get_scrollty());
		// Made when missing; an existing chunk stays as it is.
		World_chunk* chunk = map->get_chunk(tx / c_tiles_per_chunk, ty / c_tiles_per_chunk);
		Chunk_flats* flats = chunk != nullptr ? chunk->get_terrain() : nullptr;
		if (flats == nullptr) {
			return;
		}
		const ShapeID& now = flats->get_flat(tx % c_tiles_per_chunk, ty % c_tiles_per_chunk);
		// Dropping the same flat again must not mark the patterns as modified or force a repaint.
		if (now.get_shapenum() != shape || now.get_framenum() != frame) {
			flats->set_flat(tx % c_tiles_per_chunk, ty % c_tiles_per_chunk, ShapeID(shape, frame));
			World_map::set_patterns_modified();
			gwin->set_all_dirty();
		}
		return;
	}
	const Shape_frame* picture = ShapeID(shape, frame).lookup_frame().frame;
	// Only RLE pictures can become objects; a flat dropped at a nonzero skip lift does nothing.
	if (picture == nullptr || !picture->is_rle()) {
		return;
	}
	std::cout << "Last drag pos: (" << x << ", " << y << ")" << std::endl;
	std::cout << "Create shape (" << shape << "/" << frame << ")" << std::endl;
	bool movable = false;
	Game_object_shared made = editor_create_object(shape, frame, movable);
	if (!made) {
		return;
	}
	std::unique_ptr<Drag_state> drop = Drag_state::Drag_state_for_object(made);
	// A successful drop is not enough: the object must also have ended up in a chunk or with an
	// owner, otherwise the drag is undone.
	if (!drop->drop(gx, gy, true) || (made->get_chunk() == nullptr && made->get_owner() == nullptr)) {
		drop->put_back();
	}
	drop->clear();
}

void send_shape_to_map_editor(int x, int y, bool ctrl) {
	send_shape_to_map_editor(x, y, false, ctrl);
}

// With only_new, staying on the object handled last does nothing, so a drag does not toggle it
// back and forth.
void send_shape_to_map_editor(int x, int y, bool only_new, bool toggle) {
	note("send_shape_to_map_editor", x, y);
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(static_cast<float>(x), static_cast<float>(y), gx, gy);
	Game_object* obj = gwin->object_at_screen_point(gx, gy);
	// A weak reference does not keep the object alive. Once it is destroyed, lock gives null, so a
	// new object at the same address is not mistaken for it.
	static Game_object_weak last_sent;
	if (obj == nullptr || (only_new && last_sent.lock().get() == obj)) {
		return;
	}
	last_sent = obj->weak_from_this();
	// Without toggle the object is only ever added, and one already selected stays so.
	if (toggle) {
		cheat.toggle_selected(obj);
	} else if (!cheat.is_selected(obj)) {
		cheat.append_selected(obj);
		Game_window::Rect r = gwin->object_screen_rect(obj);
		// Repaints 5 pixels beyond the object on each side, hence 10 more in width and height.
		gwin->add_dirty(Game_window::Rect{r.x - 5, r.y - 5, r.w + 10, r.h + 10});
	}
	if (cheat.edit_mode == 3 && editor_client_state >= 0) {
		const Tile_pos t = obj->get_tile_pos();
		const char* name = Message_table::item_name(static_cast<uint32_t>(obj->get_shapenum()));
		// Type 23 goes with toggle, 22 without. The null object makes the record carry handle 0.
		if (editor_send_object(editor_client_state, toggle ? 23 : 22, nullptr, t.x, t.y, t.z, obj->get_shapenum(),
		                       obj->get_framenum(), 0, name != nullptr ? name : "") < 0) {
			std::cout << "Error sending shape to OrvanStudio" << std::endl;
		}
	}
}

namespace {
Game_window::Rect& preview_box() {
	static Game_window::Rect box;
	return box;
}

// The box painted last is repainted from the world, whatever point or
// shape it was drawn for: the previous point alone would miss a preview
// whose shape changed meanwhile.
void erase_preview(Game_window& gwin) {
	// Painted at once, so that the next preview is drawn over a restored background. Emptying the
	// box makes a second erase harmless.
	Game_window::Rect& box = preview_box();
	if (box.w > 0 && box.h > 0) {
		gwin.add_dirty(gwin.clip_to_win(box));
		gwin.paint_dirty();
		gwin.set_painted();
	}
	box = Game_window::Rect{};
}

// The selection's colour, so that what is about to be placed reads like
// what is chosen.
uint8_t preview_colour() {
	const Shape_library* library = Shape_library::get_instance();
	return library != nullptr ? library->get_special_pixel(5) : 255;
}

// Draws four one-pixel edges and records the box for the next erase. With x 10 and w 16 the right
// edge is at 25.
void paint_outline(Game_window& gwin, int x, int y, int w, int h) {
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr || w <= 0 || h <= 0) {
		return;
	}
	const uint8_t colour = preview_colour();
	buffer->fill8_rect(colour, w, 1, x, y);
	buffer->fill8_rect(colour, w, 1, x, y + h - 1);
	buffer->fill8_rect(colour, 1, h, x, y);
	buffer->fill8_rect(colour, 1, h, x + w - 1, y);
	preview_box() = Game_window::Rect{x, y, w, h};
	gwin.set_painted();
}
} // namespace

Game_window::Rect editor_preview_box() {
	return preview_box();
}

int combo_drop_tile(int g) {
	// Each lift shifts the picture by 4 pixels: at g 100 and edit lift 2 this gives (100 + 8 - 1)
	// / 8 = 13.
	return (g + cheat.edit_lift * 4 - 1) / 8;
}

void editor_paint_shape_preview(int shape, int frame, int x, int y, int, int) {
	note("editor_paint_shape_preview", x, y);
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	// Comes before the range checks, so a negative point, shape or frame just removes the old
	// preview.
	erase_preview(*gwin);
	if (x < 0 || y < 0 || shape < 0 || frame < 0) {
		return;
	}
	const Shape_frame* picture = ShapeID(shape, frame).lookup_frame().frame;
	const Shape_library* library = Shape_library::get_instance();
	if (picture == nullptr || library == nullptr) {
		return;
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(static_cast<float>(x), static_cast<float>(y), gx, gy);
	library->paint_frame(gx, gy, picture, false);
	// The point is the picture's origin, and the 1 counts its own pixel: with gx 100, xleft 15 and
	// xright 0, the box starts at 85 and is 16 wide.
	preview_box() = Game_window::Rect{gx - picture->get_xleft(), gy - picture->get_yabove(),
	                                   picture->get_xleft() + 1 + picture->get_xright(),
	                                   picture->get_yabove() + 1 + picture->get_ybelow()};
	gwin->set_painted();
}

void editor_paint_combo_preview(int x, int y, int, int) {
	note("editor_paint_combo_preview", x, y);
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	erase_preview(*gwin);
	const Editor_drag& d = editor_drag();
	// Outside a combo drag combo_xtiles is -1, so nothing is drawn.
	if (x < 0 || y < 0 || d.combo_xtiles <= 0 || d.combo_ytiles <= 0) {
		return;
	}
	int gx = 0;
	int gy = 0;
	window_point_to_game(static_cast<float>(x), static_cast<float>(y), gx, gy);
	const int lifted = cheat.edit_lift * 4;
	// With gx 100, edit lift 2, combo_right 0 and 3 tiles across, left is (13 + 0 - 3 + 1) * 8 - 8
	// = 80. The outline covers 80 to 103 and so includes the point.
	const int left = (combo_drop_tile(gx) + d.combo_right - d.combo_xtiles + 1) * 8 - lifted;
	const int top = (combo_drop_tile(gy) + d.combo_below - d.combo_ytiles + 1) * 8 - lifted;
	paint_outline(*gwin, left, top, d.combo_xtiles * 8, d.combo_ytiles * 8);
}

// Takes x and y as they are, with no conversion; a width or height of 0 or less only erases.
void editor_paint_box_preview(int x, int y, int w, int h) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	erase_preview(*gwin);
	paint_outline(*gwin, x, y, w, h);
}

void editor_erase_preview() {
	if (Game_window* gwin = Game_window::get_instance()) {
		erase_preview(*gwin);
	}
}
