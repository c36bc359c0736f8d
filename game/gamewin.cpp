#include "game/gamewin.h"

#include "shapes/palette.h"

bool gameplay_enhancements = false;

Game_window* Game_window::instance = nullptr;

Game_window::Game_window() : pal(std::make_unique<Screen_palette>()) {
	instance = this;
}

Game_window::~Game_window() {
	if (instance == this) {
		instance = nullptr;
	}
}
