/*
 * Reads key files into a table from key and modifiers to an action with its parameters, and runs
 * the action when a key event arrives. Loading a file or the defaults clears everything first,
 * then passes each line to parse_line, which files a help line and binds the key; patch bindings
 * are laid over what is already there. An event goes through find_binding to run_binding, which
 * quietly drops actions that the cheat setting, the game or the player's state rules out. The two
 * name maps are static, so a new binder reuses them.
 */
#include "app/keybinder.h"

#include "app/key_actions.h"
#include "app/program_init.h"
#include "files/archive_registry.h"
#include "files/file_spec.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/scroll_gump.h"
#include "input/wait_for_click.h"
#include "shapes/message_table.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keycode.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <istream>
#include <limits>
#include <memory>

Keybinder* keybinder = nullptr;

void replace_keybinder() {
	// The program's shut-down deletes the binder through the same pointer.
	delete keybinder;
	// The new binder knows the names but has no bindings until one of the load methods runs.
	// Pointers got from the old binder's find_binding died with its map.
	keybinder = new Keybinder();
}

std::map<std::string, uint32_t> Keybinder::key_names;
std::map<std::string, const Key_action*> Keybinder::action_names;

// Names must be in upper case, because key_code_of looks up the upper-cased token. The row with
// the empty name ends the loop in fill_key_names, and a repeated name keeps its first entry.
const Key_name key_name_table[] = {
    {"BACKSPACE", SDLK_BACKSPACE},
    {"TAB", SDLK_TAB},
    {"ENTER", SDLK_RETURN},
    {"PAUSE", SDLK_PAUSE},
    {"ESC", SDLK_ESCAPE},
    {"SPACE", SDLK_SPACE},
    {"DEL", SDLK_DELETE},
    {"KP0", SDLK_KP_0},
    {"KP1", SDLK_KP_1},
    {"KP2", SDLK_KP_2},
    {"KP3", SDLK_KP_3},
    {"KP4", SDLK_KP_4},
    {"KP5", SDLK_KP_5},
    {"KP6", SDLK_KP_6},
    {"KP7", SDLK_KP_7},
    {"KP8", SDLK_KP_8},
    {"KP9", SDLK_KP_9},
    {"KP0", SDLK_KP_0},
    {"KP.", SDLK_KP_PERIOD},
    {"KP/", SDLK_KP_DIVIDE},
    {"KP*", SDLK_KP_MULTIPLY},
    {"KP-", SDLK_KP_MINUS},
    {"KP+", SDLK_KP_PLUS},
    {"KP_ENTER", SDLK_KP_ENTER},
    {"UP", SDLK_UP},
    {"DOWN", SDLK_DOWN},
    {"RIGHT", SDLK_RIGHT},
    {"LEFT", SDLK_LEFT},
    {"INSERT", SDLK_INSERT},
    {"HOME", SDLK_HOME},
    {"END", SDLK_END},
    {"PAGEUP", SDLK_PAGEUP},
    {"PAGEDOWN", SDLK_PAGEDOWN},
    {"F1", SDLK_F1},
    {"F2", SDLK_F2},
    {"F3", SDLK_F3},
    {"F4", SDLK_F4},
    {"F5", SDLK_F5},
    {"F6", SDLK_F6},
    {"F7", SDLK_F7},
    {"F8", SDLK_F8},
    {"F9", SDLK_F9},
    {"F10", SDLK_F10},
    {"F11", SDLK_F11},
    {"F12", SDLK_F12},
    {"F13", SDLK_F13},
    {"F14", SDLK_F14},
    {"F15", SDLK_F15},
    {"", 0},
};

namespace {
// The carriage return is included so that the end of a CR LF line does not stick to the last word.
constexpr const char* whitespace = " \t\n\v\f\r";
constexpr size_t line_limit = 1024; // 1023 characters and the end

constexpr int browser_first_text = 1120;
constexpr int browser_last_text = 1279;
constexpr int browser_no_key_text = 1149;
constexpr int browser_separator_text = 1150;
constexpr int browser_end_text = 1151;
constexpr size_t browser_line_limit = 200;
// The controls list's description of the movement keys.
constexpr int walk_keys_text = 6289;

bool is_space(char c) {
	// strchr also finds the terminating zero, so without the first test '\0' would count as white
	// space.
	return c != '\0' && std::strchr(whitespace, c) != nullptr;
}

void strip_leading(std::string& s) {
	const size_t pos = s.find_first_not_of(whitespace);
	s.erase(0, pos == std::string::npos ? s.size() : pos);
}

// The prefix must be given in upper case, since only the text's characters are converted.
bool starts_with_nocase(const std::string& s, const char* prefix) {
	const size_t n = std::strlen(prefix);
	if (s.size() < n) {
		return false;
	}
	for (size_t i = 0; i < n; ++i) {
		if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) {
			return false;
		}
	}
	return true;
}

std::string upper(std::string s) {
	for (char& c : s) {
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	}
	return s;
}

// An optional sign and the leading digits; numbers past the 32-bit range
// clamp rather than overflow.
int32_t word_value(const std::string& word) {
	size_t i = 0;
	bool negative = false;
	if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
		negative = word[i] == '-';
		++i;
	}
	int64_t value = 0;
	// One more than the largest int32_t, so that -2147483648 can still be reached; a positive
	// 2147483648 is brought down to 2147483647 by the final clamp. Capping at every digit keeps
	// the 64-bit value from overflowing on long numbers.
	constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
	for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
		value = std::min(limit, value * 10 + (word[i] - '0'));
	}
	if (negative) {
		value = -value;
	}
	return static_cast<int32_t>(
	        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Removes and returns the text up to the next white space. The caller strips leading white space
// first, otherwise the word comes back empty.
std::string take_word(std::string& s) {
	const size_t end = s.find_first_of(whitespace);
	std::string word = s.substr(0, end);
	s.erase(0, end == std::string::npos ? s.size() : end);
	return word;
}

std::string message(int number) {
	if (number < 0) {
		return {};
	}
	return Message_table::message_text(static_cast<uint32_t>(number));
}

bool message_exists(int number) {
	return number >= 0 && number < Message_table::message_count() && *message(number).c_str() != '\0';
}
} // namespace

Keybinder::Keybinder() {
	fill_key_names();
}

void Keybinder::fill_key_names() {
	if (key_names.empty()) {
		for (const Key_name* k = key_name_table; k->name[0] != '\0'; ++k) {
			key_names.emplace(k->name, k->key);
		}
	}
	if (action_names.empty()) {
		for (const Key_action* a = key_action_table; a->name[0] != '\0'; ++a) {
			action_names.emplace(a->name, a);
		}
	}
}

// Any one bit of a group turns on the whole group, so the left and right keys count as the same
// modifier. Other bits, such as Num Lock, are dropped. Storing and lookup both pass through here,
// which is what makes their map keys comparable.
uint16_t Keybinder::normalise_mods(uint32_t mods) {
	uint16_t result = 0;
	if (mods & shift_mods) {
		result |= shift_mods;
	}
	if (mods & ctrl_mods) {
		result |= ctrl_mods;
	}
	if (mods & alt_mods) {
		result |= alt_mods;
	}
	return result;
}

// Gives 0 for an unknown key, which parse_line treats as an error. A single printable character
// stands for itself in lower case, so "S" and "s" both give 's'; longer tokens are looked up by
// name in any letter case.
uint32_t Keybinder::key_code_of(const std::string& token) {
	fill_key_names();
	if (token.size() == 1) {
		const unsigned char c = static_cast<unsigned char>(token[0]);
		if (c < 0x21 || c > 0x7E || c == '{' || c == '|' || c == '}' || c == '~' || c == '%') {
			return 0;
		}
		return static_cast<uint32_t>(std::tolower(c));
	}
	const auto found = key_names.find(upper(token));
	return found == key_names.end() ? 0 : found->second;
}

// The match is exact, so callers pass the name in upper case as parse_line does. The result points
// into the static action table and stays valid when a binder is deleted.
const Key_action* Keybinder::action_of(const std::string& name) {
	fill_key_names();
	const auto found = action_names.find(name);
	return found == action_names.end() ? nullptr : found->second;
}

void Keybinder::clear() {
	bindings.clear();
	key_help.clear();
	key_help_keys.clear();
	cheat_help.clear();
	mapedit_help.clear();
	browser_keys.clear();
	last_file_read.clear();
	defaults = false;
	patch = false;
}

void Keybinder::bind(uint32_t key, uint16_t mods, const Key_action* action, int nargs, const int32_t* args) {
	Key_binding binding;
	binding.action = action;
	for (int i = 0; i < nargs && i < 4; ++i) {
		binding.params[static_cast<size_t>(i)] = args[i];
	}
	// Assignment replaces an earlier binding of the same key and modifiers, so the last line read
	// wins. This is how a patch file overrides the defaults.
	bindings[{key, normalise_mods(mods)}] = binding;
}

// Takes one line of the form key, action, up to four numbers, and an optional # help text. A line
// with an unknown key or action is reported and skipped without touching the bindings, so the rest
// of the file still loads.
void Keybinder::parse_line(const std::string& text, int line_number) {
	std::string s = text;
	strip_leading(s);
	if (s.empty() || s[0] == '#') {
		return;
	}
	auto complain = [&](const std::string& what) {
		std::cerr << "Keybinder: " << what << " in line " << line_number << ": " << text << std::endl;
	};

	// The key and its modifiers.
	uint16_t mods = 0;
	uint32_t key = 0;
	bool have_key = false;
	std::string key_token;
	// Strips modifier prefixes in any order until a key token remains. "Ctrl-Alt-x" loses two
	// prefixes and leaves "x", and "Ctrl--" leaves "-", the minus key itself. A prefix followed by
	// white space ends the loop without a key.
	while (!s.empty() && !is_space(s[0])) {
		if (starts_with_nocase(s, "ALT-")) {
			s.erase(0, 4);
			mods |= alt_mods;
		} else if (starts_with_nocase(s, "CTRL-")) {
			s.erase(0, 5);
			mods |= ctrl_mods;
		} else if (starts_with_nocase(s, "SHIFT-")) {
			s.erase(0, 6);
			mods |= shift_mods;
		} else {
			key_token = take_word(s);
			if (key_token.empty()) {
				complain("parse error (empty key token)");
				return;
			}
			key = key_code_of(key_token);
			if (key == 0) {
				complain("unsupported key '" + key_token + "'");
				return;
			}
			have_key = true;
			break;
		}
	}
	if (!have_key) {
		complain("parse error (unknown key symbol)");
		return;
	}

	// The action.
	strip_leading(s);
	const std::string name = upper(take_word(s));
	if (name.empty()) {
		complain("parse error (missing action)");
		return;
	}
	const Key_action* action = action_of(name);
	if (action == nullptr) {
		complain("unsupported action '" + name + "'");
		return;
	}

	// Up to four numbers.
	int32_t args[4] = {-1, -1, -1, -1};
	int nargs = 0;
	// The first argument may be a function's name instead of its number. word_value gives 0 for a
	// word that does not start with digits, so 0 means a name unless the word is exactly "0". A
	// name that is not found leaves -1, and the key is bound all the same after a warning.
	if (name == "CALL_USECODE") {
		strip_leading(s);
		if (!s.empty() && s[0] != '#') {
			const std::string word = take_word(s);
			int32_t function = word_value(word);
			if (function == 0 && word != "0") {
				Game_window* gwin = Game_window::get_instance();
				Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
				function = usecode != nullptr ? usecode->function_id_by_name(word.c_str(), true) : -1;
				if (function == -1) {
					std::cerr << "Keybinder: warning: CALL_USECODE function '" << word << "' not found (line "
					          << line_number << ": " << text << ")" << std::endl;
				}
			}
			args[nargs++] = function;
		}
	}
	while (!s.empty()) {
		strip_leading(s);
		if (s.empty() || s[0] == '#') {
			break;
		}
		// A fifth word discards the rest of the line, including any # text, so the help then falls
		// back to the action's own message.
		if (nargs == 4) {
			s.clear();
			break;
		}
		const std::string word = take_word(s);
		if (!word.empty()) {
			args[nargs++] = word_value(word);
		}
	}

	// The help line.
	bool with_help = true;
	std::string description;
	if (!s.empty() && s[0] == '#') {
		// "#-" keeps the binding out of the help. Any other # text replaces the action's message,
		// and brings even a category 0 action into the list.
		if (s.size() > 1 && s[1] == '-') {
			with_help = false;
		} else {
			s.erase(0, 1);
			strip_leading(s);
			description = s;
		}
	} else if (action->category == 0) {
		with_help = false;
	} else {
		description = message(action->help_text - 1024);
	}
	if (with_help) {
		// The label is rebuilt in a fixed order, so "shift-ctrl-x" is shown as "Ctrl-Shift-x"
		// however the file wrote it. The key token keeps the file's spelling.
		std::string label;
		if (mods & ctrl_mods) {
			label += "Ctrl-";
		}
		if (mods & alt_mods) {
			label += "Alt-";
		}
		if (mods & shift_mods) {
			label += "Shift-";
		}
		label += key_token;
		// Collects the keys that browser_help_lines names: those bound to this action with a first
		// argument of -1, which is also the value when none is given.
		if (std::strcmp(action->name, "CREATE_ITEM") == 0 && args[0] == -1) {
			browser_keys.push_back(label);
		}
		std::string line = label + " - " + description;
		if (action->category == 2) {
			cheat_help.push_back(std::move(line));
		} else if (action->category == 3) {
			mapedit_help.push_back(std::move(line));
		} else {
			// Both lists must grow together, because shown_key_help pairs them by index.
			key_help_keys.push_back({key, normalise_mods(mods)});
			key_help.push_back(std::move(line));
		}
	}
	bind(key, mods, action, nargs, args);
}

void Keybinder::read_file(const std::string& path) {
	std::unique_ptr<std::istream> in;
	open_istream(in, path, true);
	last_file_read = path;
	char buffer[line_limit];
	for (int line_number = 1;; ++line_number) {
		in->getline(buffer, static_cast<std::streamsize>(sizeof buffer));
		// A failure at the end of the file only means nothing was left to read. Without end of
		// file it is an overlong line or a read error, which ends the loading, though lines
		// already parsed stay bound.
		if (in->fail()) {
			if (!in->eof()) {
				std::cerr << "Keybinder: file read error on line " << line_number << " of " << path << std::endl;
			}
			return;
		}
		parse_line(buffer, line_number);
		// End of file without failure means the last line had no newline; it has just been parsed,
		// and another read would only fail.
		if (in->eof()) {
			return;
		}
	}
}

void Keybinder::read_buffer(const char* text, size_t size) {
	size_t start = 0;
	int line_number = 1;
	while (start < size) {
		const void* found = std::memchr(text + start, '\n', size - start);
		if (found == nullptr) {
			return; // a last line without its newline is not a line
		}
		const size_t end = static_cast<size_t>(static_cast<const char*>(found) - text);
		parse_line(std::string(text + start, end - start), line_number++);
		start = end + 1;
	}
}

void Keybinder::load_from_file(const std::string& path) {
	clear();
	std::cout << "Loading keybindings from file " << path << std::endl;
	read_file(path);
}

void Keybinder::load_default_bindings() {
	clear();
	std::cout << "Loading default keybindings" << std::endl;
	// Must follow clear(), which resets the flag. It stays set even when no game is present or the
	// resource turns out empty, leaving a binder without bindings.
	defaults = true;
	if (current_game == nullptr) {
		return;
	}
	const Game_resource& resource = current_game->get_resource("config/defaultkeys");
	size_t size = 0;
	// A negative entry number is raised to 0, since the cast would otherwise turn it into a huge
	// index.
	const auto bytes = Archive_entry::read(
	        Archive_entry{File_spec(resource.str), static_cast<uint32_t>(std::max(0, resource.num))}, size);
	if (bytes == nullptr || size == 0) {
		std::cerr << "Keybinder: no default key bindings in entry " << resource.num << " of " << resource.str
		          << std::endl;
		return;
	}
	read_buffer(reinterpret_cast<const char*>(bytes.get()), size);
}

// Does not clear, so it has to run after load_from_file or load_default_bindings; either of those
// would wipe the patch bindings again.
void Keybinder::load_patch_bindings() {
	if (!file_exists("<PATCH>/patchkeys.txt")) {
		return;
	}
	std::cout << "Loading patch keybindings" << std::endl;
	read_file("<PATCH>/patchkeys.txt");
	patch = true;
}

const Key_binding* Keybinder::find_binding(uint32_t key, uint16_t mods) const {
	// Letters are bound in lower case; a key event with Shift held carries
	// the upper-case letter.
	if (key >= 'A' && key <= 'Z') {
		key = key - 'A' + 'a';
	}
	// The modifiers must match as a whole: a key bound with Ctrl is not found while Ctrl and Shift
	// are both held. The pointer refers into the map and lasts only as long as that entry.
	const auto found = bindings.find({key, normalise_mods(mods)});
	return found == bindings.end() ? nullptr : &found->second;
}

// True means the key is bound, not that its action ran: run_binding may have held it back, or the
// action may have no handler for a release.
bool Keybinder::handle_key_event(const SDL_Event& event) {
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_KEY_UP) {
		return false;
	}
	const Key_binding* binding = find_binding(event.key.key, event.key.mod);
	if (binding == nullptr) {
		return false;
	}
	// A handler may replace the binder (a restore sets the game up again),
	// so it runs on a copy.
	const Key_binding copy = *binding;
	run_binding(copy, event.type == SDL_EVENT_KEY_DOWN);
	return true;
}

// Looks up the binding as handle_key_event does but runs nothing, and returns the action's walking
// value, or 0 for an unbound key.
uint8_t Keybinder::bound_action_flag(const SDL_Event& event) const {
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_KEY_UP) {
		return 0;
	}
	const Key_binding* binding = find_binding(event.key.key, event.key.mod);
	return binding != nullptr && binding->action != nullptr ? binding->action->walking : 0;
}

bool Keybinder::run_binding(const Key_binding& binding, bool press) {
	const Key_action* action = binding.action;
	if (action == nullptr) {
		return true;
	}
	// Categories 2 and 3 are the ones listed in the cheat and map editing help; they do nothing
	// while cheats are off.
	if (!cheat.enabled && (action->category == 2 || action->category == 3)) {
		return true;
	}
	if (action->game != 0 && action->game != game_type) {
		return true;
	}
	// Each flag in the action table lifts one of these conditions. Without a game window none of
	// them is checked, so the action runs.
	if (const Game_window* gwin = Game_window::get_instance()) {
		if (!action->allow_when_immobile && gwin->main_actor_cannot_move()) {
			return true;
		}
		if (!action->allow_when_unable_to_act && !gwin->controlled_actor_can_act()) {
			return true;
		}
		if (!action->allow_without_control && !gwin->player_has_control()) {
			return true;
		}
	}
	if (press) {
		if (action->press != nullptr) {
			action->press(binding.params.data());
		}
	} else if (action->release != nullptr) {
		action->release(binding.params.data());
	}
	return true;
}

// Runs an action without any key bound to it, under the same conditions as a key press. The name
// must match the table exactly, and true only says that the name exists.
bool Keybinder::run_action_by_name(const std::string& name, int32_t argument, bool press) {
	for (const Key_action* a = key_action_table; a->name[0] != '\0'; ++a) {
		if (name == a->name) {
			Key_binding binding;
			binding.action = a;
			binding.params = {argument, 0, 0, 0};
			if (press || a->release != nullptr) {
				run_binding(binding, press);
			}
			return true;
		}
	}
	return false;
}

// Gives the bare press handler, so calling it skips the checks in run_binding. Null can mean an
// unknown name or an action without a press handler.
Key_action_handler find_action_handler(const std::string& name) {
	for (const Key_action* a = key_action_table; a->name[0] != '\0'; ++a) {
		if (name == a->name) {
			return a->press;
		}
	}
	return nullptr;
}

void Keybinder::show_help(const std::vector<std::string>& lines) {
	auto scroll = std::make_unique<Scroll_gump>(4);
	scroll->set_engine_text(true);
	for (const std::string& line : lines) {
		scroll->add_text(line.c_str());
	}
	scroll->paint();
	// The first page is already painted, so the wait comes before the page turn; the loop ends
	// when no page is left.
	do {
		int x = 0;
		int y = 0;
		wait_for_click(x, y, 0, nullptr, false, scroll.get(), false);
	} while (scroll->show_next_page());
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
	}
}

std::vector<std::string> Keybinder::shown_key_help(bool wasd_movement) const {
	if (!wasd_movement) {
		return key_help;
	}
	std::vector<std::string> lines{std::string("W A S D - ") + message(walk_keys_text)};
	for (size_t i = 0; i < key_help.size(); ++i) {
		const Help_key& k = key_help_keys[i];
		// With WASD movement on, the plain letters walk. Plain W, A and D bindings are therefore
		// listed with "Shift-" in front, while plain S and the bindings that already use Shift
		// alone are left out. Those with Ctrl or Alt are shown unchanged.
		const bool walking_key = k.key == SDLK_W || k.key == SDLK_A || k.key == SDLK_S || k.key == SDLK_D;
		if (!walking_key || (k.mods & (ctrl_mods | alt_mods)) != 0) {
			lines.push_back(key_help[i]);
		} else if (k.mods == 0 && k.key != SDLK_S) {
			lines.push_back("Shift-" + key_help[i]);
		}
	}
	return lines;
}

void Keybinder::show_key_help() {
	show_help(shown_key_help(wasd_movement_flag));
}

void Keybinder::show_cheat_help() {
	show_help(cheat_help);
}

void Keybinder::show_mapedit_help() {
	show_help(mapedit_help);
}

std::vector<std::string> Keybinder::browser_help_lines() const {
	std::vector<std::string> lines;
	// Stops at the first number without text, so messages 1149 to 1151, used separately below,
	// stay out of this run only if a gap comes before them.
	for (int n = browser_first_text; n <= browser_last_text && message_exists(n); ++n) {
		lines.push_back(message(n));
	}
	std::string line;
	if (browser_keys.empty()) {
		line = message(browser_no_key_text);
	} else {
		// Names at most five keys, with the separator between them but not before the first.
		for (size_t i = 0; i < browser_keys.size() && i < 5; ++i) {
			if (i > 0) {
				line += message(browser_separator_text);
			}
			line += browser_keys[i];
		}
	}
	line += message(browser_end_text);
	// Cuts the finished line, end text included, to 199 bytes.
	if (line.size() > browser_line_limit - 1) {
		line.resize(browser_line_limit - 1);
	}
	lines.push_back(line);
	return lines;
}

void Keybinder::show_browser_help() {
	show_help(browser_help_lines());
}
