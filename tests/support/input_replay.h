#ifndef LNTF_TESTS_SUPPORT_INPUT_REPLAY_H
#define LNTF_TESTS_SUPPORT_INPUT_REPLAY_H

#include "gamemgr/game.h"
#include "support/child_process.h"

#include <SDL3/SDL_events.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Game_window;
class Pointer_cursor;

// Recorded input for the end-to-end tests: timed SDL events in a text form,
// played into the main loop of the synthetic game on a hand-stepped clock,
// with the composed frame written at each mark.
//
// One step a line: the time in ms since the replay's start (never falling),
// then what happens. '#' starts a comment; blank lines are skipped.
//
//   T key down|up|repeat SCANCODE [MOD...]
//                                     SDL's scancode name, spaces as '_'
//                                     (W, Left_Shift, Keypad_1); MOD one of
//                                     lshift rshift lctrl rctrl lalt ralt
//                                     lgui rgui num caps; repeat: a held
//                                     key's repeated press
//   T text TEXT                       the rest of the line is the text
//   T motion X Y                      window pixels
//   T button down|up left|middle|right|x1|x2 X Y [CLICKS]
//   T wheel DX DY
//   T finger down|up|motion ID X Y    X and Y 0 .. 1 of the touch surface
//   T axis AXIS VALUE                 a gamepad axis (leftx, righty,
//                                     lefttrigger, ...), -32768 .. 32767
//   T pad attach [FAMILY]             a gamepad of SDL's virtual joystick
//                                     driver plugged in (standard xbox ps3
//                                     ps4 ps5 switch; standard when none)
//   T pad button NAME down|up         its button by the configuration's
//                                     names (south, east, dpup, start ...)
//   T pad axis AXIS VALUE             its axis, as "axis"; a trigger's
//                                     value runs 0 .. 32767
//   T pad detach                      unplugged
//   SDL itself makes the pad's events, which reach the game as a real
//   pad's do.
//   T focus lost|gained
//   T quit                            a quit from outside (asks)
//   T close                           the window's close button (asks)
//   T shot NAME                       the frame as NAME.png
namespace test_support {

class Synthetic_game;
class Temp_dir;

// What a pad line does to the replay's virtual gamepad.
struct Pad_step {
	enum Kind { none, attach, button, axis, detach };
	Kind kind = none;
	int family = 0; // Virtual_pad::Family, for attach
	int number = 0; // the button or the axis
	int value = 0;  // down (1) or up (0), the axis value
};

struct Replay_step {
	uint32_t time = 0;
	std::string shot; // a mark when not empty
	Pad_step pad;     // a pad line when its kind is not none
	SDL_Event event{};
	std::string text; // a text step's text, which the event points into when pushed
};

// std::runtime_error naming the line for a step it cannot read.
std::vector<Replay_step> parse_replay(const std::string& text);
// One line, without its line end; empty for an event the form does not keep.
std::string format_replay_step(const Replay_step& step);
std::string format_replay(const std::vector<Replay_step>& steps);

struct Replay_options {
	int game = DEV_GAME;
	int width = 320;  // game area; the window is twice as large
	int height = 200;
	uint64_t clock_start = 100000;
	uint32_t seed = 1;
	// The party follows the Avatar (schedule 31) rather than loitering.
	bool party_follows = true;
	// Grows the game before its files are written (a dead member, say).
	std::function<void(Synthetic_game&)> grow;
	// When given, the program starts again with the orvan.cfg an earlier run
	// left (its path): only the game's folders are set anew in it, and the
	// window set-up above is left as the file has it.
	std::string earlier_config;
	// Configuration values set before the program starts (cheats on, say).
	std::vector<std::pair<std::string, std::string>> settings;
	// Runs once the game has started, before the first step (cheats, a
	// window or layer set-up of the test's own).
	std::function<void(Game_window&)> prepare;
	// Files written into the game's patch folder (name, text).
	std::vector<std::pair<std::string, std::string>> patch_files;
	// Runs with the game's folder once the configuration is read, before
	// Init (a mod installed into the game's mods folder, say).
	std::function<void(const std::filesystem::path& game_folder)> before_init;
	// When given, the game is chosen on the start menu by these steps (the
	// form above, times from Init's start) rather than by its key.
	std::string menu_steps;
	// The folder the marks among the menu steps are written to.
	std::string menu_shots_dir;
	// The game's own title menu runs, played by the menu steps that follow
	// the start menu's, instead of starting the game at once.
	bool title_menu = false;
	// Runs at the start menu's first wait, the game list made and no page
	// shown yet (a mod added to its game, say).
	std::function<void()> menu_shown;
	// Runs at each mark with the mark's name, as its frame is written (to
	// note what the game shows there; to keep the configuration file at one
	// mark and compare it at a later one).
	std::function<void(Game_window&, const std::string& mark)> at_mark;
	// What the game may still wait after the last step (of the replay's
	// clock) before the replay ends it as the system would.
	uint64_t end_limit_ms = 5000;
};


// A patch key file of twenty-four described keys more than the built-in
// set, on keys that set leaves free: the key help of the development game
// then takes exactly two pages in its fonts.
std::string two_page_help_patch_keys();

// The engine's own texts first to last (message-table numbers) as
// data/messages/en.txt has them put into the message table: the synthetic
// game's message file has none of them.
void set_engine_messages(int first, int last);

// The palette of distinct colours the replays' games show: the synthetic
// games' own palettes give the world's shapes and the fonts' colours one
// grey, and their colour 0, which outlines texts, that grey too.
void show_distinct_colours(Game_window& gwin);
// Those colours as a palette file's entry (768 bytes, components 0..63),
// for a game that loads its palettes again while it plays (a dungeon's
// or a teleport's palette).
std::vector<uint8_t> distinct_palette_bytes();

// The synthetic game a replay plays in, started as a new game with its
// pointer; the window shows it with a palette of distinct colours.
struct Replay_game {
	Replay_game();
	Replay_game(Replay_game&&) noexcept;
	Replay_game& operator=(Replay_game&&) noexcept;
	~Replay_game();
	// Set by start_replay_game: the game written and set up in this process.
	std::unique_ptr<Synthetic_game> game;
	// Set by start_replay_game_through_init: the folder of the game Init
	// set up (the game window is then the program's own).
	std::unique_ptr<Temp_dir> folder;
	std::unique_ptr<Pointer_cursor> pointer;
};
// The game started with the set-up calls of a new game (the game window of
// the synthetic game, init_gamedat, init_game_files, read_gamewin_dat,
// setup_game); it can be made again in the same process (the benchmarks).
Replay_game start_replay_game(const Replay_options& options);
// The game started as the program starts it: its folder and orvan.cfg
// written, the configuration read (the game area of the options at scale 2,
// point scaler), the game chosen by its key, then init_program. Once per
// process: Init's window and SDL stay until the process ends.
Replay_game start_replay_game_through_init(const Replay_options& options);

// What a test checks in the game once the steps have run: its answer is
// the replay's.
using Replay_check = std::function<int(Game_window& gwin)>;

// In this process, once: the manual clock from clock_start and the seed,
// the game started through Init (start_replay_game_through_init), then each
// step at its time with full main-loop passes between; each mark writes
// shots_dir/NAME.png. 0 when every step ran (and the check, when given,
// answered 0).
int play_replay(const std::vector<Replay_step>& steps, const std::string& shots_dir,
                const Replay_options& options = {}, const Replay_check& check = nullptr);
// The same in a child process, so that the game's process-wide state stays
// there; what the check prints comes back in the result.
Child_result play_replay_in_child(const std::vector<Replay_step>& steps, const std::string& shots_dir,
                                  const Replay_options& options = {}, const Replay_check& check = nullptr);
// Each mark's frame of shots_dir against golden_dir/NAME.png
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
void expect_replay_golden(const std::vector<Replay_step>& steps, const std::string& shots_dir,
                          const std::string& golden_dir);

// Plays the steps into code that blocks the main thread and polls events
// itself (menus, timed waits, scenes): after every wait of the engine clock
// (Ticks::sleep_ms, which the manual clock makes instant), each step due by
// then, counted from the feed's making, is pushed to the game window, and
// each due mark writes shots_dir/NAME.png. Installs the clock's sleep hook
// while alive.
class Replay_feed {
public:
	Replay_feed(std::vector<Replay_step> steps, std::string shots_dir);
	~Replay_feed();
	Replay_feed(const Replay_feed&) = delete;
	Replay_feed& operator=(const Replay_feed&) = delete;
	// The steps not yet played.
	size_t pending() const { return steps_.size() - next_; }
	// Plays the steps due at the time since the start.
	void play_due(uint64_t elapsed);

private:
	std::vector<Replay_step> steps_;
	std::string shots_dir_;
	uint64_t start_;
	size_t next_ = 0;
};

// Writes the form from a real window while alive: an SDL event watch, the
// real clock. F12 is taken as a mark ("shot shotN") instead of a key.
class Replay_recorder {
public:
	Replay_recorder();
	~Replay_recorder();
	Replay_recorder(const Replay_recorder&) = delete;
	Replay_recorder& operator=(const Replay_recorder&) = delete;
	const std::vector<Replay_step>& steps() const { return steps_; }
	void note(const SDL_Event& event);

private:
	uint64_t start_;
	int shots_ = 0;
	std::vector<Replay_step> steps_;
};

} // namespace test_support

#endif
