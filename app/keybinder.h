#ifndef LNTF_APP_KEYBINDER_H
#define LNTF_APP_KEYBINDER_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;

// A key action's handlers take the binding's four numbers (-1 where the key
// file gives none).
using Key_action_handler = void (*)(const int32_t* args);

// One row of the key-action table.
struct Key_action {
	const char* name;
	Key_action_handler press;
	Key_action_handler release;
	// The help description is message text (help_text - 1024).
	int32_t help_text;
	// 0 hidden, 1 game keys, 2 cheat keys, 3 map-edit keys.
	int32_t category;
	// 0 any game, else the game type that must be running.
	int32_t game;
	uint8_t allow_when_immobile;
	uint8_t allow_when_unable_to_act;
	uint8_t allow_without_control;
	uint8_t walking;
};

struct Key_binding {
	const Key_action* action = nullptr;
	std::array<int32_t, 4> params{-1, -1, -1, -1};
};

// Maps keys with their modifiers to the key actions; rebuilt at each game
// set-up.
class Keybinder {
public:
	// Only Shift, Ctrl and Alt count, both sides alike.
	static constexpr uint16_t shift_mods = 0x0003;
	static constexpr uint16_t ctrl_mods = 0x00C0;
	static constexpr uint16_t alt_mods = 0x0300;

	Keybinder();
	virtual ~Keybinder() = default;

	// Clears the bindings, then reads the file; a file that cannot be
	// opened raises file_open_exception after the clearing.
	void load_from_file(const std::string& path);
	// The game's built-in set ("config/defaultkeys").
	void load_default_bindings();
	// Over the bindings there are: "<PATCH>/patchkeys.txt" when present.
	void load_patch_bindings();
	// Reads over the present bindings; an unopenable file raises.
	void read_file(const std::string& path);
	// The default resource's form: only lines ending with a newline count.
	void read_buffer(const char* text, size_t size);
	void parse_line(const std::string& text, int line_number);
	void bind(uint32_t key, uint16_t mods, const Key_action* action, int nargs, const int32_t* args);

	// False for a non-key event or an unbound key.
	bool handle_key_event(const SDL_Event& event);
	static bool run_binding(const Key_binding& binding, bool press);
	static bool run_action_by_name(const std::string& name, int32_t argument, bool press);
	uint8_t bound_action_flag(const SDL_Event& event) const;
	const Key_binding* find_binding(uint32_t key, uint16_t mods) const;

	void show_key_help();
	void show_cheat_help();
	void show_mapedit_help();
	void show_browser_help();

	static uint16_t normalise_mods(uint32_t mods);
	static void fill_key_names();
	// The key code of a key-file name ("F1", "kp+") or one character; 0
	// when unsupported.
	static uint32_t key_code_of(const std::string& token);
	static const Key_action* action_of(const std::string& name);

	const std::vector<std::string>& get_key_help() const { return key_help; }
	// The game-key help as the keys act. With the movement keys on, a plain
	// W, A, S or D and Shift+S never reach a binding, and Shift+W, A or D
	// reach the plain key's: the help then lists W A S D as walking, shows
	// the plain W, A and D bindings under their Shift labels and leaves out
	// the bindings no press reaches.
	std::vector<std::string> shown_key_help(bool wasd_movement) const;
	const std::vector<std::string>& get_cheat_help() const { return cheat_help; }
	const std::vector<std::string>& get_mapedit_help() const { return mapedit_help; }
	const std::vector<std::string>& get_browser_keys() const { return browser_keys; }
	const std::map<std::pair<uint32_t, uint16_t>, Key_binding>& get_bindings() const { return bindings; }
	// The lines of the shape-browser help as the scroll shows them.
	std::vector<std::string> browser_help_lines() const;

	// The last key file read since the bindings were cleared; empty for none.
	const std::string& last_file() const { return last_file_read; }
	bool defaults_loaded() const { return defaults; }
	bool patch_loaded() const { return patch; }

private:
	void clear();
	static void show_help(const std::vector<std::string>& lines);

	std::map<std::pair<uint32_t, uint16_t>, Key_binding> bindings;
	std::vector<std::string> key_help;
	// The key and its modifiers of each game-key help line.
	struct Help_key {
		uint32_t key;
		uint16_t mods;
	};
	std::vector<Help_key> key_help_keys;
	std::vector<std::string> cheat_help;
	std::vector<std::string> mapedit_help;
	std::vector<std::string> browser_keys;

	std::string last_file_read;
	bool defaults = false;
	bool patch = false;

	static std::map<std::string, uint32_t> key_names;
	static std::map<std::string, const Key_action*> action_names;
};

struct Key_name {
	const char* name;
	uint32_t key;
};
// 48 rows, ended by an empty name.
extern const Key_name key_name_table[];

// A key action's press handler by exact name; null for none. Callers run it
// directly with all four numbers -1, without the binder's checks.
Key_action_handler find_action_handler(const std::string& name);

// Null while no game has set its bindings up.
extern Keybinder* keybinder;
// Deletes the key binder there is and makes a new, empty one.
void replace_keybinder();

#endif
