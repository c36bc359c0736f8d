#include "gamemgr/game.h"

Orvan_Game game_type = NO_GAME;
int32_t game_language = 0;
bool game_has_expansion = false;
bool game_is_beta = false;
