/*
 * Splits a wait into short steps. Each step drains the SDL event queue, turns keys and clicks into
 * an answer, sleeps off what is left of its time and rotates the palette if asked. Click and
 * rotation times live in one static record until reset_wait_with_input() clears it. A quit request
 * leaves through end_wait_on_quit_request(), not through the return value.
 */
#include "gamemgr/scene_wait.h"

#include "app/quit_request.h"
#include "app/screenshots.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"

#include <SDL3/SDL_events.h>

#include <cstdlib>
#include <optional>

namespace {
// Kept across calls: a click that ends one wait and one that begins the next
// still make a double click, and the rotation keeps its pace.
struct Wait_times {
	std::optional<uint64_t> last_click;
	uint64_t last_rotation = 0;
};

Wait_times& times() {
	static Wait_times kept;
	return kept;
}

// 0 to go on waiting.
int answer_to(const SDL_Event& event, uint64_t t0) {
	if (event.type == SDL_EVENT_KEY_DOWN) {
		const SDL_Keycode key = event.key.key;
		if (key == SDLK_ESCAPE) {
			return 1;
		}
		if (key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_KP_ENTER) {
			return 2;
		}
		if (key == SDLK_S && (event.key.mod & SDL_KMOD_CTRL) != 0 && (event.key.mod & SDL_KMOD_ALT) != 0) {
			take_screenshot(true);
		}
		return 0;
	}
	if (event.type == SDL_EVENT_MOUSE_BUTTON_UP &&
	    (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)) {
		Wait_times& kept = times();
		// Clicks are timed by the start of their step, so two releases found in one step are 0 ms
		// apart and count as a double click.
		if (kept.last_click && t0 - *kept.last_click < 500) {
			return 1;
		}
		kept.last_click = t0;
	}
	return 0;
}

void rotate_palette(int first, int count, uint64_t period) {
	Wait_times& kept = times();
	const uint64_t now = Ticks::now_ms();
	if (now - kept.last_rotation <= period) {
		return;
	}
	// Moving on by whole periods avoids drift: with period 100, last 1000 and now 1250 it becomes
	// 1200, and the colours turn once.
	kept.last_rotation += (now - kept.last_rotation) / period * period;
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	win->rotate_colors(first, count, true);
	win->fill_guard_band();
	win->show_all();
}
} // namespace

int wait_with_input(int ms, int first, int count, int period) {
	const int step_length = count == 0 ? 50 : 10;
	const int single_limit = count == 0 ? 100 : 20;
	int steps = 1;
	int step = step_length;
	// Zero or less still polls the events once.
	if (ms <= 0) {
		step = 1;
	} else if (ms <= single_limit) {
		step = ms;
	} else {
		steps = ms / step_length;
	}
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	// A scaled window redraws slowly; its colours turn at half the pace.
	const uint64_t rotation_period =
	    static_cast<uint64_t>(period > 0 ? period : 1) * (win != nullptr && win->get_scale() != 1 ? 2 : 1);
	for (int i = 0; i < steps; i++) {
		end_wait_on_quit_request();
		const uint64_t t0 = Ticks::now_ms();
		SDL_Event event;
		while (SDL_PollEvent(&event)) {
			if (controller_event_hook != nullptr) {
				controller_event_hook(event, 0);
			}
			if (note_quit_event(event)) {
				end_wait_on_quit_request();
			}
			const int answer = answer_to(event, t0);
			// Events queued behind the answering one stay for the next wait.
			if (answer != 0) {
				return answer;
			}
		}
		const uint64_t elapsed = Ticks::now_ms() - t0;
		// With a step of 10 and 35 ms spent, i gains 2 here and 1 from the loop: three steps done.
		if (elapsed > static_cast<uint64_t>(step)) {
			// Steps the work took are not waited again.
			i += static_cast<int>(elapsed / static_cast<uint64_t>(step)) - 1;
		} else {
			Ticks::sleep_ms(static_cast<uint64_t>(step) - elapsed);
		}
		// A negative count rotates too; 1 only selects the shorter steps.
		if (std::abs(count) > 1) {
			rotate_palette(first, count, rotation_period);
		}
	}
	return 0;
}

void reset_wait_with_input() {
	times() = Wait_times{};
	forget_quit_request();
}
