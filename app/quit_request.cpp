/*
 * Keeps the wish to end in one atomic flag and joins it with the end signal the platform layer
 * notes, which is why forgetting a request has to clear both of them.
 */
#include "app/quit_request.h"

#include "files/exceptions.h"
#include "platform/end_signal.h"

#include <atomic>

namespace {
std::atomic<bool> requested{false};
} // namespace

void request_quit() {
	requested.store(true);
}

bool quit_requested() {
	return requested.load() || platform::end_signal_noted();
}

void forget_quit_request() {
	requested.store(false);
	platform::forget_end_signal();
}

bool note_quit_event(const SDL_Event& event) {
	if (event.type != SDL_EVENT_QUIT && event.type != SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
		return false;
	}
	request_quit();
	return true;
}

void end_wait_on_quit_request() {
	if (quit_requested()) {
		throw quit_exception(0);
	}
}
