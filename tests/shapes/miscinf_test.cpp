/*
 * Checks how the shape and avatar tables are built from sectioned text and what the lookups on
 * them return. A test writes shape_files.txt or avatar_data.txt into the folders of a game, or an
 * entry into its engine archive, and then asks the static functions of Misc_shape_tables; there is
 * no separate load call. The tables are shared state that outlives a change of game_type until
 * reset() is called, so the data has to be in place before the first query. Patch text is laid
 * over the static text, and the skin tests build on names that shape_files.txt defines.
 */
#include "actors/actor.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/miscinf.h"
#include "support/archive_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "usecode/ucmachine.h"

#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

using test_support::bytes_of;
using test_support::Data_file_writer;
using test_support::Game_folders;

namespace {
// Flattens the source list into strings so that a whole list can be compared at once. A spec with
// an index of 0 or more gets a "#" suffix, so entry 3 of a file reads "<DATA>/orvan_bg.flx#3"; a
// negative index stands for the file itself and adds nothing.
std::vector<std::string> source_names() {
	std::vector<std::string> names;
	for (const File_spec& spec : Misc_shape_tables::get_paperdoll_sources().paperdoll_sources) {
		std::string name = spec.name;
		if (spec.index >= 0) {
			name.append("#").append(std::to_string(spec.index));
		}
		names.push_back(name);
	}
	return names;
}

// shape_files.txt is written even when a test has nothing to put in it, because a development game
// throws when that file is missing. Its multiracial_imports section also defines the % names that
// lines of avatar_data.txt can refer to.
void write_avatar_data(const Game_folders& folders, const Data_file_writer& text,
                       const Data_file_writer& shape_files = Data_file_writer()) {
	folders.write_static("shape_files.txt", shape_files.text());
	folders.write_static("avatar_data.txt", text.text());
}

// Resolves function names from a fixed map and ignores the second argument. An unknown name gives
// -1. The lookup builds a std::string from the name, so it must not be null.
class Named_functions : public Usecode_machine {
public:
	int function_id_by_name(const char* name, bool) override {
		const auto it = ids.find(name);
		return it == ids.end() ? -1 : it->second;
	}
	std::map<std::string, int> ids{{"Avatar_dies", 0x6FF}};
};
} // namespace

// The second argument of read_int is the number of characters to drop before the number. "/ 42x"
// with 1 loses the slash, passes over the blank, yields 42 and leaves "x". A leading zero does not
// mean octal: "010/" is 10, not 8; only 0x or 0X switches the base.
TEST(MiscShapeTablesFields, NumbersInDecimalAndHex) {
	struct Case {
		std::string text;
		int skip;
		int value;
		std::string rest;
	};
	for (const Case& c : {Case{"0x1F/", 0, 31, "/"}, Case{"010/", 0, 10, "/"}, Case{"/ 42x", 1, 42, "x"},
	                      Case{"/0X10", 1, 16, ""}, Case{"7", 0, 7, ""}, Case{"/-3/", 1, -3, "/"}}) {
		SCOPED_TRACE(c.text);
		std::istringstream in(c.text);
		EXPECT_EQ(Shapeinfo_entry_parser::read_int(in, c.skip), c.value);
		// Reading a number that runs to the end of the text can leave eofbit set, and getline
		// extracts nothing from a stream in that state.
		in.clear();
		std::string rest;
		std::getline(in, rest);
		EXPECT_EQ(rest, c.rest);
	}
	std::istringstream word("%name rest");
	EXPECT_EQ(Shapeinfo_entry_parser::read_word(word), "%name");
	std::istringstream slash("%skin/4");
	EXPECT_EQ(Shapeinfo_entry_parser::read_to_slash(slash), "%skin");
	// The slash stays in the stream, so whoever reads the next field has to skip it, as read_int
	// does with a skip of 1.
	EXPECT_EQ(slash.peek(), '/');
}

// The file exists but has no paperdoll_source section and no line under blue_shapes. The sources
// then default to the static and patch files, and each blue shape lookup gets the default 54.
TEST(MiscShapeTablesFiles, PaperdollSourcesWithoutLines) {
	Game_folders folders(DEV_GAME);
	folders.write_static("shape_files.txt", Data_file_writer().section("blue_shapes").text());
	EXPECT_EQ(source_names(), (std::vector<std::string>{"<STATIC>/paperdol.vga", "<PATCH>/paperdol.vga"}));
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(3), 54);
}

// Black Gate takes its text from entry 8 of the engine archive. Once the patch has a
// paperdoll_source section, the archive's lines are dropped rather than merged: flx does not
// appear in the first list. The patch's paperdol.vga comes last either way, and the unknown word
// "x" adds no source.
TEST(MiscShapeTablesFiles, PatchPaperdollLinesReplaceTheStaticList) {
	Game_folders folders(BLACK_GATE);
	folders.write_engine_archive(
	    BLACK_GATE,
	    {{8, bytes_of(Data_file_writer().section("paperdoll_source").line("flx").line("bg").line("x").text())}});
	folders.write_patch("shape_files.txt",
	                    Data_file_writer().section("paperdoll_source").line("si").line("static").text());
	EXPECT_EQ(source_names(), (std::vector<std::string>{"<SERPENT_STATIC>/paperdol.vga", "<STATIC>/paperdol.vga",
	                                                    "<PATCH>/paperdol.vga"}));
	// The first query has already built the tables, so without this the removal of the patch file
	// would go unnoticed.
	Misc_shape_tables::reset();
	std::filesystem::remove(folders.dir().path() / "patch" / "shape_files.txt");
	EXPECT_EQ(source_names(),
	          (std::vector<std::string>{"<DATA>/orvan_bg.flx#3", "<STATIC>/paperdol.vga", "<PATCH>/paperdol.vga"}));
}

// Named imports take numbers in the order of their lines: 10/%a gets 2048, 11/%b 2049 and 12/%a
// 2050, while 13/77 keeps its literal 77. The count starts again at 2048 in multiracial_imports,
// so the same number can mean a gump in one table and a skin in the other.
TEST(MiscShapeTablesFiles, ImportsAreNumberedFrom2048PerSection) {
	Game_folders folders(DEV_GAME);
	folders.write_static("shape_files.txt", Data_file_writer()
	                                            .section("gump_imports")
	                                            .line("10/%a")
	                                            .line("11/%b")
	                                            .line("12/%a")
	                                            .line("13/77")
	                                            .section("blue_shapes")
	                                            .line("-1/60")
	                                            .line("3/70")
	                                            .line("4/%missing")
	                                            .section("multiracial_imports")
	                                            .line("400/%skin")
	                                            .text());
	// Source shape 10 is already imported, so this line neither replaces its 2048 nor adds a fifth
	// record.
	folders.write_patch("shape_files.txt", Data_file_writer().section("gump_imports").line("10/300").text());
	const std::vector<Shape_import>& gumps = Misc_shape_tables::get_gump_imports();
	ASSERT_EQ(gumps.size(), 4u);
	const int expected[][2] = {{2048, 10}, {2049, 11}, {2050, 12}, {77, 13}};
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(gumps[i].shape, expected[i][0]);
		EXPECT_EQ(gumps[i].source_shape, expected[i][1]);
	}
	// A name used twice refers to its last import: %a is 2050 here, not 2048.
	EXPECT_EQ(Misc_shape_tables::get_paperdoll_sources().gump_import_names.at("%a"), 2050);
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(3), 60); // the first match wins
	// The line with the unknown name %missing is dropped, which leaves -1/60 and 3/70. The -1
	// matches any shape, and since it stands first it hides the 70.
	EXPECT_EQ(Misc_shape_tables::get_paperdoll_sources().blue_shapes.size(), 2u);
	EXPECT_EQ(Misc_shape_tables::get_skin_import_shape("%skin"), 2048);
	EXPECT_EQ(Misc_shape_tables::get_skin_import_shape("%other"), -1);
	EXPECT_TRUE(IsSkinImported(2048));
	// 2049 is a gump import in this data, but the skin check looks at multiracial_imports alone,
	// where 2048 is the one number given out.
	EXPECT_FALSE(IsSkinImported(2049));
}

// A development game without shape_files.txt throws, and the message keeps the path alias
// unexpanded. The inner block ends the first set of folders before the second is made. With the
// second argument true the missing file is accepted: blue shapes default to 54 and there are no
// skins.
TEST(MiscShapeTablesFiles, MissingStaticFileOfADevelopmentGame) {
	{
		Game_folders folders(DEV_GAME);
		try {
			Misc_shape_tables::get_blue_shape(0);
			FAIL() << "no exception";
		} catch (const file_open_exception& e) {
			EXPECT_STREQ(e.what(), "Error opening file <STATIC>/shape_files.txt");
		}
	}
	Game_folders editing(DEV_GAME, true);
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(0), 54);
	EXPECT_EQ(Misc_shape_tables::find_skin(0, false), nullptr);
}

// Each game has its own archive entry, 8 for Black Gate and 5 for Serpent Isle. Changing game_type
// alone keeps the loaded tables, hence 61 twice; 62 appears once current_game is switched and the
// tables are reset.
TEST(MiscShapeTablesFiles, LeavingAGameReadsTheOtherGamesResource) {
	Game_folders folders(BLACK_GATE);
	folders.write_engine_archive(BLACK_GATE,
	                             {{8, bytes_of(Data_file_writer().section("blue_shapes").line("-1/61").text())}});
	folders.write_engine_archive(SERPENT_ISLE,
	                             {{5, bytes_of(Data_file_writer().section("blue_shapes").line("-1/62").text())}});
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(1), 61);
	game_type = SERPENT_ISLE;
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(1), 61); // still the game's tables
	// The next game is its own front end, which names its own resources.
	const std::unique_ptr<Game> serpent = test_support::builtin_front_end(SERPENT_ISLE);
	Game* left = current_game;
	current_game = serpent.get();
	Misc_shape_tables::reset();
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(1), 62);
	// Put back before serpent goes out of scope, or current_game would point to a destroyed
	// object. A failed EXPECT does not leave the function, so this still runs.
	current_game = left;
}

// Of the six static lines three survive. %gone has no import and -5 is negative, so the lines
// using them are dropped, though 5/1 still raises the highest skin to 5. %dark becomes 2048, and
// the ninth field 0 on that line turns copy_info off. The default shape stays 721, from the record
// starting with 0, although baseracesex makes the base avatar female.
TEST(AvatarTables, SkinTableLines) {
	Game_folders folders(DEV_GAME);
	write_avatar_data(folders,
	                  Data_file_writer()
	                      .version(2)
	                      .section("defaultshape")
	                      .line("0/721/5/6")
	                      .line("1/989/0/0")
	                      .section("baseracesex")
	                      .line("0/1")
	                      .section("multiracial_table")
	                      .line("0/0/721/1156/1/0/2/0")
	                      .line("2/1/%gone/1157/3/0/4/0")
	                      .line("1/1/-5/1157/3/0/4/0")
	                      .line("2/0/%dark/1158/5/0/6/0/0")
	                      .line("2/1/990/1159/7/0/8/0")
	                      .line("5/1/%gone/%dark/0/0/0/0")
	                      .section("unselectable_races_table")
	                      .line("2"),
	                  Data_file_writer().section("multiracial_imports").line("500/%dark"));
	// A patch line replaces a record when both skin and sex match: 2/1 takes the place of the 990
	// record and leaves 2/0 alone. 3/0 has no match and is appended, which gives four records.
	folders.write_patch("avatar_data.txt", Data_file_writer()
	                                           .section("multiracial_table")
	                                           .line("2/1/991/1160/9/1/9/1")
	                                           .line("3/0/992/1161/0/0/0/0")
	                                           .text());
	const std::vector<Skin_data>& skins = Misc_shape_tables::get_skin_table();
	ASSERT_EQ(skins.size(), 4u);
	EXPECT_EQ(skins[0].skin, 0);
	EXPECT_TRUE(skins[0].copy_info); // version 2 without a ninth field
	EXPECT_EQ(skins[1].shape_num, 2048);
	EXPECT_FALSE(skins[1].copy_info);
	EXPECT_EQ(skins[2].skin, 2); // replaced in place by the patch
	EXPECT_EQ(skins[2].shape_num, 991);
	EXPECT_EQ(skins[2].face_shape, 9);
	EXPECT_EQ(skins[3].skin, 3);
	EXPECT_EQ(Misc_shape_tables::get_highest_skin(), 5); // a dropped line counts too
	EXPECT_EQ(Misc_shape_tables::count_skins(true), 1);
	EXPECT_EQ(Misc_shape_tables::default_avatar_shape(), 721);
	EXPECT_EQ(Misc_shape_tables::default_alt_avatar_shape(), 989);
	EXPECT_EQ(Misc_shape_tables::get_default_shape_entry(false)->value_b, 6);
	EXPECT_TRUE(Misc_shape_tables::get_base_avatar_info().is_female);
	EXPECT_FALSE(Misc_shape_tables::is_skin_selectable(2));
	EXPECT_TRUE(Misc_shape_tables::is_skin_selectable(3));
}

// Without a version line the ninth field has no effect: the 0 here would clear copy_info under
// version 2. With no unselectable_races_table, skin 0 is selectable.
TEST(AvatarTables, VersionOneCopiesEveryInfo) {
	Game_folders folders(DEV_GAME);
	write_avatar_data(folders, Data_file_writer().section("multiracial_table").line("0/0/721/1156/1/0/2/0/0"));
	EXPECT_TRUE(Misc_shape_tables::find_skin(0, false)->copy_info);
	EXPECT_TRUE(Misc_shape_tables::is_skin_selectable(0));
}

// A face number is translated only while the main actor has flag 35; otherwise, or when the table
// has no line for it, it comes back unchanged. In usecode_info a colon after the key introduces a
// function name to look up, and a slash introduces a number.
TEST(AvatarTables, FacesAndUsecode) {
	Game_folders folders(DEV_GAME);
	Game_window gwin;
	Named_functions usecode;
	// Installed before the first query, because a line with a function name yields no record while
	// there is no machine.
	gwin.set_usecode(&usecode);
	write_avatar_data(folders, Data_file_writer()
	                               .section("petra_face_table")
	                               .line("3/30")
	                               .line("4/0")
	                               .section("usecode_info")
	                               .line("0:Avatar_dies/5")
	                               .line("1/0x400/2")
	                               .line("2:unknown/1"));
	EXPECT_EQ(Misc_shape_tables::get_petra_face(3), 3); // no Avatar at all
	Actor avatar;
	gwin.set_main_actor(&avatar);
	EXPECT_EQ(Misc_shape_tables::get_petra_face(3), 3); // an Avatar without the Petra flag
	avatar.set_flag(35);
	EXPECT_EQ(Misc_shape_tables::get_petra_face(3), 30);
	EXPECT_EQ(Misc_shape_tables::get_petra_face(4), 0);
	EXPECT_EQ(Misc_shape_tables::get_petra_face(5), 5); // not in the table
	avatar.clear_flag(35);
	EXPECT_EQ(Misc_shape_tables::get_petra_face(3), 3);
	// avatar is declared after gwin and so destroyed before it; the pointer is taken out first. It
	// also shows that face_is_set consults the table without an Avatar: 3 maps to 30 and is set, 4
	// maps to 0 and is not, and 9 has no line and counts as itself.
	gwin.set_main_actor(nullptr);
	EXPECT_TRUE(Misc_shape_tables::face_is_set(3));
	EXPECT_FALSE(Misc_shape_tables::face_is_set(4));
	EXPECT_TRUE(Misc_shape_tables::face_is_set(9));
	EXPECT_FALSE(Misc_shape_tables::face_is_set(0));
	const Avatar_usecode_info* death = Misc_shape_tables::find_usecode_info(Misc_shape_tables::Avatar_death_key);
	ASSERT_NE(death, nullptr);
	EXPECT_EQ(death->function, 0x6FF);
	EXPECT_EQ(death->event, 5);
	EXPECT_EQ(Misc_shape_tables::find_usecode_info(1)->function, 0x400);
	EXPECT_EQ(Misc_shape_tables::find_usecode_info(1)->event, 2);
	// A name the machine does not know keeps its record with function -1, so a caller has to check
	// the function as well as the pointer.
	EXPECT_EQ(Misc_shape_tables::find_usecode_info(2)->function, -1);
	EXPECT_EQ(Misc_shape_tables::find_usecode_info(7), nullptr);
	// usecode was declared after gwin and is destroyed first, so the window must let go of it
	// here.
	gwin.set_usecode(nullptr);
}

// With no machine the named line gives no record at all, unlike an unknown name, which gives one
// with -1. The numeric line is unaffected.
TEST(AvatarTables, UsecodeNamesNeedAMachine) {
	Game_folders folders(DEV_GAME);
	write_avatar_data(folders, Data_file_writer().section("usecode_info").line("0:Avatar_dies/5").line("1/7/2"));
	EXPECT_EQ(Misc_shape_tables::find_usecode_info(0), nullptr);
	EXPECT_EQ(Misc_shape_tables::find_usecode_info(1)->function, 7);
}

// Skins 0-3, both sexes of 0, 1 and 3, only the male of 2; skin 1's male
// bodies are imported.
class SkinStepping : public testing::Test {
protected:
	void SetUp() override {
		write_avatar_data(folders,
		                  Data_file_writer()
		                      .section("baseracesex")
		                      .line("0/0")
		                      .section("multiracial_table")
		                      .line("0/0/721/1156/0/0/0/0")
		                      .line("0/1/989/1157/0/0/0/0")
		                      .line("1/0/%imp/1158/0/0/0/0")
		                      .line("1/1/990/1159/0/0/0/0")
		                      .line("2/0/991/1160/0/0/0/0")
		                      .line("3/0/992/1161/0/0/0/0")
		                      .line("3/1/993/1162/0/0/0/0")
		                      .section("unselectable_races_table")
		                      .line("3"),
		                  Data_file_writer().section("multiracial_imports").line("500/%imp"));
	}
	// Turns a result into a short label, such as "1f" for the female record of skin 1, or "none"
	// for a null pointer, so that a failed case shows which skin was reached.
	static std::string step(int skin, bool female, bool sishapes, bool switch_sex, bool backwards, bool selectable) {
		const Skin_data* s =
		    Misc_shape_tables::get_next_skin(skin, female, sishapes, switch_sex, backwards, selectable);
		return s == nullptr ? "none" : std::to_string(s->skin) + (s->is_female ? "f" : "m");
	}
	// As a member it is constructed before SetUp runs, so the folders exist when the data is
	// written, and each test gets its own.
	Game_folders folders{DEV_GAME};
};

// Without switch_sex the sex is kept and the skin moves on. With it, forward steps go from male to
// female of one skin and then to the male of the next. Records that are absent, unselectable or
// imported without sishapes are passed over. Backwards from 0m with selectable set, the walk wraps
// to 3f and 3m, both unselectable, finds no 2f and stops at 2m.
TEST_F(SkinStepping, Order) {
	struct Case {
		int skin;
		bool female, sishapes, switch_sex, backwards, selectable;
		std::string expected;
	};
	for (const Case& c : {
	         Case{3, false, true, false, false, false, "0m"}, // wraps at the highest skin
	         Case{0, false, true, false, false, false, "1m"},
	         Case{0, false, false, false, false, false, "2m"}, // 1m's bodies are imported
	         Case{0, true, true, false, false, false, "1f"},
	         Case{1, true, true, false, false, false, "3f"}, // 2 has no female record
	         Case{0, false, true, true, false, false, "0f"},
	         Case{0, true, true, true, false, false, "1m"},
	         Case{1, true, true, true, false, false, "2m"},
	         Case{2, false, true, true, false, true, "0m"}, // 3 is unselectable
	         Case{0, false, true, true, true, true, "2m"},
	         Case{0, true, true, true, true, false, "0m"},
	         Case{2, false, true, false, true, false, "1m"},
	     }) {
		SCOPED_TRACE(testing::Message() << c.skin << c.female << c.sishapes << c.switch_sex << c.backwards
		                                << c.selectable);
		EXPECT_EQ(step(c.skin, c.female, c.sishapes, c.switch_sex, c.backwards, c.selectable), c.expected);
	}
}

// The fallback keeps the requested sex: 2f does not exist, so the answer is 0f, not 2m. 1m exists
// but its bodies are imported, so it is returned only when the last argument is true. find_skin
// does no such substitution and returns null.
TEST_F(SkinStepping, SkinInfoFallsBackToTheBaseSkin) {
	EXPECT_EQ(Misc_shape_tables::get_skin_info(1, false, true)->skin, 1);
	EXPECT_EQ(Misc_shape_tables::get_skin_info(1, false, false)->skin, 0);
	EXPECT_EQ(Misc_shape_tables::get_skin_info(2, true, false)->skin, 0);
	EXPECT_TRUE(Misc_shape_tables::get_skin_info(2, true, false)->is_female);
	EXPECT_EQ(Misc_shape_tables::find_skin(2, true), nullptr);
}

// tf_sex selects the female record. Skin 2 has none, so the actor gets 0f while the flag is set
// and its own 2m once it is cleared.
TEST_F(SkinStepping, AnActorsSkinInfoComesFromItsSkinAndSex) {
	// No shape library here, so no Serpent Isle bodies: imported skins fall back.
	Actor actor;
	actor.set_skin_color(1);
	EXPECT_EQ(actor.get_skin_info()->skin, 0);
	EXPECT_FALSE(actor.get_skin_info()->is_female);
	actor.set_skin_color(2);
	actor.set_type_flag(Actor::tf_sex);
	ASSERT_NE(actor.get_skin_info(), nullptr);
	EXPECT_TRUE(actor.get_skin_info()->is_female);
	EXPECT_EQ(actor.get_skin_info()->skin, 0);
	actor.clear_type_flag(Actor::tf_sex);
	EXPECT_EQ(actor.get_skin_info()->skin, 2);
}

// The highest skin comes from a dropped line, so it is INT_MAX while the one record is skin 5.
// Adding 1 to it would overflow, and trying each number up to it would take about two billion
// steps. The start may also lie outside the table, as -7 does.
TEST(AvatarTablesBounds, SteppingEndsWhateverTheData) {
	Game_folders folders(DEV_GAME);
	write_avatar_data(folders,
	                  Data_file_writer()
	                      .section("baseracesex")
	                      .line("9/0")
	                      .section("multiracial_table")
	                      .line("2147483647/0/%none/1/0/0/0/0")
	                      .line("5/0/%imp/1/0/0/0/0")
	                      .section("unselectable_races_table")
	                      .line("7"),
	                  Data_file_writer().section("multiracial_imports").line("500/%imp"));
	EXPECT_EQ(Misc_shape_tables::get_highest_skin(), INT_MAX);
	// Skin 5 is the only record, and its bodies are missing without the
	// Serpent Isle shapes.
	EXPECT_EQ(Misc_shape_tables::get_next_skin(INT_MAX, false, false, true, false, true), nullptr);
	EXPECT_EQ(Misc_shape_tables::get_next_skin(-7, false, true, true, true, true)->skin, 5);
	// With no other record the walk comes full circle and returns the skin it started from.
	EXPECT_EQ(Misc_shape_tables::get_next_skin(5, false, true, false, false, false)->skin, 5);
	// No base skin record: no skin at all rather than a guess.
	EXPECT_EQ(Misc_shape_tables::get_skin_info(1, false, false), nullptr);
}

// The same five words give different lists by game. Black Gate maps static and bg to its own file,
// si to the Serpent Isle file and flx to entry 3 of the data archive. Words that mean nothing for
// a game are skipped, repeated files are kept, and the patch file closes each list.
TEST(MiscShapeTablesFiles, PaperdollWordsByGame) {
	const Data_file_writer lines =
	    Data_file_writer().section("paperdoll_source").line("static").line("bg").line("si").line("flx").line("other");
	struct Case {
		int game;
		std::vector<std::string> sources;
	};
	for (const Case& c :
	     {Case{BLACK_GATE,
	           {"<STATIC>/paperdol.vga", "<STATIC>/paperdol.vga", "<SERPENT_STATIC>/paperdol.vga",
	            "<DATA>/orvan_bg.flx#3", "<PATCH>/paperdol.vga"}},
	      Case{SERPENT_ISLE, {"<STATIC>/paperdol.vga", "<STATIC>/paperdol.vga", "<PATCH>/paperdol.vga"}},
	      Case{DEV_GAME, {"<STATIC>/paperdol.vga", "<SERPENT_STATIC>/paperdol.vga", "<PATCH>/paperdol.vga"}}}) {
		SCOPED_TRACE(c.game);
		Game_folders folders(c.game);
		// A development game reads the text from its static folder, the two built-in games from
		// their entry in the engine archive.
		if (c.game == DEV_GAME) {
			folders.write_static("shape_files.txt", lines.text());
		} else {
			folders.write_engine_archive(c.game, {{c.game == BLACK_GATE ? 8 : 5, bytes_of(lines.text())}});
		}
		EXPECT_EQ(source_names(), c.sources);
	}
}

// A blue shape can be given by the name of a gump import: %chest is 2048 and %bag 2049. The name
// ends at the blank, so "rest" is ignored. The line for shape 2 must precede the -1 line, because
// the first match wins.
TEST(MiscShapeTablesFiles, BlueShapesByGumpImportName) {
	Game_folders folders(DEV_GAME);
	folders.write_static("shape_files.txt", Data_file_writer()
	                                            .section("gump_imports")
	                                            .line("10/%chest")
	                                            .line("11/%bag")
	                                            .section("blue_shapes")
	                                            .line("2/%bag rest")
	                                            .line("-1/%chest")
	                                            .text());
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(2), 2049);
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(5), 2048);
}

// One bad line discards the whole text: the line before it is well formed and would give 60, yet
// the lookup returns the default 54.
TEST(MiscShapeTablesFiles, TextThatDoesNotParseAppliesNothing) {
	Game_folders folders(DEV_GAME);
	folders.write_static("shape_files.txt", "%%section blue_shapes\n0:-1/60\nnot a number:x\n%%endsection\n");
	// Started before the query, since that is when the text is parsed and the message is printed.
	testing::internal::CaptureStderr();
	EXPECT_EQ(Misc_shape_tables::get_blue_shape(0), 54);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Error parsing text message file"), std::string::npos);
}
