/*
 * Keeps the identity of the running game in globals and makes the front-end object for it.
 * create_game_object sets paths and globals first, since the constructors use them, then builds
 * the class for the game type and points current_game at it. game_shape and game_resource look
 * names up through that pointer, in an XML configuration if one was read or in the tables filled
 * by add_shape and add_resource. Destroying the object resets the type and language.
 */
#include "gamemgr/game.h"

#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/menulist.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/sigame.h"
#include "imagewin/image_window8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "shapes/miscinf.h"
#include "shapes/vga_file.h"

#include <cstdio>
#include <iostream>
#include <utility>

Orvan_Game game_type = NO_GAME;
std::string game_config_name;
std::string game_mod_name;
std::string game_menu_string;
int32_t game_language = 0;
bool game_has_expansion = false;
bool game_is_beta = false;
bool game_is_editing = false;
bool original_gamedat = false;
// Does not own the game: the caller of create_game_object does, and the destructor clears this
// pointer if it still names the dying object.
Game* current_game = nullptr;

namespace {
[[noreturn]] void refuse_resource(const std::string& name) {
	std::string shown = name.substr(0, 249);
	LNTF_THROW(orvan_exception, "Game::get_resource: Illegal resource requested: '" + shown + "'");
}
} // namespace

Game::Game() {
	try {
		menu_shapes = std::make_unique<Vga_file>(File_spec("<STATIC>/mainshp.flx"), File_spec("<PATCH>/mainshp.flx"));
	} catch (const file_exception&) {
		// A game still being built in the editor may have no title shapes.
		if (!game_is_editing) {
			throw;
		}
		menu_shapes.reset();
	}
	// The window itself: the singletons' copy may outlive the window it was
	// taken from.
	game_window = Game_window::get_instance();
	// Without a window the layout falls back to 320 by 200, which puts the corner at 0, 0 and the
	// centre at 160, 100.
	int width = 320;
	int height = 200;
	if (game_window != nullptr && game_window->get_win() != nullptr) {
		image_window = game_window->get_win();
		draw_buffer = image_window->get_ibuf();
		width = image_window->get_game_width();
		height = image_window->get_game_height();
	}
	// The corner of a 320 by 200 area centred in the window: at 640 by 400 it is 160, 100.
	topx = (width - 320) / 2;
	topy = (height - 200) / 2;
	centre_x = width / 2;
	centre_y = height / 2;
}

Game::~Game() {
	// Reset without asking whether a newer game has set them, so the old game must be destroyed
	// before create_game_object is called for the next.
	game_type = NO_GAME;
	game_language = 0;
	xml.reset();
	U7file_registry::clear();
	release_info_lookup();
	menu_shapes.reset();
	if (current_game == this) {
		current_game = nullptr;
	}
}

Shape_frame* Game::get_menu_shape() {
	return menu_shapes != nullptr ? menu_shapes->get_frame(2, 0) : nullptr;
}

Image_window8* Game::window_now() const {
	// Asked each time: a resize may give the game window new buffers after
	// the front end was made.
	return game_window != nullptr ? game_window->get_win() : nullptr;
}

int Game::dim_and_wait_for_speech() {
	Audio* audio = Audio::get_ptr();
	if (audio == nullptr || !audio->speech_playing()) {
		// Tells the caller that no speech was playing and that nothing was drawn or waited for.
		return -1;
	}
	const Shape_library* library = Shape_library::get_instance();
	const uint8_t* shade = library != nullptr ? library->get_xform(8) : nullptr;
	if (Image_window8* win = window_now()) {
		// Without the translucency table the picture is still presented, only unshaded.
		if (shade != nullptr) {
			win->fill_translucent(0, win->get_game_width(), win->get_game_height(), 0, 0, shade);
		}
		win->show_all();
	}
	return audio->wait_for_speech([](int ms) { return wait_with_input(ms, 0, 0, 100); });
}

void Game::show_menu_notice() {
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Image_window8* win = window_now();
	if (font != nullptr && win != nullptr) {
		for (const auto& [message, below] : {std::pair{842U, 30}, std::pair{843U, 42}}) {
			const char* text = Message_table::message_text(message);
			if (text != nullptr) {
				font->draw_text_centred(win->get_ibuf(), centre_x, centre_y + below, text);
			}
		}
	}
	Screen_palette* palette = game_window != nullptr ? game_window->get_pal() : nullptr;
	if (palette != nullptr) {
		palette->fade_in(50);
	}
	// Waits in pieces of 10 ms until one returns something other than 0, even when a missing font
	// or window kept the text from being drawn.
	while (wait_with_input(10, 0, 0, 100) == 0) {
	}
	if (palette != nullptr) {
		palette->fade_out(50);
	}
}

bool Game::read_game_config(const std::string& path) {
	std::string chosen;
	// A path that is given but does not exist is passed over, and the patch directory is tried
	// before the static one. On false no configuration is loaded, and BG_Game then fills the
	// built-in tables.
	if (!path.empty() && file_exists(path.c_str())) {
		chosen = path;
	} else if (file_exists("<PATCH>/orvangame.xml")) {
		chosen = "<PATCH>/orvangame.xml";
	} else if (file_exists("<STATIC>/orvangame.xml")) {
		chosen = "<STATIC>/orvangame.xml";
	} else {
		return false;
	}
	const std::string expanded = Path_aliases::expand_path(chosen);
	xml = std::make_unique<Config_store>();
	xml->read_config_file(expanded, "");
	std::cout << "Reading game configuration from '" << expanded << "'." << std::endl;
	return true;
}

void Game::add_shape(const std::string& name, int shapenum) {
	shapes[name] = shapenum;
}

void Game::add_resource(const std::string& name, const std::string& file, int32_t num) {
	resources[name] = Game_resource{file, num};
}

int Game::get_shape(const std::string& name) {
	// Once a configuration is loaded it alone answers, and shapes from add_shape are not
	// consulted. An unknown name gives 0 either way.
	if (xml != nullptr) {
		int32_t num = 0;
		xml->get_int("Game_config/shapes/" + name, num, 0);
		return num;
	}
	return shapes.try_emplace(name, 0).first->second;
}

const Game_resource& Game::get_resource(const std::string& name) {
	// Unlike shapes, resources are looked up in the table first, so an entry from add_resource
	// wins over the configuration.
	const auto found = resources.find(name);
	if (found != resources.end()) {
		return found->second;
	}
	if (xml == nullptr) {
		refuse_resource(name);
	}
	// For "files/gameflx" the file name is read from "Game_config/resources/files/gameflx" and the
	// number from that key with "/num" added. A name the configuration lacks gives an empty file
	// name and 0, and is kept in the table like the others.
	const std::string key = "Game_config/resources/" + name;
	Game_resource res;
	xml->get_string(key, res.str, "");
	xml->get_int(key + "/num", res.num, 0);
	return resources.emplace(name, std::move(res)).first->second;
}

const Game_resource& game_resource(const std::string& name) {
	if (current_game == nullptr) {
		refuse_resource(name);
	}
	return current_game->get_resource(name);
}

int game_shape(const std::string& name) {
	// Without a game this gives 0, where game_resource throws.
	return current_game != nullptr ? current_game->get_shape(name) : 0;
}

namespace {
// config/gameplay/bg_paperdolls, written back so that players find it.
void apply_paperdoll_setting() {
	std::string value = "yes";
	if (config != nullptr) {
		config->get_string("config/gameplay/bg_paperdolls", value, "yes");
	}
	// Serpent Isle always has them; in Black Gate only an exact "yes" asks.
	const bool enabled = game_type == SERPENT_ISLE || value == "yes";
	if (Shape_library* library = Shape_library::get_instance()) {
		library->set_paperdolls_enabled(enabled);
	}
	if (config != nullptr) {
		// The text is written back as it was read, not the outcome: a "no" stays "no" under
		// Serpent Isle although paperdolls are on there.
		config->set_string_for_key("config/gameplay/bg_paperdolls", value, true);
	}
}
} // namespace

std::unique_ptr<Game> create_game_object(const BaseGameInfo& info) {
	// Must come before the game is made, as its constructor opens files under <STATIC> and
	// <PATCH>.
	info.apply_paths();
	game_config_name = info.get_config_name();
	game_mod_name = info.get_mod_title();
	game_menu_string = info.get_menu_title();
	game_type = static_cast<Orvan_Game>(info.get_game_type());
	game_language = info.get_game_language();
	game_has_expansion = info.have_expansion();
	game_is_beta = info.is_si_beta();
	game_is_editing = info.is_editing();
	// Reads game_type, so it has to follow the assignments above.
	apply_paperdoll_setting();

	std::string with_mod;
	if (!game_mod_name.empty()) {
		char line[256];
		std::snprintf(line, sizeof(line), " with the '%s' modification.", game_mod_name.c_str());
		with_mod = line;
	}
	std::unique_ptr<Game> made;
	switch (game_type) {
	case BLACK_GATE:
		std::cout << "Starting a BLACK GATE game" << with_mod << std::endl;
		made = std::make_unique<BG_Game>();
		break;
	case SERPENT_ISLE:
		std::cout << "Starting a SERPENT ISLE game" << std::endl;
		made = std::make_unique<SI_Game>();
		break;
	case DEV_GAME:
	case DEV_GAME_ALT:
		std::cout << "Starting '" << game_config_name << "' game" << std::endl;
		made = std::make_unique<DEV_Game>();
		break;
	default:
		// No object is made: the result and current_game are both null, and the caller has to
		// check for that.
		std::cout << "Unrecognized game type!" << std::endl;
		break;
	}
	// Set only after the constructor has finished, so constructors cannot reach their own object
	// through game_shape or game_resource; BG_Game passes *this to its helpers instead.
	current_game = made.get();

	std::cout << "Game path settings:\n";
	std::cout << "Static  : " << Path_aliases::expand_path("<STATIC>") << '\n';
	std::cout << "Gamedat : " << Path_aliases::expand_path("<GAMEDAT>") << '\n';
	std::cout << "Savegame: " << Path_aliases::expand_path("<SAVEGAME>") << '\n';
	if (Path_aliases::is_defined("<PATCH>")) {
		std::cout << "Patch   : " << Path_aliases::expand_path("<PATCH>") << '\n';
	} else {
		std::cout << "Patch   : none\n";
	}
	std::cout << std::endl;
	return made;
}
