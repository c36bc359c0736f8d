/*
 * Exercises the game front ends: how one is chosen and built, which shape numbers, resources,
 * fonts, languages and map patches it answers with, and how its tables go to XML and back. Tests
 * that need a configuration start with a Game_setup, which lays out a temporary game folder and
 * points the global config at a store of its own. A test then writes patch files, font files or
 * settings, and builds the front end after that, because the constructor reads them. Game, alias
 * and font state is shared by the whole process, so tests put it back or clear it between cases.
 */
#include "gamemgr/game.h"

#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "gamemgr/bggame.h"
#include "gamemgr/game_fonts.h"
#include "gamemgr/game_tables.h"
#include "gamemgr/game_xml.h"
#include "gamemgr/modmgr.h"
#include "gamemgr/new_avatar.h"
#include "gamemgr/sigame.h"
#include "support/archive_fixtures.h"
#include "support/captured_output.h"
#include "support/font_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/shape_library.h"
#include "support/temp_dir.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "world/map_patch.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

using namespace test_support;

namespace {
// A chosen game or mod whose folders are those of the fixture.
class Chosen_game : public BaseGameInfo {
public:
	// The alias_prefix decides which path aliases stand for this game's folders: the tests set
	// <TESTGAME_STATIC> and its companions, and <TESTGAME_KEYRING_GAMEDAT> for the mod "keyring".
	// A change here has to be made in those names too.
	Chosen_game(int type, const std::string& mod) {
		game_type = type;
		config_name = "testgame";
		alias_prefix = "TESTGAME";
		mod_title = mod;
		menu_title = "Test game";
	}
	// Reports that there is no configuration, and clears both results so that a caller cannot
	// carry on with an earlier tree or root.
	bool get_config(Config_store*& tree, std::string& root) const override {
		tree = nullptr;
		root.clear();
		return false;
	}
};

// The game's folders with the title and intro shapes every front end opens,
// and its own settings file as the engine's configuration.
struct Game_setup {
	// The two archives are empty but have to exist: without title shapes the SI_Game constructor
	// throws, as a test further down shows. The store is read from orvan.cfg before it becomes the
	// global config, which also gives it the file name that the paperdoll test reads again.
	explicit Game_setup(int game) : folders(game) {
		folders.write_static("mainshp.flx", flex_file({}));
		folders.write_static("endshape.flx", flex_file({}));
		store.read_file(folders.dir().str() + "/orvan.cfg");
		saved_config = config;
		config = &store;
	}
	// Runs before the members are destroyed, so config does not point at a dead store. Where two
	// setups live in one test, they end in reverse order and each puts back the pointer it found.
	~Game_setup() { config = saved_config; }
	// Builds a front end of the given class directly, without create_game_object, and swallows
	// what its constructor prints. Patch files, fonts and settings have to be in place before the
	// call.
	template <class G>
	std::unique_ptr<Game> make() {
		std::unique_ptr<Game> made;
		printed_by([&] { made = std::make_unique<G>(); });
		return made;
	}

	// Declared first and so destroyed last, after the store that was read from a file in it.
	Game_folders folders;
	Config_store store;
	Config_store* saved_config = nullptr;
};

std::string dir_of(const Game_setup& setup, const char* sub) {
	return setup.folders.dir().str() + "/" + sub;
}
} // namespace

TEST(Game_creation, start_and_path_lines_by_type_and_mod) {
	// patch tells whether the "Patch" line shows the folder or "none". The two keyring rows expect
	// "none" although <TESTGAME_PATCH> is set, since there is no patch alias under the mod's own
	// name. A mod is announced for type 1 but not for type 2, and types 3 and 4 share one line.
	struct Case {
		int type;
		const char* mod;
		const char* start;
		bool patch;
	};
	const Case cases[] = {
	    {1, "", "Starting a BLACK GATE game\n", true},
	    {1, "keyring", "Starting a BLACK GATE game with the 'keyring' modification.\n", false},
	    {2, "keyring", "Starting a SERPENT ISLE game\n", false},
	    {3, "", "Starting 'testgame' game\n", true},
	    {4, "", "Starting 'testgame' game\n", true},
	    {7, "", "Unrecognized game type!\n", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		Game_setup setup(c.type);
		// The aliases have to stand before create_game_object runs, because the path lines it
		// prints come from them. Both the plain and the KEYRING names are set, so one block serves
		// the rows with and without a mod.
		Path_aliases::set_alias("<TESTGAME_STATIC>", dir_of(setup, "static"));
		Path_aliases::set_alias("<TESTGAME_PATCH>", dir_of(setup, "patch"));
		Path_aliases::set_alias("<TESTGAME_GAMEDAT>", dir_of(setup, "gamedat"));
		Path_aliases::set_alias("<TESTGAME_SAVEGAME>", dir_of(setup, "save"));
		Path_aliases::set_alias("<TESTGAME_KEYRING_GAMEDAT>", dir_of(setup, "gamedat"));
		Path_aliases::set_alias("<TESTGAME_KEYRING_SAVEGAME>", dir_of(setup, "save"));
		const Chosen_game chosen(c.type, c.mod);
		std::unique_ptr<Game> made;
		const std::string out = printed_by([&] { made = create_game_object(chosen); });
		const std::string expected = std::string(c.start) + "Game path settings:\nStatic  : " + dir_of(setup, "static") +
		                             "\nGamedat : " + dir_of(setup, "gamedat") + "\nSavegame: " + dir_of(setup, "save") +
		                             "\nPatch   : " + (c.patch ? dir_of(setup, "patch") : std::string("none")) + "\n\n";
		// The front end may print that it read a game configuration; none here.
		EXPECT_EQ(out, expected);
		// Holds for type 7 as well: no object is made there and current_game is null too, while
		// the name strings checked below are still taken over from the chosen game.
		EXPECT_EQ(current_game, made.get());
		EXPECT_EQ(game_mod_name, c.mod);
		EXPECT_EQ(game_config_name, "testgame");
		EXPECT_EQ(game_menu_string, "Test game");
		switch (c.type) {
		case 1:
			// typeid compares the exact class of the object, so a class derived from the expected
			// one would not pass, as it would with a dynamic_cast.
			EXPECT_EQ(typeid(*made), typeid(BG_Game));
			break;
		case 2:
			EXPECT_EQ(typeid(*made), typeid(SI_Game));
			break;
		case 3:
		case 4:
			EXPECT_EQ(typeid(*made), typeid(DEV_Game));
			break;
		default:
			EXPECT_EQ(made, nullptr);
		}
		if (made != nullptr) {
			// Destroyed by hand rather than at the end of the round, so that the globals the
			// destructor resets can be looked at.
			made.reset();
			EXPECT_EQ(game_type, NO_GAME);
			EXPECT_EQ(current_game, nullptr);
		}
		// Aliases outlive the setup and its temporary folders, so a leftover would lead the next
		// case to a folder that is gone. <GAMEDAT> and <SAVEGAME> are not set in this test but are
		// removed with the rest.
		for (const char* a : {"<TESTGAME_STATIC>", "<TESTGAME_PATCH>", "<TESTGAME_GAMEDAT>", "<TESTGAME_SAVEGAME>",
		                      "<TESTGAME_KEYRING_GAMEDAT>", "<TESTGAME_KEYRING_SAVEGAME>", "<GAMEDAT>", "<SAVEGAME>"}) {
			Path_aliases::remove_alias(a);
		}
	}
}

TEST(Game_creation, paperdoll_setting_is_written_back_as_found) {
	// A missing setting becomes "yes", while one that is there keeps its spelling: "YES" must not
	// turn into "yes".
	struct Case {
		const char* written; // null: missing
		const char* after;
	};
	for (const Case c : {Case{nullptr, "yes"}, Case{"YES", "YES"}, Case{"no", "no"}}) {
		Game_setup setup(1);
		Path_aliases::set_alias("<TESTGAME_STATIC>", dir_of(setup, "static"));
		Path_aliases::set_alias("<TESTGAME_GAMEDAT>", dir_of(setup, "gamedat"));
		Path_aliases::set_alias("<TESTGAME_SAVEGAME>", dir_of(setup, "save"));
		if (c.written != nullptr) {
			setup.store.set_string("config/gameplay/bg_paperdolls", c.written, false);
		}
		std::unique_ptr<Game> made;
		printed_by([&] { made = create_game_object(Chosen_game(1, "")); });
		// A second store reads the file from disk, so the check is about what was written and not
		// about what the first store holds in memory. The fallback "missing" cannot be confused
		// with an expected value.
		Config_store reread;
		reread.read_file(setup.store.get_filename());
		std::string value;
		reread.get_string("config/gameplay/bg_paperdolls", value, "missing");
		EXPECT_EQ(value, c.after);
		made.reset();
		for (const char* a : {"<TESTGAME_STATIC>", "<TESTGAME_GAMEDAT>", "<TESTGAME_SAVEGAME>", "<GAMEDAT>", "<SAVEGAME>"}) {
			Path_aliases::remove_alias(a);
		}
	}
}

TEST(Game_creation, missing_title_shapes_end_construction_unless_editing) {
	// Uses the bare folders instead of Game_setup, because that would write the very archives
	// whose absence is tested.
	Game_folders folders(2);
	EXPECT_THROW(SI_Game(), file_open_exception);
	// When editing, the constructor goes on without title shapes: both menu accessors answer null,
	// so callers have to check them, while the shape table is filled as usual.
	game_is_editing = true;
	std::unique_ptr<Game> made;
	printed_by([&] { made = std::make_unique<SI_Game>(); });
	EXPECT_EQ(made->get_menu_shapes(), nullptr);
	EXPECT_EQ(made->get_menu_shape(), nullptr);
	EXPECT_EQ(made->get_shape("gumps/tree"), 64);
}

TEST(Game_front_ends, builtin_shapes_and_resources) {
	struct Resource_case {
		int game;
		const char* name;
		std::string file;
		int num;
	};
	const std::string bg_flex = "<DATA>/orvan_bg.flx";
	const std::string si_flex = "<DATA>/orvan_si.flx";
	// A count keeps its number in num and has an empty file name. Black Gate's palettes are not
	// numbered like the archive throughout: 8 is entry 8, but 9 is entry 10 and 11 is entry 12.
	// From 12 on they come from intropal.dat counted from 0, so 17 is entry 17 - 12 = 5. A
	// "palettes/patch/" name gives the same entry in the <PATCH> folder.
	const Resource_case cases[] = {
	    {1, "files/shapes/count", "", 9},
	    {1, "files/shapes/5", "<STATIC>/endshape.flx", 0},
	    {1, "files/shapes/7", "<DATA>/orvan.flx", 0},
	    {1, "files/shapes/8", bg_flex, 0},
	    {1, "files/paperdolvga", bg_flex, 3},
	    {1, "files/intro_hand", bg_flex, 13},
	    {1, "files/global_flags", bg_flex, 17},
	    {1, "palettes/count", "", 18},
	    {1, "palettes/8", "<STATIC>/palettes.flx", 8},
	    {1, "palettes/9", "<STATIC>/palettes.flx", 10},
	    {1, "palettes/11", "<STATIC>/palettes.flx", 12},
	    {1, "palettes/12", "<STATIC>/intropal.dat", 0},
	    {1, "palettes/patch/17", "<PATCH>/intropal.dat", 5},
	    {1, "xforms/19", "<STATIC>/xform.tbl", 19},
	    {2, "files/shapes/count", "", 8},
	    {2, "files/shapes/5", "<STATIC>/paperdol.vga", 0},
	    {2, "files/shapes/7", "<STATIC>/fonts.vga", 0},
	    {2, "config/bodies", si_flex, 2},
	    {2, "files/global_flags", si_flex, 21},
	    {2, "palettes/count", "", 14},
	    {2, "palettes/12", "<STATIC>/palettes.flx", 12},
	    {2, "palettes/13", "<STATIC>/mainshp.flx", 1},
	    {2, "palettes/14", "<STATIC>/mainshp.flx", 26},
	    {2, "palettes/patch/14", "<PATCH>/mainshp.flx", 26},
	    {2, "xforms/count", "", 20},
	};
	for (int game : {1, 2}) {
		Game_setup setup(game);
		const std::unique_ptr<Game> made = game == 1 ? setup.make<BG_Game>() : setup.make<SI_Game>();
		EXPECT_EQ(made->get_shape_table().size(), game == 1 ? 45U : 53U);
		// Shape archives, game flex names, palettes with their patch copies, xforms.
		EXPECT_EQ(made->get_resource_table().size(), game == 1 ? 10U + 12U + 1U + 36U + 21U : 9U + 9U + 1U + 30U + 21U);
		for (const Resource_case& c : cases) {
			if (c.game != game) {
				continue;
			}
			SCOPED_TRACE(c.name);
			const Game_resource& res = made->get_resource(c.name);
			EXPECT_EQ(res.str, c.file);
			EXPECT_EQ(res.num, c.num);
		}
	}
	Game_setup bg(1);
	const std::unique_ptr<Game> bg_game = bg.make<BG_Game>();
	for (const char* none : {"gumps/scroll_spells", "gumps/spell_scroll", "gumps/jawbone", "gumps/tooth"}) {
		// These four answer 4095, which differs from the 0 that a name missing from the table
		// gets.
		EXPECT_EQ(bg_game->get_shape(none), 4095);
	}
	EXPECT_EQ(bg_game->get_shape("gumps/yesnobox"), 69);
	EXPECT_EQ(bg_game->get_shape("sprites/map"), 22);
	// Asked through count and not get_shape, because get_shape would add the missing name to the
	// table with the value 0.
	EXPECT_EQ(bg_game->get_shape_table().count("gumps/cstats/1"), 0U);
}

TEST(Game_front_ends, unknown_names_without_a_game_configuration) {
	Game_setup setup(2);
	const std::unique_ptr<Game> made = setup.make<SI_Game>();
	try {
		// Black Gate has this name and Serpent Isle has not. With no game configuration an unknown
		// resource throws, whereas an unknown shape is answered with 0.
		made->get_resource("files/paperdolvga");
		FAIL() << "a name Serpent Isle lacks was answered";
	} catch (const orvan_exception& e) {
		EXPECT_STREQ(e.what(), "Game::get_resource: Illegal resource requested: 'files/paperdolvga'");
	}
	// A long name is cut in the message, not refused otherwise.
	const std::string long_name(400, 'x');
	try {
		made->get_resource(long_name);
		FAIL();
	} catch (const orvan_exception& e) {
		// The name of 400 letters is cut to 249: a run of 249 is found in the message, a run of
		// 250 is not.
		EXPECT_EQ(std::string(e.what()).find(std::string(250, 'x')), std::string::npos);
		EXPECT_NE(std::string(e.what()).find(std::string(249, 'x')), std::string::npos);
	}
	EXPECT_EQ(made->get_shape("gumps/none"), 0);
	// The question on the line before left an entry in the table; at() would throw if it had not.
	// A table written out later therefore includes such names.
	EXPECT_EQ(made->get_shape_table().at("gumps/none"), 0);
}

TEST(Game_front_ends, game_configuration_replaces_the_builtin_tables) {
	Game_setup setup(1);
	setup.folders.write_patch("orvangame.xml", "<Game_config>\n <resources>\n  <palettes>\n   <0>\n    <num>4</num>\n"
	                                           "   </0>\n  </palettes>\n  <files>\n   <gameflx>mine.flx</gameflx>\n"
	                                           "  </files>\n </resources>\n <shapes>\n  <gumps>\n   <check>77</check>\n"
	                                           "  </gumps>\n </shapes>\n</Game_config>\n");
	std::unique_ptr<Game> made;
	// make() would swallow the line that names the file, so the object is built here under
	// printed_by.
	const std::string out = printed_by([&] { made = std::make_unique<BG_Game>(); });
	EXPECT_EQ(out, "Reading game configuration from '" + dir_of(setup, "patch") + "/orvangame.xml'.\n");
	// With a configuration file the tables start empty and each answer is fetched when first asked
	// for. Names the file lacks are not filled from the builtin tables.
	EXPECT_TRUE(made->get_shape_table().empty());
	EXPECT_TRUE(made->get_resource_table().empty());
	EXPECT_EQ(made->get_shape("gumps/check"), 77);
	EXPECT_EQ(made->get_shape("gumps/halo"), 0);
	const Game_resource& flex = made->get_resource("files/gameflx");
	EXPECT_EQ(flex.str, "mine.flx");
	EXPECT_EQ(flex.num, 0);
	// The same address comes back the second time, so the answer is the stored entry and the
	// reference taken above still holds after another lookup.
	EXPECT_EQ(&made->get_resource("files/gameflx"), &flex);
	EXPECT_EQ(made->get_resource("palettes/0").num, 4);
	EXPECT_EQ(made->get_resource("palettes/0").str, "");
	// Unlike the case without a configuration, a missing resource does not throw here but answers
	// an empty name and 0.
	const Game_resource& missing = made->get_resource("config/nothing");
	EXPECT_EQ(missing.str, "");
	EXPECT_EQ(missing.num, 0);
	// Only what was asked for is kept, and so would be written.
	EXPECT_EQ(made->get_resource_table().size(), 3U);
}

TEST(Game_xml, written_tables_answer_as_the_builtin_ones) {
	Game_setup setup(1);
	const std::unique_ptr<Game> builtin = setup.make<BG_Game>();
	// Puts an unknown name into the table, to see below that it is written along with the builtin
	// ones.
	builtin->get_shape("gumps/asked");
	// Written after the front end was built, so the builtin tables are in use and not this text.
	// The writer has to replace it.
	setup.folders.write_patch("orvangame.xml", "old");
	write_game_xml(builtin.get());
	Config_store written;
	written.read_file(dir_of(setup, "patch") + "/orvangame.xml");
	std::string file = "none";
	written.get_string("Game_config/resources/files/shapes/count", file, "none");
	// The key for a count holds no text, so the value turns from "none" to empty; "none" would
	// mean that the key is absent.
	EXPECT_EQ(file, "");
	EXPECT_TRUE(written.has_key("Game_config/resources/files/shapes/count/num"));
	// No num is written for this entry. A resource without num is read as 0, like gameflx in the
	// test above, so the comparison below still comes out equal.
	EXPECT_FALSE(written.has_key("Game_config/resources/files/shapes/0/num"));
	EXPECT_TRUE(written.has_key("Game_config/shapes/gumps/asked"));

	// This second front end finds the file just written and answers from it. The loops walk the
	// tables of the first and ask the second, so the entries added by asking do not disturb the
	// walk.
	const std::unique_ptr<Game> reread = setup.make<BG_Game>();
	ASSERT_TRUE(reread->has_game_config());
	for (const auto& [name, num] : builtin->get_shape_table()) {
		EXPECT_EQ(reread->get_shape(name), num) << name;
	}
	for (const auto& [name, res] : builtin->get_resource_table()) {
		const Game_resource& again = reread->get_resource(name);
		EXPECT_EQ(again.str, res.str) << name;
		EXPECT_EQ(again.num, res.num) << name;
	}
}

TEST(Game_front_ends, start_tiles_end_texts_and_map_patches) {
	Game_setup bg(1);
	const std::unique_ptr<Game> black_gate = bg.make<BG_Game>();
	EXPECT_EQ(black_gate->get_start_tile_x(), 1024);
	EXPECT_EQ(black_gate->get_start_tile_y(), 2176);
	EXPECT_EQ(black_gate->get_end_text_ids(), (std::vector<int>{322, 323, 324, 325, 326, 327, 328, 329, 330}));
	Game_setup si(3);
	const std::unique_ptr<Game> dev = si.make<DEV_Game>();
	EXPECT_EQ(dev->get_start_tile_x(), 400);
	EXPECT_EQ(dev->get_start_tile_y(), 2480);
	EXPECT_EQ(dev->get_end_text_ids(), (std::vector<int>{383, 384, 385, 386, 387, 388, 389, 390, 391}));

	// Superchunks are 256 tiles wide and 12 to a row: (481, 599) is 2 * 12 + 1 = 25, and (1034,
	// 2571) is 10 * 12 + 4 = 124. The counts below are of all patches in that superchunk, not of
	// those at the one tile. Superchunk 39 has patches in both games, which is why each game fills
	// a list of its own.
	const auto superchunk = [](int x, int y) { return (y / 256) * 12 + x / 256; };
	Map_patch_list bg_list;
	add_map_patches(bg_list, BLACK_GATE);
	EXPECT_EQ(bg_list.count(superchunk(481, 599)), 15U);
	EXPECT_EQ(bg_list.count(superchunk(681, 1192)), 4U);
	EXPECT_EQ(bg_list.count(superchunk(807, 951)), 4U);
	Map_patch_list si_list;
	add_map_patches(si_list, SERPENT_ISLE);
	EXPECT_EQ(si_list.count(superchunk(1034, 2571)), 3U);
	EXPECT_EQ(si_list.count(superchunk(2381, 1896)), 3U);
	EXPECT_EQ(si_list.count(superchunk(35, 1942)), 3U);
	EXPECT_EQ(si_list.count(superchunk(406, 2548)), 1U);
	EXPECT_EQ(si_list.count(superchunk(647, 1899)), 1U);
	EXPECT_EQ(si_list.count(superchunk(1012, 873)), 1U);
}

TEST(Game_languages, global_and_per_game_settings) {
	struct Case {
		int game;
		int default_language;
		const char* global;
		const char* own;
		int expected;
	};
	// The game's own setting goes before the global one, and an unknown value such as "xx" falls
	// through to the next. If neither is known the default stays, so "english" in full gives 3
	// here while "EN" gives 0. With game 0 the own setting is passed over, and without a global
	// one the answer is 0, not the default.
	const Case cases[] = {
	    {1, 0, "fr", "de", 2}, {1, 0, "FR", "xx", 1}, {1, 3, "", "", 3},     {1, 3, "english", "", 3},
	    {0, 3, "fr", "de", 1}, {0, 3, "", "", 0},     {2, 1, "es", "EN", 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.global) + "/" + c.own);
		Game_setup setup(c.game);
		game_language = c.default_language;
		game_config_name = "testgame";
		setup.store.set_string("config/gameplay/language", c.global, false);
		setup.store.set_string("config/disk/game/testgame/language", c.own, false);
		EXPECT_EQ(get_game_language(), c.expected);
		// The language is a global, so it is put back for the tests that follow.
		game_language = 0;
	}
}

TEST(New_avatar, name_is_cut_and_empty_is_none) {
	set_new_avatar_name("");
	EXPECT_EQ(get_new_avatar_name(), nullptr);
	set_new_avatar_name(std::string(40, 'n'));
	ASSERT_NE(get_new_avatar_name(), nullptr);
	// 31 of the 40 letters are kept.
	EXPECT_EQ(std::string(get_new_avatar_name()), std::string(31, 'n'));
	set_new_avatar_sex(1);
	set_new_avatar_skin(4);
	EXPECT_EQ(get_new_avatar_sex(), 1);
	EXPECT_EQ(get_new_avatar_skin(), 4);
	clear_new_avatar_name();
	clear_new_avatar_sex();
	clear_new_avatar_skin();
	EXPECT_EQ(get_new_avatar_name(), nullptr);
	// -1 stands for not chosen, for the sex as for the skin.
	EXPECT_EQ(get_new_avatar_sex(), -1);
	EXPECT_EQ(get_new_avatar_skin(), -1);
}

namespace {
// Font files that tell every font apart: the one glyph of font N in file f
// stands font_tag(f, N) rows above the base line. Files: 1 entry 29 of the
// engine archive, 2 its entry 30, 3 <STATIC>/fonts.vga, 4 mainshp.flx,
// 5 endgame.dat, 6 intro.dat.
int font_tag(int file, int entry) {
	// Twenty numbers per file are enough for the 18 fonts in each: file 1 takes 21 to 38, file 2
	// takes 41 to 58. Entry 2 of file 1 is 1 + 20 + 2 = 23. More than 20 fonts in a file would
	// make tags overlap.
	return 1 + file * 20 + entry;
}

Bytes tagged_fonts(int file) {
	std::vector<Bytes> fonts;
	// Entry 17 is the highest the tables below ask for, so 18 fonts are needed.
	for (int n = 0; n < 18; n++) {
		fonts.push_back(font_shape({{65, 2, font_tag(file, n), 0, 1}}, 128));
	}
	return flex_file(fonts);
}

// Call it after Game_setup, whose empty mainshp.flx it replaces, and before the fonts are loaded.
void write_tagged_fonts(const Game_setup& setup) {
	std::vector<Bytes> engine(31);
	engine[29] = tagged_fonts(1);
	engine[30] = tagged_fonts(2);
	setup.folders.dir().write("data/orvan.flx", flex_file(engine));
	setup.folders.write_static("fonts.vga", tagged_fonts(3));
	setup.folders.write_static("mainshp.flx", tagged_fonts(4));
	setup.folders.write_static("endgame.dat", tagged_fonts(5));
	setup.folders.write_static("intro.dat", tagged_fonts(6));
}

// hor and ver are the leads expected between letters and between lines. With file 0 the other
// numbers are not looked at.
struct Font_expected {
	const char* name;
	int file; // 0: not registered
	int entry;
	int hor;
	int ver;
};

void expect_fonts(const std::vector<Font_expected>& rows) {
	for (const Font_expected& row : rows) {
		SCOPED_TRACE(row.name);
		const std::shared_ptr<Font> font = Font_registry::get_font(row.name);
		if (row.file == 0) {
			EXPECT_EQ(font, nullptr);
			continue;
		}
		// Ends this helper but not the test that called it, so the rows after a missing font go
		// unchecked. It has to be fatal because the font is used next.
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(font->get_text_baseline(), font_tag(row.file, row.entry));
		EXPECT_EQ(font->get_hor_lead(), row.hor);
		EXPECT_EQ(font->get_ver_lead(), row.ver);
	}
}
} // namespace

TEST(Game_fonts, named_fonts_by_game_and_setting) {
	struct Case {
		int game;
		const char* setting; // null: not set
		std::vector<Font_expected> fonts;
	};
	// The setting is compared without regard to case, and none at all means the same files as
	// "original". END3_FONT shows the choice for game 1: unset it is entry 13 of file 1, tag 34,
	// with line lead -5; with "Serif" the same entry of file 2, lead 0; with "DISABLED" entry 5 of
	// endgame.dat, tag 106, lead 1.
	const Case cases[] = {
	    {1,
	     nullptr,
	     {{"SMALL_BLACK_FONT", 1, 2, 0, 1},
	      {"TINY_BLACK_FONT", 1, 4, 0, 1},
	      {"NORMAL_FONT", 1, 0, -1, 1},
	      {"MENU_FONT", 1, 16, 1, 1},
	      {"GUARDIAN_FONT", 1, 11, -2, 1},
	      {"END2_FONT", 1, 12, -1, 1},
	      {"END3_FONT", 1, 13, -2, -5},
	      {"ORVAN_END_FONT", 1, 14, -2, -5},
	      {"ORVAN_AT_FONT", 0, 0, 0, 0},
	      {"SIINTRO_FONT", 0, 0, 0, 0}}},
	    {1,
	     "Serif",
	     {{"SMALL_BLACK_FONT", 2, 2, 0, 1},
	      {"NORMAL_FONT", 2, 0, -1, 1},
	      {"MENU_FONT", 2, 16, 1, 1},
	      {"END3_FONT", 2, 13, -2, 0},
	      {"ORVAN_END_FONT", 2, 14, -2, 0},
	      {"ORVAN_AT_FONT", 0, 0, 0, 0}}},
	    {1,
	     "DISABLED",
	     {{"SMALL_BLACK_FONT", 3, 2, 0, 1},
	      {"TINY_BLACK_FONT", 3, 4, 0, 1},
	      {"NORMAL_FONT", 3, 0, -1, 1},
	      {"MENU_FONT", 4, 9, 1, 1},
	      {"GUARDIAN_FONT", 4, 3, -2, 1},
	      {"END2_FONT", 5, 4, -1, 1},
	      {"END3_FONT", 5, 5, -2, 1},
	      {"ORVAN_END_FONT", 3, 0, -2, 1},
	      {"ORVAN_AT_FONT", 1, 14, -2, 1}}},
	    // Neither of the three: the replacement files, the games' own display fonts.
	    {1,
	     "gothic",
	     {{"SMALL_BLACK_FONT", 1, 2, 0, 1},
	      {"NORMAL_FONT", 1, 0, -1, 1},
	      {"MENU_FONT", 4, 9, 1, 1},
	      {"END3_FONT", 5, 5, -2, 1},
	      {"ORVAN_END_FONT", 1, 0, -2, 1},
	      {"ORVAN_AT_FONT", 1, 14, -2, 1}}},
	    {2,
	     "original",
	     {{"SMALL_BLACK_FONT", 1, 2, 0, 1},
	      {"TINY_BLACK_FONT", 1, 4, 0, 1},
	      {"NORMAL_FONT", 0, 0, 0, 0},
	      {"GUARDIAN_FONT", 0, 0, 0, 0},
	      {"MENU_FONT", 1, 17, 1, 1},
	      {"SIINTRO_FONT", 1, 15, 0, -10},
	      {"ORVAN_END_FONT", 1, 14, -2, -10},
	      {"ORVAN_AT_FONT", 0, 0, 0, 0}}},
	    {2, "serif", {{"MENU_FONT", 2, 17, 1, 1}, {"SIINTRO_FONT", 2, 15, 0, -5}, {"ORVAN_END_FONT", 2, 14, -2, -5}}},
	    {2,
	     "disabled",
	     {{"SMALL_BLACK_FONT", 3, 2, 0, 1},
	      {"MENU_FONT", 4, 9, 1, 1},
	      {"SIINTRO_FONT", 6, 14, 0, -5},
	      {"ORVAN_END_FONT", 3, 0, -2, 1},
	      {"ORVAN_AT_FONT", 1, 14, -2, 1},
	      {"END2_FONT", 0, 0, 0, 0}}},
	    // Other games: the two black fonts only.
	    {3,
	     "disabled",
	     {{"SMALL_BLACK_FONT", 3, 2, 0, 1},
	      {"TINY_BLACK_FONT", 3, 4, 0, 1},
	      {"MENU_FONT", 0, 0, 0, 0},
	      {"ORVAN_END_FONT", 0, 0, 0, 0},
	      {"ORVAN_AT_FONT", 0, 0, 0, 0}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.game) + " " + (c.setting != nullptr ? c.setting : "(none)"));
		Game_setup setup(c.game);
		write_tagged_fonts(setup);
		if (c.setting != nullptr) {
			setup.store.set_string("config/gameplay/fonts", c.setting, false);
		}
		// Rows with file 0 expect a null font, so one left by an earlier test or case would fail
		// them.
		Font_registry::clear();
		load_named_fonts();
		expect_fonts(c.fonts);
		Font_registry::clear();
	}
}

TEST(Game_fonts, front_ends_register_their_class_rows_and_a_new_setting_replaces_them) {
	{
		Game_setup setup(3);
		write_tagged_fonts(setup);
		setup.store.set_string("config/gameplay/fonts", "disabled", false);
		Font_registry::clear();
		// The development game is built as Serpent Isle and takes its fonts.
		const std::unique_ptr<Game> dev = setup.make<DEV_Game>();
		expect_fonts({{"MENU_FONT", 4, 9, 1, 1}, {"SIINTRO_FONT", 6, 14, 0, -5}, {"ORVAN_AT_FONT", 1, 14, -2, 1}});
	}

	Game_setup bg(1);
	write_tagged_fonts(bg);
	bg.store.set_string("config/gameplay/fonts", "disabled", false);
	Font_registry::clear();
	const std::unique_ptr<Game> black_gate = bg.make<BG_Game>();
	expect_fonts({{"GUARDIAN_FONT", 4, 3, -2, 1}, {"ORVAN_AT_FONT", 1, 14, -2, 1}});
	// Back to the replacement fonts: the at-sign font goes.
	bg.store.set_string("config/gameplay/fonts", "original", false);
	// The registry is not cleared first, so load_named_fonts itself has to drop ORVAN_AT_FONT and
	// replace GUARDIAN_FONT, whose tag goes from 84 in mainshp.flx to 32 in the engine archive.
	load_named_fonts();
	expect_fonts({{"GUARDIAN_FONT", 1, 11, -2, 1}, {"ORVAN_AT_FONT", 0, 0, 0, 0}});
	Font_registry::clear();
}

TEST(Game_xml, a_failed_write_keeps_the_old_file) {
	Game_setup setup(1);
	// Built before the old file exists, so it holds the full builtin tables; a write that went
	// through would not leave the short text below.
	const std::unique_ptr<Game> builtin = setup.make<BG_Game>();
	const std::string old_text = "<Game_config>\n <shapes>\n  <gumps>\n   <check>5</check>\n  </gumps>\n </shapes>\n</Game_config>\n";
	setup.folders.write_patch("orvangame.xml", old_text);
	// The new text cannot be written beside the old file: a folder is there
	// in its way.
	setup.folders.dir().write("patch/orvangame.xml.new/kept", "x");
	testing::internal::CaptureStderr();
	write_game_xml(builtin.get());
	const std::string said = testing::internal::GetCapturedStderr();
	// The failure is reported on standard error and does not reach the caller as an exception.
	EXPECT_NE(said, "");
	std::ifstream in(dir_of(setup, "patch") + "/orvangame.xml");
	const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(now, old_text);
}

TEST(Game_front_ends, serpent_isle_patches_mend_a_read_superchunk) {
	Synthetic_world world(world_files_shapes(), SERPENT_ISLE);
	printed_by([&] { world.load(); });
	World_map& map = world.map();
	// Patches 3 and 4 name one tile: the first takes one object, whatever
	// its lift, the second every one left; a wrong frame is kept.
	for (int lift : {5, 5, 6}) {
		world.place(483, 1034, 2571, lift, 1);
	}
	// Same shape and tile as the three above but frame 2, which the patches do not match.
	const auto kept = world.place(483, 1034, 2571, 0, 2);
	const auto moved = world.place(867, 1012, 873, 0, 13);
	// The objects are placed before apply, since a patch works on what stands in the map at that
	// moment.
	Map_patch_list patches;
	add_map_patches(patches, SERPENT_ISLE);
	const auto superchunk = [](int x, int y) { return (y / 256) * 12 + x / 256; };
	patches.apply(map, superchunk(1034, 2571));
	patches.apply(map, superchunk(1012, 873));
	int left = 0;
	// Chunks are 16 tiles wide, so this is chunk (64, 160). The walk counts shape 483 in any
	// frame, and the one left has to be the object with frame 2.
	World_chunk* chunk = map.find_chunk(1034 / 16, 2571 / 16);
	ASSERT_NE(chunk, nullptr);
	chunk->walk_objects([&](Game_object* obj) { left += obj->get_shapenum() == 483 ? 1 : 0; });
	EXPECT_EQ(left, 1);
	EXPECT_EQ(kept->get_framenum(), 2);
	// Asked of the object placed above, so the patch moved that one, by one tile east and one lift
	// up, and did not put another in its place.
	const Tile_pos to = moved->get_tile_pos();
	EXPECT_EQ(to.x, 1013);
	EXPECT_EQ(to.y, 873);
	EXPECT_EQ(to.z, 1);
}

// A damaged replacement font file of the game's patch folder is named once
// on standard error, and the game starts as the program starts it, with the
// static fonts (the "disabled" setting's files) in its windows and texts.
TEST(Game_fonts, a_damaged_patch_font_file_is_named_once_and_the_static_fonts_serve) {
	for (const char* setting : {"original", "serif"}) {
		SCOPED_TRACE(setting);
		const std::string file = std::string(setting) == "serif" ? "fonts_serif.vga" : "fonts_original.vga";
		Replay_options options;
		options.settings = {{"config/gameplay/fonts", setting}};
		// Every font set of the patch folder in printable ASCII; then the
		// setting's own replaced by bytes that are no archive.
		options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
		options.patch_files = {{file, "not an archive of fonts"}};
		Temp_dir dir;
		// The callback runs in the child, where a failed expectation would not count for this
		// test. It therefore prints words that the parent looks for in r.out.
		const Child_result r =
		    play_replay_in_child(parse_replay("20 shot started\n"), dir.str() + "/shots", options, [](Game_window&) {
			    const std::shared_ptr<Font> small = Font_registry::get_font("SMALL_BLACK_FONT");
			    const Shape_library* shapes = Shape_library::get_instance();
			    std::cout << "small black font " << (small && small->text_width("A") > 0 ? "drawn" : "missing")
			              << ", font 0 " << (shapes != nullptr && shapes->font_text_width(0, "A") > 0 ? "drawn" : "missing")
			              << std::endl;
			    return 0;
		    });
		ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
		EXPECT_NE(r.out.find("small black font drawn, font 0 drawn"), std::string::npos) << r.out << r.err;
		size_t lines = 0;
		std::istringstream err(r.err);
		for (std::string line; std::getline(err, line);) {
			// Counts the lines that name the file, so a second warning about it fails as much as
			// none.
			lines += line.find(file) != std::string::npos ? 1 : 0;
		}
		EXPECT_EQ(lines, 1u) << r.err;
	}
}
