#ifndef LNTF_GAMEMGR_GAME_H
#define LNTF_GAMEMGR_GAME_H

#include <cstdint>

// Which game is running, as process-wide values that every data reader and
// the palette caches consult. Set when the game object is created.
enum Orvan_Game : int32_t {
	NO_GAME = 0,
	BLACK_GATE = 1,
	SERPENT_ISLE = 2,
	DEV_GAME = 3,
};

extern Orvan_Game game_type;
// 0 English, 1 French, 2 German, 3 Spanish.
extern int32_t game_language;
// Forge of Virtue or Silver Seed is part of the game.
extern bool game_has_expansion;
// The Serpent Isle beta.
extern bool game_is_beta;

#endif
