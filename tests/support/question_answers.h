#ifndef LNTF_TESTS_SUPPORT_QUESTION_ANSWERS_H
#define LNTF_TESTS_SUPPORT_QUESTION_ANSWERS_H

#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL.h>

#include <cstddef>
#include <vector>

// Answers for the yes/no questions a dialog asks, for a test's modal-loop
// hook: each question, once it is on screen, gets the next answer as its key
// (y or n); one with no answer left gets n.
namespace test_support {
struct Question_answers {
	std::vector<bool> answers;
	int asked = 0;

	void give(std::vector<bool> next) {
		answers = std::move(next);
		asked = 0;
	}
	// From the hook, at every pass of a modal loop: a question on top that
	// is not answered and has no key on its way gets the next answer.
	void pass() {
		Game_window* gwin = Game_window::get_instance();
		const auto& open = gwin->get_gump_handler()->get_open_gumps();
		const Yesno_gump* box = open.empty() ? nullptr : dynamic_cast<const Yesno_gump*>(open.back().get());
		if (box == nullptr || box->is_done()) {
			return;
		}
		SDL_Event queued;
		if (SDL_PeepEvents(&queued, 1, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN) > 0) {
			return;
		}
		const bool yes = asked < static_cast<int>(answers.size()) && answers[static_cast<size_t>(asked)];
		++asked;
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.down = true;
		e.key.key = yes ? SDLK_Y : SDLK_N;
		e.key.scancode = yes ? SDL_SCANCODE_Y : SDL_SCANCODE_N;
		e.key.windowID = SDL_GetWindowID(gwin->get_win()->get_window());
		SDL_PushEvent(&e);
	}
};
} // namespace test_support

#endif
