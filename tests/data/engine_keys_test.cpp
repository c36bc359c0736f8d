// The default key bindings of both games, checked line by line against the
// key-file grammar, the key names and the key actions the key binder knows.
#include "built_archives.h"
#include "files/data_source.h"
#include "files/flex.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using built_archives::entry_text;
// Each game's key text is split into lines, parse_line turns every line into a key, an action and
// a refusal, and check_keys judges the results. Besides refusals, it looks for one key bound twice
// and for actions of the game that no line binds. The actions map works in both directions: it
// holds the names a line may use and the names that must turn up. The last test feeds parse_line
// bad lines directly, so that an empty refusal for a shipped line carries weight.
const auto engine_keys_built = built_archives::path;

// The key actions, with the game they are limited to (0 every game, 2 Serpent Isle).
const std::map<std::string, int> actions = {
    {"VOLUME_MIXER", 0},
    {"QUIT", 0},
    {"SAVE_RESTORE", 0},
    {"QUICKSAVE", 0},
    {"QUICKRESTORE", 0},
    {"ABOUT", 0},
    {"HELP", 0},
    {"CLOSE_GUMPS", 0},
    {"CLOSE_OR_MENU", 0},
    {"SCREENSHOT", 0},
    {"GAME_MENU", 0},
    {"OLD_FILE_GUMP", 0},
    {"SCALEVAL_INCREASE", 0},
    {"SCALEVAL_DECREASE", 0},
    {"BRIGHTER", 0},
    {"DARKER", 0},
    {"TOGGLE_FULLSCREEN", 0},
    {"USEITEM", 0},
    {"USEFOOD", 0},
    {"CALL_USECODE", 0},
    {"TOGGLE_COMBAT", 0},
    {"PAUSE_COMBAT", 0},
    {"TARGET_MODE", 0},
    {"INVENTORY", 0},
    {"TRY_KEYS", 0},
    {"STATS", 0},
    {"COMBAT_STATS", 2},
    {"FACE_STATS", 0},
    {"USE_HEALING_ITEMS", 0},
    {"SHOW_SI_INTRO", 2},
    {"SHOW_ENDGAME", 0},
    {"SCROLL_LEFT", 0},
    {"SCROLL_RIGHT", 0},
    {"SCROLL_UP", 0},
    {"SCROLL_DOWN", 0},
    {"WALK_WEST", 0},
    {"WALK_EAST", 0},
    {"WALK_NORTH", 0},
    {"WALK_SOUTH", 0},
    {"WALK_NORTH_EAST", 0},
    {"WALK_SOUTH_EAST", 0},
    {"WALK_NORTH_WEST", 0},
    {"WALK_SOUTH_WEST", 0},
    {"CENTER_SCREEN", 0},
    {"TOGGLE_FRIEND_CONTROL", 0},
    {"SHAPE_BROWSER", 0},
    {"SHAPE_BROWSER_HELP", 0},
    {"CREATE_ITEM", 0},
    {"DELETE_OBJECT", 0},
    {"TOGGLE_EGGS", 0},
    {"TOGGLE_EGG_AREAS", 0},
    {"TOGGLE_GOD_MODE", 0},
    {"CHANGE_GENDER", 0},
    {"CHEAT_HELP", 0},
    {"TOGGLE_INFRAVISION", 0},
    {"TOGGLE_HACK_MOVER", 0},
    {"MAP_TELEPORT", 0},
    {"CURSOR_TELEPORT", 0},
    {"TARGET_MODE_TELEPORT", 0},
    {"NEXT_MAP_TELEPORT", 0},
    {"NEXT_TIME_PERIOD", 0},
    {"TOGGLE_WIZARD_MODE", 0},
    {"PARTY_HEAL", 0},
    {"PARTY_INCREASE_LEVEL", 0},
    {"CHEAT_SCREEN", 0},
    {"PICK_POCKET", 0},
    {"NPC_NUMBERS", 0},
    {"GRAB_ACTOR", 0},
    {"PLAY_MUSIC", 0},
    {"TOGGLE_NAKED", 2},
    {"TOGGLE_PETRA", 2},
    {"CHANGE_SKIN", 0},
    {"NOTEBOOK", 0},
    {"PARTY_ORDER", 0},
    {"SOUND_TESTER", 0},
    {"TEST", 0},
    {"MAPEDIT_HELP", 0},
    {"TOGGLE_MAP_EDITOR", 0},
    {"SKIPLIFT_DECREMENT", 0},
    {"CUT", 0},
    {"COPY", 0},
    {"PASTE", 0},
    {"DELETE_SELECTED", 0},
    {"MOVE_SELECTED", 0},
    {"CLEAR_SELECTED", 0},
    {"CYCLE_FRAMES_NEXT", 0},
    {"CYCLE_FRAMES_PREV", 0},
    {"ROTATE_FRAMES", 0},
    {"WRITE_MINIMAP", 0},
    {"REPAINT", 0},
    {"TOGGLE_BBOXES", 0},
    {"PERF_METRICS", 0},
};

// Expects the name already upper-cased and without modifiers. Single characters are not in the
// set; parse_line judges those by their code. The set is built once, on the first call.
bool is_key_name(const std::string& upper) {
	static const std::set<std::string> names = [] {
		std::set<std::string> n = {"BACKSPACE", "TAB",    "ENTER", "ESC", "SPACE",    "DEL",     "PAUSE", "KP.",
		                           "KP/",       "KP*",    "KP-",   "KP+", "KP_ENTER", "UP",      "DOWN",  "RIGHT",
		                           "LEFT",      "INSERT", "HOME",  "END", "PAGEUP",   "PAGEDOWN"};
		// Appended rather than "KP" + text: GCC 12 warns (-Wrestrict) on that
		// insertion into a temporary.
		for (int i = 0; i <= 9; ++i)
			n.insert(std::string("KP").append(std::to_string(i)));
		for (int i = 1; i <= 15; ++i)
			n.insert(std::string("F").append(std::to_string(i)));
		return n;
	}();
	return names.count(upper) != 0;
}

std::string upper(std::string s) {
	for (char& c : s)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return s;
}

// The prefix must be given in upper case, since only s is converted. A string shorter than the
// prefix yields a shorter piece and simply does not match.
bool starts_nocase(const std::string& s, const char* prefix) {
	return upper(s.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

// One binding: what the key binder would make of a line, or why it would refuse it.
struct Binding {
	std::string key; // modifiers and key, upper-cased
	std::string action;
	// Empty for an accepted line, but also for a blank or comment line, which has no action
	// either; a caller has to look at both fields.
	std::string refusal;
};

Binding parse_line(std::string line) {
	Binding b;
	// Codes 9 to 13 include tab and carriage return, so a line ending in CR LF parses like one
	// ending in LF.
	auto space = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
	auto trim_front = [&] {
		std::size_t i = 0;
		while (i < line.size() && space(line[i]))
			++i;
		line.erase(0, i);
	};
	trim_front();
	if (line.empty() || line[0] == '#')
		return b;
	std::string mods, key;
	// Takes one modifier per pass, in whatever order they come, then the key itself.
	// "ctrl-alt-shift-f1" needs three passes for the modifiers and a fourth for "f1". "CTRL- QUIT"
	// stops at the blank after the first pass with no key found.
	while (!line.empty() && !space(line[0])) {
		bool prefix = false;
		for (const char* p : {"ALT-", "CTRL-", "SHIFT-"}) {
			if (starts_nocase(line, p)) {
				mods += p;
				line.erase(0, std::char_traits<char>::length(p));
				prefix = true;
				break;
			}
		}
		if (prefix)
			continue;
		std::size_t end = 0;
		while (end < line.size() && !space(line[end]))
			++end;
		key = line.substr(0, end);
		line.erase(0, end);
		if (key.size() == 1) {
			unsigned char c = static_cast<unsigned char>(key[0]);
			// Printable ASCII without the space is accepted, apart from these five characters.
			if (c < 0x21 || c > 0x7E || c == '{' || c == '|' || c == '}' || c == '~' || c == '%')
				b.refusal = "unsupported key '" + key + "'";
			key = upper(key);
		} else if (!is_key_name(upper(key))) {
			// The key keeps its typed case here, so the message quotes the line as written.
			b.refusal = "unsupported key '" + key + "'";
		} else {
			key = upper(key);
		}
		break;
	}
	// The first refusal stands: a later check fills the field only while it is still empty.
	if (key.empty() && b.refusal.empty())
		b.refusal = "unknown key symbol";
	trim_front();
	std::size_t end = 0;
	while (end < line.size() && !space(line[end]))
		++end;
	// Only the first word after the key is taken; whatever follows the action is left unchecked.
	b.action = upper(line.substr(0, end));
	if (b.refusal.empty() && b.action.empty())
		b.refusal = "missing action";
	else if (b.refusal.empty() && !actions.count(b.action))
		b.refusal = "unsupported action '" + b.action + "'";
	// Modifiers in a fixed order, so that one key written two ways is one key.
	std::string order;
	for (const char* p : {"CTRL-", "ALT-", "SHIFT-"})
		if (mods.find(p) != std::string::npos)
			order += p;
	// "SHIFT-CTRL-x" and "ctrl-shift-X" both become "CTRL-SHIFT-X". A modifier written twice
	// counts once.
	b.key = order + key;
	return b;
}

// The game number is compared with the values in actions. With 1 no limited action matches, so
// only those marked 0 may and must be bound; with 2 the Serpent Isle ones join them.
void check_keys(const char* archive, int game) {
	const std::string text = entry_text(archive, 1);
	ASSERT_FALSE(text.empty()) << archive;
	// Checked on the text itself because getline below would also return a last line without its
	// line feed.
	EXPECT_EQ(text.back(), '\n') << archive << ": only lines ending in a line feed are read";
	std::istringstream in(text);
	std::string line;
	int number = 0;
	std::set<std::string> bound_actions;
	std::map<std::string, int> bound_keys;
	while (std::getline(in, line)) {
		++number;
		Binding b = parse_line(line);
		EXPECT_EQ(b.refusal, "") << archive << " line " << number << ": " << line;
		// Past this point the action is known to be in the map, which the actions.at calls below
		// rely on to avoid throwing.
		if (b.action.empty() || !b.refusal.empty())
			continue;
		bound_actions.insert(b.action);
		// A repeated key leaves the first entry in place, so the message can name both lines.
		auto [it, fresh] = bound_keys.emplace(b.key, number);
		EXPECT_TRUE(fresh) << archive << ": " << b.key << " on lines " << it->second << " and " << number;
		EXPECT_TRUE(actions.at(b.action) == 0 || actions.at(b.action) == game)
		    << archive << " binds " << b.action << ", which this game does not have";
	}
	// Several keys may share one action; it needs at least one.
	for (const auto& [name, only] : actions) {
		if (only == 0 || only == game) {
			EXPECT_TRUE(bound_actions.count(name)) << archive << " leaves " << name << " unbound";
		}
	}
}

TEST(Engine_default_keys, BlackGateBindsEveryActionOfItsGame) {
	check_keys("orvan_bg.flx", 1);
}

TEST(Engine_default_keys, SerpentIsleBindsEveryActionOfItsGame) {
	check_keys("orvan_si.flx", 2);
}

TEST(Engine_default_keys, TheCheckerRefusesWhatTheKeyBinderRefuses) {
	const struct {
		const char* line;
		const char* refusal;
	} cases[] = {
	    {"ctrl-alt-shift-f1 QUIT", ""},       {"% QUIT", "unsupported key '%'"}, {"F16 QUIT", "unsupported key 'F16'"},
	    {"CTRL- QUIT", "unknown key symbol"}, {"a", "missing action"},           {"a FLY", "unsupported action 'FLY'"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(parse_line(c.line).refusal, c.refusal) << c.line;
	EXPECT_EQ(parse_line("a QUIT").key, parse_line("A QUIT").key);
	EXPECT_EQ(parse_line("SHIFT-CTRL-x QUIT").key, parse_line("ctrl-shift-X QUIT").key);
}

} // namespace
