/*
 * Chooses, from the font setting and the game, the archive entry and spacing that each named font
 * is registered with, and separately loads the message texts in the language that applies. The
 * setting selects one Font_files value, and the rows of font_rows that match both the game and the
 * setting are turned into registry entries by add_row. Both registering functions end in
 * register_rows, which drops the game's display fonts before it adds any. Everything except
 * register_game_fonts reads the process-wide game values, so those must be set before fonts,
 * messages or language are asked for.
 */
#include "gamemgr/game_fonts.h"

#include "conf/config_store.h"
#include "gamemgr/game.h"
#include "shapes/engine_archive.h"
#include "shapes/font_map.h"
#include "shapes/font_registry.h"
#include "shapes/fonts_vga_file.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"

#include <array>
#include <cctype>
#include <string>

namespace {
// game_fonts stands for whichever file font_files picked for the setting; the other sources name a
// fixed file whatever the setting is.
enum class Font_source { game_fonts, mainshp, endgame, intro, orvan_original };
// A replacement row applies under "original" and "serif", an other row under any remaining
// setting, and a both row under all of them.
enum class Setting_kind { both, replacement, other };
// The vertical spacing that depends on the setting and the game.
constexpr int late_spacing = 1000;

struct Font_row {
	const char* name;
	int game; // 0: every game
	Setting_kind kind;
	Font_source source;
	int entry;
	int hor;
	int ver;
};

// A name may have several rows, but the game and kind filters let at most one through for each
// name. Keep it so when adding rows: add_row removes the name first, so of two matching rows the
// later would win.
constexpr std::array<Font_row, 21> font_rows{{
    {"SMALL_BLACK_FONT", 0, Setting_kind::both, Font_source::game_fonts, 2, 0, 1},
    {"TINY_BLACK_FONT", 0, Setting_kind::both, Font_source::game_fonts, 4, 0, 1},
    {"NORMAL_FONT", BLACK_GATE, Setting_kind::both, Font_source::game_fonts, 0, -1, 1},
    {"MENU_FONT", BLACK_GATE, Setting_kind::replacement, Font_source::game_fonts, 16, 1, 1},
    {"GUARDIAN_FONT", BLACK_GATE, Setting_kind::replacement, Font_source::game_fonts, 11, -2, 1},
    {"END2_FONT", BLACK_GATE, Setting_kind::replacement, Font_source::game_fonts, 12, -1, 1},
    {"END3_FONT", BLACK_GATE, Setting_kind::replacement, Font_source::game_fonts, 13, -2, late_spacing},
    {"ORVAN_END_FONT", BLACK_GATE, Setting_kind::replacement, Font_source::game_fonts, 14, -2, late_spacing},
    {"MENU_FONT", BLACK_GATE, Setting_kind::other, Font_source::mainshp, 9, 1, 1},
    {"GUARDIAN_FONT", BLACK_GATE, Setting_kind::other, Font_source::mainshp, 3, -2, 1},
    {"END2_FONT", BLACK_GATE, Setting_kind::other, Font_source::endgame, 4, -1, 1},
    {"END3_FONT", BLACK_GATE, Setting_kind::other, Font_source::endgame, 5, -2, 1},
    {"ORVAN_END_FONT", BLACK_GATE, Setting_kind::other, Font_source::game_fonts, 0, -2, 1},
    {"ORVAN_AT_FONT", BLACK_GATE, Setting_kind::other, Font_source::orvan_original, 14, -2, 1},
    {"MENU_FONT", SERPENT_ISLE, Setting_kind::replacement, Font_source::game_fonts, 17, 1, 1},
    {"SIINTRO_FONT", SERPENT_ISLE, Setting_kind::replacement, Font_source::game_fonts, 15, 0, late_spacing},
    {"ORVAN_END_FONT", SERPENT_ISLE, Setting_kind::replacement, Font_source::game_fonts, 14, -2, late_spacing},
    {"MENU_FONT", SERPENT_ISLE, Setting_kind::other, Font_source::mainshp, 9, 1, 1},
    {"SIINTRO_FONT", SERPENT_ISLE, Setting_kind::other, Font_source::intro, 14, 0, -5},
    {"ORVAN_END_FONT", SERPENT_ISLE, Setting_kind::other, Font_source::game_fonts, 0, -2, 1},
    {"ORVAN_AT_FONT", SERPENT_ISLE, Setting_kind::other, Font_source::orvan_original, 14, -2, 1},
}};

// Lists each Black Gate name that depends on the setting, even those with no replacement row.
// ORVAN_AT_FONT is one: going from "disabled" to "serif" would leave it registered if it were not
// removed through this list.
constexpr std::array<const char*, 6> bg_display_fonts{"MENU_FONT",  "GUARDIAN_FONT",  "END2_FONT",
                                                      "END3_FONT",  "ORVAN_END_FONT", "ORVAN_AT_FONT"};
constexpr std::array<const char*, 4> si_display_fonts{"MENU_FONT", "SIINTRO_FONT", "ORVAN_END_FONT", "ORVAN_AT_FONT"};

std::string lower_setting(const char* key, const char* fallback) {
	std::string value = fallback;
	// Without a configuration the fallback is used, and it is lower-cased like a configured value.
	if (config != nullptr) {
		config->get_string(key, value, fallback);
	}
	for (char& c : value) {
		// The cast to unsigned char is needed because std::tolower is undefined for negative
		// values, which a plain char above 127 may have.
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return value;
}

// The game font file of the setting, its patch and the late spacing.
struct Font_files {
	File_spec base;
	File_spec patch;
	int late;
};

// The late spacing goes to the rows marked late_spacing. Under "serif" Black Gate's END3_FONT gets
// 0 and Serpent Isle's SIINTRO_FONT gets -5; under "original" they get -5 and -10.
Font_files font_files(const std::string& setting, int which) {
	const bool bg = which == BLACK_GATE;
	if (setting == "serif") {
		return {File_spec(engine_archive_path(), 30), File_spec("<PATCH>/fonts_serif.vga"), bg ? 0 : -5};
	}
	if (setting == "disabled") {
		return {File_spec("<STATIC>/fonts.vga"), File_spec("<PATCH>/fonts.vga"), bg ? -5 : -10};
	}
	return {File_spec(engine_archive_path(), 29), File_spec("<PATCH>/fonts_original.vga"), bg ? -5 : -10};
}

void add_row(const Font_row& row, const Font_files& files) {
	File_spec spec = files.base;
	File_spec patch = files.patch;
	switch (row.source) {
	case Font_source::game_fonts:
		break;
	case Font_source::mainshp:
		spec = File_spec("<STATIC>/mainshp.flx");
		patch = File_spec("<PATCH>/mainshp.flx");
		break;
	case Font_source::endgame:
		spec = File_spec("<STATIC>/endgame.dat");
		patch = File_spec("<PATCH>/endgame.dat");
		break;
	case Font_source::intro:
		spec = File_spec("<STATIC>/intro.dat");
		patch = File_spec("<PATCH>/intro.dat");
		break;
	case Font_source::orvan_original:
		spec = File_spec(engine_archive_path(), 29);
		patch = File_spec("<PATCH>/fonts_original.vga");
		break;
	}
	// late_spacing is only a marker and must be swapped for a real value before it reaches the
	// registry.
	const int ver = row.ver == late_spacing ? files.late : row.ver;
	Font_registry::remove_font(row.name);
	Font_registry::add_font(row.name, spec, patch, row.entry, row.hor, ver);
}

void register_rows(int which, const std::string& setting, const Font_files& files) {
	const bool replacement = setting == "original" || setting == "serif";
	// add_row replaces only the names it adds, so names the new setting has no row for must be
	// dropped here first.
	if (which == BLACK_GATE) {
		for (const char* name : bg_display_fonts) {
			Font_registry::remove_font(name);
		}
	} else if (which == SERPENT_ISLE) {
		for (const char* name : si_display_fonts) {
			Font_registry::remove_font(name);
		}
	}
	// For Serpent Isle with "serif" this adds the two black fonts, then MENU_FONT from entry 17,
	// SIINTRO_FONT from 15 and ORVAN_END_FONT from 14. A development game gets just the two black
	// fonts.
	for (const Font_row& row : font_rows) {
		if (row.game != 0 && row.game != which) {
			continue;
		}
		if ((row.kind == Setting_kind::replacement && !replacement) || (row.kind == Setting_kind::other && replacement)) {
			continue;
		}
		add_row(row, files);
	}
}

// The position in codes is the language number used by game_language, so the order is fixed: "de"
// gives 2. A value that is not one of the codes keeps current, which lets calls be chained as
// overrides.
int language_of(const std::string& value, int current) {
	constexpr std::array<const char*, 4> codes{"en", "fr", "de", "es"};
	for (size_t i = 0; i < codes.size(); i++) {
		if (value == codes[i]) {
			return static_cast<int>(i);
		}
	}
	return current;
}
} // namespace

void register_game_fonts(int which) {
	const std::string setting = font_setting_in_use();
	register_rows(which, setting, font_files(setting, which));
}

void load_named_fonts() {
	const std::string setting = font_setting_in_use();
	const Font_files files = font_files(setting, game_type);
	// The library may not exist yet; the named fonts are registered all the same.
	if (Shape_library* library = Shape_library::get_instance()) {
		library->reload_fonts(files.base, files.patch);
	}
	register_rows(game_type, setting, files);
}

void load_game_fonts() {
	const std::string setting = font_setting_in_use();
	// The same two settings select the replacement rows in register_rows, so the two tests must
	// stay in step.
	const bool font_map = setting == "original" || setting == "serif";
	set_font_map_choice(font_map);
	const int language = get_game_language();
	const bool si = game_type == SERPENT_ISLE;
	Message_table::load(si, game_has_expansion, si && game_is_beta, language, font_map);
	if (game_type == BLACK_GATE) {
		// The count is tested first because index 1100 exists only with at least 1101 names. A
		// name that is present and not blank is kept.
		const char* keyring = Message_table::item_name_count() > 1100 ? Message_table::item_name(1100) : nullptr;
		if (keyring == nullptr || *keyring == '\0') {
			Message_table::set_item_name(1100, "keyring");
		}
	}
}

// The last valid value wins: with game_language 0, a general setting of "fr" gives 1, and "es"
// under the game's own key then makes it 3. With no game chosen it starts from English and skips
// the game's key.
int get_game_language() {
	const bool chosen = game_type != NO_GAME;
	int language = chosen ? game_language : 0;
	language = language_of(lower_setting("config/gameplay/language", ""), language);
	if (chosen) {
		const std::string key = "config/disk/game/" + game_config_name + "/language";
		language = language_of(lower_setting(key.c_str(), ""), language);
	}
	return language;
}
