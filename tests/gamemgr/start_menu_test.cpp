// The engine's start menu over the engine archive this build made: the page
// size, the entries of each page of games and mods, what the recorded keys
// choose, and the screens of a damaged archive and of no game at all.
#include "gamemgr/start_menu.h"

#include "app/quit_request.h"
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/install_mod.h"
#include "gumps/gamemenu_gump.h"
#include "gumps/gump_handler.h"
#include "gamemgr/menulist.h"
#include "gamemgr/modmgr.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "support/archive_fixtures.h"
#include "support/engine_data_folder.h"
#include "support/game_list_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/key_events.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// The game menu is a modal gump: Escape, pushed at each pass of its loop,
// leaves it as soon as it shows. The start menu's own loop runs the same
// hook and gets none, or it would end.
void leave_modal_gumps() {
	Game_window* gwin = Game_window::get_instance();
	const Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps != nullptr && gumps->get_modal_depth() > 0) {
		test_support::push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
	}
}
constexpr uint32_t crc_black_gate = 0xAFC35523;
constexpr uint32_t crc_serpent_isle = 0xF98F5F3E;

std::string to_upper(std::string s) {
	for (char& c : s) {
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	}
	return s;
}

std::vector<int> ids_of(const Menu_list& menu) {
	std::vector<int> ids;
	for (int i = 0; i < menu.get_count(); ++i) {
		const MenuObject* e = menu.get_entry(i);
		ids.push_back(e->get_has_id() ? e->get_id() : 1000);
	}
	return ids;
}

class Start_menu_test : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	void SetUp() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		home.emplace();
		home->settings().set_int("config/video/vsync", 0, false);
		copy_built_engine_archives(bundle.path());
		Path_aliases::set_alias("<BUNDLE>", bundle.str());
		clock.emplace(100000);
	}
	void TearDown() override {
		forget_quit_request();
		list.reset();
		gwin.reset();
		Path_aliases::remove_alias("<BUNDLE>");
		clock.reset();
		home.reset();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void make_window(int height) {
		gwin.reset();
		testing::internal::CaptureStdout();
		gwin = std::make_unique<Game_window>(
		    std::make_unique<Image_window8>(320, height, 320, height, 1, false, Scalers::point, 2, Scalers::point));
		testing::internal::GetCapturedStdout();
		gwin->get_pal()->set_fades_enabled(false);
	}
	// Black Gate, then further games of the same kind named g1, g2, ...
	void add_games(int count) {
		home->add_game("blackgate", initgame_flex("ULTIMA7"), crc_black_gate);
		for (int k = 1; k < count; ++k) {
			const std::string name = "g" + std::to_string(k);
			home->add_game(name, initgame_flex("ULTIMA7"), crc_black_gate);
			home->settings().set_string_for_key("config/disk/game/" + name + "/title", "Game " + std::to_string(k),
			                                    false);
			home->forget_prefix(to_upper(name));
		}
	}
	void make_list() {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		list = std::make_unique<Game_list>(false);
		testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
	}
	// A mod of the game with the version it needs.
	void add_mod(ModManager& game, const std::string& name, const std::string& version) {
		home->forget_prefix(to_upper(game.get_config_name()) + "_" + to_upper(name));
		const std::string description = home->dir().write(
		    name + ".cfg", "<mod_info>\n <display_string>" + name + "</display_string>\n <required_version>" +
		                       version + "</required_version>\n</mod_info>\n");
		testing::internal::CaptureStderr();
		ASSERT_TRUE(game.add_mod(name, description));
		testing::internal::GetCapturedStderr();
	}
	std::unique_ptr<Start_menu> make_menu() {
		testing::internal::CaptureStdout();
		auto menu = std::make_unique<Start_menu>(gwin.get(), list.get());
		testing::internal::GetCapturedStdout();
		return menu;
	}
	int font_height() {
		const std::shared_ptr<Font> font = Font_registry::get_font("CREDITS_FONT");
		return font != nullptr ? font->text_height() : -1;
	}
	// Runs the start menu with the recorded steps; the exit code of a quit,
	// or -100 when it chose.
	int run_menu(Start_menu& menu, const std::string& steps, BaseGameInfo*& chosen, const std::string& shots = {}) {
		// A quit an earlier run was asked for stays with that run.
		forget_quit_request();
		Replay_feed feed(parse_replay(steps), shots);
		chosen = nullptr;
		testing::internal::CaptureStdout();
		int code = -100;
		try {
			chosen = menu.run();
		} catch (const quit_exception& e) {
			code = e.get_exit_code();
		} catch (const std::exception& e) {
			testing::internal::GetCapturedStdout();
			ADD_FAILURE() << "the start menu raised: " << e.what();
			return -200;
		}
		testing::internal::GetCapturedStdout();
		return code;
	}

	Temp_dir bundle;
	std::optional<Game_home> home;
	std::optional<Ticks::Manual_clock> clock;
	std::unique_ptr<Game_window> gwin;
	std::unique_ptr<Game_list> list;
};

TEST_F(Start_menu_test, the_page_size_follows_the_buffer_height) {
	add_games(1);
	make_list();
	for (const int height : {200, 225, 300, 480, 90}) {
		SCOPED_TRACE(height);
		make_window(height);
		auto menu = make_menu();
		const int fh = font_height();
		ASSERT_GT(fh, 0) << "the menu fonts come from the engine archive";
		const int h = gwin->get_win()->get_ib8()->get_height();
		const int rows = (h - 5 * fh - 15) / 45;
		EXPECT_EQ(menu->get_page_size(), rows > 0 ? 2 * rows : 1);
		EXPECT_EQ(menu->get_centre_x(), 160);
		EXPECT_EQ(menu->get_centre_y(), height / 2);
	}
	make_window(90);
	EXPECT_EQ(make_menu()->get_page_size(), 1) << "a low window still shows a game a page";
}

TEST_F(Start_menu_test, pages_of_games_keep_their_ids_and_the_page_entries_their_rules) {
	add_games(9);
	make_list();
	ModManager& second = list->get_game_list()[1];
	add_mod(second, "moda", "0.0.1");
	make_window(200);
	auto menu = make_menu();
	const int page = menu->get_page_size();
	ASSERT_EQ(page, 4) << "the cases below are for pages of four";
	struct Case {
		int start;
		std::vector<int> ids;
	};
	// Games, the mods entry under game 1, the page entries, the bottom row.
	const std::vector<Case> cases = {
	    {0, {0, 1, 101, 2, 3, -6, -5, -4, -3, -2, -1}},
	    {4, {4, 5, 6, 7, -7, -6, -4, -3, -2, -1}},
	    {8, {8, -8, -7, -4, -3, -2, -1}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.start);
		std::unique_ptr<Menu_list> games = menu->create_games_menu(c.start);
		EXPECT_EQ(ids_of(*games), c.ids);
		EXPECT_TRUE(games->has_selected());
		EXPECT_EQ(games->get_selection(), 0);
	}
	// Two games a row, rows 45 apart; the mods entry 4 below its game.
	std::unique_ptr<Menu_list> first = menu->create_games_menu(0);
	const auto* g0 = static_cast<const MenuGameEntry*>(first->get_entry(0));
	const auto* g1 = static_cast<const MenuGameEntry*>(first->get_entry(1));
	const auto* mods = first->get_entry(2);
	const auto* g2 = first->get_entry(3);
	EXPECT_EQ(g0->get_y(), 15);
	EXPECT_EQ(g1->get_y(), 15);
	EXPECT_GT(g1->get_x(), 160);
	EXPECT_LT(g0->get_x(), 160);
	EXPECT_EQ(g2->get_y(), 60);
	EXPECT_EQ(mods->get_y(), g1->get_y() + g1->get_height() + 4);
	EXPECT_EQ(mods->get_x(), g1->get_x());
	// The bottom row in order from left to right, all on one line.
	for (int k = 7; k < 10; ++k) {
		EXPECT_LT(first->get_entry(k)->get_x(), first->get_entry(k + 1)->get_x());
		EXPECT_EQ(first->get_entry(k)->get_y(), first->get_entry(k + 1)->get_y());
	}
	EXPECT_EQ(first->get_entry(7)->get_y(), 200 - 3 * font_height());
}

TEST_F(Start_menu_test, a_mod_that_needs_a_newer_engine_is_listed_but_cannot_start) {
	add_games(1);
	make_list();
	ModManager& game = list->get_game_list()[0];
	add_mod(game, "fits", "2.10.0");
	add_mod(game, "newer", "9.0.0");
	make_window(200);
	auto menu = make_menu();
	std::unique_ptr<Menu_list> mods = menu->create_mods_menu(game, 0);
	// fits, newer, its note (no id), the back entry.
	EXPECT_EQ(ids_of(*mods), (std::vector<int>{0, 1, 1000, -4}));
	EXPECT_TRUE(static_cast<MenuTextEntry*>(mods->get_entry(0))->is_enabled());
	EXPECT_FALSE(static_cast<MenuTextEntry*>(mods->get_entry(1))->is_enabled());
	EXPECT_FALSE(static_cast<MenuTextEntry*>(mods->get_entry(2))->is_enabled());
	// Selected and Return: nothing; Escape is the back entry's answer.
	mods->set_selection(1);
	Replay_feed feed(parse_replay("0 key down Return\n10 key down Down\n20 key down Return\n30 key down Escape\n"),
	                 "");
	EXPECT_EQ(mods->run(gwin.get()), -4);
}

TEST_F(Start_menu_test, recorded_keys_choose_games_and_mods_or_quit) {
	add_games(3);
	make_list();
	ModManager& game = list->get_game_list()[0];
	add_mod(game, "newer", "9.0.0");
	add_mod(game, "fits", "2.10.0");
	make_window(200);
	struct Case {
		const char* what;
		std::string steps;
		int code;          // -100: a choice
		std::string chose; // the configuration name, or the mod's title
	};
	// After the splash (2 s), keys 100 ms apart. On the first page: game 0,
	// its mods entry, game 1, game 2, then the page and bottom entries.
	const std::vector<Case> cases = {
	    {"Return takes the first game", "2100 key down Return\n", -100, "blackgate"},
	    {"Down twice to the third entry", "2100 key down Down\n2200 key down Down\n2300 key down Return\n", -100,
	     "g1"},
	    // Up from the first entry is the last one, quit.
	    {"Escape does nothing on the games page", "2100 key down Escape\n2200 key down Up\n2300 key down Return\n",
	     0, ""},
	    {"Alt+Q quits", "2100 key down Q lalt\n", 0, ""},
	    {"the close button quits", "2100 quit\n", 0, ""},
	    {"Alt+Q on the page of mods quits", "2100 key down Down\n2200 key down Return\n2300 key down Q lalt\n", 0,
	     ""},
	    {"a mod that fits",
	     "2100 key down Down\n2200 key down Return\n2300 key down Down\n2400 key down Down\n2500 key down Return\n",
	     -100, "fits"},
	    {"back from the mods, then the game",
	     "2100 key down Down\n2200 key down Return\n2300 key down Return\n2400 key down Escape\n"
	     "2500 key down Up\n2600 key down Return\n",
	     -100, "blackgate"},
	    {"the credits return to the page",
	     "2100 key down Left\n2200 key down Up\n2300 key down Up\n2400 key down Return\n2500 key down Escape\n"
	     "2600 key down Down\n2700 key down Return\n",
	     0, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto menu = make_menu();
		BaseGameInfo* chosen = nullptr;
		const int code = run_menu(*menu, c.steps, chosen, "");
		EXPECT_EQ(code, c.code);
		if (c.code == -100) {
			ASSERT_NE(chosen, nullptr);
			if (!chosen->get_mod_title().empty()) {
				EXPECT_EQ(chosen->get_mod_title(), c.chose);
				EXPECT_NE(dynamic_cast<ModInfo*>(chosen), nullptr);
			} else {
				EXPECT_EQ(chosen->get_config_name(), c.chose);
				EXPECT_NE(dynamic_cast<ModManager*>(chosen), nullptr);
			}
		}
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
}

TEST_F(Start_menu_test, no_game_shows_its_screen_and_quits_with_one) {
	make_list();
	ASSERT_EQ(list->get_game_count(), 0);
	make_window(200);
	auto menu = make_menu();
	BaseGameInfo* chosen = nullptr;
	testing::internal::CaptureStderr();
	const int code = run_menu(*menu, "500 key down Return\n", chosen);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(code, 1);
	EXPECT_NE(err.find("No game to play"), std::string::npos) << err;
	// The lines of the screen are drawn round the centre.
	const Image_buffer8& b = *gwin->get_win()->get_ib8();
	int lit = 0;
	for (int y = 50; y < 150; ++y) {
		for (int x = 0; x < 320; ++x) {
			lit += b.get_pixels()[y * b.get_line_width() + x] != 0 ? 1 : 0;
		}
	}
	EXPECT_GT(lit, 100);
}

TEST_F(Start_menu_test, an_archive_without_a_picture_is_reported_as_corrupted) {
	add_games(1);
	make_list();
	make_window(200);
	// The built archive with its game icon (entry 15) left empty.
	const fs::path broken = bundle.path() / "broken";
	fs::create_directories(broken);
	{
		std::vector<Bytes> entries;
		const std::string path = (bundle.path() / "orvan.flx").string();
		const Bytes whole = read_file(path);
		ASSERT_GT(whole.size(), 128u);
		const auto u32 = [&](size_t at) {
			return static_cast<uint32_t>(whole[at] | whole[at + 1] << 8 | whole[at + 2] << 16 | whole[at + 3] << 24);
		};
		const uint32_t count = u32(84);
		for (uint32_t i = 0; i < count; ++i) {
			const uint32_t offset = u32(128 + 8 * i);
			const uint32_t size = u32(128 + 8 * i + 4);
			entries.emplace_back(i == 15 || size == 0 ? Bytes{}
			                                          : Bytes(whole.begin() + offset, whole.begin() + offset + size));
		}
		const Bytes flex = flex_file(entries);
		std::ofstream out(broken / "orvan.flx", std::ios::binary);
		out.write(reinterpret_cast<const char*>(flex.data()), static_cast<std::streamsize>(flex.size()));
	}
	Path_aliases::set_alias("<BUNDLE>", broken.string());
	auto menu = make_menu();
	BaseGameInfo* chosen = nullptr;
	testing::internal::CaptureStderr();
	const int code = run_menu(*menu, "10 key down Return\n", chosen);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(code, 0);
	EXPECT_NE(err.find("Orvan.flx file is corrupted. Please reinstall Orvan.\n"), std::string::npos) << err;
}
// The three kinds of game, a recorded start: the splash and the page of
// games as their pictures, the engine's credits scrolled and left, and the
// development game chosen by its place on the page.
TEST_F(Start_menu_test, a_recorded_start_shows_its_screens_and_chooses_the_development_game) {
	home->add_game("blackgate", initgame_flex("ULTIMA7"), crc_black_gate);
	home->add_game("serpentisle", initgame_flex("SERPENT ISLE"), crc_serpent_isle);
	home->add_game("demo", initgame_flex("demo"), std::nullopt);
	make_list();
	ASSERT_EQ(list->get_game_count(), 3);
	make_window(200);
	auto menu = make_menu();
	const Temp_dir shots;
	// From the first game, Up twice is the credits entry; after them, Down
	// wraps past quit to the first game and on to the third.
	const std::string steps = "1000 shot splash\n"
	                          "2100 shot games\n"
	                          "2200 key down Up\n2300 key down Up\n2400 key down Return\n"
	                          "3000 shot credits_early\n3400 shot credits_late\n3500 key down Escape\n"
	                          "3600 key down Down\n3700 key down Down\n3800 key down Down\n3900 key down Down\n"
	                          "4000 key down Return\n";
	BaseGameInfo* chosen = nullptr;
	ASSERT_EQ(run_menu(*menu, steps, chosen, shots.str()), -100);
	ASSERT_NE(chosen, nullptr);
	EXPECT_EQ(chosen->get_config_name(), "demo");
	EXPECT_NE(dynamic_cast<ModManager*>(chosen), nullptr);
	const std::string golden = std::string(Engine_data::source_root) + "/tests/gamemgr/golden/";
	for (const char* name : {"splash", "games"}) {
		Picture frame;
		ASSERT_TRUE(read_png(shots.str() + "/" + name + ".png", frame)) << name;
		expect_golden(frame, golden + "start_menu_" + name + ".png");
	}
	Picture early;
	Picture late;
	ASSERT_TRUE(read_png(shots.str() + "/credits_early.png", early));
	ASSERT_TRUE(read_png(shots.str() + "/credits_late.png", late));
	EXPECT_NE(picture_checksum(early), picture_checksum(late)) << "the credits scroll";
}

// Alt+Q on the page of games ends the start in the quit with code 0.
TEST_F(Start_menu_test, alt_q_on_the_games_page_quits_with_zero) {
	home->add_game("blackgate", initgame_flex("ULTIMA7"), crc_black_gate);
	home->add_game("demo", initgame_flex("demo"), std::nullopt);
	make_list();
	make_window(200);
	auto menu = make_menu();
	BaseGameInfo* chosen = nullptr;
	EXPECT_EQ(run_menu(*menu, "2100 key down Down\n2200 key down Q lalt\n2300 key down Return\n", chosen), 0);
	EXPECT_EQ(chosen, nullptr);
}
// A mod unpacked from a zip shows on its game's page of mods and, chosen by
// the recorded keys, is what the start menu answers: its paths put <PATCH>
// on the mod's patch folder, from which the mod's own file is read.
TEST_F(Start_menu_test, an_installed_mod_is_listed_and_chosen) {
	home->add_game("serpentisle", initgame_flex("SERPENT ISLE"), crc_serpent_isle);
	make_list();
	const std::vector<Zip_entry> entries = {
	    Zip_entry::file("mymod.cfg", std::string("<mod_info>\n <required_version>2.10.0</required_version>\n"
	                                             " <game_identity>SERPENT ISLE</game_identity>\n"
	                                             " <display_string>My Mod</display_string>\n</mod_info>\n")),
	    Zip_entry::folder("mymod/"), Zip_entry::folder("mymod/patch/"),
	    Zip_entry::file("mymod/patch/usecode", std::string("patched"))};
	const std::string zip = home->dir().write("mymod.zip", build_zip(entries));
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	const int installed = InstallMod(zip, nullptr, *list);
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	ASSERT_EQ(installed, 0);
	ModManager& game = list->get_game_list()[0];
	const fs::path mods = fs::path(home->games()) / "serpentisle" / "mods";
	home->forget_prefix("SERPENTISLE_MYMOD");
	testing::internal::CaptureStderr();
	ASSERT_TRUE(game.add_mod("mymod", (mods / "mymod.cfg").string()));
	testing::internal::GetCapturedStderr();
	make_window(200);
	auto menu = make_menu();
	const Temp_dir shots;
	// The entry under the game leads to its mods; the mod is the first there.
	BaseGameInfo* chosen = nullptr;
	ASSERT_EQ(run_menu(*menu, "2100 key down Down\n2200 key down Return\n2300 shot mods\n2400 key down Return\n",
	                   chosen, shots.str()),
	          -100);
	auto* mod = dynamic_cast<ModInfo*>(chosen);
	ASSERT_NE(mod, nullptr);
	EXPECT_EQ(mod->get_menu_title(), "My Mod");
	Picture frame;
	ASSERT_TRUE(read_png(shots.str() + "/mods.png", frame));
	expect_golden(frame, std::string(Engine_data::source_root) + "/tests/gamemgr/golden/start_menu_mods.png");
	mod->apply_paths();
	EXPECT_EQ(fs::path(Path_aliases::expand_path("<PATCH>")).lexically_normal(),
	          (mods / "mymod" / "patch").lexically_normal());
	std::ifstream in(Path_aliases::expand_path("<PATCH>/usecode"), std::ios::binary);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "patched");
}
// The settings entry opens the game menu over the first game (or says why
// it cannot) and comes back to a fresh first page.
TEST_F(Start_menu_test, the_settings_entry_opens_the_game_menu_and_comes_back) {
	add_games(2);
	make_list();
	make_window(200);
	auto menu = make_menu();
	const int runs = Gamemenu_gump::get_runs();
	BaseGameInfo* chosen = nullptr;
	testing::internal::CaptureStderr();
	controller_tick_hook = leave_modal_gumps;
	// Up four times from the first game is the settings entry.
	const int code = run_menu(*menu,
	                          "2100 key down Up\n2200 key down Up\n2300 key down Up\n2400 key down Up\n"
	                          "2500 key down Return\n2600 key down Down\n2700 key down Return\n",
	                          chosen);
	controller_tick_hook = nullptr;
	const std::string err = testing::internal::GetCapturedStderr();
	ASSERT_EQ(code, -100) << err;
	ASSERT_NE(chosen, nullptr);
	// The page was made anew: its selection is the first game again.
	EXPECT_EQ(chosen->get_config_name(), "g1");
	const bool shown = Gamemenu_gump::get_runs() == runs + 1;
	EXPECT_TRUE(shown || err.find("Unable to show gumps in Orvan menu.\n") != std::string::npos) << err;
	EXPECT_FALSE(gwin->is_in_start_menu());
	EXPECT_EQ(current_game, nullptr);
}
// Over a game with its gumps the game menu runs with the start-menu flag
// set, and the game made for it is gone afterwards.
TEST_F(Start_menu_test, the_game_menu_runs_over_a_game_with_gumps) {
	write_synthetic_game_folder(BLACK_GATE, fs::path(home->games()) / "blackgate");
	// The game's own readers take the engine archives from <DATA>.
	Path_aliases::set_alias("<DATA>", bundle.str());
	make_list();
	ASSERT_NE(list->get_bg(), nullptr);
	make_window(200);
	std::optional<Shape_library> library;
	if (Shape_library::get_instance() == nullptr) {
		library.emplace();
	}
	auto menu = make_menu();
	const int runs = Gamemenu_gump::get_runs();
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	controller_tick_hook = leave_modal_gumps;
	menu->show_game_menu();
	controller_tick_hook = nullptr;
	testing::internal::GetCapturedStdout();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(Gamemenu_gump::get_runs(), runs + 1) << err;
	Path_aliases::remove_alias("<DATA>");
	EXPECT_FALSE(gwin->is_in_start_menu());
	EXPECT_EQ(current_game, nullptr);
}
} // namespace
