#include "gamemgr/game_xml.h"

// No game configuration is loaded yet, so there is nothing to write.
void write_game_xml() {}
