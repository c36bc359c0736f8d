/*
 * Carries the program from parsed command-line options to a game that is set up and ready for the
 * main loop. The core is a loop: each turn throws away the previous game, picks one from the
 * options or the start menu, plays its intro and runs its title menu, and a false result starts
 * another turn. The option globals, config, game_list and current_game are the shared state. The
 * options that pick a game are used up in the first turn, so that later turns reach the start
 * menu. Modes that play no game leave through std::exit inside the loop, without prepare_window
 * having run.
 */
#include "app/program_init.h"

#include "app/data_verification.h"
#include "app/game_border.h"
#include "app/program_options.h"
#include "app/targeting_settings.h"
#include "app/update_check.h"
#include "app/video_settings.h"
#include "app/zip_install.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "friend/combat_orders.h"
#include "friend/companion_classes.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/game_fonts.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/playscene.h"
#include "gamemgr/start_menu.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "input/controller_dispatch.h"
#include "input/game_controller.h"
#include "input/key_actions.h"
#include "input/party_order.h"
#include "platform/end_signal.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "tools/editor_server.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

// Defaults until choose_and_open_game reads both from the configuration, which it does again for
// each game it opens.
bool wasd_movement_flag = true;
bool run_pace_flag = true;

namespace {
namespace fs = std::filesystem;

// The index of the engine message that names a player who gave no name.
constexpr uint32_t unnamed_player_message = 5728;

// No stored co-op password stays in the file after a start.
void remove_stored_password() {
	std::string password;
	config->get_string("config/friend/password", password, "");
	// Only a password that was found causes a write; otherwise the configuration file is left
	// alone here.
	if (!password.empty()) {
		config->remove_key("config/friend/password", false);
		config->write_back();
	}
}

// The hints and the signal notes come before SDL_Init, because SDL installs its own signal
// handlers during that call unless the hint forbids it.
void start_sdl() {
	set_controller_hints();
	// Closing the window gives only its close request, which asks whether
	// to quit; SDL would otherwise follow it with a quit event of its own.
	SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
	// SDL would make the system's end signal a quit event, which the first
	// wait to poll takes whether it heeds it or not; noted here, every wait
	// sees it.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	platform::note_end_signals();
	if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
		std::cerr << "Unable to initialize SDL: " << SDL_GetError() << std::endl;
		std::exit(-1);
	}
	// Registered only once SDL_Init has succeeded. From here on every std::exit below also shuts
	// SDL down, since exit runs this handler.
	std::atexit(SDL_Quit);
}

// SDL calls an event watch as an event is added to its queue, possibly on another thread, so
// controller_device_watch does not depend on a poll loop running.
void start_controllers() {
	open_attached_controllers();
	set_controller_button_hooks(dispatch_controller_action, refresh_target_action_text);
	set_controller_gump_key_hook(gump_key_hook);
	SDL_AddEventWatch(controller_device_watch, nullptr);
}

// A lantern: '.' is the transparent colour 0, the other letters the colours
// of the icon's palette below.
constexpr std::array<const char*, 32> icon_rows = {
    "................................", "..............kkkk..............", ".............kggggk.............",
    ".............kg..gk.............", "..............kkkk..............", "...........kkkkkkkkkk...........",
    "..........kggggggggggk..........", ".........kkkkkkkkkkkkkk.........", ".........kg..........gk.........",
    ".........kg....yy....gk.........", ".........kg...yyyy...gk.........", ".........kg...ywwy...gk.........",
    ".........kg..yywwyy..gk.........", ".........kg..ywwwwy..gk.........", ".........kg.oywwwwyo.gk.........",
    ".........kg.oyywwyyo.gk.........", ".........kg.ooyyyyoo.gk.........", ".........kg..ooyyoo..gk.........",
    ".........kg...oooo...gk.........", ".........kg....rr....gk.........", ".........kg...rrrr...gk.........",
    ".........kg..........gk.........", ".........kkkkkkkkkkkkkk.........", "..........kggggggggggk..........",
    "...........kkkkkkkkkk...........", "............kggggggk............", ".............kkkkkk.............",
    "................................", "................................", "................................",
    "................................", "................................"};

// Turns a letter of icon_rows into an index of icon_colours, so the two tables and this switch
// must change together. For example 'y' gives 3, the colour {255, 214, 64}; a letter without a
// case gives 0 and ends up transparent.
uint8_t icon_index(char c) {
	switch (c) {
	case 'k':
		return 1;
	case 'g':
		return 2;
	case 'y':
		return 3;
	case 'w':
		return 4;
	case 'o':
		return 5;
	case 'r':
		return 6;
	default:
		return 0;
	}
}

// The icon's palette; entry 0 is the transparent colour.
constexpr std::array<std::array<uint8_t, 3>, 7> icon_colours = {
    {{255, 0, 255}, {24, 18, 12}, {150, 120, 70}, {255, 214, 64}, {255, 250, 220}, {240, 128, 32}, {170, 40, 20}}};

// The bound keeps an index from reading past the seven entries. icon_index gives 0 to 6, so the
// icon itself does not use the black fallback.
std::array<uint8_t, 3> icon_palette(uint8_t index) {
	return index < icon_colours.size() ? icon_colours[index] : std::array<uint8_t, 3>{0, 0, 0};
}

// Paints the icon pixel by pixel from the tables above. A surface that cannot be made costs only
// the icon, and the start goes on.
void set_window_icon(Game_window& gwin) {
	SDL_Surface* icon = SDL_CreateSurface(32, 32, SDL_PIXELFORMAT_XRGB8888);
	if (icon == nullptr) {
		std::cout << "Error creating icon surface: " << SDL_GetError() << std::endl;
		return;
	}
	for (int y = 0; y < 32; y++) {
		for (int x = 0; x < 32; x++) {
			const std::array<uint8_t, 3> rgb = icon_palette(icon_index(icon_rows[static_cast<size_t>(y)][x]));
			SDL_WriteSurfacePixel(icon, x, y, rgb[0], rgb[1], rgb[2], 255);
		}
	}
	// Entry 0 becomes the colour key. No other entry may have the same colour, or its pixels would
	// vanish too.
	const std::array<uint8_t, 3> key = icon_palette(0);
	SDL_SetSurfaceColorKey(icon, true, SDL_MapSurfaceRGB(icon, key[0], key[1], key[2]));
	if (Image_window8* win = gwin.get_win(); win != nullptr && win->get_window() != nullptr) {
		SDL_SetWindowIcon(win->get_window(), icon);
	}
	// SDL_SetWindowIcon makes its own copy of the image, so the surface is freed here whether or
	// not a window took it.
	SDL_DestroySurface(icon);
}

// A missing key reads as 1.0, which leaves the colours unchanged; text that does not begin with a
// number reads as 0.
double read_gamma(const char* key) {
	std::string text;
	config->get_string(key, text, "1.0");
	return std::strtod(text.c_str(), nullptr);
}

// The value is clamped before the cast, which would otherwise wrap: 300 becomes 255 instead of 44,
// and -5 becomes 0. The clamped number also replaces the configured one.
uint8_t read_border_component(const char* key) {
	int value = 0;
	config->get_int(key, value, 0);
	value = std::clamp(value, 0, 255);
	config->set_int(key, value, false);
	return static_cast<uint8_t>(value);
}

// Gamma, border colour and the full-screen choice are read before apply_video_settings. That call
// must leave a Game_window behind, because the result of get_instance is used right after it
// without a null test.
void prepare_window() {
	Image_window8::set_gamma(read_gamma("config/video/gamma/red"), read_gamma("config/video/gamma/green"),
	                         read_gamma("config/video/gamma/blue"));
	std::string fullscreen_text;
	config->get_string("config/video/fullscreen", fullscreen_text, "no");
	// Only the exact text "yes" means full screen. Any other text, such as "true", gives a window
	// and is put back as "no".
	const bool fullscreen = fullscreen_text == "yes";
	config->set_string("config/video/fullscreen", fullscreen ? "yes" : "no", false);
	game_border_colour.red = read_border_component("config/video/game/border/red");
	game_border_colour.green = read_border_component("config/video/game/border/green");
	game_border_colour.blue = read_border_component("config/video/game/border/blue");
	bool disable_fades = false;
	config->get_bool("config/video/disable_fades", disable_fades, false);
	apply_video_settings(fullscreen, video_start_up);
	Game_window* gwin = Game_window::get_instance();
	set_window_icon(*gwin);
	Audio::start_up();
	gwin->get_pal()->set_fades_enabled(!disable_fades);
	gwin->set_in_start_menu(false);
}

// One choice from the command line's game flags or key; every flag used is
// cleared. Null when none names an installed game.
ModManager* choose_from_options(Game_list& list) {
	// --bg and --si fall back to the expanded game when the plain one is not installed; --fov and
	// --ss do not fall back to the plain one. option_game is set beside each choice so that, when
	// no entry was found, the search by key below still runs and its message can name the game.
	ModManager* entry = nullptr;
	if (option_bg) {
		entry = list.get_bg() != nullptr ? list.get_bg() : list.get_fov();
		option_game = "blackgate";
		option_bg = false;
	} else if (option_fov) {
		entry = list.get_fov();
		option_game = "forgeofvirtue";
		option_fov = false;
	} else if (option_si) {
		entry = list.get_si() != nullptr ? list.get_si() : list.get_ss();
		option_game = "serpentisle";
		option_si = false;
	} else if (option_ss) {
		entry = list.get_ss();
		option_game = "silverseed";
		option_ss = false;
	} else if (option_sib) {
		entry = list.get_sib();
		option_game = "serpentbeta";
		option_sib = false;
	}
	if (entry == nullptr && option_game != "default") {
		entry = list.find_game(option_game);
		if (entry == nullptr) {
			std::cerr << "Game '" << option_game << "' not found." << std::endl;
		}
	}
	return entry;
}

// Paints the map as 144 images and ends the process on every path, so the caller never gets
// control back. It makes its own Game_window, as prepare_window is skipped in this mode, and sets
// a gamma of 1.0 so that the configured one does not tint the images.
void build_map_images(const ModManager& entry) {
	// The limit handed to the painting: 1 gives 10, 2 gives 5, and 0 or any number above 2 gives
	// 16.
	const int skip_lift = option_buildmap == 1 ? 10 : option_buildmap == 2 ? 5 : 16;
	Image_window8::set_gamma(1.0, 1.0, 1.0);
	const int point = Scaler_registry::index_of("Point");
	auto* gwin = new Game_window(2048, 2048, false, 2048, 2048, 1, point, 2, point);
	Audio::start_up();
	current_game = create_game_object(entry).release();
	if (current_game == nullptr) {
		std::exit(1);
	}
	gwin->init_game_files(false);
	gwin->get_map()->read_map();
	gwin->use_map(option_mapnum);
	gwin->get_pal()->select_palette(0, -1, true);
	const std::string folder = Path_aliases::expand_path("<SAVEGAME>");
	// Twelve by twelve views, each 256 further on than the one before. The file number is i + 12 *
	// j in hexadecimal: i = 3 and j = 2 make 27, so u7map1b.png, and the last view, 11 + 132 =
	// 143, is u7map8f.png.
	for (int i = 0; i < 12; i++) {
		for (int j = 0; j < 12; j++) {
			gwin->paint_map_view_at(0, 0, 2048, 2048, i * 256, j * 256, skip_lift);
			char name[1024];
			std::snprintf(name, sizeof name, "%s/u7map%02x.png", folder.c_str(), i + 12 * j);
			SDL_IOStream* out = SDL_IOFromFile(name, "wb");
			std::cerr << i << ',' << j << ": ";
			// An image that cannot be written is no finished map.
			if (out == nullptr || !gwin->get_win()->screenshot(out, true)) {
				std::cerr << "cannot write " << name << ": " << SDL_GetError() << std::endl;
				Audio::shut_down();
				std::exit(1);
			}
		}
	}
	std::cout << "--buildmap saved the map screenshots in " << folder << std::endl;
	Audio::shut_down();
	std::exit(0);
}

// The description of the mod the current game runs, when its key names an
// entry of the game list and the mod is one of that entry's.
const ModInfo* current_mod() {
	// init_program deletes game_list once a game has been opened and sets it to null; from then on
	// this gives null even when a mod is running.
	if (game_list == nullptr || game_mod_name.empty()) {
		return nullptr;
	}
	ModManager* entry = game_list->find_game(game_config_name);
	return entry != nullptr ? entry->find_mod(game_mod_name, false) : nullptr;
}

// The bundle's archive goes before the one in the data folder. The alias is tested first, so that
// the path is looked up only where it is defined.
File_spec engine_archive() {
	if (Path_aliases::is_defined("<BUNDLE>") && file_exists("<BUNDLE>/orvan.flx")) {
		return File_spec("<BUNDLE>/orvan.flx");
	}
	return File_spec("<DATA>/orvan.flx");
}

// Accepts null, so callers need no test of their own when there is no audio and so no music
// player.
void select_timbres(Music_player* music, int set) {
	if (music != nullptr) {
		music->set_timbre_set(set);
	}
}

// One turn of the choice: true when the chosen game passed its title menu.
bool choose_and_open_game() {
	// Undoes what an earlier turn left behind: path aliases, fonts, registered archives and the
	// game object.
	Path_aliases::restore_saved();
	Font_registry::clear();
	U7file_registry::clear();
	delete current_game;
	current_game = nullptr;

	const bool special_mode = option_buildmap >= 0 || option_verify_files;
	// Taken before choose_from_options clears the flag it uses. Read later, a flag for a game that
	// is not installed would look as if none had been given, and the message below would be the
	// wrong one.
	const bool key_given = option_bg || option_fov || option_si || option_ss || option_sib || option_game != "default";
	ModManager* entry = choose_from_options(*game_list);
	// With the flag cleared as well, the command line's choice holds for one turn only. When the
	// title menu returns false, the next turn finds no key and opens the start menu.
	option_game = "default";
	// Handled before the test for a missing game, so installing data works without one.
	if (!option_installdata.empty()) {
		std::exit(install_data(option_installdata));
	}
	const BaseGameInfo* chosen = entry;
	if (entry == nullptr) {
		if (special_mode) {
			// No window was made for a menu: the mode needs its game named.
			if (!key_given) {
				std::cerr << "--buildmap and --verify-files need the game named: --bg, --fov, --si, --ss, --sib "
				             "or --game."
				          << std::endl;
			}
			std::exit(1);
		}
		// Quitting the menu, or finding no game, ends the program there.
		Start_menu menu(Game_window::get_instance(), game_list);
		chosen = menu.run();
	}
	// entry is not null here or in the next mode: with special_mode set, a missing game has
	// already ended the process above.
	if (option_buildmap >= 0) {
		build_map_images(*entry);
	}
	if (option_verify_files) {
		entry->apply_paths();
		std::exit(verify_data_files(entry));
	}

	// current_game owns the object through a raw pointer; the next turn deletes it.
	current_game = create_game_object(*chosen).release();
	if (current_game == nullptr) {
		std::cerr << "The game '" << chosen->get_config_name() << "' is of a type this engine does not play."
		          << std::endl;
		std::exit(1);
	}
	if (remove_coop_world(Path_aliases::expand_path("<GAMEDAT>"))) {
		std::cout << "Friend Mode: threw away the host's world from the last Co-Op session" << std::endl;
	}
	Music_player* music = nullptr;
	if (Audio* audio = Audio::get_ptr()) {
		audio->open_sound_effect_pack();
		music = audio->music_player();
	}
	load_game_fonts();

	bool skip_splash = false;
	config->get_bool("config/gameplay/skip_splash", skip_splash, false);
	config->get_bool("config/gameplay/wasd_movement", wasd_movement_flag, true);
	config->get_bool("config/gameplay/running", run_pace_flag, true);
	load_targeting_settings();
	read_class_options();
	read_combat_options();
	// A mod can add a skip but not take one away: the flags are or-ed, so false in the mod does
	// not bring back a splash the player has turned off.
	if (const ModInfo* mod = current_mod()) {
		if (mod->has_skip_splash()) {
			skip_splash = skip_splash || mod->get_skip_splash();
		}
		if (mod->has_force_digital_music() && mod->get_force_digital_music() && music != nullptr) {
			music->force_digital_music();
		}
	}

	Game_window* gwin = Game_window::get_instance();
	gwin->get_pal()->load_from_file(engine_archive(), 3);
	gwin->get_pal()->apply(true);

	bool play_intro = !skip_splash && !option_skip_intro;
	// These two game types may come without an intro of their own, so the file is looked for
	// first; for the others a missing file shows up as an exception below.
	if (play_intro && (game_type == DEV_GAME || game_type == DEV_GAME_ALT)) {
		play_intro = file_exists("<STATIC>/intro.dat");
	}
	if (play_intro) {
		select_timbres(music, Music_player::timbres_intro);
		try {
			// A scene of the game's own replaces its built-in intro, as the
			// title menu's entry has it: a game that brings one (the
			// development game) need not have the built-in intro's pictures.
			if (scene_available("intro")) {
				run_scene("intro");
				std::cout << "played intro scene" << std::endl;
			} else {
				current_game->play_intro();
			}
			std::cout << "played intro" << std::endl;
		} catch (const quit_exception&) {
			// Passed on so that the general handler below cannot take a quit for a damaged intro
			// and carry on to the title menu.
			throw;
		} catch (const std::exception& e) {
			// A damaged intro file costs the intro, not the game.
			std::cerr << "The intro could not be played: " << e.what() << std::endl;
		}
	}
	select_timbres(music, option_nomenu ? Music_player::timbres_intro : Music_player::timbres_menu);
	// The second argument is true when --friend-join gave an address. The result decides whether
	// init_program takes another turn.
	return current_game->run_title_menu(option_nomenu, !option_friend_join.empty());
}

void start_friend_mode() {
	// Runs after the game is set up, because the identity word sent with a join is built from the
	// running game's globals. Joining is tried only from role 0, so a session that already has
	// another role is not replaced.
	Friend_session& session = friend_session();
	if (session.get_role() == 1) {
		session.mark_friendbar_resend();
		if (option_friend_host) {
			start_hosting(option_friend_port);
		}
	} else if (option_friend_host) {
		start_hosting(option_friend_port);
	} else if (!option_friend_join.empty() && session.get_role() == 0) {
		// Name and password must be in the session before join is called.
		session.set_player_name(connect_dialog_player_name.empty() ? Message_table::message_text(unnamed_player_message)
		                                                           : connect_dialog_player_name);
		session.set_password(connect_dialog_password);
		session.join(option_friend_join, option_friend_port, running_game_identity_word(), lobby_url());
	}
}
} // namespace

bool remove_coop_world(const std::string& gamedat) {
	// "/games/gamedat/" still ends in an empty name after normalizing, so its parent
	// "/games/gamedat" is taken and the target becomes "/games/gamedat.coop". Without that step
	// the suffix would land behind the separator and name something inside the folder.
	fs::path folder = fs::path(gamedat).lexically_normal();
	// A folder named with a separator at its end still is that folder.
	if (folder.filename().empty() && folder.has_relative_path()) {
		folder = folder.parent_path();
	}
	// Never beside a root, nor a name made only of dots.
	if (folder.empty() || !folder.has_relative_path() || folder.filename() == "." || folder.filename() == "..") {
		return false;
	}
	const fs::path coop = fs::path(folder.string() + ".coop");
	std::error_code ec;
	// symlink_status examines the link itself, so a link is recognised even when its target is
	// gone.
	const fs::file_status status = fs::symlink_status(coop, ec);
	if (ec || !fs::exists(status)) {
		return false;
	}
	if (fs::is_symlink(status)) {
		return fs::remove(coop, ec) && !ec;
	}
	// A plain file of that name stays. For a folder, remove_all reports failure as the largest
	// possible count, which is above 0, so ec has to be tested as well; a folder removed only in
	// part counts as not removed.
	if (!fs::is_directory(status)) {
		return false;
	}
	// Links inside go as links: remove_all never follows them.
	return fs::remove_all(coop, ec) > 0 && !ec;
}

// The parts stay apart only while the type is below 2^24 and the language below 64. With the
// expansion, type 1 and language 2 the word is 0x42000001.
uint32_t running_game_identity_word() {
	return (static_cast<uint32_t>(game_is_beta) << 31) ^ (static_cast<uint32_t>(game_has_expansion) << 30) ^
	       static_cast<uint32_t>(game_type) ^ (static_cast<uint32_t>(game_language) << 24);
}

void init_program() {
	remove_stored_password();
	start_sdl();
	setup_update_check();
	SDL_HideCursor();
	start_controllers();
	game_list = new Game_list();
	// The modes named here leave inside choose_and_open_game before anything there needs the
	// prepared window.
	if (option_buildmap < 0 && !option_verify_files && option_installdata.empty() && option_installmod.empty()) {
		prepare_window();
	}
	// Removes only the event filter; the controller watch added above is kept separately by SDL
	// and stays active.
	SDL_SetEventFilter(nullptr, nullptr);

	// The first turn deletes whatever current_game points to, so it must be null before the loop.
	current_game = nullptr;
	while (!choose_and_open_game()) {
	}

	// The entries are needed only while a game is being chosen; the null tells current_mod that
	// the list is gone.
	delete game_list;
	game_list = nullptr;
	Music_player* music = Audio::get_ptr() != nullptr ? Audio::get_ptr()->music_player() : nullptr;
	select_timbres(music, Music_player::timbres_game);
	Game_window* gwin = Game_window::get_instance();
	gwin->init_game_files(true);
	gwin->read_gamewin_dat();
	gwin->setup_game(option_edit);
	load_friendbar();
	start_friend_mode();
	editor_server_open();
	SDL_SetEventEnabled(SDL_EVENT_DROP_FILE, true);
	SDL_SetEventEnabled(SDL_EVENT_DROP_TEXT, true);
}
