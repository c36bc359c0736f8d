#ifndef LNTF_GAMEMGR_MODMGR_H
#define LNTF_GAMEMGR_MODMGR_H

#include <cstdint>

// The description of one game or mod: what kind of game it is and which
// release, as its detection found them.
class BaseGameInfo {
public:
	BaseGameInfo() = default;
	// type: 1 Black Gate, 2 Serpent Isle, 3 the development game; language:
	// 0 English, 1 French, 2 German, 3 Spanish.
	BaseGameInfo(int32_t type, int32_t language, bool expansion, bool beta)
	    : game_type(type), game_language(language), has_expansion(expansion), is_beta(beta) {}
	virtual ~BaseGameInfo() = default;

	int32_t get_game_type() const { return game_type; }
	int32_t get_game_language() const { return game_language; }
	bool have_expansion() const { return has_expansion; }
	bool is_si_beta() const { return is_beta; }

protected:
	int32_t game_type = 0;
	int32_t game_language = 0;
	bool has_expansion = false;
	bool is_beta = false;
};

// The games the configuration names, found on disk.
class Game_list {
public:
	virtual ~Game_list() = default;
};

// The program's list, made at start-up; null before it and after it is freed.
extern Game_list* game_list;

#endif
