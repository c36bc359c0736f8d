/*
 * Checks how lines of key-binding text become bindings and help lines, and how key events then
 * find their actions. The fixture holds one binder; most tests feed it text through parse() and
 * then look up a key, read a help list or send it an event. Text also arrives as a file or a
 * memory buffer, and the two treat an unfinished last line differently. The message table and the
 * cheat flags are global, so the fixture sets them before a test and resets them after it. The
 * last two suites do without the fixture and check the key-name table and the keys stored in the
 * engine archives against the action table.
 */
#include "app/keybinder.h"

#include "app/key_actions.h"
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/file_spec.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "shapes/message_table.h"
#include "support/key_events.h"
#include "support/captured_output.h"
#include "support/engine_data_folder.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using test_support::Captured_stderr;

namespace {

// A lookup with this mask finds a binding made with all three prefixes, and the same key without
// modifiers stays unbound.
constexpr uint16_t all_mods = Keybinder::ctrl_mods | Keybinder::alt_mods | Keybinder::shift_mods;

// A binder whose lines come from the test, with the help texts it names.
class Keybinder_test : public testing::Test {
protected:
	void SetUp() override {
		// A line without its own description takes its help text from this table, so the three
		// texts set here show up in expected help lines such as "a - Quit the game".
		Message_table::clear();
		Message_table::set_message(1025, "Quit the game");
		Message_table::set_message(1030, "List the keys");
		Message_table::set_message(1070, "Create an item");
		cheat.enabled = false;
		cheat.god_mode = false;
	}
	void TearDown() override {
		Message_table::clear();
		cheat.enabled = false;
		cheat.god_mode = false;
	}

	// The lines parsed in order; what they printed on standard error.
	std::string parse(const std::vector<std::string>& lines) {
		// The capture starts before the first line is parsed and is read once at the end, so the
		// messages of several lines come back as one string in line order.
		Captured_stderr err;
		int n = 1;
		for (const std::string& line : lines) {
			binder.parse_line(line, n++);
		}
		return err.text();
	}
	// Null when the key has no binding under exactly these modifiers; tests that go on to read
	// params count on the line having bound.
	const Key_binding* bound(uint32_t key, uint16_t mods = 0) const { return binder.find_binding(key, mods); }
	// An unbound key gives an empty string, so a failed lookup shows as a plain mismatch and not
	// as a null dereference.
	std::string action_at(uint32_t key, uint16_t mods = 0) const {
		const Key_binding* b = bound(key, mods);
		return b != nullptr ? b->action->name : "";
	}

	// The scancode stays 0 here: these tests match bindings by key code and modifiers. The event
	// type and the down flag are set from the same argument so that they cannot disagree.
	static SDL_Event key_event(uint32_t key, uint16_t mods, bool down = true) {
		SDL_Event event{};
		event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
		event.key.key = key;
		event.key.mod = mods;
		event.key.down = down;
		return event;
	}

	Keybinder binder;
};

TEST_F(Keybinder_test, ModifierPrefixesBindTheirUnionAndLabelTheHelpLine) {
	// The prefixes may be written in any case and come out as "Ctrl-Alt-Shift-" in the help line,
	// while the key name keeps the spelling of the line, here "f1".
	EXPECT_EQ(parse({"ctrl-alt-shift-f1 QUIT"}), "");
	EXPECT_EQ(action_at(SDLK_F1, all_mods), "QUIT");
	EXPECT_EQ(bound(SDLK_F1), nullptr);
	ASSERT_EQ(binder.get_key_help().size(), 1u);
	EXPECT_EQ(binder.get_key_help()[0], "Ctrl-Alt-Shift-f1 - Quit the game");
	// A parameter the line does not give stays -1, which keeps it apart from a written 0.
	EXPECT_EQ(bound(SDLK_F1, all_mods)->params, (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

TEST_F(Keybinder_test, LettersAreOneKeyAndTheLaterBindingWins) {
	parse({"a QUIT", "A HELP"});
	EXPECT_EQ(action_at('a'), "HELP");
	// The second line replaces the binding of the first, because both letters are the same key,
	// but the help line of the replaced binding stays in the list.
	EXPECT_EQ(binder.get_bindings().size(), 1u);
	EXPECT_EQ(binder.get_key_help(), (std::vector<std::string>{"a - Quit the game", "A - List the keys"}));
}

// While W, A, S and D walk, the help lists what a press of each reaches.
TEST_F(Keybinder_test, TheKeyHelpFollowsWhatTheMovementKeysLeave) {
	Message_table::set_message(6289, "Walk");
	// The lines mix plain, Shift, Ctrl and Alt forms of the movement letters with keys that are no
	// movement keys, so that each treatment shows in the two lists below.
	parse({"s SAVE_RESTORE # Save or load", "CTRL-s QUICKSAVE # Quick save", "ALT-S OLD_FILE_GUMP # Old dialog",
	       "SHIFT-s HELP # Shifted s", "w QUIT # Plain w", "SHIFT-W HELP # Shifted w", "CTRL-SHIFT-a ABOUT # About",
	       "d QUIT # Plain d", "x QUIT # Plain x", "F1 HELP # Help"});
	const std::vector<std::string> all{"s - Save or load",  "Ctrl-s - Quick save", "Alt-S - Old dialog",
	                                   "Shift-s - Shifted s", "w - Plain w",       "Shift-W - Shifted w",
	                                   "Ctrl-Shift-a - About", "d - Plain d",       "x - Plain x",
	                                   "F1 - Help"};
	EXPECT_EQ(binder.get_key_help(), all);
	EXPECT_EQ(binder.shown_key_help(false), all) << "without the movement keys every line stands";
	// Plain w and d come back under Shift, and the line that Shift-W had of its own drops out. The
	// plain s and Shift-s lines both go, with nothing in their place. Ctrl and Alt combinations
	// and other keys keep their lines and their order, after the one walking line.
	EXPECT_EQ(binder.shown_key_help(true),
	          (std::vector<std::string>{"W A S D - Walk", "Ctrl-s - Quick save", "Alt-S - Old dialog",
	                                    "Shift-w - Plain w", "Ctrl-Shift-a - About", "Shift-d - Plain d",
	                                    "x - Plain x", "F1 - Help"}));
	// A file read anew replaces the lines and the keys they belong to alike.
	test_support::Temp_dir dir;
	const std::string path = dir.str() + "/keys.txt";
	// The stream is a temporary, so it is flushed and closed at the end of this statement, before
	// the binder opens the file.
	std::ofstream(path) << "F2 HELP # Help\nd QUIT # Plain d\n";
	{
		test_support::Captured_stdout out;
		binder.load_from_file(path);
	}
	// One Shift line is left, for d: the w binding of the earlier lines is gone together with its
	// text.
	EXPECT_EQ(binder.shown_key_help(true), (std::vector<std::string>{"W A S D - Walk", "F2 - Help", "Shift-d - Plain d"}));
}

TEST_F(Keybinder_test, BadLinesAreReportedAndDropped) {
	struct Case {
		const char* line;
		const char* message;
	};
	// A message quotes the line exactly as given, outer blanks included, but names an unknown
	// action in upper case: "quit_now" is reported as 'QUIT_NOW'. A prefix with nothing after it
	// leaves an empty key, which is a different error from a key that is not supported.
	const Case cases[] = {
	        {"% QUIT", "Keybinder: unsupported key '%' in line 1: % QUIT\n"},
	        {"~ QUIT", "Keybinder: unsupported key '~' in line 1: ~ QUIT\n"},
	        {"{ QUIT", "Keybinder: unsupported key '{' in line 1: { QUIT\n"},
	        {"| QUIT", "Keybinder: unsupported key '|' in line 1: | QUIT\n"},
	        {"} QUIT", "Keybinder: unsupported key '}' in line 1: } QUIT\n"},
	        {"F16 QUIT", "Keybinder: unsupported key 'F16' in line 1: F16 QUIT\n"},
	        {"CTRL- QUIT", "Keybinder: parse error (unknown key symbol) in line 1: CTRL- QUIT\n"},
	        {"alt-ctrl-", "Keybinder: parse error (unknown key symbol) in line 1: alt-ctrl-\n"},
	        {"  q   ", "Keybinder: parse error (missing action) in line 1:   q   \n"},
	        {"q quit_now 1", "Keybinder: unsupported action 'QUIT_NOW' in line 1: q quit_now 1\n"},
	};
	for (const Case& c : cases) {
		// A binder of its own for each case, so that the two empty checks speak for this line
		// alone.
		Keybinder fresh;
		Captured_stderr err;
		fresh.parse_line(c.line, 1);
		EXPECT_EQ(err.text(), c.message) << c.line;
		EXPECT_TRUE(fresh.get_bindings().empty()) << c.line;
		EXPECT_TRUE(fresh.get_key_help().empty()) << c.line;
	}
}

TEST_F(Keybinder_test, CommentsAndBlankLinesBindNothing) {
	// A "#" that comes first after blanks makes the whole line a comment; after an action it
	// starts the description instead.
	EXPECT_EQ(parse({"", "   ", "# a QUIT", "\t# b QUIT"}), "");
	EXPECT_TRUE(binder.get_bindings().empty());
}

TEST_F(Keybinder_test, NumbersAreReadUpToFourAndClampToThirtyTwoBits) {
	// The fifth number of the first line is dropped without a message. In the second line x12
	// still takes up its slot, so +9 lands in the third.
	parse({"u USEITEM 1 2 3 4 5", "v USEITEM -7 x12 +9", "w USEITEM 99999999999 -99999999999"});
	EXPECT_EQ(bound('u')->params, (std::array<int32_t, 4>{1, 2, 3, 4}));
	// A word that is no number reads as 0.
	EXPECT_EQ(bound('v')->params, (std::array<int32_t, 4>{-7, 0, 9, -1}));
	// 99999999999 is past 2147483647 and stops there, and its negative stops at the lowest 32-bit
	// value; neither wraps round to some other number.
	EXPECT_EQ(bound('w')->params, (std::array<int32_t, 4>{INT32_MAX, INT32_MIN, -1, -1}));
}

TEST_F(Keybinder_test, DescriptionsChooseTheHelpLine) {
	// The text after "#" takes the place of the table's text. The action decides which list the
	// line joins: the CREATE_ITEM lines go to the cheat help and the TOGGLE_MAP_EDITOR line to the
	// map editor help.
	parse({"x QUIT #-", "y TEST # Nothing at all", "z TEST", "CTRL-c CREATE_ITEM", "c CREATE_ITEM 5 # Five",
	       "CTRL-F1 TOGGLE_MAP_EDITOR # Editor"});
	// "#-" binds without a line; a hidden action shows its own text only.
	EXPECT_EQ(action_at('x'), "QUIT");
	// A binding without a help line still works; z appears in none of the lists checked below.
	EXPECT_EQ(action_at('z'), "TEST");
	EXPECT_EQ(binder.get_key_help(), (std::vector<std::string>{"y - Nothing at all"}));
	EXPECT_EQ(binder.get_cheat_help(), (std::vector<std::string>{"Ctrl-c - Create an item", "c - Five"}));
	EXPECT_EQ(binder.get_mapedit_help(), (std::vector<std::string>{"Ctrl-F1 - Editor"}));
	// Only the item key without a shape is the browser's.
	EXPECT_EQ(binder.get_browser_keys(), (std::vector<std::string>{"Ctrl-c"}));
}

TEST_F(Keybinder_test, UsecodeFunctionsByNumberOrName) {
	// A function given by number is taken as it stands, so 1557 binds without a warning; a name
	// has to be looked up, and the one that fails is reported with its line.
	std::string err = parse({"a CALL_USECODE 0", "b CALL_USECODE 1557 3", "c CALL_USECODE no_such_fn 2"});
	// Function 0 is a value like any other and must not be taken for a missing one, which would be
	// -1.
	EXPECT_EQ(bound('a')->params[0], 0);
	EXPECT_EQ(bound('b')->params, (std::array<int32_t, 4>{1557, 3, -1, -1}));
	// A name the usecode does not hold still binds, as function -1.
	EXPECT_EQ(bound('c')->params, (std::array<int32_t, 4>{-1, 2, -1, -1}));
	EXPECT_EQ(err, "Keybinder: warning: CALL_USECODE function 'no_such_fn' not found (line 3: c CALL_USECODE "
	               "no_such_fn 2)\n");
}

TEST_F(Keybinder_test, ReadFileStopsAtAnOverlongLine) {
	test_support::Temp_dir dir;
	const auto path = (dir.path() / "keys.txt").string();
	{
		std::ofstream out(path);
		out << "a QUIT\n" << std::string(1023, ' ') << "\n" << std::string(1024, ' ') << "\nb QUIT\n";
	}
	Captured_stderr err;
	binder.read_file(path);
	EXPECT_EQ(err.text(), "Keybinder: file read error on line 3 of " + path + "\n");
	EXPECT_EQ(action_at('a'), "QUIT");
	EXPECT_EQ(bound('b'), nullptr);
}

TEST_F(Keybinder_test, LoadFromFileClearsFirstAndRaisesForAMissingFile) {
	test_support::Temp_dir dir;
	const auto path = (dir.path() / "keys.txt").string();
	{
		std::ofstream out(path);
		// The text ends without a newline on purpose, to show that reading from a file still takes
		// "b HELP".
		out << "a QUIT\nb HELP";
	}
	// Bound beforehand so that its absence after the load shows that the old bindings were
	// cleared.
	parse({"c QUIT"});
	test_support::Captured_stdout out;
	binder.load_from_file(path);
	EXPECT_EQ(out.text(), "Loading keybindings from file " + path + "\n");
	EXPECT_EQ(bound('c'), nullptr);
	EXPECT_EQ(action_at('a'), "QUIT");
	// A file's last line counts without its newline.
	EXPECT_EQ(action_at('b'), "HELP");
	// The clearing comes before the file is opened: a failed load leaves the binder empty, and the
	// a and b bindings of the load before it do not survive. Callers that want to keep the old
	// keys cannot count on the exception for that.
	EXPECT_THROW(binder.load_from_file((dir.path() / "none.txt").string()), file_open_exception);
	EXPECT_TRUE(binder.get_bindings().empty());
	EXPECT_TRUE(binder.get_key_help().empty());
}

TEST_F(Keybinder_test, TheResourceIgnoresAnUnterminatedLastLine) {
	// The carriage return is not taken as part of the action name, and the empty line is skipped.
	// In a buffer a line counts only once its newline is seen, so "b HELP" is left out, unlike the
	// same ending in a file.
	const std::string text = "a QUIT\r\n\nb HELP";
	binder.read_buffer(text.data(), text.size());
	EXPECT_EQ(action_at('a'), "QUIT");
	EXPECT_EQ(bound('b'), nullptr);
}

TEST_F(Keybinder_test, EventModifiersAreNormalised) {
	parse({"CTRL-x TEST", "y TEST", "SHIFT-z TEST", "CTRL-ALT-w TEST"});
	struct Case {
		uint32_t key;
		uint16_t mods;
		bool bound;
	};
	// Left and right forms of a modifier count as one. Caps Lock, Num Lock and the GUI key are
	// ignored, but Ctrl, Alt and Shift must match exactly: CTRL-x does not answer to Ctrl and Alt
	// together, nor plain y to Shift.
	const Case cases[] = {
	        {'x', SDL_KMOD_LCTRL, true},
	        {'x', SDL_KMOD_RCTRL, true},
	        {'x', SDL_KMOD_LCTRL | SDL_KMOD_LALT, false},
	        {'x', 0, false},
	        {'y', 0, true},
	        {'y', SDL_KMOD_LSHIFT, false},
	        {'y', SDL_KMOD_CAPS, true},
	        {'y', SDL_KMOD_NUM | SDL_KMOD_CAPS | SDL_KMOD_LGUI, true},
	        {'z', SDL_KMOD_RSHIFT, true},
	        {'z', SDL_KMOD_RSHIFT | SDL_KMOD_CAPS, true},
	        {'w', SDL_KMOD_RCTRL | SDL_KMOD_LALT, true},
	        {'w', SDL_KMOD_RCTRL | SDL_KMOD_LALT | SDL_KMOD_SHIFT, false},
	};
	for (const Case& c : cases) {
		// The result tells whether a binding was found for the event, which is what the last
		// column holds.
		EXPECT_EQ(binder.handle_key_event(key_event(c.key, c.mods)), c.bound)
		        << static_cast<char>(c.key) << " " << c.mods;
	}
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	EXPECT_FALSE(binder.handle_key_event(motion));
}

TEST_F(Keybinder_test, CheatKeysRunOnlyWithCheatsOn) {
	parse({"CTRL-g TOGGLE_GOD_MODE"});
	// With cheats off the key still counts as handled, although its action does not run. The
	// return value therefore does not say that something happened.
	EXPECT_TRUE(binder.handle_key_event(key_event('g', SDL_KMOD_LCTRL)));
	EXPECT_FALSE(cheat.god_mode);
	cheat.enabled = true;
	EXPECT_TRUE(binder.handle_key_event(key_event('g', SDL_KMOD_LCTRL)));
	EXPECT_TRUE(cheat.god_mode);
	// The release of a key without a release handler does nothing.
	EXPECT_TRUE(binder.handle_key_event(key_event('g', SDL_KMOD_LCTRL, false)));
	// Had the release run the action as well, it would have toggled the flag back to false.
	EXPECT_TRUE(cheat.god_mode);
}

TEST_F(Keybinder_test, WalkingFlagAndActionsByName) {
	parse({"RIGHT WALK_EAST", "q QUIT"});
	// The flag is 1 for the walking action. A 0 does not tell a bound key without the flag, such
	// as q, from a key that is not bound at all, such as r.
	EXPECT_EQ(binder.bound_action_flag(key_event(SDLK_RIGHT, 0)), 1);
	EXPECT_EQ(binder.bound_action_flag(key_event('q', 0)), 0);
	EXPECT_EQ(binder.bound_action_flag(key_event('r', 0)), 0);
	EXPECT_FALSE(Keybinder::run_action_by_name("NO_SUCH_ACTION", -1, true));
	// Names are matched here in their exact case, although parse_line turns the action of a line
	// into upper case first.
	EXPECT_FALSE(Keybinder::run_action_by_name("test", -1, true));
	EXPECT_TRUE(Keybinder::run_action_by_name("TEST", -1, true));
	// This fixes QUIT as the second row of the table; moving rows about breaks the check even when
	// the lookup still works.
	EXPECT_EQ(find_action_handler("QUIT"), key_action_table[1].press);
	EXPECT_EQ(find_action_handler("quit"), nullptr);
}

TEST_F(Keybinder_test, BrowserHelpNamesAtMostFiveKeys) {
	Message_table::set_message(1120, "Shape browser");
	Message_table::set_message(1121, "Arrows: shapes");
	Message_table::set_message(1149, "No key creates the item.");
	Message_table::set_message(1150, ", ");
	Message_table::set_message(1151, " create it.");
	// With no item key bound, message 1149 stands where the key list would be, and the closing
	// message 1151 follows it all the same.
	EXPECT_EQ(binder.browser_help_lines(),
	          (std::vector<std::string>{"Shape browser", "Arrows: shapes", "No key creates the item. create it."}));
	// Six keys for a list that holds five: f is bound like the others but does not appear in the
	// line.
	parse({"a CREATE_ITEM", "b CREATE_ITEM", "c CREATE_ITEM", "d CREATE_ITEM", "e CREATE_ITEM", "f CREATE_ITEM"});
	EXPECT_EQ(binder.browser_help_lines().back(), "a, b, c, d, e create it.");
}

// The help scroll waits for a click before each page and once more at the
// end of the last; clicks that the scroll does not need stay queued.
int clicks_taken_by(const std::function<void()>& show) {
	// Events left by earlier tests would otherwise be taken by the scroll and spoil the count.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	constexpr int pushed = 40;
	// All the clicks are queued before the scroll opens, because show() waits for them itself and
	// nothing could add more meanwhile.
	for (int i = 0; i < pushed; ++i) {
		test_support::push_mouse_click(10, 10);
	}
	show();
	// With a null buffer SDL counts the matching events and leaves them in the queue. The range is
	// the button press alone, so releases do not enter the count.
	const int left = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_DOWN);
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	return pushed - left;
}

TEST_F(Keybinder_test, HelpScrollsArePagedByClicks) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	{
		// The world lives in this inner block so that it is gone before the video subsystem is
		// shut down below.
		test_support::Text_gump_world world(BLACK_GATE);
		EXPECT_EQ(clicks_taken_by([&] { binder.show_key_help(); }), 1) << "an empty list shows one empty page";
		std::vector<std::string> lines;
		for (int i = 0; i < 40; ++i) {
			lines.push_back("CTRL-F" + std::to_string(i % 15 + 1) + " TEST # Line " + std::to_string(i));
		}
		parse(lines);
		ASSERT_EQ(binder.get_key_help().size(), 40u);
		const int pages = clicks_taken_by([&] { binder.show_key_help(); });
		// The page count depends on how many lines fit, so it is only bounded: more than a page or
		// two, yet fewer pages than lines.
		EXPECT_GT(pages, 2);
		EXPECT_LT(pages, 40);
		EXPECT_TRUE(world.window().get_gump_handler()->get_open_gumps().empty());
		// None of the bound actions belongs to the cheat help, so this list is empty and takes the
		// one click of an empty page.
		EXPECT_EQ(clicks_taken_by([&] { binder.show_cheat_help(); }), 1);
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The key-name table: 48 rows, each name found in any case.
TEST(Key_names, EveryNameIsFoundInAnyCase) {
	int rows = 0;
	// A row with an empty name ends the table; the row count below catches a table that ends too
	// soon.
	for (const Key_name* k = key_name_table; k->name[0] != '\0'; ++k, ++rows) {
		std::string lower = k->name;
		for (char& c : lower) {
			// tolower takes a value in the range of unsigned char, so a char that may be negative
			// is converted first.
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		}
		EXPECT_EQ(Keybinder::key_code_of(lower), k->key) << k->name;
	}
	EXPECT_EQ(rows, 48);
	EXPECT_EQ(Keybinder::key_code_of("KP+"), static_cast<uint32_t>(SDLK_KP_PLUS));
	EXPECT_EQ(Keybinder::key_code_of("F15"), static_cast<uint32_t>(SDLK_F15));
	EXPECT_EQ(Keybinder::key_code_of("!"), static_cast<uint32_t>('!'));
	EXPECT_EQ(Keybinder::key_code_of("Z"), static_cast<uint32_t>('z'));
	// 0 stands for "no such key", and a blank is not accepted as a key of its own.
	EXPECT_EQ(Keybinder::key_code_of(" "), 0u);
}

// The default keys built into both games' engine archives.
TEST(Default_keys, BothGamesNameOnlyTableActionsAndBindEveryRow) {
	test_support::Temp_dir dir;
	test_support::copy_built_engine_archives(dir.path());
	for (const char* archive : {"orvan_bg.flx", "orvan_si.flx"}) {
		const bool serpent = std::strcmp(archive, "orvan_si.flx") == 0;
		size_t size = 0;
		const auto bytes =
		        Archive_entry::read(Archive_entry{File_spec((dir.path() / archive).string()), 1}, size);
		// Stops here when the entry cannot be read, before the null pointer would be used as a
		// buffer.
		ASSERT_NE(bytes, nullptr) << archive;
		Keybinder binder;
		Captured_stderr err;
		binder.read_buffer(reinterpret_cast<const char*>(bytes.get()), size);
		EXPECT_EQ(err.text(), "") << archive;
		std::set<std::string> bound;
		// Several keys may share an action, so the names go into a set, and each name counts once
		// or not at all.
		for (const auto& [key, binding] : binder.get_bindings()) {
			bound.insert(binding.action->name);
		}
		for (const Key_action* a = key_action_table; a->name[0] != '\0'; ++a) {
			// Rows with game 0 must have a key in both archives and Serpent Isle's rows only in
			// its own. A new row of either kind therefore needs a default key as well, or this
			// fails and names it.
			if (a->game == 0 || (serpent && a->game == SERPENT_ISLE)) {
				EXPECT_EQ(bound.count(a->name), 1u) << archive << " lacks " << a->name;
			}
		}
		EXPECT_FALSE(binder.get_key_help().empty());
		EXPECT_FALSE(binder.get_cheat_help().empty());
		EXPECT_FALSE(binder.get_mapedit_help().empty());
	}
}

} // namespace
