#ifndef LNTF_GAMEMGR_GAME_H
#define LNTF_GAMEMGR_GAME_H

#include <cstdint>
#include <string>
#include <string_view>

// Which game is running, as process-wide values that every data reader and
// the palette caches consult. Set when the game object is created.
enum Orvan_Game : int32_t {
	NO_GAME = 0,
	BLACK_GATE = 1,
	SERPENT_ISLE = 2,
	DEV_GAME = 3,
};

extern Orvan_Game game_type;
// The game's configuration name, its key under config/disk/game.
extern std::string game_config_name;
// 0 English, 1 French, 2 German, 3 Spanish.
extern int32_t game_language;
// Forge of Virtue or Silver Seed is part of the game.
extern bool game_has_expansion;
// The Serpent Isle beta.
extern bool game_is_beta;
// The game is being built in the map editor: data files it lacks yet are
// tolerated.
extern bool game_is_editing;
// The new game's gamedat directory came from the static initgame.dat, not
// a patch folder's.
extern bool original_gamedat;

// A named resource of the running game: a file (with its path alias) and an
// entry number inside it.
struct Game_resource {
	std::string str;
	int32_t num = 0;
};

// The running game's named resources and shapes.
class Game {
public:
	virtual ~Game() = default;

	// The built-in resources of Black Gate and Serpent Isle; orvan_exception
	// for a name the running game does not have.
	static Game_resource get_resource(std::string_view name);
	// The shape number of a named interface shape of the gump archive; 0
	// for a name the running game does not have, which from then on is in
	// the table with 0.
	static int get_shape(std::string_view name);

	// The tile of the initial view; the game's front end sets it.
	int get_start_tile_x() const { return start_tile_x; }
	int get_start_tile_y() const { return start_tile_y; }
	void set_start_tile(int x, int y) {
		start_tile_x = x;
		start_tile_y = y;
	}

private:
	int start_tile_x = 0;
	int start_tile_y = 0;
};

// The running game's front end; null while no game is chosen.
extern Game* game;

#endif
