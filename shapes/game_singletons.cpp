/*
 * Refreshes the four shared pointers together from one window; a null window leaves the palette
 * and usecode pointers null, though the shape library is still fetched.
 */
#include "shapes/game_singletons.h"

#include "game/gamewin.h"
#include "shapes/shape_library.h"

Game_window* Game_singletons::gwin = nullptr;
Shape_library* Game_singletons::sman = nullptr;
Screen_palette* Game_singletons::pal = nullptr;
Usecode_machine* Game_singletons::ucmachine = nullptr;

void Game_singletons::set_singletons(Game_window* window) {
	gwin = window;
	sman = Shape_library::get_instance();
	pal = window ? window->get_pal() : nullptr;
	ucmachine = window ? window->get_usecode() : nullptr;
}
