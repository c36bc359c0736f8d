// initgame.dat as Flex and zip archives, mod descriptions and mod zips, written by
// the fixture writers.
#include "files/path_aliases.h"
#include "gamemgr/game.h"
#include "gamemgr/game_xml.h"
#include "seeds.h"
#include "support/game_data_fixtures.h"
#include "support/game_list_fixtures.h"
#include "support/zip_writer.h"

#include <fstream>
#include <iterator>
#include <memory>

namespace {
using namespace test_support;

// The seeds come from three sources: fixture writers for the identities and mod zips, literal XML
// for the descriptions, and the engine itself for the full game configuration. Only that last one
// touches the disk, since it needs a game set up in folders, has the engine write its file and
// reads it back as bytes.
std::vector<fuzz_seeds::Seed> identities() {
	return {initgame_flex("ULTIMA7"), initgame_flex("SERPENT ISLE"), initgame_zip("FORGE"), initgame_zip("demo")};
}

std::vector<fuzz_seeds::Seed> descriptions() {
	// Between them the two descriptions use both path placeholders, alone and joined, and give the
	// required version once as plain 2.10.0 and once in a form with a hex prefix, an underscore
	// and trailing letters.
	return {fuzz_seeds::of_text("<mod_info>\n <mod_title>Keyring</mod_title>\n"
	                            " <display_string>Keyring Mod</display_string>\n"
	                            " <required_version>2.10.0</required_version>\n"
	                            " <patch>__MODS__/__MOD_PATH__</patch>\n"
	                            " <skip_splash>yes</skip_splash>\n</mod_info>\n"),
	        fuzz_seeds::of_text("<mod_info>\n <gamedat_path>__MOD_PATH__/gd</gamedat_path>\n"
	                            " <savegame_path>__MODS__/s</savegame_path>\n"
	                            " <required_version>0x2_012.1CVS</required_version>\n</mod_info>\n")};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_game_identity, identities);
LNTF_FUZZ_SEEDS(fuzz_mod_description, descriptions);

namespace {
std::vector<fuzz_seeds::Seed> mod_zips() {
	using test_support::Zip_entry;
	// Shared by both zips. It names no patch folder, so in the first zip nothing in the
	// description points to mymod/patch.
	const std::string cfg = "<mod_info>\n <required_version>2.10.0</required_version>\n"
	                        " <game_identity>SERPENT ISLE</game_identity>\n</mod_info>\n";
	// The first zip holds one mod and a stray file at the root. The second holds two mods: a.cfg
	// names its own data folder, which appears only through the file inside it, and b.CFG has an
	// upper-case extension and an empty folder.
	return {test_support::build_zip({Zip_entry::file("mymod.cfg", cfg), Zip_entry::folder("mymod/"),
	                                 Zip_entry::folder("mymod/patch/"),
	                                 Zip_entry::file("mymod/patch/usecode", std::string(200, 'u'), true),
	                                 Zip_entry::file("readme.txt", "root")}),
	        test_support::build_zip({Zip_entry::file("a.cfg", "<mod_info>\n <patch>__MOD_PATH__/data</patch>\n</mod_info>\n"),
	                                 Zip_entry::folder("a/"), Zip_entry::file("a/data/initgame.dat", "x"),
	                                 Zip_entry::file("b.CFG", cfg), Zip_entry::folder("b/")})};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_mod_zip, mod_zips);

namespace {
// orvangame.xml as the engine writes it from Serpent Isle's built-in tables,
// and a small one replacing a few entries.
std::vector<fuzz_seeds::Seed> game_configs() {
	// The small handwritten configuration goes in first, so there is a seed even if the engine's
	// file cannot be read.
	std::vector<fuzz_seeds::Seed> seeds{
	    fuzz_seeds::of_text("<Game_config>\n <resources>\n  <palettes>\n   <0>\n    <num>4</num>\n   </0>\n"
	                        "  </palettes>\n  <files>\n   <gameflx>mine.flx</gameflx>\n  </files>\n </resources>\n"
	                        " <shapes>\n  <gumps>\n   <check>77</check>\n  </gumps>\n </shapes>\n</Game_config>\n")};
	// Has to come before the front end is built and stay alive until the file is read, as the game
	// and the <PATCH> path depend on these folders.
	const test_support::Game_folders folders(SERPENT_ISLE);
	const std::unique_ptr<Game> builtin = test_support::builtin_front_end(SERPENT_ISLE);
	write_game_xml(builtin.get());
	std::ifstream in(Path_aliases::expand_path("<PATCH>/orvangame.xml"), std::ios::binary);
	// The extra parentheses around the first iterator keep this from being parsed as a function
	// declaration.
	const fuzz_seeds::Seed written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// A file that failed to open also ends up here as an empty seed, and is left out rather than
	// reported.
	if (!written.empty()) {
		seeds.push_back(written);
	}
	return seeds;
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_game_config, game_configs);
