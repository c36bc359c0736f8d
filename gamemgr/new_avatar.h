#ifndef LNTF_GAMEMGR_NEW_AVATAR_H
#define LNTF_GAMEMGR_NEW_AVATAR_H

#include <string>

// What character creation chose for the Avatar of a new game: its name
// (empty: none), sex (0 male, 1 female, -1 unset) and skin colour (-1
// unset). The NPC reader gives them to the Avatar of the first load.
// Null when no name was chosen.
const char* get_new_avatar_name();
int get_new_avatar_sex();
int get_new_avatar_skin();
// A name longer than 31 characters is cut to 31.
void set_new_avatar_name(const std::string& name);
void set_new_avatar_sex(int sex);
void set_new_avatar_skin(int skin);
// The three at once.
void set_new_avatar(const std::string& name, int sex, int skin);
// Once the new game's NPCs are read: the name goes, and with it the first
// load's reading mode. The skin stays chosen.
void clear_new_avatar_name();
// Once the Avatar exists, the other two choices are forgotten as well.
void clear_new_avatar_sex();
void clear_new_avatar_skin();

#endif
