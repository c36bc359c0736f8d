#ifndef LNTF_APP_GAME_BORDER_H
#define LNTF_APP_GAME_BORDER_H

#include <cstdint>

// The colour around the game area ("config/video/game/border/red", "green",
// "blue", each 0..255), which the start-up reads and the screen palette shows
// in colour 255.
struct Game_border_colour {
	uint8_t red = 0;
	uint8_t green = 0;
	uint8_t blue = 0;
};

extern Game_border_colour game_border_colour;

#endif
