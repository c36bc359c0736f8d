// Records and replays input on the synthetic development game:
//
//   replay --record FILE            plays in a real window on the real clock
//                                   and writes every event (F12: a mark) to
//                                   FILE once the window is closed
//   replay --play FILE --shots DIR  replays FILE headless on a hand-stepped
//                                   clock and writes each mark's frame to DIR
//
// Both take --game dev|blackgate|serpentisle (dev unless given).
#include "app/main_loop.h"
#include "app/run_program.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace test_support;

namespace {
int usage() {
	std::cerr << "usage: replay --record FILE | --play FILE --shots DIR [--game dev|blackgate|serpentisle]"
	          << std::endl;
	return 2;
}

int record(const std::string& file, const Replay_options& options) {
	Replay_game r = start_replay_game_through_init(options);
	Replay_recorder recorder;
	main_loop_state() = Main_loop_state{};
	quit_state = 0;
	while (quit_state == 0) {
		main_loop_pass(true);
	}
	std::ofstream out(file);
	out << "# Recorded by replay --record\n" << format_replay(recorder.steps());
	out.close();
	if (!out) {
		std::cerr << "replay: could not write " << file << std::endl;
		return 1;
	}
	return 0;
}

int play(const std::string& file, const std::string& shots, const Replay_options& options) {
	std::ifstream in(file);
	if (!in) {
		std::cerr << "replay: cannot read " << file << std::endl;
		return 1;
	}
	std::ostringstream text;
	text << in.rdbuf();
	return play_replay(parse_replay(text.str()), shots, options);
}
} // namespace

int main(int argc, char** argv) {
	std::string record_file;
	std::string play_file;
	std::string shots;
	Replay_options options;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if (i + 1 >= argc) {
			return usage();
		}
		const std::string value = argv[++i];
		if (arg == "--record") {
			record_file = value;
		} else if (arg == "--play") {
			play_file = value;
		} else if (arg == "--shots") {
			shots = value;
		} else if (arg == "--game") {
			if (value == "dev") {
				options.game = DEV_GAME;
			} else if (value == "blackgate") {
				options.game = BLACK_GATE;
			} else if (value == "serpentisle") {
				options.game = SERPENT_ISLE;
			} else {
				return usage();
			}
		} else {
			return usage();
		}
	}
	if (record_file.empty() == play_file.empty() || (!play_file.empty() && shots.empty())) {
		return usage();
	}
	try {
		if (!play_file.empty()) {
			// Headless unless the caller chose a driver.
			setenv("SDL_VIDEO_DRIVER", "dummy", 0);
			setenv("SDL_AUDIO_DRIVER", "dummy", 0);
			return play(play_file, shots, options);
		}
		return record(record_file, options);
	} catch (const std::exception& e) {
		std::cerr << "replay: " << e.what() << std::endl;
		return 1;
	}
}
