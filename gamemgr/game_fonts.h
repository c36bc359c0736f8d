#ifndef LNTF_GAMEMGR_GAME_FONTS_H
#define LNTF_GAMEMGR_GAME_FONTS_H

// Registers the named fonts of the menus, intros and end screens for the
// game (1 Black Gate, 2 Serpent Isle; others only the two black fonts) and
// config/gameplay/fonts.
void register_game_fonts(int which);
// The same for the running game, after the shape library's own fonts follow
// the setting; the settings dialogs call it when the setting changes.
void load_named_fonts();
// The font-map choice and the message texts of the game in its language.
void load_game_fonts();
// The chosen game's language, overridden by config/gameplay/language and
// then by the game's own config/disk/game/NAME/language.
int get_game_language();

#endif
