/*
 * Finds the games the settings know of, works out which release each one is, and gives every
 * accepted game and mod its own set of path aliases. Building a Game_list constructs one
 * ModManager per name; that reads the identity and a checksum, picks a row of the release table
 * and registers aliases under the row's prefix. A mod added later inherits these values and
 * registers aliases under the prefix plus its title, so the game's aliases must exist first.
 * apply_paths finally points the generic aliases at the chosen set. The alias table and the global
 * settings are the state shared by all of them.
 */
#include "gamemgr/modmgr.h"

#include "conf/config_store.h"
#include "files/crc.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/game_identity.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>

Game_list* game_list = nullptr;

namespace {
const std::string game_key_root = "config/disk/game/";

// The engine's settings, or an empty tree while there are none (a tool or a
// test that builds a list before reading any).
const Config_store& settings() {
	// A static, so that the returned reference stays valid after the call. The pointer is tested
	// on each call, so settings loaded later are picked up.
	static const Config_store empty;
	return config != nullptr ? *config : empty;
}

std::string setting(const std::string& key, const std::string& default_value) {
	std::string value;
	settings().get_string(key, value, default_value);
	return value;
}

// The prefix "BLACKGATE" with "_MODS" gives "<BLACKGATE_MODS>".
std::string alias(const std::string& prefix, const char* suffix) {
	return "<" + prefix + suffix + ">";
}

void make_folder(const std::string& name) {
	make_directory(name, 0755, false);
}

// Reads one number the way strtol does with base 0: blanks and a sign, then
// "0x" for hexadecimal, a leading 0 for octal, else decimal. Without a digit
// nothing is taken, not even the blanks. Never reads past the text.
int64_t read_auto_base(std::string_view text, size_t& pos) {
	// Works on a copy, so that a text without a number leaves the caller's position where it was.
	size_t p = pos;
	while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) {
		++p;
	}
	bool negative = false;
	if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
		negative = text[p] == '-';
		++p;
	}
	int base = 10;
	// The "0x" counts as a prefix only when a hexadecimal digit follows. In "0xR" the zero alone
	// is the number and the position stops at the "x".
	if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') && p + 2 < text.size() &&
	    std::isxdigit(static_cast<unsigned char>(text[p + 2]))) {
		base = 16;
		p += 2;
	} else if (p < text.size() && text[p] == '0') {
		// The zero is not skipped: it is a valid octal digit, so a plain "0" still reads as a
		// number. "010" gives 8.
		base = 8;
	}
	// Letters are given values up to 35 and the base then rejects those too large, so -1 marks the
	// end of the number in every base.
	const auto digit = [base](char c) -> int {
		int d = -1;
		if (c >= '0' && c <= '9') {
			d = c - '0';
		} else if (c >= 'a' && c <= 'z') {
			d = c - 'a' + 10;
		} else if (c >= 'A' && c <= 'Z') {
			d = c - 'A' + 10;
		}
		return d >= 0 && d < base ? d : -1;
	};
	if (p >= text.size() || digit(text[p]) < 0) {
		return 0;
	}
	// The cap keeps long digit strings from overflowing: with a base of at most 16, the next step
	// stays near 2^44, well inside 64 bits. Digits past the cap are still consumed, so the
	// position ends behind the whole number.
	constexpr int64_t limit = int64_t{1} << 40;
	int64_t value = 0;
	while (p < text.size() && digit(text[p]) >= 0) {
		value = std::min(limit, value * base + digit(text[p]));
		++p;
	}
	pos = p;
	return negative ? -value : value;
}

// A version split for comparison: "1.2.3cvs" becomes 1, 2, 3 and the suffix "CVS". Numbers the
// text lacks are 0.
struct Version {
	std::array<int64_t, 3> numbers{};
	std::string suffix;
};

Version read_version(std::string_view text) {
	Version v;
	size_t pos = 0;
	for (size_t i = 0; i < 3; ++i) {
		v.numbers[i] = read_auto_base(text, pos);
		// The one character behind each of the first two numbers is dropped, whatever it is.
		// Nothing is dropped behind the third, since the suffix starts there.
		if (i < 2 && pos < text.size()) {
			++pos;
		}
	}
	// The position never exceeds the length, so substr cannot throw; at the end it gives an empty
	// suffix.
	v.suffix = to_upper_copy(text.substr(pos));
	return v;
}

// Replaces the first occurrence of a tag only.
void replace_first(std::string& text, const std::string& tag, const std::string& with) {
	const size_t at = text.find(tag);
	if (at != std::string::npos) {
		text.replace(at, tag.size(), with);
	}
}

// The comparison is exact: "Yes" or "1" counts as false.
bool option_true(const std::string& value) {
	return value == "yes" || value == "true";
}

// A mod's title names its folders: it may not climb out of them.
std::string title_refusal(const std::string& title) {
	if (title.empty()) {
		return "its title is empty";
	}
	// The title is pasted into paths as one folder name, so it must stay a single component. The
	// colon is refused too because it ends a drive name on Windows.
	if (title.find_first_of("/\\:") != std::string::npos) {
		return "its title holds a folder separator";
	}
	// With separators ruled out, these two are the remaining names that do not stand for a folder
	// of their own. An empty answer below means the title is accepted.
	if (title == ".." || title == ".") {
		return "its title names a folder outside the game's";
	}
	return {};
}

// Whether a path, taken lexically, lies in one of the folders.
bool lies_within(const std::string& path, const std::vector<std::string>& folders) {
	namespace fs = std::filesystem;
	// Purely textual, so the folders need not exist yet; symbolic links are not followed.
	const fs::path p = fs::path(path).lexically_normal();
	for (const std::string& f : folders) {
		// An empty base would count as the parent of relative paths and let them through.
		if (f.empty()) {
			continue;
		}
		const fs::path base = fs::path(f).lexically_normal();
		// "/g/mods/a/../../x" normalizes to "/g/x", which relative to "/g/mods" is "../x" and so
		// lies outside. The folder itself gives "." and counts as inside. The result is empty when
		// one path is absolute and the other is not.
		const fs::path rel = p.lexically_relative(base);
		if (!rel.empty() && *rel.begin() != "..") {
			return true;
		}
	}
	return false;
}

// One known release: the checksum of mainshp.flx that tells it apart from others of the same
// identity, and the values ModManager takes over from the row. The prefix starts the names of the
// game's aliases.
struct Release {
	uint32_t crc;
	int32_t type;
	int32_t language;
	bool expansion;
	bool beta;
	const char* prefix;
	const char* title;
};

// The releases each identity can be, the first row the guess for a
// checksum no row names.
struct Identity_rows {
	// Must equal the identity read from initgame.dat exactly. The label serves the warning about
	// an unknown checksum, and the rows may not be empty, because the first is taken without a
	// test.
	const char* identity;
	const char* label;
	std::vector<Release> rows;
};

const std::vector<Identity_rows>& release_table() {
	static const std::vector<Identity_rows> table = {
	    {"ULTIMA7",
	     "Black Gate",
	     {{0xAFC35523, 1, 0, false, false, "BLACKGATE", "ULTIMA VII\nTHE BLACK GATE"},
	      {0x36AF707F, 1, 1, false, false, "PORTENOIRE", "ULTIMA VII\nLA PORTE NOIRE"},
	      {0x157CA514, 1, 2, false, false, "SCHWARZEPFORTE", "ULTIMA VII\nDIE SCHWARZE PFORTE"},
	      {0x6D7B7323, 1, 3, false, false, "PUERTANEGRA", "ULTIMA VII\nLA PUERTA NEGRA"}}},
	    {"FORGE",
	     "Forge of Virtue",
	     {{0x8A74C26B, 1, 0, true, false, "FORGEOFVIRTUE", "ULTIMA VII\nTHE FORGE OF VIRTUE"}}},
	    {"SERPENT ISLE",
	     "Serpent Isle",
	     {{0xF98F5F3E, 2, 0, false, false, "SERPENTISLE", "ULTIMA VII PART 2\nSERPENT ISLE"},
	      {0xDBDC2676, 2, 0, false, true, "SERPENTBETA", "ULTIMA VII PART 2\nSERPENT ISLE BETA"},
	      {0x96F66A7A, 2, 3, false, false, "ISLASERPIENTE", "ULTIMA VII PART 2\nLA ISLA SERPIENTE"}}},
	    {"SILVER SEED",
	     "Silver Seed",
	     {{0x3E18F9A0, 2, 0, true, false, "SILVERSEED", "ULTIMA VII PART 2\nTHE SILVER SEED"}}},
	};
	return table;
}

// These names are tried even when the settings do not mention them, and before any others, which
// gives them the first claim on prefixes and on the slots of Game_list.
const char* const default_game_names[] = {"blackgate", "forgeofvirtue", "serpentisle",
                                          "silverseed", "serpentbeta",   "demo"};
} // namespace

bool mod_version_ok(std::string_view required) {
	// A mod that states no version, or this one, is treated as incompatible.
	if (required.empty() || required == "0.0.00R") {
		return false;
	}
	const Version need = read_version(required);
	const Version have = read_version(engine_version_text);
	for (size_t i = 0; i < 3; ++i) {
		// The first number that differs decides: a mod needing 1.4.9 runs on 1.6.0, because 4 is
		// less than 6 and the 9 is not looked at.
		if (need.numbers[i] != have.numbers[i]) {
			return need.numbers[i] < have.numbers[i];
		}
	}
	// With equal numbers, the one refused pairing is a mod that needs "CVS" on an engine marked
	// "R". Other suffixes make no difference.
	return !(need.suffix == "CVS" && have.suffix == "R");
}

void warn_unknown_crc(uint32_t crc, const char* label) {
	// The stream is set back to decimal, or later numbers written to it would come out in
	// hexadecimal.
	std::cerr << "Warning: Unknown CRC for mainshp.flx: 0x" << std::hex << crc << std::dec << std::endl;
	std::cerr << "Note: Guessing hacked " << label << std::endl;
}

void BaseGameInfo::apply_paths() const {
	using namespace Path_aliases;
	clone_alias("<STATIC>", alias(alias_prefix, "_STATIC"));
	clone_alias("<MODS>", alias(alias_prefix, "_MODS"));
	// The static and mods folders above belong to the game, whereas those below belong to the mod
	// when there is one. Prefix "BLACKGATE" and title "abc" lead to "<BLACKGATE_ABC_PATCH>". The
	// form must match the one set_mod_paths registers.
	const std::string p = mod_title.empty() ? alias_prefix : alias_prefix + "_" + to_upper_copy(mod_title);
	clone_alias("<GAMEDAT>", alias(p, "_GAMEDAT"));
	clone_alias("<SAVEGAME>", alias(p, "_SAVEGAME"));
	// clone_alias removes the generic alias when the source is undefined,
	// which is what an undefined patch or source folder asks for.
	clone_alias("<PATCH>", alias(p, "_PATCH"));
	clone_alias("<SOURCE>", alias(p, "_SOURCE"));
	// The folders are named by the generic aliases, so this has to come after the aliases have
	// been set.
	if (game_type != 4) {
		make_folder("<SAVEGAME>");
		make_folder("<GAMEDAT>");
	}
}

// Reads the mod's description and registers its aliases. The game's own aliases must already be
// defined under the prefix, because the default folders and the check on configured ones are built
// from them.
ModInfo::ModInfo(int32_t type, int32_t language, const std::string& config, const std::string& mod,
                 const std::string& prefix, bool expansion, bool beta, bool edit, const std::string& description)
    : BaseGameInfo(type, language, expansion, beta), description_file(description) {
	config_name = config;
	alias_prefix = prefix;
	editing = edit;
	Config_store tree("modinfo");
	// Without a description the tree stays empty and the defaults below apply throughout.
	if (!description.empty()) {
		tree.read_config_file(description, "modinfo");
	}
	const auto get = [&tree](const char* key, const std::string& default_value) {
		std::string value;
		tree.get_string(std::string("mod_info/") + key, value, default_value);
		return value;
	};
	mod_title = get("mod_title", mod);
	menu_title = get("display_string", mod + "\n(no description)");
	version_ok = mod_version_ok(get("required_version", ""));
	codepage = get("codepage", "ASCII");
	refusal = title_refusal(mod_title);
	// Leaves before an alias is set or a folder is made from the title. Such an object is
	// incomplete, so add_mod tests the refusal and drops it.
	if (!refusal.empty()) {
		return;
	}
	const std::string mods = alias(prefix, "_MODS");
	const std::string saves = alias(prefix, "_SAVEGAME");
	const std::string patch_default = mods + "/" + mod_title + "/patch";
	// Fills in the tags and checks the result. For title "abc" under "BLACKGATE", a patch value of
	// "__MOD_PATH__/data" becomes "<BLACKGATE_MODS>/abc/data". A value outside the allowed folders
	// is replaced by the default with a warning, so the mod still loads.
	const auto folder = [&](const char* key, const std::string& default_value, const std::string& mods_tag,
	                        const std::string& mod_path_tag) {
		std::string value = get(key, default_value);
		replace_first(value, "__MODS__", mods_tag);
		replace_first(value, "__MOD_PATH__", mod_path_tag);
		const std::vector<std::string> allowed = {Path_aliases::expand_path(alias(prefix, "_PATH")),
		                                          Path_aliases::expand_path(mods), Path_aliases::expand_path(saves)};
		// The expanded form is checked, since an alias or a ".." may lead elsewhere, but the value
		// is returned unexpanded; set_mod_paths expands it.
		if (!lies_within(Path_aliases::expand_path(value), allowed)) {
			std::cerr << "Mod '" << mod_title << "': the folder '" << value << "' of " << key
			          << " lies outside the game's folders; using '" << default_value << "'" << std::endl;
			value = default_value;
		}
		return value;
	};
	const std::string mod_saves = saves + "/mods";
	const std::string patch = folder("patch", patch_default, mods, mods + "/" + mod_title);
	// Shares the default of the patch folder, so a mod that names neither has both aliases on one
	// folder.
	const std::string source = folder("source", patch_default, mods, mods + "/" + mod_title);
	// For the two save folders the tags stand for places below the game's save folder, not below
	// its mods folder.
	const std::string gamedat =
	    folder("gamedat_path", mod_saves + "/" + mod_title + "/gamedat", mod_saves, mod_saves + "/" + mod_title);
	const std::string savegame =
	    folder("savegame_path", mod_saves + "/" + mod_title, mod_saves, mod_saves + "/" + mod_title);
	set_mod_paths(patch, source, gamedat, savegame);
	const auto option = [&tree](const char* key, bool& value, bool& set) {
		const std::string path = std::string("mod_info/") + key;
		// Whether the key exists is kept apart from its value, so that an explicit "no" can be
		// told from a missing option. A missing one leaves the value untouched.
		set = tree.has_key(path);
		if (set) {
			std::string text;
			tree.get_string(path, text, "");
			value = option_true(text);
		}
	};
	option("skip_splash", skip_splash, skip_splash_set);
	option("menu_endgame", menu_endgame, menu_endgame_set);
	option("menu_credits", menu_credits, menu_credits_set);
	option("menu_quotes", menu_quotes, menu_quotes_set);
	option("show_display_string", show_display_string, show_display_string_set);
	option("force_digital_music", force_digital_music, force_digital_music_set);
	game_identity = get("game_identity", "");
}

bool ModInfo::get_config(Config_store*& tree, std::string& root) const {
	// A new tree that is not kept here: it passes to the caller, and the answer true sets it apart
	// from the shared settings ModManager hands out with false.
	tree = new Config_store("modinfo");
	if (!description_file.empty()) {
		tree->read_config_file(description_file, "modinfo");
	}
	root = "mod_info/";
	return true;
}

void ModInfo::set_mod_paths(const std::string& patch, const std::string& source, const std::string& gamedat,
                            const std::string& savegame) {
	using namespace Path_aliases;
	const std::string s = alias_prefix + "_" + to_upper_copy(mod_title);
	set_alias(alias(s, "_PATCH"), expand_path(patch));
	set_alias(alias(s, "_SOURCE"), expand_path(source));
	const std::string saves = alias(alias_prefix, "_SAVEGAME") + "/mods";
	// Parents come first, as the default gamedat and savegame folders lie below them.
	make_folder(saves);
	make_folder(saves + "/" + mod_title);
	set_alias(alias(s, "_GAMEDAT"), expand_path(gamedat));
	make_folder(alias(s, "_GAMEDAT"));
	set_alias(alias(s, "_SAVEGAME"), expand_path(savegame));
	make_folder(alias(s, "_SAVEGAME"));
}

ModManager::ModManager(const std::string& name, const std::string& title, bool use_builtin_title, bool silent) {
	config_name = name;
	const std::string key = game_key_root + name;
	// Each default builds on the value before it, so setting just the path moves the static folder
	// along with it.
	const std::string folder = setting(key + "/path", Path_aliases::expand_path("<GAMEHOME>") + "/" + name);
	const std::string static_folder = setting(key + "/static_path", folder + "/static");
	codepage = setting(key + "/codepage", "ASCII");
	editing = setting(key + "/editing", "no") == "yes";
	if (!silent) {
		std::cout << "Looking for '" << name << "' at '" << folder << "'... " << std::flush;
	}
	const std::string initgame = static_folder + "/initgame.dat";
	data_found = file_exists(initgame);
	try {
		identity = read_game_identity(initgame, name);
	} catch (const file_read_exception& e) {
		// One unreadable identity must not keep every other game from
		// starting: the archive counts as one without that entry.
		std::cerr << e.what() << std::endl;
		identity = "*";
	}
	// Kept because the identity may be overwritten below, after which a demo could no longer be
	// told from a development game.
	const std::string read_identity = identity;
	const auto known = [](const std::string& id) {
		for (const Identity_rows& rows : release_table()) {
			if (id == rows.identity) {
				return true;
			}
		}
		return false;
	};
	if (data_found) {
		if (!known(identity)) {
			identity = "DEVEL GAME";
		}
		if (!silent) {
			std::cout << (read_identity == "demo" ? "found DEMO game with identity '" : "found game with identity '")
			          << identity << "'" << std::endl;
		}
	} else {
		// An original game needs its data file. Any other name counts as a development game as
		// soon as its folder exists, so that a new game can be started from an empty folder.
		bool original = false;
		for (const char* n : {"blackgate", "forgeofvirtue", "serpentbeta", "serpentisle", "silverseed"}) {
			original = original || name == n;
		}
		if (file_exists(folder) && !original) {
			identity = "DEVEL GAME";
			if (!silent) {
				std::cout << "found game with identity '" << identity << "'" << std::endl;
			}
		} else {
			if (!silent) {
				std::cout << "but it wasn't there." << std::endl;
			}
			// Leaves the object without a prefix, titles or aliases.
			return;
		}
	}
	const uint32_t crc = file_crc32((static_folder + "/mainshp.flx").c_str(), true);
	std::string builtin_title;
	bool matched = false;
	for (const Identity_rows& rows : release_table()) {
		if (identity != rows.identity) {
			continue;
		}
		// The first row stands unless a checksum matches, so a modified mainshp.flx still yields a
		// usable game.
		const Release* release = &rows.rows.front();
		bool listed = false;
		for (const Release& r : rows.rows) {
			if (r.crc == crc) {
				release = &r;
				listed = true;
				break;
			}
		}
		if (!listed && !silent) {
			warn_unknown_crc(crc, rows.label);
		}
		game_type = release->type;
		game_language = release->language;
		has_expansion = release->expansion;
		is_beta = release->beta;
		alias_prefix = release->prefix;
		builtin_title = release->title;
		matched = true;
		break;
	}
	// Reached by "DEVEL GAME", which has no row in the table. Putting the name into the prefix
	// keeps several development games apart.
	if (!matched) {
		game_type = 3;
		if (read_identity == "demo") {
			alias_prefix = "DEMO";
			builtin_title = "ORVAN\nDEMO GAME";
		} else {
			alias_prefix = "DEVEL" + to_upper_copy(name);
			builtin_title = title;
		}
	}
	// An earlier game already holds this prefix, as with a second copy of the same release. The
	// configured name takes its place, or the first game's aliases would be overwritten.
	if (Path_aliases::is_defined(alias(alias_prefix, "_STATIC"))) {
		alias_prefix = to_upper_copy(name);
	}
	menu_title = use_builtin_title ? builtin_title : title;
	set_game_paths(name, folder, static_folder);
	clear_mods();
}

bool ModManager::get_config(Config_store*& tree, std::string& root) const {
	tree = config;
	root = game_key_root + config_name + "/";
	return false;
}

ModInfo* ModManager::get_mod(const std::string& name) {
	const int index = find_mod_index(name);
	// Points into the list, so it should not be kept across a change to the list.
	return index < 0 ? nullptr : &mod_list[static_cast<size_t>(index)];
}

int ModManager::find_mod_index(const std::string& name) const {
	for (size_t i = 0; i < mod_list.size(); ++i) {
		if (mod_list[i].get_mod_title() == name) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

ModInfo* ModManager::find_mod(const std::string& name, bool check_version) {
	ModInfo* mod = get_mod(name);
	if (mod == nullptr) {
		std::cerr << "Mod '" << name << "' not found." << std::endl;
		return nullptr;
	}
	// A caller that passes false gets the mod even when its version does not fit.
	if (check_version && !mod->is_version_ok()) {
		std::cerr << "Mod '" << name << "' is not compatible with this version of Orvan." << std::endl;
		return nullptr;
	}
	return mod;
}

bool ModManager::add_mod(const std::string& name, const std::string& description) {
	ModInfo mod(game_type, game_language, config_name, name, alias_prefix, has_expansion, is_beta, editing,
	            description);
	if (!mod.get_refusal().empty()) {
		std::cerr << "Mod '" << name << "' refused: " << mod.get_refusal() << std::endl;
		return false;
	}
	mod_list.push_back(std::move(mod));
	// Comes after the constructor has registered the mod's aliases. A refused mod registers none
	// and returns earlier.
	Path_aliases::save_current();
	return true;
}

void ModManager::set_game_paths(const std::string& name, const std::string& folder,
                                const std::string& static_folder) {
	using namespace Path_aliases;
	const std::string key = game_key_root + name;
	// ModInfo reads this alias when it checks a mod's folders, so it is needed even though
	// apply_paths does not use it.
	set_alias(alias(alias_prefix, "_PATH"), folder);
	set_alias(alias(alias_prefix, "_STATIC"), static_folder);
	set_alias(alias(alias_prefix, "_MODS"), setting(key + "/mods", folder + "/mods"));
	set_alias(alias(alias_prefix, "_PATCH"), setting(key + "/patch", folder + "/patch"));
	set_alias(alias(alias_prefix, "_SOURCE"), setting(key + "/source", folder + "/source"));
	setup_save_paths(name, folder);
}

void ModManager::setup_save_paths(const std::string& name, const std::string&) {
	using namespace Path_aliases;
	const std::string key = game_key_root + name;
	const std::string saves = expand_path("<SAVEHOME>") + "/" + name;
	set_alias(alias(alias_prefix, "_SAVEGAME"), setting(key + "/savegame_path", saves));
	make_folder(alias(alias_prefix, "_SAVEGAME"));
	// The default follows the standard save folder, not the configured one: setting savegame_path
	// alone does not move gamedat.
	set_alias(alias(alias_prefix, "_GAMEDAT"), setting(key + "/gamedat_path", saves + "/gamedat"));
	make_folder(alias(alias_prefix, "_GAMEDAT"));
}

Game_list::Game_list(bool silent) {
	std::vector<std::string> names(std::begin(default_game_names), std::end(default_game_names));
	for (const std::string& child : settings().list_child_keys("config/disk/game")) {
		bool is_default = false;
		for (const char* d : default_game_names) {
			is_default = is_default || child == d;
		}
		// The default names are already in the list; adding them again would build the same game
		// twice.
		if (!is_default) {
			names.push_back(child);
		}
	}
	for (const std::string& name : names) {
		const std::string builtin = to_upper_copy(name) + "\nMissing Title";
		const std::string title = setting(game_key_root + name + "/title", builtin);
		// A title equal to the placeholder means none was configured, so the release's own title
		// is used. A development game has no such title and shows the placeholder.
		ModManager game(name, title, title == builtin, silent);
		if (!game.is_data_found() && !game.is_editing()) {
			continue;
		}
		games.push_back(std::move(game));
		// Valid until the next push_back, so the slots below store indexes rather than pointers.
		const ModManager& g = games.back();
		const int index = static_cast<int>(games.size()) - 1;
		// The first game of a kind takes the slot; later ones are reachable through the list
		// alone.
		const auto claim = [index](int& slot) {
			if (slot < 0) {
				slot = index;
			}
		};
		switch (g.get_game_type()) {
		case 1:
			claim(g.have_expansion() ? forge_of_virtue : black_gate);
			break;
		case 2:
			// Tested before the expansion flag, so a beta cannot take the slot of the finished
			// game.
			if (g.is_si_beta()) {
				claim(serpent_beta);
			} else {
				claim(g.have_expansion() ? silver_seed : serpent_isle);
			}
			break;
		case 3:
			claim(devel_game);
			break;
		default:
			break;
		}
	}
	// Defined up front so that both names still resolve when no game of the group is found;
	// report_game replaces them.
	Path_aliases::set_alias("<ULTIMA7_STATIC>", ".");
	Path_aliases::set_alias("<SERPENT_STATIC>", ".");
	report_game(get_bg(), "orvan_bg.flx", "Black Gate", "blackgate", "ULTIMA7", silent);
	// Shares its group with the call before, and the later one sets the alias last. The same holds
	// for Silver Seed after Serpent Isle.
	report_game(get_fov(), "orvan_bg.flx", "Forge of Virtue", "forgeofvirtue", "ULTIMA7", silent);
	report_game(get_si(), "orvan_si.flx", "Serpent Isle", "serpentisle", "SERPENT", silent);
	report_game(get_ss(), "orvan_si.flx", "Silver Seed", "silverseed", "SERPENT", silent);
	Path_aliases::save_current();
}

void Game_list::report_game(const ModManager* game, const char* data_file, const char* label, const char* key,
                            const char* group, bool silent) {
	const std::string n = to_upper_copy(key);
	if (game == nullptr) {
		if (!silent) {
			// An alias no game defined is shown as written, not as a path.
			const std::string folder = alias(n, "_STATIC") + "/";
			std::cout << label << "   : not found ("
			          << (Path_aliases::is_defined(alias(n, "_STATIC")) ? Path_aliases::expand_path(folder) : folder)
			          << ")" << std::endl;
		}
		return;
	}
	if (!silent) {
		std::cout << label << "   : found" << std::endl;
	}
	// Stands before the return for silent runs because it is more than reporting: the group's
	// alias is needed either way.
	Path_aliases::clone_alias(alias(group, "_STATIC"), alias(n, "_STATIC"));
	if (silent) {
		return;
	}
	const std::string file(data_file);
	if ((Path_aliases::is_defined("<BUNDLE>") && file_exists("<BUNDLE>/" + file)) || file_exists("<DATA>/" + file)) {
		std::cout << file << " : found" << std::endl;
	} else {
		std::cout << file << " : not found (" << Path_aliases::expand_path("<DATA>/" + file) << ")" << std::endl;
	}
}

ModManager* Game_list::find_game(const std::string& name) {
	const int index = find_game_index(name);
	return index < 0 ? nullptr : &games[static_cast<size_t>(index)];
}

int Game_list::find_game_index(const std::string& name) const {
	for (size_t i = 0; i < games.size(); ++i) {
		if (games[i].get_config_name() == name) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

void Game_list::add_game(const std::string& name, const std::string& title) {
	// Unlike the constructor, this keeps the game even when no data was found, leaves the slots
	// alone and uses the given title as it is.
	games.emplace_back(name, title, false, false);
	Path_aliases::save_current();
}
