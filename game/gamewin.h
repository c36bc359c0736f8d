#ifndef LNTF_GAME_GAMEWIN_H
#define LNTF_GAME_GAMEWIN_H

// The "config/gameplay/enhancements" setting, kept where every subsystem can
// test it cheaply; the game window sets it from the configuration.
extern bool gameplay_enhancements;

#endif
