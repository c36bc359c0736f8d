#ifndef LNTF_GAMEMGR_GAME_XML_H
#define LNTF_GAMEMGR_GAME_XML_H

class Game;

// Writes the game's named resources and shapes as "<PATCH>/orvangame.xml"
// (the --write-xml option), by default the running game's. The old file is
// replaced only once the new one is written whole.
void write_game_xml(Game* game = nullptr);

#endif
