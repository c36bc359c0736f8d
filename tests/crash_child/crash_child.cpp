// Crashes a started synthetic game in the way its first argument names, with
// the crash handler installed, for the crash handler's tests:
//
//   crash_child <mode> <work folder> [minidump type setting]
//
// The work folder is the home folder (the minidump lands there) and holds
// saves/ (the save folder, with an earlier save in slot 0) and before/ (the
// gamedat folder and the saves as they were just before the crash). The
// game's own folders are made below TMPDIR, which the test points into the
// work folder. Before the crash the game moves NPC 1 to base + (3, 5) and
// sets the clock to day 2, 13:20, none of it written to the gamedat folder:
// only the emergency save can bring it back.
//
// Modes: null_write, abort, out_of_range, divide_by_zero, thread (a null
// write on a second thread), in_report (the data-file check reads through a
// bad pointer), stack_overflow, locked_stderr (the crash holds the lock the
// report needs), no_game (nothing started: game type 0).
#include "actors/actor.h"
#include "app/crash_handler.h"
#include "app/data_verification.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/synthetic_game.h"
#include "world/game_clock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
volatile int zero = 0;
int* volatile null_pointer = nullptr;

// The undefined-behaviour checks would stop these before the fault; it is
// the fault that is under test.
#define LNTF_REAL_FAULT __attribute__((no_sanitize("undefined", "address")))

LNTF_REAL_FAULT void null_write() {
	*null_pointer = 7;
}

volatile bool deeper = true;

LNTF_REAL_FAULT int divide(int by) {
	return 10 / by;
}

LNTF_REAL_FAULT int recurse(int depth) {
	volatile char frame[1024];
	frame[0] = static_cast<char>(depth);
	return deeper ? recurse(depth + 1) + frame[0] : frame[0];
}

// A digest no check can read: the report crashes in the data-file check.
const char* const unreadable = reinterpret_cast<const char*>(uintptr_t{16});
Verification_entry broken_entry[] = {{"<STATIC>/u7map", nullptr}};
Verification_entry wrong_entry[] = {{"<STATIC>/u7map", "0000000000000000000000000000000000000000"}};

int crash(const std::string& mode) {
	if (mode == "null_write") {
		null_write();
	} else if (mode == "abort") {
		std::abort();
	} else if (mode == "out_of_range") {
		std::vector<int> none;
		return none.at(3);
	} else if (mode == "divide_by_zero") {
		return divide(zero);
	} else if (mode == "thread") {
		std::thread worker(null_write);
		worker.join();
	} else if (mode == "stack_overflow") {
		return recurse(0);
	} else if (mode == "locked_stderr") {
		// Crashed while holding the lock of standard error: the report cannot
		// write its first line, ever: the end after one second's wait is the
		// end after the default thirty.
		set_crash_report_limit_ms(1000);
		flockfile(stderr);
		null_write();
	} else if (mode == "in_report" || mode == "no_game") {
		null_write();
	}
	std::cerr << "crash_child: no crash for mode " << mode << std::endl;
	return 2;
}
} // namespace

int main(int argc, char** argv) {
	if (argc < 3) {
		std::cerr << "usage: crash_child <mode> <work folder> [minidump type]" << std::endl;
		return 2;
	}
	const std::string mode = argv[1];
	const fs::path work = argv[2];
	fs::create_directories(work / "saves");
	Path_aliases::set_alias("<HOME>", work.string());
	Path_aliases::set_alias("<SAVEGAME>", (work / "saves").string());

	std::unique_ptr<test_support::Synthetic_game> game;
	if (mode != "no_game") {
		game = std::make_unique<test_support::Synthetic_game>(BLACK_GATE);
		// The game sets its own save folder from its list entry.
		Path_aliases::set_alias("<SAVEGAME>", (work / "saves").string());
		game->start();
		Game_window& gwin = game->window();
		gwin.write_gamedat(true);
		// Nothing writes the notebook yet, and a save must hold one.
		const fs::path notebook = Path_aliases::expand_path("<GAMEDAT>/notebook.xml");
		if (!fs::exists(notebook)) {
			std::ofstream(notebook) << "<notebook></notebook>\n";
		}
		gwin.save_to_slot(0, "Earlier");
		const auto& n = game->numbers();
		gwin.npc_by_number(1)->move(n.base_x + 3, n.base_y + 5, 0);
		gwin.get_clock()->set_time(2, 13, 20, 0);
		fs::create_directories(work / "before");
		fs::copy(Path_aliases::expand_path("<GAMEDAT>"), work / "before" / "gamedat", fs::copy_options::recursive);
		fs::copy(work / "saves", work / "before" / "saves", fs::copy_options::recursive);
		std::cout << "gamedat " << Path_aliases::expand_path("<GAMEDAT>") << std::endl;
		if (mode == "in_report") {
			broken_entry[0].digest = unreadable;
			set_verification_table(Verification_edition::black_gate, broken_entry);
		} else {
			set_verification_table(Verification_edition::black_gate, wrong_entry);
		}
		if (argc > 3) {
			game->configuration().set_string("config/debugging/windows/minidumptype", argv[3], false);
		}
	} else {
		game_type = NO_GAME;
	}
	install_crash_handler();
	std::cout.flush();
	return crash(mode);
}
