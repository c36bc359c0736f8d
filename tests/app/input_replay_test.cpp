// The text form of recorded input, and a recorded walk played into the main
// loop of the synthetic game: W, D and S take the Avatar and its party
// through the open door in the wall, and the frames at the marks match the
// pictures kept beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "app/main_loop.h"
#include "app/run_program.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "support/build_paths.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace test_support;

namespace {
// Each line is parsed and then formatted back, so a step kind that either direction drops or
// spells differently shows up as a changed line. The checks by index further down count positions
// in this array, so a line added in the middle shifts them. The times must not fall, because
// parse_replay refuses a step earlier than the one before it.
TEST(Input_replay, EveryKindOfStepReadsAndWritesTheSameLine) {
	const char* const lines[] = {
	    "0 key down W",
	    "5 key up Left_Shift lshift",
	    "10 key down Keypad_1 lctrl ralt",
	    "11 key repeat Right",
	    "12 text hello there",
	    "20 motion 320 200.5",
	    "30 button down left 12 34 2",
	    "31 button up right 12 34 1",
	    "40 wheel 0 -1",
	    "50 finger down 3 0.25 0.75",
	    "51 finger motion 3 0.5 0.75",
	    "52 finger up 3 0.5 0.75",
	    "60 axis leftx -32768",
	    "61 axis righttrigger 32767",
	    "62 pad attach ps4",
	    "63 pad button south down",
	    "64 pad button dpright up",
	    "65 pad axis lefty -200",
	    "66 pad detach",
	    "67 pad attach standard",
	    "70 focus lost",
	    "71 focus gained",
	    "80 shot after_walk",
	    "89 close",
	    "90 quit",
	};
	// The comment and the blank line must yield no steps; otherwise the count below would exceed
	// the number of lines.
	std::string text = "# a comment\n\n";
	for (const char* line : lines) {
		text += std::string(line) + "\n";
	}
	const std::vector<Replay_step> steps = parse_replay(text);
	// Fatal on purpose: the loop and the indexes up to 22 would read past the end of one of the
	// two lists if the counts differed.
	ASSERT_EQ(steps.size(), std::size(lines));
	for (size_t i = 0; i < steps.size(); i++) {
		EXPECT_EQ(format_replay_step(steps[i]), lines[i]);
	}
	// The round trip alone would pass if reader and writer shared the same mistake, so some fields
	// are compared with SDL's own constants.
	EXPECT_EQ(steps[0].event.type, SDL_EVENT_KEY_DOWN);
	EXPECT_EQ(steps[0].event.key.scancode, SDL_SCANCODE_W);
	EXPECT_EQ(steps[2].event.key.mod, SDL_KMOD_LCTRL | SDL_KMOD_RALT);
	EXPECT_FALSE(steps[0].event.key.repeat);
	// A repeat has no event type of its own: it is a key-down event with the repeat flag set,
	// which is what tells steps[3] from steps[0].
	EXPECT_EQ(steps[3].event.type, SDL_EVENT_KEY_DOWN);
	EXPECT_TRUE(steps[3].event.key.repeat) << "a held key's repeat";
	EXPECT_EQ(steps[6].event.button.button, SDL_BUTTON_LEFT);
	EXPECT_EQ(steps[6].event.button.clicks, 2);
	EXPECT_EQ(steps[22].shot, "after_walk");
	EXPECT_EQ(steps[15].pad.kind, Pad_step::button);
	EXPECT_EQ(steps[15].pad.number, SDL_GAMEPAD_BUTTON_SOUTH);
	EXPECT_EQ(steps[15].pad.value, 1);
	EXPECT_EQ(steps[17].pad.number, SDL_GAMEPAD_AXIS_LEFTY);
	EXPECT_EQ(steps[17].pad.value, -200);
	// The whole list is written and read once more; here only the number of steps is compared.
	EXPECT_EQ(parse_replay(format_replay(steps)).size(), steps.size());
}

// The close button asks whether to quit; a replay whose last step it is
// leaves the question open with nothing more to come, and ends within its
// limit rather than wait for an answer.
TEST(Input_replay, AReplayEndingOnTheCloseButtonEndsWithinItsLimit) {
	Temp_dir shots;
	// The replay runs in a child process under a 60 second limit, so a question that never ends
	// fails this test instead of hanging the run. The callback prints quit_state to the child's
	// output, where the parent can read it from r.out.
	const Child_result r = run_in_child(
	    [&] {
		    return play_replay(parse_replay("100 close\n"), shots.str(), {}, [](Game_window&) {
			    std::cout << "quit_state " << quit_state << std::endl;
			    return 0;
		    });
	    },
	    std::chrono::seconds(60));
	EXPECT_FALSE(r.killed_at_limit) << "the question waited for ever";
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("quit_state 1"), std::string::npos) << r.out;
}

// Each case must throw a runtime_error whose text matches to the letter, line number included. The
// number is that of the offending line: in "10 quit\n5 quit" the second line is at fault, since 5
// comes after 10. A time too large to be taken, such as 99999999999, gets the same message as a
// missing one.
TEST(Input_replay, ABadLineIsNamed) {
	struct Case {
		const char* text;
		const char* error;
	};
	const Case cases[] = {
	    {"key down W", "replay line 1: a time in ms comes first"},
	    {"0 key down Nokey", "replay line 1: no such key: Nokey"},
	    {"0 key sideways W", "replay line 1: down or up expected, not sideways"},
	    {"0 key down W hyper", "replay line 1: no such modifier: hyper"},
	    {"0 motion 1", "replay line 1: too few words"},
	    {"0 motion 1 x", "replay line 1: not a number: x"},
	    {"0 button down thumb 1 2", "replay line 1: no such button: thumb"},
	    {"0 axis sideways 1", "replay line 1: no such gamepad axis: sideways"},
	    {"0 jump", "replay line 1: no such step: jump"},
	    {"0 pad attach wii", "replay line 1: no such pad family: wii"},
	    {"0 pad button guide down", "replay line 1: no such pad button: guide"},
	    {"0 pad button lefttrigger down", "replay line 1: no such pad button: lefttrigger"},
	    {"0 pad axis sideways 1", "replay line 1: no such gamepad axis: sideways"},
	    {"0 pad shake", "replay line 1: attach, button, axis or detach expected, not shake"},
	    {"0 shot ../escape", "replay line 1: a shot's name is a plain file name"},
	    {"10 quit\n5 quit", "replay line 2: the time falls back"},
	    {"99999999999 quit", "replay line 1: a time in ms comes first"},
	};
	for (const Case& c : cases) {
		try {
			parse_replay(c.text);
			// Reached only when parse_replay returns without throwing, which means the bad line
			// was accepted.
			ADD_FAILURE() << "read: " << c.text;
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), c.error) << c.text;
		}
	}
}

TEST(Input_replay, WDAndSWalkTheAvatarThroughTheOpenDoor) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/door_walk.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const int wall_x = n.base_x + synthetic_game_wall::dx;
	// The callback looks at the world once the steps are played and answers through its return
	// value, 0 for good and 3 for bad. The printed positions are relative to the game's base tile
	// and appear in the failure message.
	const Child_result r = play_replay_in_child(steps, shots, {}, [&](Game_window& gwin) {
		int bad = 0;
		// Counts an actor as misplaced unless it stands east of the wall and in the wall's own
		// 16-tile chunk column. With the wall at x 100, the accepted tiles are 101 to 111, because
		// 96 to 111 share the quotient 6.
		const auto report = [&](const char* who, const Actor* a) {
			const Tile_pos t = a->get_tile_pos();
			std::cout << who << " " << t.x - n.base_x << "," << t.y - n.base_y << std::endl;
			// Beyond the wall, in the chunk of the open door.
			if (t.x <= wall_x || t.x / 16 != wall_x / 16) {
				++bad;
			}
		};
		report("avatar", gwin.get_main_actor());
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		// y grows southward, so an Avatar still on the door's row or north of it has not made the
		// last leg of the walk.
		if (a.y <= n.base_y + synthetic_game_wall::door_dy) {
			std::cout << "the Avatar did not walk south" << std::endl;
			++bad;
		}
		// The party followed through the door.
		for (int m = synthetic_game_npc::first_member; m <= synthetic_game_npc::last_member; m++) {
			// The temporary string lives until the end of the full expression, so its c_str()
			// stays valid during the call.
			report(("member " + std::to_string(m)).c_str(), gwin.npc_by_number(m));
		}
		return bad == 0 ? 0 : 3;
	});
	// Stops before the pictures are compared, so a failed walk is reported by its positions and
	// not as a picture difference.
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/app/golden");
}

// The recorder on the game started through Init, under the dummy driver:
// what reaches the window (here pushed, as SDL queues what the player does)
// is written in the text form; F12 marks a shot, a held key's repeats are
// written as they came (F12's own are not).
TEST(Input_replay, TheRecorderWritesWhatReachesTheWindow) {
	Temp_dir dir;
	const Child_result r = run_in_child([&] {
		std::ostringstream game_lines;
		// Whatever is printed to cout while the game starts and runs goes into game_lines, because
		// the parent compares the child's output exactly.
		std::streambuf* saved = std::cout.rdbuf(game_lines.rdbuf());
		Replay_game game = start_replay_game_through_init({});
		Replay_recorder recorder;
		// The loop state and quit_state are reset before any event is pushed; the loop below runs
		// only while quit_state is 0.
		main_loop_state() = Main_loop_state{};
		quit_state = 0;
		// Queues one key event. The key code is derived from the scancode without modifiers, so
		// both fields agree, and SDL copies the event into its queue, so the local one may go out
		// of scope.
		const auto key = [](SDL_EventType type, SDL_Scancode code, bool repeat = false) {
			SDL_Event e{};
			e.type = type;
			e.key.scancode = code;
			e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
			e.key.repeat = repeat;
			e.key.down = type == SDL_EVENT_KEY_DOWN;
			SDL_PushEvent(&e);
		};
		key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_W);
		key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_W, true);
		key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F12);
		key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F12, true);
		key(SDL_EVENT_KEY_UP, SDL_SCANCODE_F12);
		key(SDL_EVENT_KEY_UP, SDL_SCANCODE_W);
		SDL_Event motion{};
		motion.type = SDL_EVENT_MOUSE_MOTION;
		motion.motion.x = 100;
		motion.motion.y = 50;
		SDL_PushEvent(&motion);
		SDL_Event quit{};
		quit.type = SDL_EVENT_QUIT;
		SDL_PushEvent(&quit);
		// The quit question's answer.
		key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_Y);
		// The 200 passes are a bound: if the answer never takes effect, the loop ends and the
		// child returns 4.
		for (int i = 0; i < 200 && quit_state == 0; i++) {
			main_loop_pass(true);
		}
		// Restored before the steps are printed, and before game_lines, whose buffer cout was
		// using, is destroyed.
		std::cout.rdbuf(saved);
		std::string text = format_replay(recorder.steps());
		// The times are the real clock's: only the steps are compared.
		std::string steps;
		std::istringstream in(text);
		for (std::string line; std::getline(in, line);) {
			// Drops everything up to the first space, so a line such as "12 key down W" becomes
			// "key down W".
			steps += line.substr(line.find(' ') + 1) + "\n";
		}
		std::cout << steps;
		return quit_state == 1 ? 0 : 4;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "key down W\nkey repeat W\nshot shot1\nkey up W\nmotion 100 50\nquit\nkey down Y\n");
}

// Runs the replay program in a child with dummy video and audio drivers; the environment changes
// stay in that child. execv returns only when it fails, so exit code 98 means the program could
// not be started.
Child_result run_replay_program(const std::vector<std::string>& args, const Temp_dir& dir) {
	return run_in_child([&] {
		setenv("TMPDIR", dir.str().c_str(), 1);
		setenv("SDL_VIDEO_DRIVER", "dummy", 1);
		setenv("SDL_AUDIO_DRIVER", "dummy", 1);
		std::vector<char*> argv{const_cast<char*>(replay_file)};
		for (const std::string& a : args) {
			argv.push_back(const_cast<char*>(a.c_str()));
		}
		// execv finds the end of the arguments by this null pointer.
		argv.push_back(nullptr);
		execv(replay_file, argv.data());
		return 98;
	});
}

TEST(Replay_program, PlaysAFileHeadlessAndWritesItsMarks) {
	Temp_dir dir;
	// D is held from 100 to 400 ms, between the two marks, so the second picture must differ from
	// the first.
	const std::string file = dir.write("walk.txt", "0 shot first\n100 key down D\n400 key up D\n600 shot second\n");
	const Child_result r = run_replay_program({"--play", file, "--shots", dir.str() + "/shots"}, dir);
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	Picture first;
	Picture second;
	ASSERT_TRUE(read_png(dir.str() + "/shots/first.png", first));
	ASSERT_TRUE(read_png(dir.str() + "/shots/second.png", second));
	EXPECT_EQ(first.width, 640);
	EXPECT_EQ(first.height, 400);
	EXPECT_NE(picture_checksum(first), picture_checksum(second)) << "the Avatar walked between the marks";
}

// Exit code 2 goes with missing arguments and the usage text, 1 with a replay file that cannot be
// parsed or read. The second case has a bad file too, but lacks --shots, so the usage error must
// come first.
TEST(Replay_program, RefusesWhatItCannotDo) {
	Temp_dir dir;
	const std::string bad = dir.write("bad.txt", "0 jump\n");
	struct Case {
		std::vector<std::string> args;
		int code;
		const char* err;
	};
	const Case cases[] = {
	    {{}, 2, "usage: replay"},
	    {{"--play", bad}, 2, "usage: replay"},
	    {{"--play", bad, "--shots", dir.str() + "/s"}, 1, "replay: replay line 1: no such step: jump"},
	    {{"--play", dir.str() + "/none.txt", "--shots", dir.str() + "/s"}, 1, "replay: cannot read"},
	};
	for (const Case& c : cases) {
		const Child_result r = run_replay_program(c.args, dir);
		EXPECT_EQ(r.exit_code, c.code) << r.err;
		EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
	}
}
} // namespace
