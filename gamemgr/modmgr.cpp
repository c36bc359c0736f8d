#include "gamemgr/modmgr.h"

Game_list* game_list = nullptr;
