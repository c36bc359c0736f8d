#ifndef LNTF_GAMEMGR_MODMGR_H
#define LNTF_GAMEMGR_MODMGR_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Config_store;

// The engine's version as mods name the one they need, and as the start
// menu shows it.
inline constexpr const char engine_version_text[] = "2.10.1git";

// Whether the engine meets a mod's required version: three numbers (each
// read as C reads an integer of automatic base, one separator character of
// any kind after the first two) and a suffix. An empty text and "0.0.00R"
// never pass.
bool mod_version_ok(std::string_view required);

// The description of one game or mod: what kind of game it is, which
// release, and the word its path aliases are formed from.
class BaseGameInfo {
public:
	virtual ~BaseGameInfo() = default;

	// The settings of the game or mod: a tree and the key root its names go
	// under. True when the caller owns the tree and must delete it.
	virtual bool get_config(Config_store*& tree, std::string& root) const = 0;

	// Makes this game or mod the one every file name goes through: the
	// generic aliases (<STATIC>, <PATCH>, <GAMEDAT>, ...) take its folders.
	void apply_paths() const;

	int32_t get_game_type() const { return game_type; }
	int32_t get_game_language() const { return game_language; }
	const std::string& get_config_name() const { return config_name; }
	const std::string& get_alias_prefix() const { return alias_prefix; }
	const std::string& get_mod_title() const { return mod_title; }
	const std::string& get_menu_title() const { return menu_title; }
	bool have_expansion() const { return has_expansion; }
	bool is_si_beta() const { return is_beta; }
	bool is_data_found() const { return data_found; }
	bool is_editing() const { return editing; }
	const std::string& get_codepage() const { return codepage; }

protected:
	BaseGameInfo() = default;
	// type: 1 Black Gate, 2 Serpent Isle, 3 a development or demo game;
	// language: 0 English, 1 French, 2 German, 3 Spanish.
	BaseGameInfo(int32_t type, int32_t language, bool expansion, bool beta)
	    : game_type(type), game_language(language), has_expansion(expansion), is_beta(beta) {}
	BaseGameInfo(const BaseGameInfo&) = default;
	BaseGameInfo& operator=(const BaseGameInfo&) = default;

	int32_t game_type = 0;
	int32_t game_language = 0;
	std::string config_name;
	std::string alias_prefix;
	std::string mod_title;
	std::string menu_title;
	bool has_expansion = false;
	bool is_beta = false;
	bool data_found = false;
	bool editing = false;
	std::string codepage = "ASCII";
};

// One mod of a game, read from its description file (a .cfg whose values
// stand under mod_info/).
class ModInfo : public BaseGameInfo {
public:
	ModInfo(int32_t type, int32_t language, const std::string& config, const std::string& mod,
	        const std::string& prefix, bool expansion, bool beta, bool edit, const std::string& description);

	bool get_config(Config_store*& tree, std::string& root) const override;

	const std::string& get_description_file() const { return description_file; }
	bool is_version_ok() const { return version_ok; }
	bool get_skip_splash() const { return skip_splash; }
	bool has_skip_splash() const { return skip_splash_set; }
	bool get_menu_endgame() const { return menu_endgame; }
	bool has_menu_endgame() const { return menu_endgame_set; }
	bool get_menu_credits() const { return menu_credits; }
	bool has_menu_credits() const { return menu_credits_set; }
	bool get_menu_quotes() const { return menu_quotes; }
	bool has_menu_quotes() const { return menu_quotes_set; }
	bool get_show_display_string() const { return show_display_string; }
	bool has_show_display_string() const { return show_display_string_set; }
	bool get_force_digital_music() const { return force_digital_music; }
	bool has_force_digital_music() const { return force_digital_music_set; }
	// The identity of the game the mod is made for; empty when not given.
	const std::string& get_game_identity() const { return game_identity; }
	// Why the description cannot make a mod (its title would name a folder
	// outside the game's); empty for a usable mod.
	const std::string& get_refusal() const { return refusal; }

	// Sets the mod's aliases from its four folder values (tags replaced)
	// and makes its save folders.
	void set_mod_paths(const std::string& patch, const std::string& source, const std::string& gamedat,
	                   const std::string& savegame);

private:
	std::string description_file;
	bool version_ok = false;
	bool skip_splash = false;
	bool skip_splash_set = false;
	bool menu_endgame = false;
	bool menu_endgame_set = false;
	bool menu_credits = false;
	bool menu_credits_set = false;
	bool menu_quotes = false;
	bool menu_quotes_set = false;
	bool show_display_string = false;
	bool show_display_string_set = false;
	bool force_digital_music = false;
	bool force_digital_music_set = false;
	std::string game_identity;
	std::string refusal;
};

// One game the configuration names, as detection found it on disk.
class ModManager : public BaseGameInfo {
public:
	ModManager(const std::string& name, const std::string& title, bool use_builtin_title, bool silent);

	bool get_config(Config_store*& tree, std::string& root) const override;

	const std::string& get_identity() const { return identity; }
	std::vector<ModInfo>& get_mod_list() { return mod_list; }
	const std::vector<ModInfo>& get_mod_list() const { return mod_list; }

	// Mods by exact title; null (get_mod) or -1 (find_mod_index) when none
	// has it. find_mod says why on standard error when it gives null.
	ModInfo* get_mod(const std::string& name);
	int find_mod_index(const std::string& name) const;
	ModInfo* find_mod(const std::string& name, bool check_version);
	// Reads the description file into a new mod and saves the alias table
	// with its aliases. A description whose title would lead out of the
	// game's folders adds nothing; false then, after a line on standard
	// error.
	bool add_mod(const std::string& name, const std::string& description);
	void clear_mods() { mod_list.clear(); }

	// The game's seven aliases from its folder, its static folder and the
	// configured folders; the save folders are made.
	void set_game_paths(const std::string& name, const std::string& folder, const std::string& static_folder);
	void setup_save_paths(const std::string& name, const std::string& folder);

private:
	std::vector<ModInfo> mod_list;
	std::string identity;
};

// The games the configuration names, found on disk: the six default names
// first, then the configuration's own.
class Game_list {
public:
	// Builds the list from the engine's configuration (none: only the
	// defaults are looked for). Silent: no report lines and no warnings.
	explicit Game_list(bool silent = false);

	std::vector<ModManager>& get_game_list() { return games; }
	const std::vector<ModManager>& get_game_list() const { return games; }
	int get_game_count() const { return static_cast<int>(games.size()); }

	// The first game of each kind; null when there is none.
	ModManager* get_bg() { return at(black_gate); }
	ModManager* get_fov() { return at(forge_of_virtue); }
	ModManager* get_si() { return at(serpent_isle); }
	ModManager* get_ss() { return at(silver_seed); }
	ModManager* get_sib() { return at(serpent_beta); }
	ModManager* get_devel() { return at(devel_game); }

	// By exact configuration name.
	ModManager* find_game(const std::string& name);
	int find_game_index(const std::string& name) const;
	// Detects one more game and appends it; the kind references stay as
	// they were.
	void add_game(const std::string& name, const std::string& title);

	// The report line of one kind and the group alias it sets.
	static void report_game(const ModManager* game, const char* data_file, const char* label, const char* key,
	                        const char* group, bool silent);

private:
	ModManager* at(int index) { return index < 0 ? nullptr : &games[static_cast<size_t>(index)]; }

	// Indices into games, so that appending cannot leave one dangling.
	int black_gate = -1;
	int forge_of_virtue = -1;
	int serpent_isle = -1;
	int silver_seed = -1;
	int serpent_beta = -1;
	int devel_game = -1;
	std::vector<ModManager> games;
};

// The two lines of a release whose mainshp.flx checksum no table row names.
void warn_unknown_crc(uint32_t crc, const char* label);

// The program's list, made at start-up; null before it and after it is freed.
extern Game_list* game_list;

#endif
