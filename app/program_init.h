#ifndef LNTF_APP_PROGRAM_INIT_H
#define LNTF_APP_PROGRAM_INIT_H

#include <cstdint>
#include <string>

// Between the configuration and the run loop: starts SDL and the controller
// layer, opens the window, chooses the game (from the command line or the
// start menu), plays the intro and the title menu, sets the game up and
// starts Friend Mode when the command line asks. Returns only with a game
// set up; the modes that play no game (--buildmap, --verify-files,
// --installdata) end the process from here with their result as the exit
// code, and so do SDL that cannot start (-1) and no game to play (1).
void init_program();

// "config/gameplay/wasd_movement" and "config/gameplay/running" as the last
// game start read them: WASD keys walk, and keyboard walking runs. The
// movement keys' switch is the one the main loop, the hotkeys and the key
// help follow; the input options change it while the game runs.
extern bool wasd_movement_flag;
extern bool run_pace_flag;

// The host's world of the last co-op session, "<gamedat>.coop", thrown away:
// only that exact folder, or a link of that name as a link (never what it
// points to); nothing when gamedat is empty or a root. True when something
// was removed.
bool remove_coop_world(const std::string& gamedat);

// The running game as a joining guest names it to the host: the beta flag in
// bit 31, the expansion flag in bit 30, the language from bit 24, the game
// type in the low bits.
uint32_t running_game_identity_word();

#endif
