// Init, each run in a process of its own under the dummy drivers, on
// synthetic game folders: the game chosen, the window prepared, the intro
// rules, the co-op leftovers, Friend Mode joining and the modes that end
// inside Init (map images, data-file verification).
#include "app/data_verification.h"
#include "app/game_border.h"
#include "app/main_loop.h"
#include "app/program_init.h"
#include "app/program_options.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/ticks_hook.h"
#include "files/sha1.h"
#include "files/ticks.h"
#include "files/ticks_hook.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/install_mod.h"
#include "shapes/message_table.h"
#include "support/archive_fixtures.h"
#include "support/child_process.h"
#include "support/dev_game_art.h"
#include "support/engine_data_folder.h"
#include "support/friend_wire.h"
#include "support/scene_fixtures.h"
#include "support/game_list_fixtures.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::Child_result;
using test_support::run_in_child;
using test_support::Temp_dir;

// The releases' checksums of mainshp.flx that make a folder the expansion.
constexpr uint32_t forge_of_virtue_crc = 0x8A74C26B;
constexpr uint32_t silver_seed_crc = 0x3E18F9A0;

struct Game_folder {
	std::string key;
	fs::path dir;
};

class Program_init : public ::testing::Test {
public:
	// A synthetic game folder under the test's folder, configured under key;
	// with a checksum, its mainshp.flx names that release.
	Game_folder add_game(int game, const std::string& key, uint32_t crc = 0) {
		const fs::path dir = root.path() / key;
		test_support::write_synthetic_game_folder(game, dir, "", key);
		if (crc != 0) {
			const fs::path mainshp = dir / "static" / "mainshp.flx";
			const test_support::Bytes forced = test_support::with_release_crc(test_support::read_file(mainshp), crc);
			root.write(fs::relative(mainshp, root.path()).string(), forced);
		}
		// The data folder of the configuration is the first game's: it gets
		// the engine archive of every game added, which the chosen game's
		// shapes are loaded with.
		if (!games.empty()) {
			for (const fs::directory_entry& e : fs::directory_iterator(dir / "data")) {
				const fs::path to = games.front().dir / "data" / e.path().filename();
				if (e.is_regular_file() && !fs::exists(to)) {
					fs::copy_file(e.path(), to);
				}
			}
		}
		games.push_back({key, dir});
		return games.back();
	}

	// The configuration of every game added, the first one's data folder, and
	// the other sections given.
	std::string write_config(const std::string& others = "") {
		std::string text = "<config>\n  <disk>\n";
		if (!data_folder.empty()) {
			text += "    <data_path>" + data_folder + "</data_path>\n";
		} else if (!games.empty()) {
			text += "    <data_path>" + (games.front().dir / "data").string() + "</data_path>\n";
		}
		text += "    <game>\n";
		for (const Game_folder& g : games) {
			const std::string d = g.dir.string();
			text += "      <" + g.key + ">\n        <path>" + d + "</path>\n        <gamedat_path>" + d +
			        "/gamedat</gamedat_path>\n        <savegame_path>" + d + "/save</savegame_path>\n      </" +
			        g.key + ">\n";
		}
		text += "    </game>\n  </disk>\n" + others + "</config>\n";
		return root.write("orvan.cfg", text);
	}

	// Init with the arguments parsed as the command line, after the set-up
	// the start-up driver does before it; then the body's report.
	Child_result run(std::vector<std::string> args, const std::function<int()>& after = {},
	                 const std::function<void()>& before = {}) {
		const std::string cfg = config_file.empty() ? (root.path() / "orvan.cfg").string() : config_file;
		const std::string config_folder = (root.path() / "config").string();
		fs::create_directories(config_folder);
		if (!plays_intro && std::find(args.begin(), args.end(), "--skip-intro") == args.end()) {
			// Black Gate's intro plays its scenes in real time; only the
			// tests of the intro see it.
			args.push_back("--skip-intro");
		}
		return run_in_child([&] {
			args.insert(args.begin(), "lanterfel");
			std::vector<const char*> argv;
			for (const std::string& a : args) {
				argv.push_back(a.c_str());
			}
			Option_table table;
			Entry_flags flags;
			add_program_options(table, flags);
			table.parse(static_cast<int>(argv.size()), argv.data());
			if (!check_option_combinations().message.empty()) {
				return 98;
			}
			Path_aliases::set_alias("<CONFIG>", config_folder);
			config = new Config_store("config");
			config->read_file(cfg);
			// The fades and the display's refresh wait in real time, for
			// nothing these tests look at; a file that names them is kept.
			for (const auto& [key, value] : {std::pair{"config/video/disable_fades", "yes"}, {"config/video/vsync", "0"}}) {
				if (!config->has_key(key)) {
					config->set_string(key, value, false);
				}
			}
			std::string data;
			config->get_string("config/disk/data_path", data, "data");
			Path_aliases::set_alias("<DATA>", data);
			Path_aliases::set_alias("<STATIC>", "static");
			Path_aliases::set_alias("<GAMEDAT>", "gamedat");
			Path_aliases::set_alias("<PATCH>", "patch");
			Path_aliases::set_alias("<SAVEGAME>", ".");
			Path_aliases::set_alias("<MODS>", "mods");
			// The title menu is answered at once, as the tests of the menu
			// itself drive it; a test's own answer replaces this one.
			Game::set_title_menu_player([](bool, bool) { return true; });
			if (before) {
				before();
			}
			// As the start-up driver does: a quit ends the program with its code.
			try {
				init_program();
			} catch (const quit_exception& e) {
				return e.get_exit_code();
			}
			std::cout << "\nchosen=" << game_config_name << " type=" << game_type
			          << " expansion=" << game_has_expansion << std::endl;
			return after ? after() : 0;
		});
	}

	static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

	// In the child, before Init: the start menu's pictures and fonts from the
	// engine archive this build made, a clock that waits no real time, and a
	// player who presses Return whenever the menu has waited 300 ms without
	// input (taking its selected entry, the first game).
	void answer_start_menu_with_return() { answer_start_menu_with_keys({}); }

	// The same, but the player presses the keys given first, each once the
	// menu has waited 300 ms without input, and Return after the last;
	// at_first_wait runs when the menu first waits.
	void answer_start_menu_with_keys(std::vector<SDL_Keycode> keys, std::function<void()> at_first_wait = {}) {
		const fs::path bundle = root.path() / "bundle";
		test_support::copy_built_engine_archives(bundle);
		// The games keep their own archives.
		fs::remove(bundle / "orvan_bg.flx");
		fs::remove(bundle / "orvan_si.flx");
		Path_aliases::set_alias("<BUNDLE>", bundle.string());
		new Ticks::Manual_clock(100000);
		Ticks::set_sleep_hook([last = uint64_t{0}, keys = std::move(keys), next = size_t{0},
		                       first = std::move(at_first_wait)](uint64_t now) mutable {
			if (first) {
				first();
				first = nullptr;
			}
			if (now - last < 300 || SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST)) {
				return;
			}
			last = now;
			SDL_Event e{};
			e.type = SDL_EVENT_KEY_DOWN;
			e.key.key = next < keys.size() ? keys[next++] : SDLK_RETURN;
			e.key.down = true;
			SDL_PushEvent(&e);
		});
	}

	// Escape at the intro's first wait ends it (it runs in real time).
	static void escape_at_first_wait() {
		Ticks::set_sleep_hook([](uint64_t) {
			static bool pushed = false;
			if (!pushed && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
				SDL_Event event{};
				event.type = SDL_EVENT_KEY_DOWN;
				event.key.key = SDLK_ESCAPE;
				pushed = SDL_PushEvent(&event);
			}
		});
	}

	Temp_dir root;
	// Runs play the intro; else they are started with --skip-intro.
	bool plays_intro = false;
	std::vector<Game_folder> games;
	std::string config_file; // empty: the test folder's orvan.cfg
	std::string data_folder; // empty: the first game's own
};

TEST_F(Program_init, ChoosesTheGameByTheTableAndTheStartMenuAfterANameNotFound) {
	struct Case {
		const char* what;
		std::vector<Game_folder (*)(Program_init&)> folders;
		std::vector<std::string> args;
		const char* chosen;
		const char* not_found; // the key named in the not-found line, or null
	};
	const auto fov = [](Program_init& t) { return t.add_game(BLACK_GATE, "forgeofvirtue", forge_of_virtue_crc); };
	const auto ss = [](Program_init& t) { return t.add_game(SERPENT_ISLE, "silverseed", silver_seed_crc); };
	const auto si = [](Program_init& t) { return t.add_game(SERPENT_ISLE, "serpentisle"); };
	const auto bg = [](Program_init& t) { return t.add_game(BLACK_GATE, "blackgate"); };
	const std::vector<Case> cases = {
	    {"--bg with only Forge of Virtue", {+fov}, {"--bg"}, "forgeofvirtue", nullptr},
	    {"--si with only Silver Seed", {+ss}, {"--si"}, "silverseed", nullptr},
	    {"--bg with neither", {+si}, {"--bg"}, "serpentisle", "blackgate"},
	    {"an unknown --game", {+bg}, {"--game", "nosuch"}, "blackgate", "nosuch"},
	    {"--si with both", {+bg, +si}, {"--si"}, "serpentisle", nullptr},
	};
	for (const Case& c : cases) {
		games.clear();
		for (const auto& make : c.folders) {
			make(*this);
		}
		write_config();
		// A name not found leaves the choice to the start menu.
		const Child_result r = run(c.args, {}, [this, &c] {
			if (c.not_found != nullptr) {
				answer_start_menu_with_return();
			}
		});
		EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
		EXPECT_TRUE(has(r.out, std::string("chosen=") + c.chosen + " ")) << c.what << "\n" << r.out;
		if (c.not_found != nullptr) {
			EXPECT_TRUE(has(r.err, std::string("Game '") + c.not_found + "' not found.\n")) << c.what << r.err;
		} else {
			EXPECT_FALSE(has(r.err, "not found.")) << c.what << r.err;
		}
		fs::remove_all(root.path() / "config");
		for (const Game_folder& g : games) {
			fs::remove_all(g.dir);
		}
	}
}

namespace {
int title_menus = 0;
int menu_timbre_set = -1;

int timbre_set_now() {
	Music_player* music = Audio::get_ptr() != nullptr ? Audio::get_ptr()->music_player() : nullptr;
	return music != nullptr ? music->get_timbre_set() : -1;
}
} // namespace

TEST_F(Program_init, ASecondTurnAfterBackUsesNoGameFlagAgain) {
	add_game(BLACK_GATE, "blackgate");
	add_game(SERPENT_ISLE, "serpentisle");
	write_config();
	const Child_result r = run(
	    {"--si"},
	    [] {
		    std::cout << "menus=" << title_menus << std::endl;
		    return 0;
	    },
	    [this] {
		    // The player goes back from the first title menu only.
		    Game::set_title_menu_player([](bool, bool) { return ++title_menus > 1; });
		    answer_start_menu_with_return();
	    });
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// The start menu takes the first game of the list, Black Gate, not the
	// Serpent Isle that --si chose in the first turn.
	EXPECT_TRUE(has(r.out, "Starting a SERPENT ISLE game")) << r.out;
	EXPECT_TRUE(has(r.out, "chosen=blackgate ")) << r.out;
	EXPECT_TRUE(has(r.out, "menus=2\n")) << r.out;
}

TEST_F(Program_init, TimbreSetsGoIntroThenMenuThenGame) {
	add_game(BLACK_GATE, "blackgate");
	write_config();
	plays_intro = true;
	for (const bool no_menu : {false, true}) {
		std::vector<std::string> args = {"--bg"};
		if (no_menu) {
			args.push_back("--nomenu");
		}
		const Child_result r = run(
		    args,
		    [] {
			    std::cout << "menu=" << menu_timbre_set << " game=" << timbre_set_now() << std::endl;
			    return 0;
		    },
		    [] {
			    escape_at_first_wait();
			    Game::set_title_menu_player([](bool, bool) {
				    menu_timbre_set = timbre_set_now();
				    return true;
			    });
		    });
		ASSERT_EQ(r.exit_code, 0) << r.err;
		if (has(r.out, "menu=-1 game=-1")) {
			GTEST_SKIP() << "no music player under this audio driver";
		}
		EXPECT_TRUE(has(r.out, no_menu ? "menu=1 game=3\n" : "menu=2 game=3\n")) << no_menu << r.out;
	}
}

TEST_F(Program_init, TheDevelopmentGameIsSetUpWithTheAvatarAndTheParty) {
	const fs::path dir = root.path() / "dev-game";
	test_support::write_dev_game(dir, Engine_data::built_data_dir);
	config_file = test_support::dev_game_config_with_window(dir);
	const std::string shot = (root.path() / "first_frame.png").string();
	const Child_result r = run(
	    {"--bg", "--skip-intro"},
	    [&] {
		    Game_window* gwin = Game_window::get_instance();
		    if (gwin == nullptr || gwin->get_main_actor() == nullptr) {
			    return 3;
		    }
		    int people = 0;
		    for (int n = 0; n <= test_support::synthetic_game_npc::last_member; n++) {
			    people += gwin->npc_by_number(n) != nullptr ? 1 : 0;
		    }
		    std::cout << "people=" << people << std::endl;
		    // Conversations show their texts and answers on a backdrop.
		    std::cout << "text backdrop=" << (gwin->get_text_bg() >= 0 ? "yes" : "no") << std::endl;
		    // The first pass of the main loop paints and presents the start.
		    main_loop_pass(true);
		    test_support::write_png(test_support::composed_frame(*gwin->get_win()), shot);
		    return 0;
	    },
	    [] {
		    // A clock that stands still: the frame shows the start as Init
		    // left it, not what the first milliseconds changed.
		    new Ticks::Manual_clock(100000);
	    });
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_TRUE(has(r.out, "Creating 'gamedat' files.\n")) << r.out;
	EXPECT_TRUE(has(r.out, "people=4\n")) << r.out;
	EXPECT_TRUE(has(r.out, "text backdrop=yes\n")) << r.out;
	EXPECT_FALSE(has(r.out, "played intro")) << r.out;
	// The start view: the Avatar and the party on the grass, the pond, the
	// hut, the trees and the camp fire round them.
	test_support::Picture frame;
	ASSERT_TRUE(test_support::read_png(shot, frame));
	EXPECT_EQ(frame.width, 640);
	EXPECT_EQ(frame.height, 400);
	test_support::expect_golden(frame, std::string(Engine_data::source_root) + "/tests/app/golden/dev_game_start.png");
}

TEST_F(Program_init, NoGameToChooseEndsWithAClearLineAndOne) {
	write_config();
	// The start menu's screen of no game waits for the key.
	const Child_result r = run({}, {}, [this] { answer_start_menu_with_return(); });
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_TRUE(has(r.err, "No game to play")) << r.err;
	EXPECT_FALSE(has(r.out, "chosen=")) << r.out;
}

TEST_F(Program_init, ThePasswordLeavesTheFileAndTheBorderIsClamped) {
	add_game(BLACK_GATE, "blackgate");
	const std::string cfg = write_config("  <friend>\n    <password>secret</password>\n  </friend>\n"
	                                     "  <video>\n    <game>\n      <border>\n        <red>-4</red>\n"
	                                     "        <green>300</green>\n        <blue>7</blue>\n      </border>\n"
	                                     "    </game>\n  </video>\n");
	const Child_result r = run({"--bg"}, [] {
		std::cout << "border=" << int(game_border_colour.red) << "," << int(game_border_colour.green) << ","
		          << int(game_border_colour.blue) << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(has(r.out, "border=0,255,7\n")) << r.out;
	Config_store stored("config");
	stored.read_file(cfg);
	EXPECT_FALSE(stored.has_key("config/friend/password"));
	int value = -1;
	stored.get_int("config/video/game/border/red", value, -1);
	EXPECT_EQ(value, 0);
	stored.get_int("config/video/game/border/green", value, -1);
	EXPECT_EQ(value, 255);
	EXPECT_EQ(test_support::read_text(cfg).find("secret"), std::string::npos);
}

TEST_F(Program_init, TheIntroPlaysUnlessSkippedOrADevelopmentGameHasNone) {
	struct Case {
		const char* what;
		int game;
		const char* key;
		std::vector<std::string> args;
		const char* settings;
		bool intro_dat;
		bool plays;
		// The game carries a scene "intro" (the development game's), which
		// replaces the game's own intro as the title menu's entry does.
		bool scene = false;
	};
	const std::vector<Case> cases = {
	    {"Black Gate", BLACK_GATE, "blackgate", {"--bg"}, "", false, true},
	    {"--skip-intro", BLACK_GATE, "blackgate", {"--bg", "--skip-intro"}, "", false, false},
	    {"skip_splash", BLACK_GATE, "blackgate", {"--bg"},
	     "  <gameplay>\n    <skip_splash>yes</skip_splash>\n  </gameplay>\n", false, false},
	    {"development game without intro.dat", DEV_GAME, "demo", {"--game", "demo"}, "", false, false},
	    {"development game with intro.dat", DEV_GAME, "demo", {"--game", "demo"}, "", true, true},
	    {"Black Gate with an intro scene", BLACK_GATE, "blackgate", {"--bg"}, "", false, true, true},
	};
	for (const Case& c : cases) {
		games.clear();
		const Game_folder g = add_game(c.game, c.key);
		if (c.intro_dat) {
			root.write(fs::relative(g.dir / "static" / "intro.dat", root.path()).string(), "intro");
		}
		if (c.scene) {
			test_support::dev_intro_scene().write_in(g.dir / "static", "intro");
		}
		write_config(c.settings);
		// Black Gate's intro runs its scenes in real time: Escape at its
		// first wait ends it.
		plays_intro = true;
		const Child_result r =
		    c.game == BLACK_GATE ? run(c.args, {}, escape_at_first_wait) : run(c.args);
		EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
		// The development game's intro.dat here is no archive: the intro is
		// tried, says why it cannot play, and the game goes on.
		const bool tried = has(r.out, "played intro\n") || has(r.err, "The intro could not be played");
		EXPECT_EQ(tried, c.plays) << c.what << "\n" << r.out;
		// The scene, not the game's own pictures (which a game that brings a
		// scene of its own need not have: the development game shows one
		// flat colour for seconds in them).
		EXPECT_EQ(has(r.out, "played intro scene\n"), c.scene) << c.what << "\n" << r.out;
		fs::remove_all(g.dir);
	}
}

TEST_F(Program_init, SdlThatCannotStartEndsWithMinusOne) {
	add_game(BLACK_GATE, "blackgate");
	write_config();
	const Child_result r = run({"--bg"}, {}, [] {
		// Earlier tests of this process may have left SDL's video running.
		SDL_Quit();
		setenv("SDL_VIDEO_DRIVER", "no-such-driver", 1);
	});
	EXPECT_EQ(r.exit_code, 255) << r.err;
	EXPECT_TRUE(has(r.err, "Unable to initialize SDL: ")) << r.err;
}

TEST_F(Program_init, SetsTheGameUpAndJoinsUnderTheUnnamedPlayersName) {
	add_game(BLACK_GATE, "blackgate");
	// The engine's own messages, which name the unnamed player.
	data_folder = Engine_data::built_data_dir;
	write_config();
	// A port of this machine where nobody listens: the join is refused at once.
	const std::string port = std::to_string(test_support::free_tcp_port());
	const Child_result r = run({"--bg", "--friend-join", "127.0.0.1", "--friend-port", port}, [] {
		const Friend_session& s = friend_session();
		Game_window* gwin = Game_window::get_instance();
		std::cout << "name=" << s.get_player_name() << "|expected=" << Message_table::message_text(5728)
		          << "|password=" << s.get_password() << "|target=" << s.get_join_target()
		          << "|port=" << s.get_join_port() << "|identity=" << s.get_join_identity()
		          << "|avatar=" << (gwin != nullptr && gwin->get_main_actor() != nullptr) << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(has(r.out, "name=Traveller|expected=Traveller|password=|target=127.0.0.1|port=" + port +
	                           "|identity=1|avatar=1"))
	    << r.out;
	EXPECT_TRUE(has(r.err, "Friend Mode: could not connect to 127.0.0.1:" + port)) << r.err;
}

TEST_F(Program_init, MapImagesAreWrittenForEverySuperchunkOfTheChosenMap) {
	// The development game: its land has fixed objects to show (the hut,
	// the trees, the camp fire) and a pond in its ground.
	const fs::path dir = root.path() / "dev-game";
	test_support::write_dev_game(dir, Engine_data::built_data_dir);
	config_file = (dir / "orvan.cfg").string();
	const fs::path save = dir / "save";
	uint32_t first_image[2] = {0, 0};
	for (const int mapnum : {0, 1}) {
		fs::remove_all(save);
		fs::create_directories(save);
		const Child_result r = run({"--bg", "--buildmap", "2", "--mapnum", std::to_string(mapnum)});
		ASSERT_EQ(r.exit_code, 0) << r.err;
		EXPECT_TRUE(has(r.out, "--buildmap saved the map screenshots in " + save.string() + "\n")) << r.out;
		// Row by row down each column of superchunks.
		EXPECT_TRUE(has(r.err, "0,0: 0,1: ")) << r.err.substr(0, 200);
		EXPECT_TRUE(has(r.err, "11,11: ")) << r.err.substr(0, 200);
		int images = 0;
		for (int n = 0; n < 144; n++) {
			char name[16];
			std::snprintf(name, sizeof name, "u7map%02x.png", n);
			images += fs::is_regular_file(save / name) ? 1 : 0;
		}
		EXPECT_EQ(images, 144) << "map " << mapnum;
		EXPECT_FALSE(fs::exists(save / "u7map90.png"));
		test_support::Picture corner;
		ASSERT_TRUE(test_support::read_png((save / "u7map00.png").string(), corner));
		EXPECT_EQ(corner.width, 2048);
		first_image[mapnum] = test_support::picture_checksum(corner);
		if (mapnum == 0) {
			// The start's superchunk: the land west of the Avatar.
			test_support::Picture start;
			ASSERT_TRUE(test_support::read_png((save / "u7map64.png").string(), start));
			ASSERT_EQ(start.width, 2048);
			ASSERT_EQ(start.height, 2048);
			test_support::Picture part{400, 260, {}};
			for (int y = 0; y < part.height; y++) {
				const auto row = start.xrgb.begin() + static_cast<std::ptrdiff_t>(1000 + y) * start.width;
				part.xrgb.insert(part.xrgb.end(), row, row + part.width);
			}
			test_support::expect_golden(part,
			                            std::string(Engine_data::source_root) + "/tests/app/golden/dev_game_map.png");
		}
	}
	// Map 1's first chunk is water, map 0's grass.
	EXPECT_NE(first_image[0], first_image[1]);
}

TEST_F(Program_init, TheModesWithoutAWindowEndOnANameNotFound) {
	add_game(BLACK_GATE, "blackgate");
	write_config();
	for (const std::vector<std::string>& args :
	     {std::vector<std::string>{"--game", "nosuch", "--buildmap", "0"},
	      std::vector<std::string>{"--game", "nosuch", "--verify-files"}}) {
		const Child_result r = run(args);
		EXPECT_EQ(r.exit_code, 1) << args[2] << "\n" << r.err;
		EXPECT_TRUE(has(r.err, "Game 'nosuch' not found.\n")) << r.err;
		EXPECT_FALSE(has(r.out, "chosen=")) << r.out;
	}
}

TEST_F(Program_init, VerifyFilesChecksTheChosenGameAndAnswersTheFailures) {
	const Game_folder g = add_game(BLACK_GATE, "blackgate");
	write_config();
	const std::vector<uint8_t> chunks = test_support::read_file(g.dir / "static" / "u7chunks");
	uint8_t digest[20];
	sha1_digest(digest, chunks.data(), static_cast<uint32_t>(chunks.size()));
	static char hex[41];
	sha1_to_hex(hex, digest);
	const Child_result r = run({"--bg", "--verify-files"}, {}, [] {
		static const Verification_entry table[] = {
		    {"<STATIC>/u7chunks", hex},
		    {"<STATIC>/u7map", "0000000000000000000000000000000000000000"},
		    {"<STATIC>/nosuch.dat", "0000000000000000000000000000000000000000"},
		};
		set_verification_table(Verification_edition::black_gate, table);
	});
	EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
	EXPECT_FALSE(has(r.out, "chosen=")) << r.out;
}

TEST_F(Program_init, ComesOverTheCoopWorldOfTheLastSession) {
	const Game_folder g = add_game(BLACK_GATE, "blackgate");
	write_config();
	fs::create_directories(g.dir / "gamedat.coop" / "inner");
	root.write(fs::relative(g.dir / "gamedat.coop" / "inner" / "npc.dat", root.path()).string(), "old");
	const Child_result r = run({"--bg"});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(has(r.out, "Friend Mode: threw away the host's world from the last Co-Op session\n")) << r.out;
	EXPECT_FALSE(fs::exists(g.dir / "gamedat.coop"));
	const Child_result again = run({"--bg"});
	EXPECT_FALSE(has(again.out, "threw away")) << again.out;
}

TEST(Coop_world_removal, TakesOnlyThatFolderAndLinksAsLinks) {
	Temp_dir dir;
	const fs::path outside = dir.path() / "outside";
	fs::create_directories(outside);
	dir.write("outside/keep.txt", "keep");

	// A folder holding a link to another folder: the link goes, not the other.
	fs::create_directories(dir.path() / "a" / "gamedat.coop");
	fs::create_directory_symlink(outside, dir.path() / "a" / "gamedat.coop" / "link");
	dir.write("a/gamedat.coop/file", "x");
	EXPECT_TRUE(remove_coop_world((dir.path() / "a" / "gamedat").string()));
	EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "a" / "gamedat.coop")));
	EXPECT_TRUE(fs::exists(outside / "keep.txt"));

	// The name itself a link: only the link goes.
	fs::create_directories(dir.path() / "b");
	fs::create_directory_symlink(outside, dir.path() / "b" / "gamedat.coop");
	EXPECT_TRUE(remove_coop_world((dir.path() / "b" / "gamedat/").string()));
	EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "b" / "gamedat.coop")));
	EXPECT_TRUE(fs::exists(outside / "keep.txt"));

	// A file of that name is no co-op folder; nothing there is nothing done.
	dir.write("c/gamedat.coop", "not a folder");
	EXPECT_FALSE(remove_coop_world((dir.path() / "c" / "gamedat").string()));
	EXPECT_TRUE(fs::exists(dir.path() / "c" / "gamedat.coop"));
	EXPECT_FALSE(remove_coop_world((dir.path() / "d" / "gamedat").string()));

	// Empty paths and roots name no gamedat folder.
	for (const char* path : {"", "/", "//", ".", ".."}) {
		EXPECT_FALSE(remove_coop_world(path)) << '"' << path << '"';
	}
}

TEST(Running_game_identity, PutsTheFlagsLanguageAndTypeInTheirBits) {
	const auto saved = std::make_tuple(game_type, game_language, game_has_expansion, game_is_beta);
	game_type = SERPENT_ISLE;
	game_language = 3;
	game_has_expansion = true;
	game_is_beta = true;
	EXPECT_EQ(running_game_identity_word(), 0x80000000u ^ 0x40000000u ^ 2u ^ (3u << 24));
	game_has_expansion = false;
	game_is_beta = false;
	game_type = BLACK_GATE;
	game_language = 0;
	EXPECT_EQ(running_game_identity_word(), 1u);
	std::tie(game_type, game_language, game_has_expansion, game_is_beta) = saved;
}

// A mod unpacked from a zip into the game's mods folder is listed under its
// game in the start menu; chosen there by keys, it starts that game with
// <PATCH> on the mod's patch folder, and the file the mod replaces is the
// one the game reads: here its item names.
TEST_F(Program_init, AnInstalledModChosenInTheStartMenuStartsItsGameFromItsPatchFolder) {
	const Game_folder si = add_game(SERPENT_ISLE, "serpentisle");
	write_config();
	const std::vector<test_support::Zip_entry> entries = {
	    test_support::Zip_entry::file("mymod.cfg",
	                                  std::string("<mod_info>\n <required_version>2.10.0</required_version>\n"
	                                              " <game_identity>SERPENT ISLE</game_identity>\n"
	                                              " <display_string>My Mod</display_string>\n</mod_info>\n")),
	    test_support::Zip_entry::folder("mymod/"), test_support::Zip_entry::folder("mymod/patch/"),
	    test_support::Zip_entry::file("mymod/patch/textmsg.txt",
	                                  test_support::text_msg_file({{"shapes", {{0, "Mod apple"}, {1, "Mod pear"}}}}))};
	const std::string zip = root.write("mymod.zip", test_support::build_zip(entries));
	const Child_result r = run(
	    {},
	    [] {
		    std::cout << "patch=" << Path_aliases::expand_path("<PATCH>") << "\nname0=" << Message_table::item_name(0)
		              << "\nname1=" << Message_table::item_name(1) << std::endl;
		    return 0;
	    },
	    [this, &zip, &si] {
		    {
			    Game_list games(false);
			    const int installed = InstallMod(zip, nullptr, games);
			    std::cout << "installed=" << installed << std::endl;
		    }
		    // The game's list of mods is what the start-up adds to it: the mod
		    // is added from its installed description once the menu waits.
		    // A key ends the splash; the entry under the game leads to its
		    // page of mods, whose first entry is the mod.
		    answer_start_menu_with_keys({SDLK_SPACE, SDLK_DOWN, SDLK_RETURN}, [&si] {
			    const std::string description = (si.dir / "mods" / "mymod.cfg").string();
			    const bool added = game_list != nullptr && game_list->get_game_list().size() == 1 &&
			                       game_list->get_game_list()[0].add_mod("mymod", description);
			    std::cout << "added=" << added << std::endl;
		    });
	    });
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_TRUE(has(r.out, "installed=0\n")) << r.out;
	EXPECT_TRUE(has(r.out, "added=1\n")) << r.out;
	EXPECT_TRUE(has(r.out, "chosen=serpentisle ")) << r.out;
	const fs::path patch = si.dir / "mods" / "mymod" / "patch";
	EXPECT_TRUE(has(r.out, "patch=" + patch.string() + "\n")) << r.out;
	EXPECT_TRUE(has(r.out, "name0=Mod apple\nname1=Mod pear\n")) << r.out;
}
} // namespace
