/*
 * Holds the single border colour, black until other code sets it.
 */
#include "app/game_border.h"

Game_border_colour game_border_colour;
