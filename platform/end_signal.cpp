#include "platform/end_signal.h"

#include <atomic>
#include <csignal>

namespace platform {
namespace {
std::atomic<bool> noted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores it");

void on_end_signal(int) {
	noted.store(true);
}
} // namespace

void note_end_signals() {
	struct sigaction action{};
	action.sa_handler = on_end_signal;
	sigemptyset(&action.sa_mask);
	// A system call the signal interrupts goes on; the waits poll, and see
	// the note at their next look.
	action.sa_flags = SA_RESTART;
	for (const int sig : {SIGTERM, SIGINT}) {
		sigaction(sig, &action, nullptr);
	}
}

bool end_signal_noted() {
	return noted.load();
}

void forget_end_signal() {
	noted.store(false);
}

} // namespace platform
