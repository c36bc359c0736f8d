#include "gamemgr/game.h"

#include "files/exceptions.h"
#include "shapes/shapeinf/data_files.h"

#include <array>
#include <map>

Orvan_Game game_type = NO_GAME;
std::string game_config_name;
int32_t game_language = 0;
bool game_has_expansion = false;
bool game_is_beta = false;
bool game_is_editing = false;
bool original_gamedat = false;
Game* game = nullptr;

namespace {
struct Builtin_resource {
	std::string_view name;
	int32_t black_gate;   // entry of the Black Gate engine archive; -1: none
	int32_t serpent_isle; // the same for Serpent Isle
};

constexpr std::array<Builtin_resource, 5> builtin_resources{{
    {"config/shape_files", 8, 5},
    {"config/avatar_data", 9, 6},
    {"files/paperdolvga", 3, -1},
    {"files/gameflx", 0, 0},
    {"files/mrfacesvga", 4, -1},
}};
struct Builtin_shape {
	std::string_view name;
	int black_gate;
	int serpent_isle;
};

// Black Gate has no picture for the spell scroll: 4095 names none.
constexpr std::array<Builtin_shape, 3> builtin_shapes{{
    {"gumps/spell_scroll", 4095, 65},
    // The text gumps' pictures.
    {"gumps/book", 32, 27},
    {"gumps/scroll", 55, 49},
}};

// Names asked for that the built-in table lacks, by game.
std::map<std::pair<int, std::string>, int>& asked_shapes() {
	static std::map<std::pair<int, std::string>, int> table;
	return table;
}
} // namespace

int Game::get_shape(std::string_view name) {
	// The development game is laid out as Serpent Isle and shares its tables.
	if (game_type == BLACK_GATE || game_type == SERPENT_ISLE || game_type == DEV_GAME) {
		for (const Builtin_shape& s : builtin_shapes) {
			if (s.name == name) {
				return game_type == BLACK_GATE ? s.black_gate : s.serpent_isle;
			}
		}
	}
	return asked_shapes().try_emplace({game_type, std::string(name)}, 0).first->second;
}

Game_resource Game::get_resource(std::string_view name) {
	if (game_type == BLACK_GATE || game_type == SERPENT_ISLE || game_type == DEV_GAME) {
		for (const Builtin_resource& res : builtin_resources) {
			const int32_t entry = game_type == BLACK_GATE ? res.black_gate : res.serpent_isle;
			if (res.name == name && entry >= 0) {
				return Game_resource{game_engine_archive_path(game_type), entry};
			}
		}
	}
	std::string shown(name.substr(0, 249));
	LNTF_THROW(orvan_exception, "Game::get_resource: Illegal resource requested: '" + shown + "'");
}
