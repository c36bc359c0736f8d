#ifndef LNTF_GAMEMGR_GAME_TABLES_H
#define LNTF_GAMEMGR_GAME_TABLES_H

class Game;
class Map_patch_list;

// The built-in named shapes and resources of Black Gate (game 1) or Serpent
// Isle (every other game), for a game without orvangame.xml.
void add_builtin_shapes(Game& game, int which);
void add_builtin_resources(Game& game, int which);
// The fixed corrections of the game's static map.
void add_map_patches(Map_patch_list& list, int which);

#endif
