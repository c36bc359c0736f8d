/*
 * Shows a frame only when one is marked painted, then counts it and clears the mark.
 */
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"

void Game_window::show_if_painted() {
	if (!painted) {
		return;
	}
	if (win) {
		const Image_buffer8* ib = win->get_ib8();
		win->show(-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height());
	}
	shown_frames++;
	painted = false;
}
