/*
 * Switches the window over to a scene layer and back. The constructor saves the caller's
 * coordinates, draw buffer, visible groups and layer view before redirecting them, and undo()
 * restores them from those copies. Both the destructor and the constructor's catch block go
 * through undo(), since an object whose constructor throws gets no destructor call. The give_back
 * methods return parts of the state early, and buffer_swapped keeps the paint buffer from being
 * put back twice.
 */
#include "gamemgr/scene_screen.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"

Scene_screen::Scene_screen(int& origin_x_, int& origin_y_, int& centre_x_, int& centre_y_,
                           Image_buffer8*& draw_buffer_, bool show_pointer, int width_, int height_)
    : width(width_ > 0 ? width_ : default_width), height(height_ > 0 ? height_ : default_height),
      origin_x(origin_x_), origin_y(origin_y_), centre_x(centre_x_), centre_y(centre_y_), draw_buffer(draw_buffer_),
      saved_origin_x(origin_x_), saved_origin_y(origin_y_), saved_centre_x(centre_x_), saved_centre_y(centre_y_),
      saved_draw_buffer(draw_buffer_) {
	gwin = Game_window::get_instance();
	win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		// Nothing to show a scene on: the sequence draws nowhere.
		return;
	}
	win->set_group_view(scene_group, width, height, win->get_scaler(), 1, win->get_fill_scaler(), false);
	layer = win->create_layer("scene", width, height, 255, 0, 0x80000);
	if (layer >= 0) {
		win->set_layer_group(layer, scene_group);
		win->set_layer_opaque(layer, true);
		win->set_layer_visible(layer, false);
	}
	saved_groups = win->get_visible_groups();
	const Image_window::Layer_view view = win->layer_view();
	saved_view_active = view.active;
	saved_view_width = view.width;
	saved_view_height = view.height;
	saved_view_layer = view.layer;
	shown_groups = show_pointer ? (1u << scene_group) | (1u << pointer_group) : 1u << scene_group;
	win->set_visible_groups(shown_groups);
	// Without a layer the coordinates and draw_buffer stay as the caller had them, but undo()
	// still has to restore the visible groups.
	if (layer < 0) {
		return;
	}
	try {
		gwin->clear_screen(false);
		if (Image_buffer8* buffer = win->get_layer_buffer(layer)) {
			saved_paint_buffer = gwin->swap_paint_buffer(buffer);
			buffer_swapped = true;
			buffer->clear_clip();
			buffer->fill8(0);
		}
		win->set_game_layer(true, width, height, layer);
		win->set_layer_visible(layer, true);
		win->mark_layer_dirty(layer);
		const int game_width = gwin->get_game_width();
		const int game_height = gwin->get_game_height();
		draw_buffer = win->get_layer_buffer(layer);
		// The game size is read after set_game_layer(). If it equals a 320 x 200 scene, the origin
		// is 0, 0 and the centre 160, 100.
		origin_x = (game_width - width) / 2;
		origin_y = (game_height - height) / 2;
		centre_x = game_width / 2;
		centre_y = game_height / 2;
	} catch (...) {
		undo();
		throw;
	}
}

Scene_screen::~Scene_screen() { undo(); }

void Scene_screen::undo() {
	if (win == nullptr) {
		return;
	}
	if (buffer_swapped) {
		gwin->set_paint_buffer(saved_paint_buffer);
		buffer_swapped = false;
	}
	// The layer is hidden first but removed only once draw_buffer and the game view no longer
	// refer to it.
	if (layer >= 0) {
		win->set_layer_visible(layer, false);
	}
	win->set_game_layer(saved_view_active, saved_view_width, saved_view_height,
	                    saved_view_active ? saved_view_layer : -1);
	origin_x = saved_origin_x;
	origin_y = saved_origin_y;
	centre_x = saved_centre_x;
	centre_y = saved_centre_y;
	draw_buffer = saved_draw_buffer;
	win->set_visible_groups(saved_groups);
	if (layer >= 0) {
		win->remove_layer(layer);
		layer = -1;
	}
	// A null win makes a second undo() return at once and get_buffer() answer null.
	win = nullptr;
}

Image_buffer8* Scene_screen::get_buffer() const {
	return win != nullptr && layer >= 0 ? win->get_layer_buffer(layer) : nullptr;
}

void Scene_screen::give_back_paint_buffer() {
	if (buffer_swapped) {
		gwin->set_paint_buffer(saved_paint_buffer);
		buffer_swapped = false;
	}
}

// The caller's coordinates and draw_buffer still refer to the scene; they go back in undo().
void Scene_screen::give_back_game_view() {
	give_back_paint_buffer();
	if (win != nullptr) {
		win->set_game_layer(saved_view_active, saved_view_width, saved_view_height,
		                    saved_view_active ? saved_view_layer : -1);
	}
}
