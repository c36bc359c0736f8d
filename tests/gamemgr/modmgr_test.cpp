/*
 * Checks how installed games and mods are found, named and given their folders, by building small
 * game folders under a temporary home and comparing results with exact text. A test plants folders
 * and settings first, then constructs a Game_list or a lone ModManager, since construction does
 * the looking, printing and alias setting. What it printed is compared line by line, and the
 * folders it chose are read back through the path aliases. Those aliases and the global config are
 * shared by the whole process, so the order of set-up, construction and checking matters. Mods are
 * added to a game already found, from description files written by the test.
 */
#include "gamemgr/modmgr.h"

#include "actors/actor.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/game_list_fixtures.h"
#include "support/synthetic_game.h"
#include "support/zip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace test_support;

namespace {
namespace fs = std::filesystem;

// The same two values stand in the table of releases below, where they give no warning. Tests that
// are not about checksums use them to keep standard error quiet.
constexpr uint32_t modmgr_crc_black_gate = 0xAFC35523;
constexpr uint32_t modmgr_crc_serpent_isle = 0xF98F5F3E;

// Standard output and standard error of one call.
template <class F>
std::pair<std::string, std::string> output_of(F&& call) {
	// Error capture is opened before the call and closed by reading it afterwards. Googletest
	// allows one capture of a stream at a time, so one output_of must not be run inside another.
	testing::internal::CaptureStderr();
	const std::string out = printed_by(call);
	return {out, testing::internal::GetCapturedStderr()};
}

// The marker lets a test compare for absence as it does for a path, as with the empty patch
// setting, and makes a failed comparison show that the alias was missing.
std::string alias_value(const std::string& name) {
	return Path_aliases::is_defined(name) ? Path_aliases::expand_path(name) : "(undefined)";
}

// Game "demo" and key "path" become "config/disk/game/demo/path". Call it before the Game_list or
// ModManager is constructed, because the settings are read during construction.
void set(Game_home& home, const std::string& game, const std::string& key, const std::string& value) {
	home.settings().set_string_for_key("config/disk/game/" + game + "/" + key, value, false);
}
} // namespace

// An empty home gives ten lines: six for the folders looked for, then four of report. The beta and
// the demo are looked for but get no report line.
TEST(Game_list, WithNoGamesEverDefaultIsLookedForAndNoneFound) {
	Game_home home;
	std::unique_ptr<Game_list> list;
	const auto [out, err] = output_of([&] { list = std::make_unique<Game_list>(false); });
	const std::vector<std::string> lines = lines_of(out);
	// This has to be an ASSERT: with fewer lines the indexing below, up to lines[9], would read
	// past the end of the vector.
	ASSERT_EQ(lines.size(), 10u) << out;
	const char* names[] = {"blackgate", "forgeofvirtue", "serpentisle", "silverseed", "serpentbeta", "demo"};
	for (size_t i = 0; i < 6; i++) {
		EXPECT_EQ(lines[i], std::string("Looking for '") + names[i] + "' at '" + home.games() + "/" + names[i] +
		                        "'... but it wasn't there.");
	}
	// The report shows the alias itself in brackets, not a folder, because a game that was not
	// found has defined no alias to expand.
	EXPECT_EQ(lines[6], "Black Gate   : not found (<BLACKGATE_STATIC>/)");
	EXPECT_EQ(lines[7], "Forge of Virtue   : not found (<FORGEOFVIRTUE_STATIC>/)");
	EXPECT_EQ(lines[8], "Serpent Isle   : not found (<SERPENTISLE_STATIC>/)");
	EXPECT_EQ(lines[9], "Silver Seed   : not found (<SILVERSEED_STATIC>/)");
	EXPECT_EQ(err, "");
	EXPECT_EQ(list->get_game_count(), 0);
	EXPECT_EQ(list->get_bg(), nullptr);
	EXPECT_EQ(list->get_devel(), nullptr);
	// The constructor's argument true silences both streams, while the search itself would have
	// printed ten lines.
	const auto [quiet_out, quiet_err] = output_of([] { Game_list silent(true); });
	EXPECT_EQ(quiet_out + quiet_err, "");
}

TEST(Game_list, IdentityAndChecksumTellTheReleasesApart) {
	struct Case {
		const char* identity;
		uint32_t crc;
		int type, language;
		bool expansion, beta;
		const char* prefix;
		const char* title;
		const char* guessed; // the label of the warning, or none
	};
	// Identity and checksum are matched as a pair. 0xAFC35523 is known for ULTIMA7, but under
	// FORGE it is unknown and brings the warning. An unknown checksum keeps the type that the
	// identity gives and falls back to language 0 and its usual prefix. An identity outside the
	// table's known ones becomes type 3, keeps the title passed in, and takes DEVEL plus the
	// upper-cased key as prefix, so mygame gives DEVELMYGAME.
	const Case cases[] = {
	    {"ULTIMA7", 0xAFC35523, 1, 0, false, false, "BLACKGATE", "ULTIMA VII\nTHE BLACK GATE", nullptr},
	    {"ULTIMA7", 0x36AF707F, 1, 1, false, false, "PORTENOIRE", "ULTIMA VII\nLA PORTE NOIRE", nullptr},
	    {"ULTIMA7", 0x157CA514, 1, 2, false, false, "SCHWARZEPFORTE", "ULTIMA VII\nDIE SCHWARZE PFORTE", nullptr},
	    {"ULTIMA7", 0x6D7B7323, 1, 3, false, false, "PUERTANEGRA", "ULTIMA VII\nLA PUERTA NEGRA", nullptr},
	    {"ULTIMA7", 0x12345678, 1, 0, false, false, "BLACKGATE", "ULTIMA VII\nTHE BLACK GATE", "Black Gate"},
	    {"FORGE", 0x8A74C26B, 1, 0, true, false, "FORGEOFVIRTUE", "ULTIMA VII\nTHE FORGE OF VIRTUE", nullptr},
	    {"FORGE", 0xAFC35523, 1, 0, true, false, "FORGEOFVIRTUE", "ULTIMA VII\nTHE FORGE OF VIRTUE",
	     "Forge of Virtue"},
	    {"SERPENT ISLE", 0xF98F5F3E, 2, 0, false, false, "SERPENTISLE", "ULTIMA VII PART 2\nSERPENT ISLE", nullptr},
	    {"SERPENT ISLE", 0xDBDC2676, 2, 0, false, true, "SERPENTBETA", "ULTIMA VII PART 2\nSERPENT ISLE BETA",
	     nullptr},
	    {"SERPENT ISLE", 0x96F66A7A, 2, 3, false, false, "ISLASERPIENTE", "ULTIMA VII PART 2\nLA ISLA SERPIENTE",
	     nullptr},
	    {"SERPENT ISLE", 0xabc, 2, 0, false, false, "SERPENTISLE", "ULTIMA VII PART 2\nSERPENT ISLE", "Serpent Isle"},
	    {"SILVER SEED", 0x3E18F9A0, 2, 0, true, false, "SILVERSEED", "ULTIMA VII PART 2\nTHE SILVER SEED", nullptr},
	    {"SILVER SEED", 1, 2, 0, true, false, "SILVERSEED", "ULTIMA VII PART 2\nTHE SILVER SEED", "Silver Seed"},
	    {"demo", 0, 3, 0, false, false, "DEMO", "ORVAN\nDEMO GAME", nullptr},
	    {"SOMETHING ELSE", 0, 3, 0, false, false, "DEVELMYGAME", "MYGAME\nMissing Title", nullptr},
	};
	for (const Case& c : cases) {
		// The checksum is shown in decimal here, so the row with 0xabc appears as "SERPENT ISLE
		// 2748" in a failure message.
		SCOPED_TRACE(std::string(c.identity) + " " + std::to_string(c.crc));
		// Each row gets its own home, because all of them plant their game under the same key,
		// mygame.
		Game_home home;
		home.forget_prefix("DEVELMYGAME");
		home.add_game("mygame", initgame_flex(c.identity), c.crc);
		const auto [out, err] = output_of([&] {
			// The title passed in is only a fallback: the rows with a recognised identity, and the
			// demo, replace it, and the last row keeps it.
			const ModManager game("mygame", "MYGAME\nMissing Title", true, false);
			EXPECT_EQ(game.get_game_type(), c.type);
			EXPECT_EQ(game.get_game_language(), c.language);
			EXPECT_EQ(game.have_expansion(), c.expansion);
			EXPECT_EQ(game.is_si_beta(), c.beta);
			EXPECT_EQ(game.get_alias_prefix(), c.prefix);
			EXPECT_EQ(game.get_menu_title(), c.title);
			EXPECT_TRUE(game.is_data_found());
		});
		// The conversions to std::string matter: comparing the const char pointers directly would
		// compare addresses, not text.
		const bool known = std::string(c.identity) == "ULTIMA7" || std::string(c.identity) == "FORGE" ||
		                   std::string(c.identity) == "SERPENT ISLE" || std::string(c.identity) == "SILVER SEED";
		// The printed identity is not always the one in the data. Anything but the four known
		// names is shown as DEVEL GAME, and "demo" differs only in the words "found DEMO game".
		const std::string shown = known ? c.identity : "DEVEL GAME";
		const std::string found = std::string(c.identity) == "demo" ? "found DEMO game" : "found game";
		EXPECT_EQ(out, "Looking for 'mygame' at '" + home.games() + "/mygame'... " + found + " with identity '" +
		                   shown + "'\n");
		if (c.guessed != nullptr) {
			std::ostringstream hex;
			// The warning writes the checksum in lower case without leading zeros, so 1 is
			// expected as "0x1" and 0xabc as "0xabc".
			hex << std::hex << c.crc;
			EXPECT_EQ(err, "Warning: Unknown CRC for mainshp.flx: 0x" + hex.str() + "\nNote: Guessing hacked " +
			                   c.guessed + "\n");
		} else {
			EXPECT_EQ(err, "");
		}
	}
}

// The helper has to produce data whose checksum is exactly the number asked, or a release could
// not be imitated by its checksum. The values include both ends of the 32-bit range and the top
// bit alone.
TEST(Game_list, TheChecksumWriterForcesTheValueAsked) {
	for (uint32_t crc : {0u, 1u, modmgr_crc_black_gate, 0xFFFFFFFFu, 0x80000000u}) {
		EXPECT_EQ(release_crc32(mainshp_with_crc(crc)), crc);
	}
}

TEST(Game_list, NamesComeDefaultsFirstThenTheConfiguredOnesInOrder) {
	// The settings name zeta twice and also name blackgate, which is a default already. The
	// repeated zeta is looked for twice, whereas blackgate is not looked for again after the
	// defaults.
	Game_home home("<config><disk><game><zeta><editing>no</editing></zeta><blackgate><editing>no</editing></blackgate>"
	               "<alpha><editing>no</editing></alpha><zeta><editing>no</editing></zeta></game></disk></config>");
	const auto [out, err] = output_of([] { Game_list list(false); });
	std::vector<std::string> looked;
	for (const std::string& line : lines_of(out)) {
		if (line.rfind("Looking for '", 0) == 0) {
			// The prefix "Looking for '" is 13 characters long, so the name starts at 13 and ends
			// before the next quote. For zeta that quote is at 17, which leaves 4 characters.
			looked.push_back(line.substr(13, line.find('\'', 13) - 13));
		}
	}
	const std::vector<std::string> expected = {"blackgate", "forgeofvirtue", "serpentisle", "silverseed",
	                                           "serpentbeta", "demo", "zeta", "alpha", "zeta"};
	EXPECT_EQ(looked, expected) << out;
}

TEST(Game_list, TitlesEditingAndMissingData) {
	Game_home home;
	home.forget_prefix("DEVELMYGAME");
	home.forget_prefix("DEVELNODATA");
	home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	home.add_game("serpentisle", initgame_flex("SERPENT ISLE"), modmgr_crc_serpent_isle);
	// The folder is made without an initgame.dat, so this game can be listed only because its
	// editing setting is "yes".
	fs::create_directories(home.games() + "/mygame");
	set(home, "blackgate", "title", "BLACKGATE\nMissing Title");
	set(home, "serpentisle", "title", "My Serpent Isle");
	set(home, "mygame", "editing", "yes");
	for (const auto& [name, spelling] : std::vector<std::pair<std::string, std::string>>{
	         {"upper", "YES"}, {"truth", "true"}, {"one", "1"}}) {
		set(home, name, "editing", spelling);
		fs::create_directories(home.games() + "/" + name);
		home.forget_prefix("DEVEL" + to_upper_copy(name));
	}
	set(home, "nodata", "editing", "yes");
	// Makes sure the folder is absent, so that nodata differs from mygame in just that: one has an
	// empty folder, the other has none.
	fs::remove_all(home.games() + "/nodata");
	Game_list* list = nullptr;
	output_of([&] { list = new Game_list(false); });
	// The lambda fills a raw pointer, and ownership is taken before the first ASSERT, which
	// returns from the test when it fails and would otherwise leak the list.
	std::unique_ptr<Game_list> owned(list);
	ASSERT_NE(list->find_game("blackgate"), nullptr);
	// A configured title that still carries "Missing Title" gives way to the title of the
	// recognised release. A title of the player's own, as for serpentisle, is kept.
	EXPECT_EQ(list->find_game("blackgate")->get_menu_title(), "ULTIMA VII\nTHE BLACK GATE");
	EXPECT_EQ(list->find_game("serpentisle")->get_menu_title(), "My Serpent Isle");
	// Keys are matched with regard to case, so "BlackGate" does not find "blackgate".
	EXPECT_EQ(list->find_game("BlackGate"), nullptr);
	// Index 1, not 2: forgeofvirtue is looked for between the two games, but a game that is not
	// found takes no place in the list.
	EXPECT_EQ(list->find_game_index("serpentisle"), 1);
	// A folder without initgame.dat is a development game, listed because it
	// is being edited; the other spellings of yes do not count.
	ModManager* mine = list->find_game("mygame");
	ASSERT_NE(mine, nullptr);
	EXPECT_TRUE(mine->is_editing());
	EXPECT_FALSE(mine->is_data_found());
	EXPECT_EQ(mine->get_identity(), "DEVEL GAME");
	EXPECT_EQ(mine->get_alias_prefix(), "DEVELMYGAME");
	// No demo folder exists in this home, so the development game that get_devel gives is the
	// edited one.
	EXPECT_EQ(list->get_devel(), mine);
	for (const char* name : {"upper", "truth", "one"}) {
		EXPECT_EQ(list->find_game(name), nullptr) << name;
	}
	// Missing data but edited: listed with no kind and no aliases.
	ModManager* nodata = list->find_game("nodata");
	ASSERT_NE(nodata, nullptr);
	EXPECT_EQ(nodata->get_game_type(), 0);
	EXPECT_EQ(nodata->get_alias_prefix(), "");
	EXPECT_EQ(nodata->get_menu_title(), "");
	// The kind references survive an appended game.
	ModManager* bg = list->get_bg();
	EXPECT_EQ(bg->get_config_name(), "blackgate");
	for (int i = 0; i < 40; i++) {
		output_of([&] { list->add_game("late" + std::to_string(i), "Late"); });
	}
	// The pointers taken earlier are not used again once forty games have been appended. The
	// getters are asked anew, so the test does not depend on where the list keeps its games.
	EXPECT_EQ(list->get_bg()->get_config_name(), "blackgate");
	EXPECT_EQ(list->get_si()->get_config_name(), "serpentisle");
	EXPECT_EQ(list->get_devel()->get_config_name(), "mygame");
}

TEST(Game_list, SecondCopiesAndForeignReleasesTakeOtherPrefixes) {
	{
		// The braces end this home and its list before the French ones are set up, since both
		// parts read the same process-wide aliases.
		Game_home home;
		home.forget_prefix("SECOND");
		home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
		// Same identity and checksum as the first copy. The default key is handled first and takes
		// BLACKGATE with the <ULTIMA7_STATIC> group alias; the second copy falls back to its
		// upper-cased key, SECOND.
		home.add_game("second", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
		set(home, "second", "title", "Second");
		Game_list* list = nullptr;
		output_of([&] { list = new Game_list(false); });
		std::unique_ptr<Game_list> owned(list);
		ASSERT_NE(list->find_game("second"), nullptr);
		EXPECT_EQ(list->find_game("second")->get_alias_prefix(), "SECOND");
		EXPECT_EQ(list->get_bg()->get_config_name(), "blackgate");
		EXPECT_EQ(alias_value("<ULTIMA7_STATIC>"), home.games() + "/blackgate/static");
		EXPECT_EQ(alias_value("<SECOND_STATIC>"), home.games() + "/second/static");
	}
	// A French Black Gate under the default key: found, but no group alias,
	// as none is formed from BLACKGATE.
	Game_home french;
	// This is the checksum that the table of releases pairs with the prefix PORTENOIRE. The key
	// stays blackgate, so the report line still speaks of Black Gate as found.
	french.add_game("blackgate", initgame_flex("ULTIMA7"), 0x36AF707F);
	Game_list* list = nullptr;
	const auto [out, err] = output_of([&] { list = new Game_list(false); });
	std::unique_ptr<Game_list> owned(list);
	EXPECT_EQ(list->get_bg()->get_alias_prefix(), "PORTENOIRE");
	EXPECT_NE(out.find("Black Gate   : found\n"), std::string::npos) << out;
	EXPECT_FALSE(Path_aliases::is_defined("<ULTIMA7_STATIC>"));
	// The two group aliases differ when there is no game for them: <ULTIMA7_STATIC> is left
	// undefined, but <SERPENT_STATIC> reads as the current folder.
	EXPECT_EQ(alias_value("<SERPENT_STATIC>"), ".");
}

TEST(Game_list, ReportLinesTellWhetherTheEngineArchiveIsThere) {
	Game_home home;
	home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	home.add_game("silverseed", initgame_flex("SILVER SEED"), 0x3E18F9A0);
	const std::string data = home.dir().str() + "/data";
	fs::create_directories(data);
	// Only the Serpent Isle archive is written, so that one report shows an archive that is there
	// and one that is not.
	home.dir().write("data/orvan_si.flx", std::string("archive"));
	Path_aliases::set_alias("<DATA>", data);
	const auto [out, err] = output_of([] { Game_list list(false); });
	// Removed before any check is made, because a failing ASSERT leaves the test at once and would
	// leave the alias set for the tests that run later.
	Path_aliases::remove_alias("<DATA>");
	const std::vector<std::string> lines = lines_of(out);
	ASSERT_GE(lines.size(), 6u);
	// Only the last six lines are compared, after the lookup lines. The ASSERT above is needed
	// because going back six places in a shorter vector is undefined.
	const std::vector<std::string> report(lines.end() - 6, lines.end());
	// A game that was found is followed by a line about its archive, and one that was not found
	// has no such line. Silver Seed alone is enough to ask for orvan_si.flx.
	const std::vector<std::string> expected = {
	    "Black Gate   : found",
	    "orvan_bg.flx : not found (" + data + "/orvan_bg.flx)",
	    "Forge of Virtue   : not found (<FORGEOFVIRTUE_STATIC>/)",
	    "Serpent Isle   : not found (<SERPENTISLE_STATIC>/)",
	    "Silver Seed   : found",
	    "orvan_si.flx : found",
	};
	EXPECT_EQ(report, expected) << out;
	// With Serpent Isle absent, Silver Seed provides the folder for the Serpent group alias.
	EXPECT_EQ(alias_value("<SERPENT_STATIC>"), home.games() + "/silverseed/static");
}

TEST(Game_list, AnUnreadableZipIdentityIsReportedAndDetectionGoesOn) {
	Game_home home;
	home.forget_prefix("DEVELZIPPED");
	Bytes zip = build_zip({Zip_entry::file("identity", "ULTIMA7")});
	// The central directory still names the entry; its local header is gone.
	zip[0] = 'X';
	home.add_game("zipped", zip, std::nullopt);
	set(home, "zipped", "title", "Zipped");
	// The intact counterpart: an identity read from a zip is recognised just as one read from a
	// flex file.
	home.add_game("serpentisle", initgame_zip("SERPENT ISLE"), modmgr_crc_serpent_isle);
	Game_list* list = nullptr;
	const auto [out, err] = output_of([&] { list = new Game_list(false); });
	std::unique_ptr<Game_list> owned(list);
	EXPECT_NE(err.find("Error reading from file"), std::string::npos) << err;
	ASSERT_NE(list->find_game("zipped"), nullptr);
	// When the identity cannot be read, the game is treated as one of unknown identity and still
	// listed, not dropped.
	EXPECT_EQ(list->find_game("zipped")->get_identity(), "DEVEL GAME");
	ASSERT_NE(list->get_si(), nullptr);
	EXPECT_EQ(list->get_si()->get_identity(), "SERPENT ISLE");
}

TEST(Game_paths, AGameWithoutSettingsTakesItsFoldersFromTheHomes) {
	Game_home home;
	home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	// The manager is gone when the lambda ends. The aliases it defined stay, and they are what the
	// checks below read.
	output_of([] { ModManager game("blackgate", "t", true, false); });
	const std::string folder = home.games() + "/blackgate";
	const std::string saves = home.saves() + "/blackgate";
	EXPECT_EQ(alias_value("<BLACKGATE_PATH>"), folder);
	EXPECT_EQ(alias_value("<BLACKGATE_STATIC>"), folder + "/static");
	EXPECT_EQ(alias_value("<BLACKGATE_MODS>"), folder + "/mods");
	EXPECT_EQ(alias_value("<BLACKGATE_PATCH>"), folder + "/patch");
	EXPECT_EQ(alias_value("<BLACKGATE_SOURCE>"), folder + "/source");
	EXPECT_EQ(alias_value("<BLACKGATE_SAVEGAME>"), saves);
	// The gamedat folder lies inside the save folder by default, and not beside the game's data.
	EXPECT_EQ(alias_value("<BLACKGATE_GAMEDAT>"), saves + "/gamedat");
	EXPECT_TRUE(fs::is_directory(saves + "/gamedat"));
}

TEST(Game_paths, ConfiguredFoldersAndTheirEdges) {
	Game_home home;
	const std::string elsewhere = home.dir().str() + "/elsewhere";
	home.add_game_at(elsewhere, initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	set(home, "blackgate", "path", elsewhere + "/");
	set(home, "blackgate", "savegame_path", home.dir().str() + "/mysaves/");
	set(home, "blackgate", "patch", "");
	output_of([] { ModManager game("blackgate", "t", true, false); });
	// A trailing separator is dropped; an empty value leaves no alias; the
	// gamedat folder stays under SAVEHOME when only the save folder moved.
	EXPECT_EQ(alias_value("<BLACKGATE_PATH>"), elsewhere);
	// An empty setting is not the same as a missing one: without the patch setting the alias would
	// lead to the patch folder of the game.
	EXPECT_EQ(alias_value("<BLACKGATE_PATCH>"), "(undefined)");
	EXPECT_EQ(alias_value("<BLACKGATE_SAVEGAME>"), home.dir().str() + "/mysaves");
	EXPECT_EQ(alias_value("<BLACKGATE_GAMEDAT>"), home.saves() + "/blackgate/gamedat");

	// With no SAVEHOME folder nothing is made: parents are never created.
	Game_home bare;
	// The folder has to go before the manager is constructed, since construction is what makes the
	// save folders.
	fs::remove_all(bare.saves());
	bare.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	output_of([] { ModManager game("blackgate", "t", true, false); });
	EXPECT_FALSE(fs::exists(bare.saves()));
}

TEST(Game_paths, ApplyingAGameAndAModMovesTheGenericAliases) {
	Game_home home;
	home.forget_prefix("BLACKGATE_MY MOD");
	home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	const std::string description = home.dir().write("my mod.cfg", std::string("<mod_info>\n</mod_info>\n"));
	Game_list* list = nullptr;
	output_of([&] { list = new Game_list(false); });
	std::unique_ptr<Game_list> owned(list);
	ModManager* bg = list->get_bg();
	// Before this call the game's folders are reachable through the BLACKGATE aliases; apply_paths
	// makes the generic ones, such as <STATIC>, lead to the same places.
	bg->apply_paths();
	const std::string folder = home.games() + "/blackgate";
	EXPECT_EQ(alias_value("<STATIC>"), folder + "/static");
	EXPECT_EQ(alias_value("<MODS>"), folder + "/mods");
	EXPECT_EQ(alias_value("<PATCH>"), folder + "/patch");
	EXPECT_EQ(alias_value("<SOURCE>"), folder + "/source");
	EXPECT_EQ(alias_value("<SAVEGAME>"), home.saves() + "/blackgate");
	EXPECT_EQ(alias_value("<GAMEDAT>"), home.saves() + "/blackgate/gamedat");

	ASSERT_TRUE(bg->add_mod("my mod", description));
	// The false skips the version check. This description names no required version, which counts
	// as incompatible, so asking with true would give null.
	const ModInfo* mod = bg->find_mod("my mod", false);
	ASSERT_NE(mod, nullptr);
	mod->apply_paths();
	// A title with blanks: the alias names keep them, upper-cased; the save
	// folder keeps the title as written.
	EXPECT_EQ(alias_value("<STATIC>"), folder + "/static");
	EXPECT_EQ(alias_value("<MODS>"), folder + "/mods");
	EXPECT_EQ(alias_value("<PATCH>"), folder + "/mods/my mod/patch");
	// Without a source entry a mod's source folder is its patch folder. The game itself has a
	// separate one, as checked before the mod was applied.
	EXPECT_EQ(alias_value("<SOURCE>"), folder + "/mods/my mod/patch");
	EXPECT_EQ(alias_value("<SAVEGAME>"), home.saves() + "/blackgate/mods/my mod");
	EXPECT_EQ(alias_value("<GAMEDAT>"), home.saves() + "/blackgate/mods/my mod/gamedat");
	EXPECT_TRUE(Path_aliases::is_defined("<BLACKGATE_MY MOD_PATCH>"));
	EXPECT_TRUE(fs::is_directory(home.saves() + "/blackgate/mods/my mod/gamedat"));
}

TEST(Mod_version, RequiredVersionsAgainstTheEngine) {
	// Versions are compared number by number against 2.10.1, so 2.9.9 passes because 9 is below 10
	// in the second place. A leading 0 means octal and 0x hexadecimal: 012 and 0x0A both read as
	// 10. Letters after the last number do not count, missing numbers do no harm, and a number too
	// big to hold counts as newer. The empty text and "0.0.00R" are refused although no part of
	// them exceeds the engine's.
	const std::pair<const char*, bool> cases[] = {
	    {"2.10.1", true},     {"2.10.0", true},   {"2.9.9", true},    {"0.99.0", true},   {"2.10.1git", true},
	    {"2.10.2", false},    {"2.11.0", false},  {"3.0.0", false},   {"2.10.1CVS", true}, {"2.012.1", true},
	    {"2.0x0A.1", true},   {"2_10_1", true},   {"", false},        {"0.0.00R", false}, {"2.10", true},
	    {"2", true},          {"3", false},       {" +2.10.1", true}, {"-1.50.0", true},  {"2.10.1R", true},
	    {"99999999999999999999.0.0", false},      {"2..", true},      {"x", true},
	};
	for (const auto& [text, ok] : cases) {
		// The quotes in the message keep the empty case and the leading blank visible.
		EXPECT_EQ(mod_version_ok(text), ok) << "'" << text << "'";
	}
	// The table holds only for this engine version. When it changes, this check fails and points
	// at the rows near the limit, such as 2.10.1 and 2.10.2, which then need new answers.
	EXPECT_STREQ(engine_version_text, "2.10.1git");
}

namespace {
// A game with a description file written from the values given.
struct Mod_fixture {
	// Members are destroyed in reverse order, so the list goes before the home whose folders it
	// describes.
	Game_home home;
	std::unique_ptr<Game_list> list;
	// Points into the list and owns nothing, so it must not be used after the list is gone.
	ModManager* game = nullptr;

	Mod_fixture() {
		// The game is planted before the list is made, because the list looks for games only while
		// it is constructed; otherwise get_bg would have nothing to give.
		home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
		output_of([&] { list = std::make_unique<Game_list>(false); });
		game = list->get_bg();
	}
	std::string description(const std::string& name, const std::string& body) {
		// A mod's alias prefix is the game's prefix, an underscore and the upper-cased title, so
		// "plain" gives BLACKGATE_PLAIN. The method only writes the file; the caller passes the
		// path returned to add_mod.
		home.forget_prefix("BLACKGATE_" + to_upper_copy(name));
		return home.dir().write(name + ".cfg", "<mod_info>\n" + body + "</mod_info>\n");
	}
};
} // namespace

TEST(Mod_info, DescriptionKeysTheirDefaultsAndOptions) {
	Mod_fixture f;
	const std::string folder = f.home.games() + "/blackgate";
	const std::string saves = f.home.saves() + "/blackgate";
	ASSERT_TRUE(f.game->add_mod("plain", f.description("plain", "")));
	const ModInfo& plain = *f.game->get_mod("plain");
	EXPECT_EQ(plain.get_menu_title(), "plain\n(no description)");
	EXPECT_EQ(plain.get_codepage(), "ASCII");
	// A description without a required version is not taken as fitting every engine: it counts as
	// incompatible.
	EXPECT_FALSE(plain.is_version_ok());
	EXPECT_FALSE(plain.has_skip_splash());
	EXPECT_EQ(plain.get_config_name(), "blackgate");
	EXPECT_EQ(plain.get_game_type(), 1);
	// A mod reports no data of its own, although it carries the key and type of its game.
	EXPECT_FALSE(plain.is_data_found());
	EXPECT_EQ(alias_value("<BLACKGATE_PLAIN_PATCH>"), folder + "/mods/plain/patch");
	EXPECT_EQ(alias_value("<BLACKGATE_PLAIN_SOURCE>"), folder + "/mods/plain/patch");

	const std::string body = " <mod_title>Tagged</mod_title>\n <display_string>A mod</display_string>\n"
	                         " <required_version>2.10.0</required_version>\n <codepage>CP437</codepage>\n"
	                         " <patch>__MODS__/a/__MODS__</patch>\n <source>__MOD_PATH__/src</source>\n"
	                         " <gamedat_path>__MODS__/gd</gamedat_path>\n"
	                         " <savegame_path>__MOD_PATH__/sv</savegame_path>\n"
	                         " <skip_splash>yes</skip_splash>\n <menu_endgame>true</menu_endgame>\n"
	                         " <menu_credits>Yes</menu_credits>\n <menu_quotes>1</menu_quotes>\n"
	                         " <game_identity>ULTIMA7</game_identity>\n";
	ASSERT_TRUE(f.game->add_mod("file name", f.description("Tagged", body)));
	// The mod_title in the description wins over the name given to add_mod, both for lookups and
	// in the alias prefix.
	EXPECT_EQ(f.game->get_mod("file name"), nullptr);
	const ModInfo& mod = *f.game->get_mod("Tagged");
	EXPECT_EQ(f.game->find_mod_index("Tagged"), 1);
	EXPECT_EQ(mod.get_menu_title(), "A mod");
	EXPECT_TRUE(mod.is_version_ok());
	EXPECT_EQ(mod.get_codepage(), "CP437");
	EXPECT_EQ(mod.get_game_identity(), "ULTIMA7");
	// Only the first tag is replaced.
	EXPECT_EQ(alias_value("<BLACKGATE_TAGGED_PATCH>"), folder + "/mods/a/__MODS__");
	EXPECT_EQ(alias_value("<BLACKGATE_TAGGED_SOURCE>"), folder + "/mods/Tagged/src");
	// The tags depend on the kind of folder. For patch and source __MODS__ stands for the mods
	// folder beside the game's data, but for gamedat and saves it stands for the one under the
	// save home.
	EXPECT_EQ(alias_value("<BLACKGATE_TAGGED_GAMEDAT>"), saves + "/mods/gd");
	EXPECT_EQ(alias_value("<BLACKGATE_TAGGED_SAVEGAME>"), saves + "/mods/Tagged/sv");
	// Each row holds the value read, whether the key was present, and the two expected answers.
	// "yes" and "true" give true here, while "Yes" and "1" give false yet still count as present.
	// The last two keys are absent, so both answers are false.
	const std::tuple<bool, bool, bool, bool> options[] = {
	    {mod.get_skip_splash(), mod.has_skip_splash(), true, true},
	    {mod.get_menu_endgame(), mod.has_menu_endgame(), true, true},
	    {mod.get_menu_credits(), mod.has_menu_credits(), false, true},
	    {mod.get_menu_quotes(), mod.has_menu_quotes(), false, true},
	    {mod.get_show_display_string(), mod.has_show_display_string(), false, false},
	    {mod.get_force_digital_music(), mod.has_force_digital_music(), false, false},
	};
	for (const auto& [value, present, want_value, want_present] : options) {
		EXPECT_EQ(value, want_value);
		EXPECT_EQ(present, want_present);
	}
	Config_store* tree = nullptr;
	std::string root;
	ASSERT_TRUE(mod.get_config(tree, root));
	// A result of true means the tree was loaded for the caller, who must delete it. Once it is
	// owned here, tree can be reused for the next call without a leak.
	std::unique_ptr<Config_store> owned(tree);
	EXPECT_EQ(root, "mod_info/");
	std::string title;
	tree->get_string(root + "mod_title", title, "");
	EXPECT_EQ(title, "Tagged");
	// A result of false means the tree is the global config, which is shared and must not be
	// deleted. Only the root leads to this game's part of it.
	ASSERT_FALSE(f.game->get_config(tree, root));
	EXPECT_EQ(tree, config);
	EXPECT_EQ(root, "config/disk/game/blackgate/");
}

TEST(Mod_info, FindingModsSaysWhyItFindsNone) {
	Mod_fixture f;
	// The second argument asks for a compatible mod. With true an incompatible or absent mod gives
	// null and a reason on standard error; with false the version is not looked at.
	const auto [none_out, none_err] = output_of([&] { EXPECT_EQ(f.game->find_mod("any", true), nullptr); });
	EXPECT_EQ(none_err, "Mod 'any' not found.\n");
	f.game->add_mod("old", f.description("old", " <required_version>3.0.0</required_version>\n"));
	const auto [old_out, old_err] = output_of([&] { EXPECT_EQ(f.game->find_mod("old", true), nullptr); });
	EXPECT_EQ(old_err, "Mod 'old' is not compatible with this version of Orvan.\n");
	const auto [quiet_out, quiet_err] = output_of([&] { EXPECT_NE(f.game->find_mod("old", false), nullptr); });
	EXPECT_EQ(quiet_err, "");
	f.game->clear_mods();
	EXPECT_EQ(f.game->get_mod("old"), nullptr);
}

TEST(Mod_info, DescriptionsCannotLeadOutOfTheGamesFolders) {
	Mod_fixture f;
	const std::string outside = f.home.dir().str() + "/outside";
	// A title becomes part of folder names, so separators, a colon, ".." and an empty title are
	// refused. An empty mod_title differs from a missing one, which falls back to the name given
	// to add_mod.
	for (const char* title : {"../../outside", "a/b", "a\\b", "c:x", "..", ""}) {
		const std::string file =
		    f.home.dir().write("bad.cfg", "<mod_info>\n <mod_title>" + std::string(title) + "</mod_title>\n</mod_info>\n");
		// Starts as the opposite of the expected answer, so the check cannot pass unless add_mod
		// has really returned false.
		bool added = true;
		const auto [out, err] = output_of([&] { added = f.game->add_mod("bad", file); });
		EXPECT_FALSE(added) << title;
		EXPECT_NE(err.find("refused"), std::string::npos) << title << ": " << err;
	}
	EXPECT_TRUE(f.game->get_mod_list().empty());
	// Refusing must come before any folder is made, and this shows that nothing was created at the
	// place the first title leads to.
	EXPECT_FALSE(fs::exists(outside));

	// Four ways out are tried: an absolute path, a tag followed by "..", and the same two for the
	// save side. From the mods folder, three ".." lead above the games folder. For gamedat, two
	// lead only to the save home, so being under the save home is not enough; the path has to stay
	// in the game's own part.
	const std::string body = " <patch>" + outside + "/patch</patch>\n <source>__MODS__/../../../outside</source>\n"
	                         " <gamedat_path>__MODS__/../../outside/gd</gamedat_path>\n"
	                         " <savegame_path>/tmp</savegame_path>\n";
	bool added = false;
	const auto [out, err] = output_of([&] { added = f.game->add_mod("fenced", f.description("fenced", body)); });
	ASSERT_TRUE(added);
	// One line for each refused path. Unlike a bad title, a bad path does not stop the mod from
	// being added: the entry is ignored and the default folder is used.
	EXPECT_EQ(lines_of(err).size(), 4u) << err;
	const std::string folder = f.home.games() + "/blackgate";
	const std::string saves = f.home.saves() + "/blackgate";
	EXPECT_EQ(alias_value("<BLACKGATE_FENCED_PATCH>"), folder + "/mods/fenced/patch");
	EXPECT_EQ(alias_value("<BLACKGATE_FENCED_SOURCE>"), folder + "/mods/fenced/patch");
	EXPECT_EQ(alias_value("<BLACKGATE_FENCED_GAMEDAT>"), saves + "/mods/fenced/gamedat");
	EXPECT_EQ(alias_value("<BLACKGATE_FENCED_SAVEGAME>"), saves + "/mods/fenced");
	EXPECT_FALSE(fs::exists(outside));
}

// Three games side by side under one GAMEHOME, as a player's machine has
// them: found, reported, and each one's folders made current in turn.
TEST(Game_list, TheThreeGamesAreFoundAndTheirFoldersApplied) {
	Game_home home;
	home.add_game("blackgate", initgame_flex("ULTIMA7"), modmgr_crc_black_gate);
	home.add_game("serpentisle", initgame_zip("SERPENT ISLE"), modmgr_crc_serpent_isle);
	home.add_game("demo", initgame_flex("demo"), std::nullopt);
	Game_list* list = nullptr;
	const auto [out, err] = output_of([&] { list = new Game_list(false); });
	std::unique_ptr<Game_list> owned(list);
	const std::vector<std::string> lines = lines_of(out);
	const std::string g = home.games();
	const std::vector<std::string> expected = {
	    "Looking for 'blackgate' at '" + g + "/blackgate'... found game with identity 'ULTIMA7'",
	    "Looking for 'forgeofvirtue' at '" + g + "/forgeofvirtue'... but it wasn't there.",
	    "Looking for 'serpentisle' at '" + g + "/serpentisle'... found game with identity 'SERPENT ISLE'",
	    "Looking for 'silverseed' at '" + g + "/silverseed'... but it wasn't there.",
	    "Looking for 'serpentbeta' at '" + g + "/serpentbeta'... but it wasn't there.",
	    "Looking for 'demo' at '" + g + "/demo'... found DEMO game with identity 'DEVEL GAME'",
	    "Black Gate   : found",
	};
	// Twelve lines at least, since the checks go up to lines[11].
	ASSERT_GE(lines.size(), expected.size() + 5) << out;
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(lines[i], expected[i]);
	}
	// From here the lines are picked by number, because those at 7 and 10 tell of the engine
	// archives, whose text depends on where <DATA> leads, and this test leaves that alone.
	EXPECT_EQ(lines[8], "Forge of Virtue   : not found (<FORGEOFVIRTUE_STATIC>/)");
	EXPECT_EQ(lines[9], "Serpent Isle   : found");
	EXPECT_EQ(lines[11], "Silver Seed   : not found (<SILVERSEED_STATIC>/)");
	EXPECT_EQ(list->get_bg()->get_config_name(), "blackgate");
	EXPECT_EQ(list->get_si()->get_config_name(), "serpentisle");
	EXPECT_EQ(list->get_devel()->get_config_name(), "demo");
	EXPECT_EQ(list->get_devel()->get_alias_prefix(), "DEMO");
	EXPECT_EQ(list->get_fov(), nullptr);

	const std::string description =
	    home.dir().write("extra.cfg", std::string("<mod_info>\n <required_version>2.10.1</required_version>\n</mod_info>\n"));
	home.forget_prefix("SERPENTISLE_EXTRA");
	ASSERT_TRUE(list->get_si()->add_mod("extra", description));
	struct Applied {
		// Points to the common base of games and mods, so that one loop can apply both. It owns
		// nothing; the objects belong to the list.
		const BaseGameInfo* info;
		std::string folder, patch, saves;
	};
	const std::string s = home.saves();
	// The last row is the mod: its static folder is still that of Serpent Isle, but patch and
	// saves move into the folders of the mod.
	const Applied cases[] = {
	    {list->get_bg(), g + "/blackgate", g + "/blackgate/patch", s + "/blackgate"},
	    {list->get_si(), g + "/serpentisle", g + "/serpentisle/patch", s + "/serpentisle"},
	    {list->get_devel(), g + "/demo", g + "/demo/patch", s + "/demo"},
	    {list->get_si()->find_mod("extra", true), g + "/serpentisle", g + "/serpentisle/mods/extra/patch",
	     s + "/serpentisle/mods/extra"},
	};
	for (const Applied& c : cases) {
		ASSERT_NE(c.info, nullptr);
		// The order is restore_saved, apply_paths and then the checks, which read the generic
		// aliases that apply_paths has just set for this row.
		Path_aliases::restore_saved();
		c.info->apply_paths();
		EXPECT_EQ(alias_value("<STATIC>"), c.folder + "/static");
		EXPECT_EQ(alias_value("<PATCH>"), c.patch);
		EXPECT_EQ(alias_value("<SAVEGAME>"), c.saves);
		EXPECT_EQ(alias_value("<GAMEDAT>"), c.saves + "/gamedat");
		EXPECT_TRUE(file_exists("<STATIC>/initgame.dat"));
		// The std::filesystem functions know nothing of aliases, so the path is expanded first;
		// file_exists above takes the alias as it is.
		EXPECT_TRUE(fs::is_directory(Path_aliases::expand_path("<SAVEGAME>")));
		EXPECT_TRUE(fs::is_directory(Path_aliases::expand_path("<GAMEDAT>")));
	}
}

// The development game of the synthetic builder is what the list takes for
// the demo under its default key, and it starts.
TEST(Game_list, TheSyntheticDevelopmentGameIsTheDemo) {
	// Declared before the home and the list, so it outlives both, and its folder is there while
	// the list looks at it.
	Synthetic_game dev(DEV_GAME);
	const std::string folder = dev.world().folders().dir().str();
	Game_home home;
	set(home, "demo", "path", folder);
	ModManager* found = nullptr;
	std::unique_ptr<Game_list> list;
	// The path setting above leads the default key demo to the synthetic folder, so the list finds
	// a game that does not lie under the home's games folder.
	output_of([&] { list = std::make_unique<Game_list>(true); });
	found = list->get_devel();
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->get_config_name(), "demo");
	EXPECT_EQ(found->get_game_type(), 3);
	EXPECT_EQ(found->get_alias_prefix(), "DEMO");
	EXPECT_EQ(found->get_menu_title(), "ORVAN\nDEMO GAME");
	// Until now config held the settings of the temporary home. It is pointed at the synthetic
	// game's own before start, so that the game starts with those.
	config = &dev.configuration();
	dev.start();
	// An ASSERT, because the next line reads a position through this pointer and a null would
	// crash the test.
	ASSERT_NE(dev.window().get_main_actor(), nullptr);
	EXPECT_EQ(dev.window().get_main_actor()->get_tile_pos().x, dev.numbers().base_x);
}
