/*
 * Builds game folders that can be told apart by the identity text in their initgame archive and by
 * the checksum of their menu shapes. Game_home supplies temporary games and saves folders behind
 * path aliases and swaps the global config for a store of its own until it ends. Its add methods
 * write the archives made by the builders here. To give a file a chosen checksum, with_release_crc
 * solves for four bytes to append.
 */
#include "support/game_list_fixtures.h"

#include "files/path_aliases.h"
#include "support/archive_fixtures.h"
#include "support/save_fixtures.h"
#include "support/zip_writer.h"

#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace test_support {
namespace {
const std::array<uint32_t, 256>& crc_table() {
	static const std::array<uint32_t, 256> table = [] {
		std::array<uint32_t, 256> t{};
		for (uint32_t n = 0; n < 256; n++) {
			uint32_t c = n;
			for (int k = 0; k < 8; k++) {
				// Eight shifts work one byte value through the reflected CRC-32 polynomial. For n
				// = 128 seven shifts leave 1 and the eighth gives 0xEDB88320.
				c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			}
			t[n] = c;
		}
		return t;
	}();
	return table;
}

uint32_t crc_of_word(uint32_t word) {
	Bytes b = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
	           static_cast<uint8_t>(word >> 24)};
	return release_crc32(b);
}
} // namespace

uint32_t release_crc32(const Bytes& bytes) {
	// Starting at 0 means that an empty file has checksum 0 and that leading zero bytes change
	// nothing.
	uint32_t crc = 0;
	for (uint8_t b : bytes) {
		crc = crc_table()[(crc ^ b) & 0xFF] ^ (crc >> 8);
	}
	return crc;
}

Bytes initgame_flex(const std::string& identity) {
	// The identity lies between two other entries, so a reader has to find it by name. Here it
	// ends with byte 0x1A, in the zip form with a carriage return and line feed.
	return flex_with_slots("initgame", {flex_save_entry("npc.dat", bytes_of("npcs")),
	                                    flex_save_entry("identity", bytes_of(identity + "\x1a")),
	                                    flex_save_entry("schedule.dat", bytes_of("schedules"))});
}

Bytes initgame_zip(const std::string& identity) {
	return build_zip({Zip_entry::file("npc.dat", "npcs"), Zip_entry::file("identity", identity + "\r\n", true)});
}

Bytes mainshp_with_crc(uint32_t crc) {
	return with_release_crc(flex_with_slots("mainshp", {bytes_of("a menu shape")}), crc);
}

Bytes with_release_crc(Bytes file, uint32_t crc) {
	// With the register starting at 0 and no inversion the checksum is linear
	// in the bits: crc(file + x) = crc(file + 0000) ^ crc(x). So solve for
	// the four bytes x over GF(2), one column per bit of x.
	Bytes padded = file;
	padded.insert(padded.end(), 4, 0);
	const uint32_t want = crc ^ release_crc32(padded);
	// Four appended bytes map onto the checksum one to one, so reducing the
	// 32 single-bit images to the unit vectors gives each bit's preimage.
	std::array<std::pair<uint32_t, uint32_t>, 32> rows{};
	for (int bit = 0; bit < 32; bit++) {
		// Each row pairs a checksum with the word that produces it. Rows are only swapped or XORed
		// as whole pairs, so this stays true throughout.
		rows[static_cast<size_t>(bit)] = {crc_of_word(1u << bit), 1u << bit};
	}
	for (int bit = 31; bit >= 0; bit--) {
		const auto pivot = static_cast<size_t>(31 - bit);
		size_t found = pivot;
		while (found < 32 && !(rows[found].first & (1u << bit))) {
			found++;
		}
		if (found == 32) {
			throw std::logic_error("four bytes cannot reach every checksum");
		}
		std::swap(rows[pivot], rows[found]);
		// Clearing the bit in the rows above as well as below leaves row r with the single
		// checksum bit 31 - r, so no back substitution is needed.
		for (size_t r = 0; r < 32; r++) {
			if (r != pivot && (rows[r].first & (1u << bit))) {
				rows[r].first ^= rows[pivot].first;
				rows[r].second ^= rows[pivot].second;
			}
		}
	}
	uint32_t bits = 0;
	for (size_t r = 0; r < 32; r++) {
		// Each row now tests one wanted bit, and the XOR of the chosen words yields exactly those
		// bits.
		if (want & rows[r].first) {
			bits ^= rows[r].second;
		}
	}
	for (int k = 0; k < 4; k++) {
		// Low byte first, the order in which crc_of_word took the bits; another order would give a
		// different checksum.
		file.push_back(static_cast<uint8_t>(bits >> (8 * k)));
	}
	return file;
}

Game_home::Game_home(const std::string& settings_text) {
	std::filesystem::create_directories(dir_.path() / "games");
	std::filesystem::create_directories(dir_.path() / "saves");
	Path_aliases::set_alias("<GAMEHOME>", games());
	Path_aliases::set_alias("<SAVEHOME>", saves());
	if (!settings_text.empty()) {
		store_.parse_text(settings_text);
	}
	saved_config_ = config;
	config = &store_;
}

Game_home::~Game_home() {
	// The config pointer must leave store_ before that member is destroyed.
	config = saved_config_;
	std::vector<std::string> prefixes = {"BLACKGATE",  "PORTENOIRE",    "SCHWARZEPFORTE", "PUERTANEGRA",
	                                     "FORGEOFVIRTUE", "SERPENTISLE", "SERPENTBETA",    "ISLASERPIENTE",
	                                     "SILVERSEED", "DEMO"};
	// Besides the fixed names, the prefixes a test registered are cleared, so aliases made for its
	// games do not reach the next test.
	prefixes.insert(prefixes.end(), prefixes_.begin(), prefixes_.end());
	for (const std::string& prefix : prefixes) {
		for (const char* suffix : {"_PATH>", "_STATIC>", "_MODS>", "_PATCH>", "_SOURCE>", "_SAVEGAME>", "_GAMEDAT>"}) {
			Path_aliases::remove_alias("<" + prefix + suffix);
		}
	}
	for (const char* name : {"<GAMEHOME>", "<SAVEHOME>", "<STATIC>", "<PATCH>", "<SOURCE>", "<MODS>", "<GAMEDAT>",
	                         "<SAVEGAME>", "<ULTIMA7_STATIC>", "<SERPENT_STATIC>"}) {
		Path_aliases::remove_alias(name);
	}
}

std::string Game_home::add_game(const std::string& name, const Bytes& initgame, std::optional<uint32_t> mainshp_crc) {
	return add_game_at(games() + "/" + name, initgame, mainshp_crc);
}

std::string Game_home::add_game_at(const std::string& folder, const Bytes& initgame,
                                   std::optional<uint32_t> mainshp_crc) {
	std::filesystem::create_directories(folder + "/static");
	// The folder must lie under the temporary one and be spelled the same way, since the relative
	// path is worked out from the text alone.
	const std::filesystem::path rel = std::filesystem::path(folder).lexically_relative(dir_.path());
	dir_.write((rel / "static/initgame.dat").string(), initgame);
	// Tests whether a checksum was given, not its value, so 0 still writes the file.
	if (mainshp_crc) {
		dir_.write((rel / "static/mainshp.flx").string(), mainshp_with_crc(*mainshp_crc));
	}
	return folder;
}

std::string game_settings_text(const std::vector<Game_setting>& settings) {
	std::map<std::string, std::vector<const Game_setting*>> by_game;
	std::vector<std::string> order;
	for (const Game_setting& s : settings) {
		// The map sorts by name, so the order of first appearance is kept apart. Settings for
		// games b, a, b give one b block with two keys, then a.
		if (by_game.find(s.game) == by_game.end()) {
			order.push_back(s.game);
		}
		by_game[s.game].push_back(&s);
	}
	std::string text = "<config>\n <disk>\n  <game>\n";
	for (const std::string& game : order) {
		text += "   <" + game + ">\n";
		for (const Game_setting* s : by_game[game]) {
			text += "    <" + s->key + ">" + s->value + "</" + s->key + ">\n";
		}
		text += "   </" + game + ">\n";
	}
	return text + "  </game>\n </disk>\n</config>\n";
}
} // namespace test_support
