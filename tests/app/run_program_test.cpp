// The start-up driver, each run in a process of its own: the configuration
// it reads and writes, the settings it moves and takes, the archive check,
// the run loop and the outermost handlers.
#include "app/data_verification.h"
#include "app/pointer_cursor.h"
#include "app/program_entry.h"
#include "app/program_options.h"
#include "app/run_program.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/modmgr.h"
#include "support/child_process.h"
#include "support/engine_data_folder.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::Child_result;
using test_support::run_in_child;
using test_support::Temp_dir;

class Run_program : public ::testing::Test {
protected:
	// Each test gets its own folder tree with data, config, games and saves, so one run's written
	// settings can't reach another test. The data member must be filled here first, because
	// write_config puts that path into the files it makes.
	void SetUp() override {
		data = root.path() / "data";
		test_support::copy_built_engine_archives(data);
		fs::create_directories(root.path() / "config");
		// Init sets a game up: the development game, found under its default
		// key in the games folder.
		test_support::write_synthetic_game_folder(DEV_GAME, root.path() / "games" / "demo");
		fs::create_directories(root.path() / "saves");
	}

	// A configuration file holding the data path, more settings of the disk
	// section and other sections. Its video section, the given one or its
	// own, turns off the fades and the wait for the display's refresh: both
	// wait in real time, for nothing these tests look at.
	std::string write_config(const std::string& name, const std::string& disk, std::string others = "") {
		const std::string quick = "    <disable_fades>yes</disable_fades>\n    <vsync>0</vsync>\n";
		const std::string video = "  <video>\n";
		// The search is for the exact text "  <video>\n", two spaces and line end included. When a
		// test passes such a section, the two quick settings go in right after its opening line,
		// so the file keeps a single video section; otherwise a whole section is appended.
		const size_t open = others.find(video);
		if (open != std::string::npos) {
			others.insert(open + video.size(), quick);
		} else {
			others += video + quick + "  </video>\n";
		}
		// The data path is the first setting in the file, with the caller's disk settings after
		// it. ReadsTheFileOfDashCAndLeavesOrvanCfgAlone compares the text up to </data_path>, so
		// this order matters to it.
		return root.write(name, "<config>\n  <disk>\n    <data_path>" + data.string() + "</data_path>\n" + disk +
		                            "  </disk>\n" + others + "</config>\n");
	}

	// run_program with the arguments parsed as the command line, <CONFIG> in
	// the test's folder; after it, the body's extra report on standard output.
	Child_result run(std::vector<std::string> args, const std::function<void()>& after = {}) {
		// The body run in the child reads global state, and the later report can reach the test
		// only as text. That is why the reports print lines starting with "@", which stand out
		// from the program's own output.
		const std::string config_folder = (root.path() / "config").string();
		const std::string games = (root.path() / "games").string();
		const std::string saves = (root.path() / "saves").string();
		return test_support::run_game_in_child([&] {
			// The game named: the start menu would wait for a player.
			args.insert(args.begin(), {"lanterfel", "--game", "demo"});
			std::vector<const char*> argv;
			// The loop takes references so that each pointer refers to a string in args itself. A
			// copy would die at the end of its round and leave argv pointing at freed text.
			for (const std::string& a : args) {
				argv.push_back(a.c_str());
			}
			Option_table table;
			Entry_flags flags;
			add_program_options(table, flags);
			table.parse(static_cast<int>(argv.size()), argv.data());
			Path_aliases::set_alias("<CONFIG>", config_folder);
			Path_aliases::set_alias("<GAMEHOME>", games);
			Path_aliases::set_alias("<SAVEHOME>", saves);
			// The title menu starts the game at once.
			Game::set_title_menu_player([](bool, bool) { return true; });
			const int code = run_program("lanterfel");
			// An empty function tests false, so tests that need no report pass nothing. The report
			// runs after run_program has returned but in the same process, where it sees the
			// globals and files the run left.
			if (after) {
				after();
			}
			return code;
		});
	}

	Temp_dir root;
	fs::path data;
};

TEST_F(Run_program, ReadsTheFileOfDashCAndLeavesOrvanCfgAlone) {
	// orvan.cfg points at no data: were it read, the start would end with -1.
	const std::string orvan_cfg = root.write("config/orvan.cfg", std::string("<config><disk><data_path>/nowhere"
	                                                                         "</data_path></disk></config>\n"));
	const std::string other = write_config("other.cfg", "");
	// The text is kept before the run, because the run itself changes the file.
	const std::string other_before = test_support::read_text(other);
	const Child_result r = run({"-c", other});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(test_support::read_text(orvan_cfg), "<config><disk><data_path>/nowhere</data_path></disk></config>\n");
	// The game set up writes its own settings back; the file stays the one read.
	EXPECT_TRUE(test_support::read_text(other).starts_with(other_before.substr(0, other_before.find("</data_path>"))));

	// This is the counter-check: the same folder without -c must fail, which proves that orvan.cfg
	// would have been picked up in the first run had the option not replaced it.
	const Child_result plain = run({});
	// An exit code keeps only its low eight bits, so the -1 of run_program arrives here as 255.
	EXPECT_EQ(plain.exit_code, 255) << "without -c, orvan.cfg is read and names no data folder";
	EXPECT_NE(plain.err.find("Could not find 'orvan.flx' anywhere."), std::string::npos) << plain.err;
}

TEST_F(Run_program, ResetVideoWritesTheDefaultVideoSettings) {
	// The stored scale of 5 and the full screen setting both differ from the defaults expected
	// below, so leaving the file as it was can't pass the test.
	const std::string file = write_config(
	    "video.cfg", "", "  <video>\n    <scale>5</scale>\n    <fullscreen>yes</fullscreen>\n  </video>\n");
	const Child_result r = run({"-c", file, "--reset-video"}, [file] {
		Config_store store;
		// The file is read afresh from disk rather than from the running configuration, so this
		// shows that the defaults were written out and not only used. A key that is absent prints
		// as "(missing)".
		store.read_file(file);
		std::string value;
		for (const char* key :
		     {"config/video/display/width", "config/video/display/height", "config/video/game/width",
		      "config/video/game/height", "config/video/scale", "config/video/scale_method", "config/video/fill_mode",
		      "config/video/fill_scaler", "config/video/share_video_settings", "config/video/fullscreen"}) {
			store.get_string(key, value, "(missing)");
			std::cout << "@" << key << "=" << value << "\n";
		}
	});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// Each expected text runs from "@" to the line end, so "scale=2" can't be satisfied by a
	// longer number or by the scale_method key.
	for (const char* line :
	     {"@config/video/display/width=1024\n", "@config/video/display/height=768\n", "@config/video/game/width=320\n",
	      "@config/video/game/height=200\n", "@config/video/scale=2\n",
	      "@config/video/share_video_settings=yes\n", "@config/video/fullscreen=no\n"}) {
		EXPECT_NE(r.out.find(line), std::string::npos) << line;
	}

	// Without the option the stored settings stay: the window is made from
	// them, not from the defaults.
	const std::string untouched = write_config("untouched.cfg", "", "  <video>\n    <scale>3</scale>\n  </video>\n");
	run({"-c", untouched});
	Config_store kept;
	kept.read_file(untouched);
	int scale = 0;
	// The fallback of 0 differs from the expected 3, so a lost key fails the test as surely as a
	// reset one.
	kept.get_int("config/video/scale", scale, 0);
	EXPECT_EQ(scale, 3);
}

TEST_F(Run_program, RetiresTheOldRightMoveKeyAndMovesTheOldGamePath) {
	// Moving the game path writes the file back, which shows the retired key too.
	struct Case {
		const char* old_value;
		const char* pathfind; // null: not set before
		const char* expected_pathfind;
	};
	// An old "no" is carried over to allow_right_pathfind only where that key has no value yet:
	// alone it gives "no", but beside a stored "yes" the "yes" wins. An old "yes" carries nothing
	// over, and a stored "no" stays.
	const Case cases[] = {
	    {"no", nullptr, "no"},
	    {"no", "yes", "yes"},
	    // Nothing moved: the game window's own default, written at its set-up.
	    {"yes", nullptr, "double"},
	    {"yes", "no", "no"},
	};
	for (const Case& c : cases) {
		std::string gameplay =
		    std::string("  <gameplay>\n    <allow_double_right_move>") + c.old_value + "</allow_double_right_move>\n";
		if (c.pathfind) {
			gameplay += std::string("    <allow_right_pathfind>") + c.pathfind + "</allow_right_pathfind>\n";
		}
		gameplay += "  </gameplay>\n";
		// The same file is written anew for each case, since the run before has already removed
		// the old keys from it.
		const std::string file = write_config("old.cfg", "    <u7path>/games/ultima7</u7path>\n", gameplay);
		const Child_result r = run({"-c", file});
		ASSERT_EQ(r.exit_code, 0) << r.err;
		Config_store store;
		ASSERT_TRUE(store.read_file(file));
		std::string value;
		// The retired key must be gone in all four cases, also where its value was not carried
		// over.
		EXPECT_FALSE(store.has_key("config/gameplay/allow_double_right_move")) << c.old_value;
		store.get_string("config/gameplay/allow_right_pathfind", value, "(missing)");
		EXPECT_EQ(value, c.expected_pathfind) << c.old_value << " " << (c.pathfind ? c.pathfind : "-");
		// The old path ends up under the blackgate entry, and the u7path key is removed, so a
		// later start finds nothing left to move.
		store.get_string("config/disk/game/blackgate/path", value, "(missing)");
		EXPECT_EQ(value, "/games/ultima7");
		EXPECT_FALSE(store.has_key("config/disk/u7path"));
	}
}

// An entry for any one game is enough to stop the move. Here only serpentisle has a path, yet
// u7path keeps its value and no blackgate entry appears.
TEST_F(Run_program, TheOldGamePathStaysWhenGamesAreConfigured) {
	const std::string file = write_config("games.cfg", "    <u7path>/old</u7path>\n    <game>\n      <serpentisle>\n"
	                                                   "        <path>/si</path>\n      </serpentisle>\n    </game>\n");
	EXPECT_EQ(run({"-c", file}).exit_code, 0);
	const std::string after = test_support::read_text(file);
	EXPECT_NE(after.find("<u7path>/old</u7path>"), std::string::npos) << after;
	EXPECT_EQ(after.find("<blackgate>"), std::string::npos) << after;
}

TEST_F(Run_program, TakesTheCompressionLevelAndTheCombatTrace) {
	struct Case {
		const char* stored; // null: not set
		int level;
	};
	// Levels 0 to 2 are taken as stored. Numbers outside that range, such as 5 and -1, fall back
	// to 1, the same as when nothing is set. The word "many" gives 0 and not the fallback, since
	// text that is no number reads as 0, which lies in the range.
	const Case cases[] = {{nullptr, 1}, {"0", 0}, {"1", 1}, {"2", 2}, {"5", 1}, {"-1", 1}, {"many", 0}};
	for (const Case& c : cases) {
		const std::string inner =
		    c.stored ? std::string("    <save_compression_level>") + c.stored + "</save_compression_level>\n" : "";
		const std::string file = write_config("level.cfg", inner);
		// The level is printed inside the child, because the run sets the variable of that process
		// and leaves the test's own copy alone.
		const Child_result r = run({"-c", file}, [] { std::cout << "@level=" << save_compression_level << "\n"; });
		EXPECT_EQ(r.exit_code, 0) << r.err;
		EXPECT_NE(r.out.find("@level=" + std::to_string(c.level) + "\n"), std::string::npos)
		    << (c.stored ? c.stored : "(unset)");
	}
	const std::string traced =
	    write_config("trace.cfg", "", "  <debug>\n    <trace>\n      <combat>yes</combat>\n    </trace>\n  </debug>\n");
	const Child_result r = run({"-c", traced}, [] { std::cout << "@trace=" << combat_trace_flag << "\n"; });
	EXPECT_NE(r.out.find("@trace=1\n"), std::string::npos) << r.out;
}

TEST_F(Run_program, ArchiveChecksWithAndWithoutNocrc) {
	const char* const explanation = "This usually means the file(s) mentioned above are from a different version\n"
	                                "of Orvan than this one. Please re-install Orvan\n"
	                                "\n"
	                                "(Note: if you modified the .flx files yourself, you can skip this check\n"
	                                "by passing the --nocrc parameter.)\n";
	{
		// Opening for both reading and writing keeps the archive's content, where writing alone
		// would empty it. Only the byte at offset 90 changes, so the length stays the same and the
		// checksum is what differs. The block closes the file, which flushes the byte before a
		// child reads it.
		std::fstream f(data / "orvan_bg.flx", std::ios::in | std::ios::out | std::ios::binary);
		f.seekp(90);
		f.put('\x55');
	}
	const std::string plain = write_config("plain.cfg", "");
	const std::string no_crc = write_config("nocrc.cfg", "    <no_crc>yes</no_crc>\n");

	Child_result r = run({"-c", plain});
	EXPECT_EQ(r.exit_code, 1);
	// The whole error output is compared, so the archives left untouched must add no line of their
	// own.
	EXPECT_EQ(r.err, std::string("orvan_bg.flx has a wrong checksum!\n") + explanation);
	EXPECT_EQ(r.out.find("Cheats"), std::string::npos);

	// The option and the configuration key have the same effect: the check still runs and still
	// names the bad archive, but the explanation is left out and the start goes on to exit code 0.
	for (const std::vector<std::string>& args :
	     {std::vector<std::string>{"-c", plain, "--nocrc"}, std::vector<std::string>{"-c", no_crc}}) {
		r = run(args);
		EXPECT_EQ(r.exit_code, 0) << args.back();
		// Only the one line of the check; the game's set-up may warn after it.
		EXPECT_TRUE(r.err.starts_with("orvan_bg.flx has a wrong checksum!\n")) << args.back();
		EXPECT_EQ(r.err.find("This usually means"), std::string::npos) << args.back();
	}

	// An archive that is missing fails the check as well; the development
	// game, which the start sets up, does without Black Gate's.
	fs::remove(data / "orvan_bg.flx");
	r = run({"-c", plain});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.err.find("Could not open file '"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("orvan_bg.flx has a wrong checksum!\n"), std::string::npos) << r.err;
	r = run({"-c", no_crc});
	EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Run_program, CheatsComeFromTheConfiguration) {
	const std::string file = write_config("cheat.cfg", "", "  <gameplay>\n    <cheat>yes</cheat>\n  </gameplay>\n");
	EXPECT_NE(run({"-c", file}).out.find("Cheats enabled.\n"), std::string::npos);
	// The value is compared with its case: "yes" turns the cheats on, "YES" does not.
	const std::string capitals =
	    write_config("cheat2.cfg", "", "  <gameplay>\n    <cheat>YES</cheat>\n  </gameplay>\n");
	EXPECT_EQ(run({"-c", capitals}).out.find("Cheats enabled."), std::string::npos);
}

TEST(Run_game_loop, ReloadsOnTwoAndEndsOnAnythingElse) {
	// Each pass takes the next quit state of the script.
	struct Case {
		std::vector<int32_t> passes;  // quit states the passes set, in order
		std::vector<int32_t> reloads; // quit states the reloads leave, in order (-1: unchanged)
		int pass_count;
		int reload_count;
	};
	// Take {2, 0, 2, 5} with two reloads that change nothing: pass 1 asks for a reload, pass 2
	// goes on, pass 3 asks again and pass 4 ends the loop with 5. That makes 4 passes and 2
	// reloads.
	const Case cases[] = {
	    {{1}, {}, 1, 0},     {{0, 0, 1}, {}, 3, 0}, {{2, 1}, {-1}, 2, 1}, {{2, 0, 2, 5}, {-1, -1}, 4, 2},
	    {{2}, {1}, 1, 1},    // the reload itself ends the program
	    {{2, 1}, {2}, 2, 1}, // a reload that asks again starts over
	};
	for (const Case& c : cases) {
		int passes = 0;
		int reloads = 0;
		// The pointer is made before the loop starts and is not passed to it; the reload body
		// below uses it to see what the loop did to it.
		Pointer_cursor pointer;
		run_game_loop(
		    [&] {
			    // An ASSERT in a lambda leaves only the lambda. Here it keeps a pass too many from
			    // reading beyond the end of the script; the counts after the loop are checked on
			    // their own.
			    ASSERT_LT(passes, static_cast<int>(c.passes.size()));
			    quit_state = c.passes[passes++];
		    },
		    [&] {
			    EXPECT_FALSE(pointer.is_visible()) << "the pointer is hidden before a reload";
			    ASSERT_LT(reloads, static_cast<int>(c.reloads.size()));
			    if (c.reloads[reloads] != -1) {
				    quit_state = c.reloads[reloads];
			    }
			    ++reloads;
		    });
		EXPECT_EQ(passes, c.pass_count);
		EXPECT_EQ(reloads, c.reload_count);
	}
}

TEST(Program_handlers, AQuitFreesWhatTheGameMadeAndExitsWithItsCode) {
	for (int code : {0, -1}) {
		const Child_result r = run_in_child([code] {
			// The three objects are made with new and never deleted here, as freeing them is the
			// handler's part. The window is not stored, because it is reached through
			// Game_window::get_instance.
			config = new Config_store("config");
			game_list = new Game_list(true);
			new Game_window();
			const int result = handle_quit_exception(quit_exception(code));
			// The globals must also be null afterwards, so that later code can tell that the
			// objects are gone.
			const bool freed = config == nullptr && game_list == nullptr && Game_window::get_instance() == nullptr;
			std::cout << "@freed=" << freed << "\n";
			return result;
		});
		// Masking with 0xFF turns -1 into 255, the form in which the parent sees it.
		EXPECT_EQ(r.exit_code, code & 0xFF);
		EXPECT_NE(r.out.find("@freed=1\n"), std::string::npos) << r.out;
	}
}

TEST(Program_handlers, AFileErrorIsReportedAndTheDataFilesChecked) {
	const Child_result r = run_in_child([] {
		// The error number is set before the exception is made and cleared right after. The report
		// still shows 2, which proves that the exception took the number when it was built and
		// that the handler doesn't read errno later.
		errno = ENOENT;
		const orvan_exception e("Error opening file <STATIC>/u7map", "world/map.cpp", 42);
		errno = 0;
		static const Verification_entry table[] = {{"<STATIC>/missing", "0000000000000000000000000000000000000000"}};
		// The table has a single entry, and its file can't exist because the alias leads to a
		// folder that doesn't. This gives the one mismatch counted below. The edition set here has
		// to agree with the game type below for the table to be used.
		set_verification_table(Verification_edition::black_gate, table);
		Path_aliases::set_alias("<STATIC>", "/nonexistent-lntf-static");
		game_type = BLACK_GATE;
		game_language = 0;
		return handle_orvan_exception(e);
	});
	// The stored error number becomes the exit code.
	EXPECT_EQ(r.exit_code, ENOENT);
	const std::string rule = "============================\n";
	// The report for the player goes to the error output, while the source position and the file
	// check go to standard output.
	EXPECT_EQ(r.err, rule + "An exception occured: Error opening file <STATIC>/u7map\nerrno: 2\n" +
	                     "Error Description: No such file or directory\n" + rule);
	EXPECT_TRUE(r.out.starts_with("SourceFile: world/map.cpp\nline: 42\n")) << r.out;
	EXPECT_NE(r.out.find("Starting file verification"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("1 file did not match"), std::string::npos) << r.out;
}

TEST(Program_handlers, AFileErrorWithoutAnErrorNumberStillFails) {
	const Child_result r = run_in_child([] {
		// Library calls made earlier may have left a number in errno, so it is cleared to make the
		// case certain.
		errno = 0;
		return handle_orvan_exception(orvan_exception("Bad data"));
	});
	// With no error number the exit code is 1, since passing on the 0 would look like success. The
	// description line is left out of the report as well.
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.err, "============================\nAn exception occured: Bad data\nerrno: 0\n"
	                 "============================\n");
	EXPECT_EQ(r.out, "") << "no source file to name, no game to check";
}

TEST(Program_entry, KeepsItsArgumentsWithTheProgramPathMadeAbsolute) {
	Temp_dir home;
	struct Case {
		std::vector<std::string> args;
		bool absolute;
		bool alt_cfg;
	};
	// A program name with a folder part is joined to the current folder, while a bare name stays
	// as it is, as it may have been found through the search path.
	const Case cases[] = {
	    {{"./bin/lanterfel", "--help", "-c", "my.cfg"}, true, true},
	    {{"lanterfel", "--help"}, false, false},
	};
	for (const Case& c : cases) {
		const Child_result r = run_in_child([&] {
			// The home folders are changed in the child only, so the test's own environment is
			// left alone.
			setenv("HOME", home.str().c_str(), 1);
			setenv("XDG_DATA_HOME", (home.str() + "/share").c_str(), 1);
			if (chdir(home.str().c_str()) != 0) {
				// The code 98 differs from the 1 expected below, so a failed folder change isn't
				// mistaken for the usage exit.
				return 98;
			}
			std::vector<char*> argv;
			for (const std::string& a : c.args) {
				argv.push_back(const_cast<char*>(a.c_str()));
			}
			// The list ends with a null pointer, as argv does in C, and the count passed below
			// leaves it out.
			argv.push_back(nullptr);
			const int code = SDL_main(static_cast<int>(c.args.size()), argv.data());
			for (const std::string& a : saved_arguments) {
				std::cout << "@" << a << "\n";
			}
			std::cout << "@alt_cfg=" << Path_aliases::is_defined("<alt_cfg>") << "\n";
			return code;
		});
		EXPECT_EQ(r.exit_code, 1) << "the usage was asked for";
		// Joining keeps the "./" in the middle, so the expected path is the home folder followed
		// by "/./bin/lanterfel": the path is made absolute but not shortened.
		std::string expected = "@" + (c.absolute ? (home.path() / c.args[0]).string() : c.args[0]) + "\n";
		for (size_t i = 1; i < c.args.size(); ++i) {
			expected += "@" + c.args[i] + "\n";
		}
		expected += std::string("@alt_cfg=") + (c.alt_cfg ? "1" : "0") + "\n";
		EXPECT_EQ(r.out, expected);
	}
}

TEST(Program_entry, ARelaunchStartsTheProgramAgainWithoutTheFriendModeOptions) {
	Temp_dir dir;
	const fs::path out = dir.path() / "relaunched.txt";
	// The script writes to a second name and then renames it. The wait below only looks for the
	// final name, so it can't see a file that is half written.
	const std::string script = "printf '%s|' \"$@\" > \"" + out.string() + ".part\"; mv \"" + out.string() +
	                           ".part\" \"" + out.string() + "\"";
	const Child_result r = run_in_child([&] {
		// The shell takes "arg0" as its own name and the rest as "$@". Of these, --friend-join and
		// --friend-port go together with their values, --si stays, and --skip-intro is added at
		// the end.
		saved_arguments = {"sh", "-c", script, "arg0", "--friend-join", "code", "--friend-port", "1234", "--si"};
		relaunch_program();
		return 0;
	});
	EXPECT_EQ(r.exit_code, 0);
	// The program started is not waited for.
	for (int i = 0; i < 500 && !fs::exists(out); ++i) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_EQ(test_support::read_text(out), "--si|--skip-intro|");
}

} // namespace
