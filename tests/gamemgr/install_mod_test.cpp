/*
 * Tests InstallMod, which unpacks a mod's zip into the mods folder of the game it belongs to, by
 * its return code, its printed lines and the files it leaves. An Installer makes a temporary home
 * with the games a test asks for, builds zips from entries and runs the install with both output
 * streams caught. Tests call games() first, because install() uses the list made there. Many then
 * compare a snapshot of the mods folder with the files expected, so that extra files show as well
 * as missing ones.
 */
#include "gamemgr/install_mod.h"

#include "app/keybinder.h"
#include "files/path_aliases.h"
#include "gamemgr/modmgr.h"
#include "support/captured_output.h"
#include "support/game_list_fixtures.h"
#include "support/input_replay.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <SDL3/SDL_keycode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

using namespace test_support;

namespace {
namespace fs = std::filesystem;

constexpr uint32_t crc_black_gate = 0xAFC35523;
constexpr uint32_t crc_forge = 0x8A74C26B;
constexpr uint32_t crc_serpent_isle = 0xF98F5F3E;
constexpr uint32_t crc_silver_seed = 0x3E18F9A0;

struct Outcome {
	int code = 0;
	std::string out;
	std::string err;
};

// The body goes in as it stands and has to bring its own tags. The default version installs
// without a warning; an empty one leaves the element out, which is the case of a mod that states
// no version.
std::string description(const std::string& body, const std::string& version = "2.10.0") {
	std::string text = "<mod_info>\n";
	if (!version.empty()) {
		text += " <required_version>" + version + "</required_version>\n";
	}
	return text + body + "</mod_info>\n";
}

std::string identity(const std::string& id) {
	return " <game_identity>" + id + "</game_identity>\n";
}

// Every file below a folder with its bytes, links marked.
std::map<std::string, std::string> snapshot(const fs::path& root) {
	std::map<std::string, std::string> files;
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
	     it.increment(ec)) {
		const std::string rel = fs::relative(it->path(), root).generic_string();
		// Asked first because is_directory follows a link and would report what it points to.
		if (it->is_symlink()) {
			files[rel] = "(link)";
		} else if (it->is_directory()) {
			files[rel + "/"] = "";
		} else {
			std::ifstream in(it->path(), std::ios::binary);
			files[rel] = std::string(std::istreambuf_iterator<char>(in), {});
		}
	}
	return files;
}

// A file that cannot be opened gives an empty string, so compare with text that is not empty.
std::string read_file(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game home with the games asked for, and installing into them.
class Installer {
public:
	// The games present: any of "blackgate", "forgeofvirtue", "serpentisle", "silverseed".
	void games(const std::vector<const char*>& names) {
		for (const char* name : names) {
			const std::string n = name;
			if (n == "blackgate") {
				home.add_game(n, initgame_flex("ULTIMA7"), crc_black_gate);
			} else if (n == "forgeofvirtue") {
				home.add_game(n, initgame_flex("FORGE"), crc_forge);
			} else if (n == "serpentisle") {
				home.add_game(n, initgame_flex("SERPENT ISLE"), crc_serpent_isle);
			} else if (n == "silverseed") {
				home.add_game(n, initgame_flex("SILVER SEED"), crc_silver_seed);
			}
		}
		printed_by([&] {
			testing::internal::CaptureStderr();
			list = std::make_unique<Game_list>(true);
			testing::internal::GetCapturedStderr();
		});
	}
	// A path only: the folder need not exist yet, and the link test below makes it itself.
	fs::path mods(const std::string& game) const { return fs::path(home.games()) / game / "mods"; }
	fs::path static_folder(const std::string& game) const { return fs::path(home.games()) / game / "static"; }

	// Numbers the archives, so that several zips of one test do not overwrite each other.
	std::string zip(const std::vector<Zip_entry>& entries) {
		const std::vector<uint8_t> bytes = build_zip(entries);
		return home.dir().write("mod" + std::to_string(++zips) + ".zip", bytes);
	}
	// With no target the mod's own identity chooses the game. The budget bounds the bytes that may
	// be unpacked; a test lowers it to reach the bound with a small zip.
	Outcome install(const std::string& path, ModManager* target = nullptr, uint64_t budget = unpack_budget) {
		Outcome run;
		testing::internal::CaptureStderr();
		run.out = printed_by([&] { run.code = InstallMod(path, target, *list, budget); });
		run.err = testing::internal::GetCapturedStderr();
		return run;
	}

	Game_home home;
	std::unique_ptr<Game_list> list;
	int zips = 0;
};

// googletest makes a new object for each test, so each has its own home and an empty mods folder.
// Installer stands apart from the fixture so that a test can also make several homes by itself.
class Install_mod : public testing::Test, public Installer {};

// A Serpent Isle mod "mymod" with one patch file.
std::vector<Zip_entry> plain_mod(const std::string& patch_text = "patch data") {
	return {Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE"))), Zip_entry::folder("mymod/"),
	        Zip_entry::folder("mymod/patch/"), Zip_entry::file("mymod/patch/usecode", patch_text)};
}

TEST_F(Install_mod, AModInstallsIntoItsGameWithItsLinesAndFileNamesAsTheGameSpellsThem) {
	games({"serpentisle"});
	// The game's own files are spelled in lower case.
	std::ofstream(static_folder("serpentisle") / "mainshp.flx") << "game";
	const std::string path = zip({
	    Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE") + " <mod_title>My Mod</mod_title>\n")),
	    Zip_entry::folder("mymod/"),
	    Zip_entry::folder("mymod/patch/"),
	    Zip_entry::file("mymod/patch/MAINSHP.FLX", "new shapes", true),
	    Zip_entry::file("mymod/patch/deeper/MAINSHP.FLX", "kept as spelled"),
	    Zip_entry::file("mymod/readme.txt", "read me"),
	    Zip_entry::file("readme.txt", "the zip's own"),
	    Zip_entry::file("other/file", "not this mod's"),
	});
	const Outcome run = install(path);
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.out, "InstallMod: Found cfg file \"mymod.cfg\" in modzip. \n"
	                   "InstallMod: Mod wants to install to game: ULTIMA VII PART 2: SERPENT ISLE\n"
	                   "InstallMod: Mod file \"mymod/patch/MAINSHP.FLX\" being renamed to \"mainshp.flx\"\n"
	                   "InstallMod: \"mymod\" sucessfully installed into game: ULTIMA VII PART 2\nSERPENT ISLE\n");
	EXPECT_EQ(run.err, "");
	// What is missing here matters as well: readme.txt at the root of the zip and other/file
	// belong neither to the description nor to the mod's folder, so they are not unpacked. The
	// file in patch/deeper keeps its spelling, because names are matched only for files directly
	// in the patch folder.
	const std::map<std::string, std::string> expected = {
	    {"mymod.cfg", description(identity("SERPENT ISLE") + " <mod_title>My Mod</mod_title>\n")},
	    {"mymod/", ""},
	    {"mymod/patch/", ""},
	    {"mymod/patch/mainshp.flx", "new shapes"},
	    {"mymod/patch/deeper/", ""},
	    {"mymod/patch/deeper/MAINSHP.FLX", "kept as spelled"},
	    {"mymod/readme.txt", "read me"},
	};
	EXPECT_EQ(snapshot(mods("serpentisle")), expected);

	// The installed description makes a mod of the game, its patch folder
	// the one unpacked.
	ModManager* game = list->get_si();
	ASSERT_NE(game, nullptr);
	printed_by([&] {
		testing::internal::CaptureStderr();
		EXPECT_TRUE(game->add_mod("mymod", (mods("serpentisle") / "mymod.cfg").string()));
		testing::internal::GetCapturedStderr();
	});
	// Looked up by the title from the description, not by the name "mymod" it was added under.
	ModInfo* mod = game->get_mod("My Mod");
	ASSERT_NE(mod, nullptr);
	EXPECT_TRUE(mod->is_version_ok());
}

TEST_F(Install_mod, EachFailureHasItsCodeAndLine) {
	games({"blackgate", "serpentisle"});
	struct Case {
		const char* what;
		std::vector<Zip_entry> entries;
		int code;
		std::string error; // the last line on standard error
	};
	// Each row is good up to the step that its code stands for. A mod's name is its description's
	// file name without ".cfg", so "...cfg" gives "..", which is refused as a folder even though
	// the zip has an entry for it. -11 means that the base game is there but the wanted expansion
	// is not; -12 means that no game fits at all.
	const std::vector<Case> cases = {
	    {"no description at the root: one deeper, one named only .cfg",
	     {Zip_entry::file("sub/other.cfg", description("")), Zip_entry::file(".cfg", description("")),
	      Zip_entry::folder("sub/")},
	     -4,
	     "InstallMod: No cfg file found in mod. Unable to install"},
	    {"the folder only through file entries",
	     {Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE"))),
	      Zip_entry::file("mymod/patch/x.flx", "x")},
	     -5,
	     "InstallMod: Directory \"mymod\" for mod not found in zipfile. Unable to install "},
	    {"a mod named .. with its folder", {Zip_entry::file("...cfg", description("")), Zip_entry::folder("../")},
	     -5, "InstallMod: Directory \"..\" for mod not found in zipfile. Unable to install "},
	    {"a description that is no configuration",
	     {Zip_entry::file("mymod.cfg", "not a configuration"), Zip_entry::folder("mymod/")},
	     -7,
	     "InstallMod: Error parsing mod cfg"},
	    {"a description whose data is damaged",
	     {[] {
		      Zip_entry e = Zip_entry::file("mymod.cfg", description(""));
		      // A checksum that does not match the data, so reading the description fails before
		      // it is parsed: -6 and not -7.
		      e.stated_crc = 1;
		      return e;
	      }(),
	      Zip_entry::folder("mymod/")},
	     -6,
	     "InstallMod: Error unzipping mod cfg"},
	    {"an empty patch path",
	     {Zip_entry::file("mymod.cfg", description(identity("ULTIMA7") + " <patch></patch>\n")),
	      Zip_entry::folder("mymod/")},
	     -8,
	     "InstallMod: Didn't find patch path in mod cfg"},
	    {"a game nobody has", {Zip_entry::file("mymod.cfg", description(identity("NEW GAME"))), Zip_entry::folder("mymod/")},
	     -12, "InstallMod: Correct Game for mod not found. \"Unknown Game\" required. This mod will not be installed. "},
	    {"the expansion of a game that is present",
	     {Zip_entry::file("mymod.cfg", description(identity("FORGE"))), Zip_entry::folder("mymod/")},
	     -11,
	     "InstallMod: Correct Game for mod not found. \"ULTIMA VII: THE FORGE OF VIRTUE\" required. This mod will "
	     "not be installed. "},
	    {"a name leading out of the mods folder",
	     {Zip_entry::file("mymod.cfg", description(identity("ULTIMA7"))), Zip_entry::folder("mymod/"),
	      Zip_entry::file("mymod/../../outside", "x")},
	     -16,
	     "InstallMod: error trying to extract file \"mymod/../../outside\" from mod zip"},
	    {"a name with a drive",
	     {Zip_entry::file("mymod.cfg", description(identity("ULTIMA7"))), Zip_entry::folder("mymod/"),
	      Zip_entry::file("mymod/C:/Windows/x", "x")},
	     -16,
	     "InstallMod: error trying to extract file \"mymod/C:/Windows/x\" from mod zip"},
	    {"a Windows parent folder",
	     {Zip_entry::file("mymod.cfg", description(identity("ULTIMA7"))), Zip_entry::folder("mymod/"),
	      Zip_entry::file("mymod/a\\..\\..\\x", "x")},
	     -16,
	     "InstallMod: error trying to extract file \"mymod/a\\..\\..\\x\" from mod zip"},
	    {"a link",
	     {Zip_entry::file("mymod.cfg", description(identity("ULTIMA7"))), Zip_entry::folder("mymod/"),
	      Zip_entry::symlink("mymod/patch", "/etc")},
	     -16,
	     "InstallMod: error trying to extract file \"mymod/patch\" from mod zip"},
	    {"an entry shorter than it says",
	     {Zip_entry::file("mymod.cfg", description(identity("ULTIMA7"))), Zip_entry::folder("mymod/"),
	      [] {
		      Zip_entry e = Zip_entry::file("mymod/patch/big", "only this");
		      // Nearly 4 GiB stated for nine bytes. The code is that of a failed extraction, -16,
		      // and not the -15 of too much data.
		      e.stated_size = 0xFFFFFF00u;
		      return e;
	      }()},
	     -16,
	     "InstallMod: error trying to extract file \"mymod/patch/big\" from mod zip"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const fs::path black_gate_mods = mods("blackgate");
		// The cases share one home, which works because a failed install leaves nothing for the
		// next one to find.
		const Outcome run = install(zip(c.entries));
		EXPECT_EQ(run.code, c.code) << run.out << run.err;
		const std::vector<std::string> lines = lines_of(run.err);
		ASSERT_FALSE(lines.empty());
		// Lines before the last are not compared, so a case may also report the cause in more
		// detail.
		EXPECT_EQ(lines.back(), c.error);
		// Nothing of a failed mod stays, not even the folder it was unpacked into.
		const auto left = snapshot(black_gate_mods);
		// The message is put together only when the check fails, and then the map has a first
		// entry to name.
		EXPECT_TRUE(left.empty()) << left.begin()->first;
		EXPECT_FALSE(fs::exists(fs::path(home.dir().str()) / "outside"));
	}
	const Outcome missing = install(home.dir().str() + "/none.zip");
	EXPECT_EQ(missing.code, -1);
	EXPECT_EQ(missing.err, "InstallMod: Mod zipfile \"" + home.dir().str() + "/none.zip\" not found.\n");
	// The file exists but is no archive, which has a code of its own, apart from the missing file
	// above.
	const std::string not_zip = home.dir().write("not.zip", std::string(300, 'z'));
	const Outcome garbage = install(not_zip);
	EXPECT_EQ(garbage.code, -2);
	EXPECT_EQ(garbage.err, "InstallMod: Unable to open \"" + not_zip + "\" as a zip file\n");
}

TEST_F(Install_mod, VersionsWarnButInstall) {
	games({"serpentisle"});
	// A version that is missing or too high gives a warning and still code 0. The three rounds
	// install the same mod name into one home, so the later ones also go over an earlier copy.
	const struct {
		const char* version;
		const char* warning;
	} cases[] = {
	    {"", "InstallMod: Warning Mod is missing required_version value in mod cfg. This mod will be installed but "
	         "may not appear in the mod menu.\n"},
	    {"9.0.0", "InstallMod: Warning Mod is not compatible with this version of orvan. Orvan v9.0.0 is required. "
	              "This mod will be installed but may not appear in the mod menu.\n"},
	    {"2.10.0", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.version);
		const Outcome run = install(zip({Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE"), c.version)),
		                             Zip_entry::folder("mymod/")}));
		EXPECT_EQ(run.code, 0);
		EXPECT_EQ(run.err, c.warning);
	}
}

TEST_F(Install_mod, TheIdentityChoosesTheGameAndTheTargetOverrulesIt) {
	// Without a destination the install is expected to fail, and the code alone is checked.
	struct Case {
		const char* what;
		std::vector<const char*> present;
		std::string cfg_identity;
		std::string initgame_identity; // empty: the mod has none
		const char* target;            // a present game's folder name, or none
		int code;
		const char* destination; // the game folder whose mods folder gets it
		std::string lines;       // standard output after the found line, up to the success line
	};
	// Compare the two SILVER SEED rows: with only Serpent Isle present the install fails with -11,
	// but naming serpentisle as the target turns the same lack into a warning and code 0. A target
	// of the wrong game is likewise accepted with a warning. Where the mod brings an initgame.dat,
	// the identity in it counts and the one in the description does not.
	const std::vector<Case> cases = {
	    {"ULTIMA7 without Black Gate goes to the Forge of Virtue", {"forgeofvirtue"}, "ULTIMA7", "", nullptr, 0,
	     "forgeofvirtue", "InstallMod: Mod wants to install to game: ULTIMA VII: THE FORGE OF VIRTUE\n"},
	    {"the mod's initgame.dat overrules its description", {"blackgate", "serpentisle"}, "ULTIMA7", "SERPENT ISLE",
	     nullptr, 0, "serpentisle", "InstallMod: Mod wants to install to game: ULTIMA VII PART 2: SERPENT ISLE\n"},
	    {"FORGE with neither Black Gate game", {"serpentisle"}, "FORGE", "", nullptr, -12, nullptr, ""},
	    {"SILVER SEED with only Serpent Isle", {"serpentisle"}, "SILVER SEED", "", nullptr, -11, nullptr, ""},
	    {"a target without the expansion the mod wants", {"serpentisle"}, "SILVER SEED", "", "serpentisle", 0,
	     "serpentisle",
	     "InstallMod: Mod wants to install to game: ULTIMA VII PART 2: THE SILVER SEED\n"
	     "InstallMod: Installing mod to Game : ULTIMA VII PART 2\nSERPENT ISLE\n"
	     "InstallMod: Warning: trying to install a mod that wants an expansion into a game that does not have the "
	     "expansion\n"},
	    {"a target other than the game the mod expects", {"blackgate", "serpentisle"}, "ULTIMA7", "", "serpentisle",
	     0, "serpentisle",
	     "InstallMod: Mod wants to install to game: ULTIMA VII: THE BLACK GATE\n"
	     "InstallMod: Installing mod to Game : ULTIMA VII PART 2\nSERPENT ISLE\n"
	     "InstallMod: Warning: This mod is being installed to a different game than it expects. Mod wont be "
	     "playable\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Each case in a game home of its own, with only its games.
		Installer f;
		f.games(c.present);
		std::vector<Zip_entry> entries = {Zip_entry::file("mymod.cfg", description(identity(c.cfg_identity))),
		                                  Zip_entry::folder("mymod/")};
		if (!c.initgame_identity.empty()) {
			const std::vector<uint8_t> flex = initgame_flex(c.initgame_identity);
			// Filled in by hand because the contents are bytes and not text. The name puts it in
			// the patch folder, where the identity is looked for.
			Zip_entry e;
			e.name = "mymod/patch/initgame.dat";
			e.data = flex;
			entries.push_back(e);
		}
		// A null target leaves the choice to the identity; otherwise the game is found by its
		// folder name.
		ModManager* target = c.target ? f.list->find_game(c.target) : nullptr;
		const Outcome run = f.install(f.zip(entries), target);
		EXPECT_EQ(run.code, c.code) << run.err;
		if (c.destination == nullptr) {
			continue;
		}
		ModManager* destination = f.list->find_game(c.destination);
		ASSERT_NE(destination, nullptr);
		// The whole output is compared, so a warning that a row does not list would fail it. The
		// title comes from the list, since it can contain a line break.
		EXPECT_EQ(run.out, "InstallMod: Found cfg file \"mymod.cfg\" in modzip. \n" + c.lines +
		                       "InstallMod: \"mymod\" sucessfully installed into game: " +
		                       destination->get_menu_title() + "\n");
		EXPECT_TRUE(fs::exists(f.mods(c.destination) / "mymod.cfg"));
	}
}

TEST_F(Install_mod, ThePatchFolderComesFromTheDescription) {
	games({"serpentisle"});
	// Gives the lower case spelling. The mod brings USECODE twice, and just the one in the folder
	// named by <patch> is renamed; mymod/patch is an ordinary folder here and keeps its file as
	// spelled.
	std::ofstream(static_folder("serpentisle") / "usecode") << "game";
	const Outcome run = install(
	    zip({Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE") + " <patch>__MOD_PATH__/data</patch>\n")),
	         Zip_entry::folder("mymod/"), Zip_entry::file("mymod/data/USECODE", "u"),
	         Zip_entry::file("mymod/patch/USECODE", "not the patch folder")}));
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(read_file(mods("serpentisle") / "mymod/data/usecode"), "u");
	EXPECT_EQ(read_file(mods("serpentisle") / "mymod/patch/USECODE"), "not the patch folder");
}

TEST_F(Install_mod, AReinstallReplacesThePatchFolderAndAFailedOneLeavesTheEarlierCopy) {
	games({"serpentisle"});
	const fs::path m = mods("serpentisle");
	// The first copy has a file that the second lacks inside the patch folder, patch/b, and one
	// outside it, notes. That shows which of the two a reinstall removes.
	ASSERT_EQ(install(zip({Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE"))),
	                       Zip_entry::folder("mymod/"), Zip_entry::file("mymod/patch/a", "first a"),
	                       Zip_entry::file("mymod/patch/b", "first b"), Zip_entry::file("mymod/notes", "first notes")}))
	              .code,
	          0);
	// The <x> element has no use but to make each description differ, so the snapshot tells which
	// copy is there.
	const Outcome second = install(zip({Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE") + "<x>2</x>\n")),
	                                Zip_entry::folder("mymod/"), Zip_entry::file("mymod/patch/a", "second a")}));
	ASSERT_EQ(second.code, 0) << second.err;
	// patch/b is gone, because the patch folder is replaced as a whole and not merged.
	const std::map<std::string, std::string> after_second = {
	    {"mymod.cfg", description(identity("SERPENT ISLE") + "<x>2</x>\n")},
	    {"mymod/", ""},
	    {"mymod/notes", "first notes"}, // outside the patch folder: it stays
	    {"mymod/patch/", ""},
	    {"mymod/patch/a", "second a"},
	};
	EXPECT_EQ(snapshot(m), after_second);

	// Failures at the last entry, after others were unpacked: the copy there
	// stays byte for byte.
	const std::vector<std::vector<Zip_entry>> failing = {
	    {Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE") + "<x>3</x>\n")), Zip_entry::folder("mymod/"),
	     Zip_entry::file("mymod/patch/a", "third a"), Zip_entry::file("mymod/../evil", "x")},
	    {Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE") + "<x>3</x>\n")), Zip_entry::folder("mymod/"),
	     Zip_entry::file("mymod/patch/a", "third a"), Zip_entry::symlink("mymod/patch/link", "/")},
	};
	for (const auto& entries : failing) {
		EXPECT_EQ(install(zip(entries)).code, -16);
		EXPECT_EQ(snapshot(m), after_second);
	}
	// Past the bound of what may be unpacked: a zip bomb.
	const Outcome bomb = install(zip({Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE"))),
	                              Zip_entry::folder("mymod/"), Zip_entry::file("mymod/patch/a", std::string(5000, 'b'), true)}),
	                         nullptr, 2000);
	// The entry has 5000 bytes and the budget is 2000. Going past the bound has its own code,
	// apart from the -16 of a refused or damaged entry.
	EXPECT_EQ(bomb.code, -15);
	EXPECT_NE(bomb.err.find("\"mymod/patch/a\""), std::string::npos) << bomb.err;
	EXPECT_EQ(snapshot(m), after_second);
}

TEST_F(Install_mod, NothingIsWrittenThroughALinkInTheModsFolder) {
	games({"serpentisle"});
	const fs::path m = mods("serpentisle");
	const fs::path elsewhere = fs::path(home.dir().str()) / "elsewhere";
	fs::create_directories(elsewhere / "patch");
	// The same name as the file in the mod's patch folder, so writing through the link would
	// change this text.
	std::ofstream(elsewhere / "patch" / "usecode") << "not the mod's";
	fs::create_directories(m);
	// The mod's folder is itself the link, and it leads out of the mods folder.
	fs::create_directory_symlink(elsewhere, m / "mymod");
	const Outcome run = install(zip(plain_mod()));
	EXPECT_EQ(run.code, -17) << run.err;
	EXPECT_EQ(read_file(elsewhere / "patch" / "usecode"), "not the mod's");
	// The link is neither followed nor replaced by a folder, and the description, which lies
	// beside it, is not put in place either.
	EXPECT_TRUE(fs::is_symlink(m / "mymod"));
	EXPECT_FALSE(fs::exists(m / "mymod.cfg"));
}

TEST_F(Install_mod, ASecondModFailingLeavesTheFirstInstalled) {
	games({"serpentisle"});
	// bmod has a description but no folder, which is the failure -5. Each mod is put in place on
	// its own, so that code tells of the failing mod and does not mean that nothing was installed.
	const Outcome run = install(zip({Zip_entry::file("amod.cfg", description(identity("SERPENT ISLE"))),
	                             Zip_entry::folder("amod/"), Zip_entry::file("amod/patch/a", "a"),
	                             Zip_entry::file("bmod.cfg", description(identity("SERPENT ISLE")))}));
	EXPECT_EQ(run.code, -5);
	EXPECT_EQ(read_file(mods("serpentisle") / "amod/patch/a"), "a");
	EXPECT_TRUE(fs::exists(mods("serpentisle") / "amod.cfg"));
	EXPECT_FALSE(fs::exists(mods("serpentisle") / "bmod.cfg"));
}

// Two mods already installed beside the one a hostile zip brings.
class Install_beside_two_mods : public Install_mod {
protected:
	// A fatal failure in here keeps the test body from running.
	void SetUp() override {
		games({"serpentisle"});
		for (const char* name : {"amod", "bmod"}) {
			const std::string n = name;
			const Outcome run = install(
			    zip({Zip_entry::file(n + ".cfg", description(identity("SERPENT ISLE"))), Zip_entry::folder(n + "/"),
			         Zip_entry::file(n + "/patch/usecode", n + " code"), Zip_entry::file(n + "/notes", n + " notes")}));
			ASSERT_EQ(run.code, 0) << run.err;
		}
		before = snapshot(mods("serpentisle"));
		// Makes sure that the snapshot saw the files. Two empty snapshots would be equal and the
		// comparisons in the tests would prove nothing.
		ASSERT_EQ(before.count("amod/patch/usecode"), 1u);
		ASSERT_EQ(before.count("bmod/notes"), 1u);
	}
	// The mods folder with amod and bmod alone, which the tests compare with after each install.
	std::map<std::string, std::string> before;
};

TEST_F(Install_beside_two_mods, APatchValueOutsideTheModsOwnFolderIsRefusedAndRemovesNothing) {
	// An install replaces the patch folder, so a value such as "bmod" or "." would cost other mods
	// their files. The rule goes further than that: "__MOD_PATH__//patch" and
	// "__MOD_PATH__/patch/" are refused too, although they stay inside the mod. The form accepted
	// in the next test is __MOD_PATH__, alone or followed by plain folder names with single
	// slashes.
	const char* const patches[] = {".",
	                               "./",
	                               "..",
	                               "/",
	                               "bmod",
	                               "amod/patch",
	                               "__MOD_PATH__/..",
	                               "__MOD_PATH__/.",
	                               "./__MOD_PATH__/patch",
	                               "__MOD_PATH__//patch",
	                               "__MOD_PATH__/./patch",
	                               "__MOD_PATH__\\..",
	                               "__MOD_PATH__/patch/",
	                               "C:/mods"};
	for (const char* patch : patches) {
		const Outcome run = install(
		    zip({Zip_entry::file("evil.cfg", description(identity("SERPENT ISLE") + " <patch>" + patch + "</patch>\n")),
		         Zip_entry::folder("evil/"), Zip_entry::file("evil/patch/usecode", "evil code")}));
		EXPECT_EQ(run.code, -8) << patch;
		// An empty patch value also gives -8 but another message, so the text is needed to tell
		// the two apart.
		EXPECT_NE(run.err.find("is not a folder inside the mod's own"), std::string::npos) << patch << ": " << run.err;
		// Compared after every value, so a failure names the one that did the damage.
		EXPECT_EQ(snapshot(mods("serpentisle")), before) << patch;
	}
}

TEST_F(Install_beside_two_mods, APatchFolderInsideTheModsOwnInstallsAndLeavesTheOthers) {
	for (const char* patch : {"__MOD_PATH__/data", "__MOD_PATH__/data/deeper", "__MOD_PATH__"}) {
		const std::string p = patch;
		// __MOD_PATH__ has 12 characters, so "__MOD_PATH__/data/deeper" leaves "/data/deeper" and
		// the folder is "good/data/deeper". Alone it stands for the mod's folder itself.
		const std::string folder = p == "__MOD_PATH__" ? "good" : "good" + p.substr(12);
		const Outcome run = install(
		    zip({Zip_entry::file("good.cfg", description(identity("SERPENT ISLE") + " <patch>" + patch + "</patch>\n")),
		         Zip_entry::folder("good/"), Zip_entry::file(folder + "/usecode", "good code")}));
		EXPECT_EQ(run.code, 0) << patch << ": " << run.err;
		std::map<std::string, std::string> now = snapshot(mods("serpentisle"));
		EXPECT_EQ(now[folder + "/usecode"], "good code") << patch;
		// Takes out good.cfg and what lies in good/, including leftovers of earlier rounds, so
		// that amod and bmod remain. The lookup above adds an empty entry if the file is missing,
		// and that goes here too.
		std::erase_if(now, [](const auto& file) { return file.first.rfind("good", 0) == 0; });
		EXPECT_EQ(now, before) << patch;
	}
}

TEST_F(Install_mod, AnEntryThatInflatesPastItsStatedSizeIsAZipBomb) {
	games({"serpentisle"});
	for (const bool deflate : {true, false}) {
		Zip_entry bomb = Zip_entry::file("mymod/patch/a", std::string(5000, 'b'), deflate);
		// The entry gives 5000 bytes but states 100. The budget is the usual one, so the bound
		// that is passed here is the entry's own stated size, and it holds for stored data as for
		// deflated.
		bomb.stated_size = 100;
		const Outcome run = install(zip(
		    {Zip_entry::file("mymod.cfg", description(identity("SERPENT ISLE"))), Zip_entry::folder("mymod/"), bomb}));
		EXPECT_EQ(run.code, -15) << (deflate ? "deflated" : "stored") << ": " << run.err;
		EXPECT_NE(run.err.find("\"mymod/patch/a\""), std::string::npos) << run.err;
		// Nothing of the entry may stay, not even the part before the bound was reached.
		EXPECT_FALSE(fs::exists(mods("serpentisle") / "mymod/patch/a"));
	}
}

TEST_F(Install_mod, ADescriptionLargerThanADescriptionCanBeIsNotRead) {
	games({"serpentisle"});
	// Eight MiB of one value in an otherwise good description, deflated to
	// a few KiB.
	const std::string body = identity("SERPENT ISLE") + " <readme>" + std::string(8u << 20, 'x') + "</readme>\n";
	// The description is well formed and has a known game, so its size, a little over 8,388,608
	// bytes, is the one reason to refuse it. The code is the -6 of a description that cannot be
	// unzipped, and the message tells the two apart.
	const Outcome run = install(zip({Zip_entry::file("mymod.cfg", description(body), true), Zip_entry::folder("mymod/"),
	                                 Zip_entry::file("mymod/patch/a", "a")}));
	EXPECT_EQ(run.code, -6) << run.err;
	EXPECT_NE(run.err.find("\"mymod.cfg\" is larger than"), std::string::npos) << run.err;
	EXPECT_FALSE(fs::exists(mods("serpentisle") / "mymod.cfg"));
}
} // namespace
