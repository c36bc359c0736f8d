/*
 * Copies the game window's image buffer once, on construction, and puts that copy back on each
 * paint. Without a game window, or when no buffer could be created, there is no snapshot and
 * painting does nothing.
 */
#include "shapes/image_buffer_paintable.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"

namespace {
Image_window8* game_image_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_win() : nullptr;
}
} // namespace

ImageBufferPaintable::ImageBufferPaintable() {
	Image_window8* win = game_image_window();
	if (!win) {
		return;
	}
	Image_buffer8* ib = win->get_ib8();
	snapshot = win->create_buffer(ib->get_width(), ib->get_height());
	if (snapshot) {
		ib->grab_into(snapshot.get(), 0, 0);
	}
}

ImageBufferPaintable::~ImageBufferPaintable() = default;

void ImageBufferPaintable::paint() {
	Image_window8* win = game_image_window();
	if (!snapshot || !win) {
		return;
	}
	win->get_ib8()->copy_from(snapshot.get(), x, y);
}
