#ifndef LNTF_GAMEMGR_GAME_XML_H
#define LNTF_GAMEMGR_GAME_XML_H

// Writes the running game's configuration as "<PATCH>/orvangame.xml" (the
// --write-xml option).
void write_game_xml();

#endif
