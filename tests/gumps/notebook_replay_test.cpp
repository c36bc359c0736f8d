// Recorded input on the synthetic game through the program's main loop: the
// notebook key opens the notebook, a note is typed by text and key events;
// the game written to gamedat and set up anew brings the note back, wrapped
// as it was. The frames match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_library.h"
#include "support/gump_art.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/gumps/golden";
}

// The player's notes, one a line, line breaks shown as '|'.
std::string player_notes() {
	std::string out;
	for (const auto& note : Notebook_gump::notes()) {
		if (note->gflag >= 0 || note->text.empty()) {
			continue;
		}
		std::string shown = note->text;
		for (char& c : shown) {
			c = c == '\n' ? '|' : c;
		}
		out += shown + "\n";
	}
	return out;
}

TEST(Notebook_replay, ANoteTypedIntoTheNotebookComesBackWrappedAfterANewSetUp) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/gumps/replays/notebook_note.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
	// Page corners of 10 x 10 (the synthetic gumps are larger), so that they
	// leave the pages' text in view.
	options.prepare = [](Game_window&) {
		const int first = game_type == BLACK_GATE ? 44 : 39;
		for (const int corner : {first, first + 1}) {
			set_solid_frames(shape_file_gumps, corner, {{10, 10, 0, 0, 5}});
		}
	};
	// The notes as the notebook left them, and as the new set-up read them
	// from what write_gamedat wrote.
	static std::string typed;
	static std::string read_back;
	options.at_mark = [](Game_window& gwin, const std::string& mark) {
		if (mark != "set_up_anew") {
			return;
		}
		typed = player_notes();
		gwin.write_gamedat();
		gwin.reload_after_restore();
		read_back = player_notes();
		// The new set-up loaded the game's own palette.
		show_distinct_colours(gwin);
		gwin.paint_all();
		gwin.present_all();
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window&) {
		std::cout << "typed:\n" << typed << "after the new set-up:\n" << read_back;
		if (Notebook_gump::get_instance() == nullptr) {
			std::cout << "the notebook is not open" << std::endl;
			return 3;
		}
		// Typed, the last character taken back, wrapped where the page's
		// width ends a line.
		std::string unwrapped = typed;
		std::replace(unwrapped.begin(), unwrapped.end(), '|', ' ');
		if (typed.find('|') == std::string::npos || unwrapped != "The ferryman waits at the north dock until dusk\n") {
			return 4;
		}
		if (read_back != typed || player_notes() != typed) {
			return 5;
		}
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, golden_dir());
}
} // namespace
