/*
 * Draws translucent one-pixel lines eight pixels apart, both ways, over the game area.
 */
#include "imagewin/image_window8.h"

#include "tools/cheat.h"

void Image_window8::paint_tile_grid(const uint8_t* table) {
	const int columns = get_game_width() / 8;
	const int rows = get_game_height() / 8;
	// Both axes start here: lift 2 gives -9.
	const int c = -4 * cheat.edit_lift - 1;
	for (int i = 0; i < rows; i++) {
		fill_translucent(0, 8 * columns, 1, c, c + 8 * i, table);
	}
	for (int x = c; x < c + 8 * columns; x += 8) {
		fill_translucent(0, 1, 8 * rows, x, c, table);
	}
}
