// The wizard-eye view on the synthetic game started as the program starts
// it: the right button scrolls it, Escape ends it, the view comes back to
// the Avatar; the banded frame and the one after it against their pictures.
#include "actors/actor.h"
#include "app/input_state.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/wizard_eye.h"
#include "engine_data_paths.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Pushes an Escape press when its time comes.
class Escape_timer : public Time_sensitive {
public:
	void on_timer(uint64_t, uintptr_t) override {
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.key = SDLK_ESCAPE;
		e.key.scancode = SDL_SCANCODE_ESCAPE;
		e.key.down = true;
		SDL_PushEvent(&e);
	}
};
} // namespace

TEST(Wizard_eye_replay, AWizardEyeScrollsNorthEastWithTheRightButtonAndEndsOnEscape) {
	const std::string root = Engine_data::source_root;
	Temp_dir dir;
	const std::string shots = dir.str();
	const Child_result r = run_in_child([&] {
		std::ostringstream game_lines;
		std::streambuf* saved = std::cout.rdbuf(game_lines.rdbuf());
		Ticks::Manual_clock clock(100000);
		Replay_options options;
		options.width = 400;
		options.height = 300;
		options.party_follows = false;
		Replay_game game = start_replay_game_through_init(options);
		std::cout.rdbuf(saved);
		Game_window& gwin = *Game_window::get_instance();
		main_loop_state() = Main_loop_state{};
		input_state().clear();
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		main_loop_pass(true);
		const int tx0 = gwin.get_scrolltx();
		const int ty0 = gwin.get_scrollty();
		// The pointer up and to the right of the centre, the right button down.
		SDL_Event motion{};
		motion.type = SDL_EVENT_MOUSE_MOTION;
		motion.motion.x = 2 * 300;
		motion.motion.y = 2 * 50;
		SDL_PushEvent(&motion);
		SDL_Event press{};
		press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
		press.button.button = SDL_BUTTON_RIGHT;
		press.button.down = true;
		press.button.x = motion.motion.x;
		press.button.y = motion.motion.y;
		SDL_PushEvent(&press);
		Escape_timer escape;
		// Escape late in the view's three seconds.
		gwin.get_tqueue()->add(clock.now() + 2500, &escape, 0);
		int tx = 0;
		int ty = 0;
		struct Watch : Time_sensitive {
			Game_window* gwin = nullptr;
			int* tx = nullptr;
			int* ty = nullptr;
			void on_timer(uint64_t now, uintptr_t) override {
				*tx = gwin->get_scrolltx();
				*ty = gwin->get_scrollty();
				gwin->get_tqueue()->add(now + 1, this, 0);
			}
		} watch;
		watch.gwin = &gwin;
		watch.tx = &tx;
		watch.ty = &ty;
		gwin.get_tqueue()->add(clock.now() + 1, &watch, 0);
		const uint64_t start = clock.now();
		wizard_eye_loop(3000);
		gwin.get_tqueue()->remove(&watch);
		const uint64_t took = clock.now() - start;
		std::cout << "took " << took << " east " << tx - tx0 << " north " << ty0 - ty << std::endl;
		int bad = 0;
		if (took < 2500 || took > 2600) {
			++bad; // ended by the Escape, not by the time
		}
		if (tx - tx0 < 40 || tx - tx0 != ty0 - ty) {
			++bad; // one tile east and one north a step
		}
		write_png(composed_frame(*gwin.get_win()), shots + "/eye_banded.png");
		// Back on the Avatar.
		const int back_x = gwin.get_scrolltx();
		const int back_y = gwin.get_scrollty();
		gwin.center_view_on(gwin.get_main_actor()->get_tile_pos());
		if (gwin.get_scrolltx() != back_x || gwin.get_scrollty() != back_y) {
			std::cout << "the view is not back on the Avatar" << std::endl;
			++bad;
		}
		const int cx = gwin.get_scrolltx();
		input_state().clear();
		main_loop_pass(true);
		main_loop_pass(true);
		if (gwin.get_scrolltx() != cx) {
			++bad;
		}
		write_png(composed_frame(*gwin.get_win()), shots + "/eye_after.png");
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	for (const char* name : {"eye_banded", "eye_after"}) {
		Picture frame;
		ASSERT_TRUE(read_png(shots + "/" + name + ".png", frame)) << name;
		expect_golden(frame, root + "/tests/app/golden/" + std::string(name) + ".png");
	}
}
