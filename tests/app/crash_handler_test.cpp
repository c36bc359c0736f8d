// Real crashes, each in a program of its own (tests/crash_child), and what
// they leave behind: the report, the exit status, the minidump, the data-file
// check and an emergency save that brings the game back.
#include "app/crash_handler.h"

#include "actors/actor.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/minidump_reader.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "world/game_clock.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/ptrace.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::Child_result;
using test_support::Temp_dir;

using Tree = std::map<std::string, std::vector<uint8_t>>;

// Keys are paths relative to the root, so two trees in different places compare equal when their
// files have the same names and bytes. Empty folders leave no entry, and a root that does not
// exist throws.
Tree read_tree(const fs::path& root) {
	Tree tree;
	for (const auto& entry : fs::recursive_directory_iterator(root)) {
		if (entry.is_regular_file()) {
			tree[fs::relative(entry.path(), root).string()] = test_support::read_file(entry.path());
		}
	}
	return tree;
}

// The sanitizers keep their hands off the signals the handler takes.
constexpr const char* sanitizer_options = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                          "handle_abort=0:allow_user_segv_handler=1:detect_leaks=0";

// Starts the crash program in a child process and returns its output and exit status. The mode
// picks the crash, work is the folder the child uses, and an empty dump_type leaves that argument
// out altogether.
Child_result run_crash_child(const std::string& mode, const fs::path& work, const std::string& dump_type = {}) {
	fs::create_directories(work / "tmp");
	return test_support::run_in_child([&] {
		// The environment is changed in the child only, so the test program and later children
		// keep theirs. Temporary files land below work and go away with the test's folder.
		setenv("TMPDIR", (work / "tmp").c_str(), 1);
		setenv("SDL_VIDEO_DRIVER", "dummy", 1);
		setenv("SDL_AUDIO_DRIVER", "dummy", 1);
		setenv("ASAN_OPTIONS", sanitizer_options, 1);
		setenv("UBSAN_OPTIONS", sanitizer_options, 1);
		setenv("TSAN_OPTIONS", sanitizer_options, 1);
		// execv takes pointers to non-const char but does not write through them. The strings
		// belong to the caller and stay alive until the call.
		std::vector<char*> argv{const_cast<char*>(test_support::crash_child_file), const_cast<char*>(mode.c_str()),
		                        const_cast<char*>(work.c_str())};
		if (!dump_type.empty()) {
			argv.push_back(const_cast<char*>(dump_type.c_str()));
		}
		// execv finds the end of the arguments by this null pointer.
		argv.push_back(nullptr);
		// Returns only when the program could not be started. The 98 then marks a child that never
		// ran, a status none of the crash cases expects.
		execv(test_support::crash_child_file, argv.data());
		return 98;
	});
}

// Takes the rest of the line after the first "gamedat " in the child's output, so "gamedat /tmp/a"
// gives "/tmp/a". Without that mark the result is empty, which the caller has to check before
// using it as a path. A last line without a line break is taken to its end.
std::string gamedat_of(const Child_result& result) {
	const std::string mark = "gamedat ";
	const size_t at = result.out.find(mark);
	if (at == std::string::npos) {
		return {};
	}
	const size_t end = result.out.find('\n', at);
	return result.out.substr(at + mark.size(), end - at - mark.size());
}

bool has(const std::string& text, const std::string& part) {
	return text.find(part) != std::string::npos;
}

struct Crash_case {
	const char* mode;
	// A process status keeps only the low eight bits, so for exceptions this is the last byte of
	// the code: 0xC0000005 ends as 5 and 0xC00000FD as 0xFD. For abort and out_of_range both
	// numbers are the same.
	int exit_status;
	uint32_t code; // in the dump
	// Looked for in standard error in this order; other text may stand between them.
	std::vector<const char*> lines;
	bool saved; // an emergency save is written
};

class Crash_handler_crashes : public testing::TestWithParam<Crash_case> {};

TEST_P(Crash_handler_crashes, ReportDumpCheckAndSave) {
	const Crash_case& c = GetParam();
	Temp_dir root;
	const fs::path work = root.path() / "work";
	const Child_result result = run_crash_child(c.mode, work);
	// Puts the child's standard error beside each failure below, as the crash itself cannot be
	// seen from here.
	SCOPED_TRACE(result.err);
	EXPECT_EQ(result.exit_code, c.exit_status) << result.out;
	EXPECT_TRUE(has(result.out, "Installing Windows crash Handler with normal minidumps")) << result.out;
	size_t at = 0;
	// Each search starts where the last match began, so a line that comes too early is reported
	// like a missing one. After a miss the place stays put and the remaining lines are still
	// checked.
	for (const char* line : c.lines) {
		const size_t found = result.err.find(line, at);
		EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line;
		if (found != std::string::npos) {
			at = found;
		}
	}
	EXPECT_TRUE(has(result.err, "Writing a minidump to: " + (work / "minidump.dmp").string()));
	// The partial file must be gone once the dump has its final name.
	EXPECT_FALSE(fs::exists(work / "minidump.dmp.part"));

	std::string error;
	const auto dump = test_support::read_minidump((work / "minidump.dmp").string(), error);
	// Has to stop the test, since everything below reads through dump.
	ASSERT_TRUE(dump) << error;
	EXPECT_EQ(dump->exception_code, c.code);
	EXPECT_EQ(dump->flags, 0u);
	EXPECT_EQ(dump->architecture, 9);
	EXPECT_EQ(dump->platform, 0x8201u);
	// One thread in each mode, also when the crash happens in a second thread: the dump holds the
	// thread that raised the exception. The report thread is kept out by the filter tested at the
	// end.
	ASSERT_EQ(dump->threads.size(), 1u);
	EXPECT_EQ(dump->threads[0].id, dump->exception_thread);
	EXPECT_FALSE(dump->threads[0].stack.empty());
	EXPECT_EQ(dump->threads[0].rsp, dump->context_rsp);
	// Past the end of its stack the pointer stands in the guard just below.
	EXPECT_LE(dump->threads[0].stack_start, dump->context_rsp + 64 * 1024);
	// A normal dump has stacks but no other memory; the full dump further down is the opposite
	// case.
	EXPECT_TRUE(dump->memory.empty());
	bool program_listed = false;
	for (const auto& module : dump->modules) {
		program_listed = program_listed || fs::path(module.name) == fs::path(test_support::crash_child_file);
	}
	EXPECT_TRUE(program_listed);

	const std::string mode = c.mode;
	// Without a game there are no files to verify and nothing to save. The test ends here because
	// the rest needs the gamedat line and the copies under before. The child must still have made
	// the saves folder, or is_empty would throw.
	if (mode == "no_game") {
		EXPECT_FALSE(has(result.err, "Verifying game files"));
		EXPECT_FALSE(has(result.err, "emergency save"));
		EXPECT_TRUE(fs::is_empty(work / "saves"));
		return;
	}
	// In the in_report mode the report breaks off once the verification heading is out, so no
	// result of the check can be expected. That heading is among the mode's own lines.
	if (mode != "in_report") {
		EXPECT_TRUE(has(result.err, " Verifying game files look in stdout for verification results"));
		// The check's report is on standard output: the child's table
		// holds one wrong digest.
		EXPECT_TRUE(has(result.out, "Hash mismatch for file '<STATIC>/u7map'")) << result.out;
	}
	const std::string gamedat = gamedat_of(result);
	ASSERT_FALSE(gamedat.empty()) << result.out;
	// The game's working files must equal the copy under before: neither the crash nor the
	// emergency save may leave a change in them.
	EXPECT_EQ(read_tree(gamedat), read_tree(work / "before" / "gamedat"));
	EXPECT_FALSE(fs::exists(gamedat + ".crashtemp"));
	const Tree before = read_tree(work / "before" / "saves");
	ASSERT_EQ(before.size(), 1u);
	const Tree after = read_tree(work / "saves");
	// The save that was there keeps its name and its bytes; at throws if it is gone. An emergency
	// save adds a second file and never takes the place of the first.
	EXPECT_EQ(after.at(before.begin()->first), before.begin()->second);
	EXPECT_EQ(after.size(), c.saved ? 2u : 1u);
	// Compares both ways, so a message about a save that is not expected fails as well.
	EXPECT_EQ(has(result.err, "Trying to create an emergency save named \"Crash Save\""), c.saved);
}

// The cases below keep only the c_str() pointer, so this string must live as long as they do and
// must not be changed.
const std::string module_line = std::string("Exception occurred within module ") + test_support::crash_child_file;

// The last argument names each test after its mode, so modes must be unique and made of letters,
// digits and underscores only. The in_report and no_game cases are the two that expect no save:
// one fails before it gets there, the other has no game.
INSTANTIATE_TEST_SUITE_P(
    Modes, Crash_handler_crashes,
    testing::Values(
        Crash_case{"null_write",
                   5,
                   0xC0000005,
                   {"Orvan Crashed", "Crash Details:", "Access Violation writing to 0x0\n", "Exception Address: 0x",
                    "Exception Flags: 0x0\n", module_line.c_str(), "Writing a minidump to: ", "Done\n"},
                   true},
        Crash_case{"abort", 22, 22, {"Orvan Crashed", "Crash Details:", "SIGABORT\n", "Done\n"}, true},
        Crash_case{"out_of_range",
                   15,
                   15,
                   {"unhandled c++ Exception: vector", "Orvan Crashed", "Crash Details:", "SIGTERM\n", "Done\n"},
                   true},
        Crash_case{"divide_by_zero",
                   0x94,
                   0xC0000094,
                   {"Orvan Crashed", "Crash Details:", "Integer  Divide by zero\n", "Exception Address: 0x", "Done\n"},
                   true},
        Crash_case{"thread",
                   5,
                   0xC0000005,
                   {"Orvan Crashed", "Crash Details:", "Access Violation writing to 0x0\n", module_line.c_str(),
                    "Done\n"},
                   true},
        Crash_case{"stack_overflow", 0xFD, 0xC00000FD, {"Orvan Crashed", "Crash Details:", "Stack Overflow\n", "Done\n"},
                   true},
        Crash_case{"in_report",
                   5,
                   0xC0000005,
                   {"Orvan Crashed", "Crash Details:", " Verifying game files",
                    "Orvan Seems to have crashed while executing the crash handler\n"},
                   false},
        Crash_case{"no_game", 5, 0xC0000005, {"Orvan Crashed", "Crash Details:", "Access Violation ", "Done\n"}, false}),
    [](const testing::TestParamInfo<Crash_case>& info) { return std::string(info.param.mode); });

TEST(Crash_handler, ACrashInsideTheReportEndsWithoutAnotherReport) {
	Temp_dir root;
	const Child_result result = run_crash_child("in_report", root.path() / "work");
	// The first and the last occurrence are the same one, so the heading is not printed twice.
	// That it is printed at all is checked by the in_report case above.
	EXPECT_EQ(result.err.find("Orvan Crashed"), result.err.rfind("Orvan Crashed"));
	EXPECT_FALSE(has(result.err, "again"));
	EXPECT_FALSE(has(result.err, "Done\n"));
}

TEST(Crash_handler, AReportThatCannotFinishEndsTheProcessAfterThirtySeconds) {
	// The child waits a shorter limit of its own; the default stays thirty.
	EXPECT_EQ(crash_report_limit_ms(), 30000);
	Temp_dir root;
	const Child_result result = run_crash_child("locked_stderr", root.path() / "work");
	EXPECT_EQ(result.exit_code, 5);
	// The three lines must follow each other directly, so nothing of the details gets out between
	// the heading and the time limit. The exit status is still that of the access violation.
	EXPECT_TRUE(has(result.err, "Orvan Crashed\nThe crash report did not finish in time\nDone\n")) << result.err;
}

TEST(Crash_handler, TheEmergencySaveRestoresTheGameAsItWas) {
	Temp_dir root;
	const fs::path work = root.path() / "work";
	const Child_result crashed = run_crash_child("null_write", work);
	ASSERT_EQ(crashed.exit_code, 5) << crashed.err;
	// The crashing game saved in slot 1 what it had not written anywhere:
	// NPC 1 moved and the clock set. A new game brings it back.
	const Child_result restored = test_support::run_in_child([&] {
		// Runs in a process of its own, so the game and the changed alias do not reach the other
		// tests. The return values 10, 11 and 12 tell which step failed.
		test_support::Synthetic_game game(BLACK_GATE);
		game.start();
		// Must come before restore_slot, so that slot 1 is looked for among the saves of the
		// crashed run.
		Path_aliases::set_alias("<SAVEGAME>", (work / "saves").string());
		Game_window& gwin = game.window();
		const auto& n = game.numbers();
		// Guards against an empty success: if a new game already had NPC 1 at base_x + 3, finding
		// it there after the restore would prove nothing.
		if (gwin.npc_by_number(1)->get_tile_pos().x == n.base_x + 3) {
			return 10;
		}
		gwin.restore_slot(1);
		gwin.reload_after_restore();
		// The NPC is looked up again and not kept from before the reload, which may have replaced
		// it.
		const Tile_pos pos = gwin.npc_by_number(1)->get_tile_pos();
		if (pos.x != n.base_x + 3 || pos.y != n.base_y + 5) {
			return 11;
		}
		const Game_clock* clock = gwin.get_clock();
		if (clock->get_day() != 2 || clock->get_hour() != 13 || clock->get_minute() != 20) {
			return 12;
		}
		return 0;
	});
	EXPECT_EQ(restored.exit_code, 0) << restored.err;
}

TEST(Crash_handler, AFullDumpCarriesTheWritableMemory) {
	Temp_dir root;
	const fs::path work = root.path() / "work";
	const Child_result result = run_crash_child("null_write", work, "full");
	EXPECT_EQ(result.exit_code, 5) << result.err;
	EXPECT_TRUE(has(result.out, "Installing Windows crash Handler with full minidumps")) << result.out;
	std::string error;
	const auto dump = test_support::read_minidump((work / "minidump.dmp").string(), error);
	ASSERT_TRUE(dump) << error;
	// A full dump has flags 2 where the normal one has 0, and it carries memory besides the
	// stacks.
	EXPECT_EQ(dump->flags, 2u);
	ASSERT_FALSE(dump->memory.empty());
	EXPECT_GT(dump->memory_bytes, 0u);
}

TEST(Crash_handler, AnUnwritableHomeLeavesNoDumpAndTheRestRuns) {
	Temp_dir root;
	const fs::path work = root.path() / "work";
	// Folders with something in them stand under both names the dump needs. A file cannot be
	// opened in their place, and a rename cannot replace them. This works even for a user whom
	// file permissions do not stop.
	fs::create_directories(work / "minidump.dmp.part" / "in the way");
	fs::create_directories(work / "minidump.dmp" / "in the way");
	const Child_result result = run_crash_child("null_write", work);
	EXPECT_EQ(result.exit_code, 5);
	EXPECT_TRUE(fs::is_directory(work / "minidump.dmp"));
	EXPECT_TRUE(has(result.err, "Trying to create an emergency save")) << result.err;
	EXPECT_TRUE(has(result.err, "Done\n"));
}

// The setting, read at install: in a child, whose handlers die with it.
struct Setting_case {
	const char* value; // null: not set
	const char* announced;
	const char* stored; // afterwards in the file; null: not there
	platform::Minidump_type type;
};

class Crash_handler_settings : public testing::TestWithParam<Setting_case> {};

TEST_P(Crash_handler_settings, AreReadAndMended) {
	const Setting_case& c = GetParam();
	Temp_dir root;
	const std::string file = (root.path() / "orvan.cfg").string();
	const Child_result result = test_support::run_in_child([&] {
		Config_store store("config");
		store.read_config_file(file);
		if (c.value != nullptr) {
			store.set_string("config/debugging/windows/minidumptype", c.value, true);
		}
		// The handler finds its setting through this global pointer, so it is set before the
		// install. It is cleared afterwards because the store is local and ends with the lambda.
		config = &store;
		install_crash_handler();
		config = nullptr;
		return crash_minidump_type() == c.type ? 0 : 1;
	});
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_TRUE(has(result.out, std::string("Installing Windows crash Handler with ") + c.announced + " minidumps"))
	    << result.out;
	// Read after the child has ended, so only what the child really wrote to disk is seen.
	const std::string text = test_support::read_text(file);
	// A setting that was never made falls back to normal without being written to the file.
	if (c.stored == nullptr) {
		EXPECT_FALSE(has(text, "minidumptype")) << text;
	} else {
		EXPECT_TRUE(has(text, std::string("<minidumptype>") + c.stored)) << text;
	}
}

// Values are matched by exact case: "Full" counts as unknown just like "huge", and both are
// replaced by "normal" in the file.
INSTANTIATE_TEST_SUITE_P(Values, Crash_handler_settings,
                         testing::Values(Setting_case{nullptr, "normal", nullptr, platform::Minidump_type::normal},
                                         Setting_case{"full", "full", "full", platform::Minidump_type::full},
                                         Setting_case{"normal", "normal", "normal", platform::Minidump_type::normal},
                                         Setting_case{"Full", "normal", "normal", platform::Minidump_type::normal},
                                         Setting_case{"huge", "normal", "normal", platform::Minidump_type::normal}));

TEST(Crash_handler, UnderADebuggerNothingIsInstalled) {
	const Child_result result = test_support::run_in_child([] {
		// Makes the parent process the tracer of this child, which then looks like a program under
		// a debugger. Some systems refuse this; the 3 passes that on and the test is skipped.
		if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
			return 3;
		}
		install_crash_handler();
		return 0;
	});
	if (result.exit_code == 3) {
		GTEST_SKIP() << "no tracing allowed here";
	}
	EXPECT_EQ(result.exit_code, 0);
	// Compares the whole output, so the usual line about installing must not appear as well.
	EXPECT_EQ(result.out, "Debugger Attached, Not Installing Windows crash Handler\n");
}

TEST(Crash_handler, TheFilterLeavesOnlyTheReportThreadOutOfTheDump) {
	const Child_result result = test_support::run_in_child([] {
		install_crash_handler();
		// The report thread makes its id known some time after the install, so this waits for it,
		// at most 100 times 10 ms or about one second.
		for (int i = 0; i < 100 && platform::report_thread_id() == 0; ++i) {
			usleep(10000);
		}
		const uint64_t id = platform::report_thread_id();
		if (id == 0) {
			return 1;
		}
		if (minidump_thread_filter(platform::minidump_include_thread, id)) {
			return 2;
		}
		if (!minidump_thread_filter(platform::minidump_include_thread, platform::current_thread_id())) {
			return 3;
		}
		// The same number asked about as a module is kept: the filter refuses the id only when it
		// is asked about a thread.
		return minidump_thread_filter(platform::minidump_include_module, id) ? 0 : 4;
	});
	EXPECT_EQ(result.exit_code, 0);
}
} // namespace
