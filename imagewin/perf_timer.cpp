#include "imagewin/perf_timer.h"

#include <SDL3/SDL_timer.h>
#include <utility>

namespace {
int mode = 0;
Perf_timer* idle_head = nullptr;
Perf_timer* running_head = nullptr;

Perf_timer::Clock& clock_source() {
	static Perf_timer::Clock source;
	return source;
}

void unlink(Perf_timer*& head, Perf_timer* timer) {
	if (timer->prev) {
		timer->prev->next = timer->next;
	} else if (head == timer) {
		head = timer->next;
	}
	if (timer->next) {
		timer->next->prev = timer->prev;
	}
	timer->next = timer->prev = nullptr;
}

void push_front(Perf_timer*& head, Perf_timer* timer) {
	timer->prev = nullptr;
	timer->next = head;
	if (head) {
		head->prev = timer;
	}
	head = timer;
}
} // namespace

int64_t perf_ticks_ns() {
	const auto& source = clock_source();
	return source ? source() : static_cast<int64_t>(SDL_GetTicksNS());
}

void Perf_timer::set_clock(Clock clock) {
	clock_source() = std::move(clock);
}

int Perf_timer::overlay_mode() {
	return mode;
}
void Perf_timer::set_overlay_mode(int new_mode) {
	if (new_mode == 0) {
		// Switching off stops all measuring: nothing may stay on the running
		// list, where no search would find it again.
		while (Perf_timer* timer = running_head) {
			unlink(running_head, timer);
			timer->running = false;
			push_front(idle_head, timer);
		}
	}
	mode = new_mode;
}
Perf_timer* Perf_timer::idle_list() {
	return idle_head;
}
Perf_timer* Perf_timer::running_list() {
	return running_head;
}

Perf_timer* Perf_timer::find_or_create(const char* prefix, const char* suffix, bool skip_used) {
	if (mode == 0) {
		// Timers are never freed, and neither is the dummy.
		static Perf_timer* const the_dummy = [] {
			auto* timer = new Perf_timer;
			timer->dummy = true;
			return timer;
		}();
		return the_dummy;
	}
	std::string wanted = prefix ? prefix : "";
	wanted += suffix ? suffix : "";
	for (Perf_timer* timer = idle_head; timer; timer = timer->next) {
		if (timer->name == wanted && !(skip_used && timer->used)) {
			return timer;
		}
	}
	auto* timer = new Perf_timer;
	timer->name = std::move(wanted);
	push_front(idle_head, timer);
	return timer;
}

void Perf_timer::start_timer(Perf_timer* timer) {
	// A timer already running (or the dummy, which lives on no list) would
	// corrupt the lists if it were moved again.
	if (mode == 0 || !timer || timer->dummy || timer->running) {
		return;
	}
	timer->start = perf_ticks_ns();
	timer->used = true;
	unlink(idle_head, timer);
	push_front(running_head, timer);
	timer->running = true;
}

void Perf_timer::stop(Perf_timer* timer) {
	if (mode == 0 || !timer || timer->dummy) {
		return;
	}
	const int64_t elapsed = perf_ticks_ns() - timer->start;
	timer->total += elapsed;
	// The overlay's frame timer runs from the idle list; it is stopped there.
	unlink(timer->running ? running_head : idle_head, timer);
	timer->running = false;
	push_front(idle_head, timer);
	for (Perf_timer* outer = running_head; outer; outer = outer->next) {
		outer->start += elapsed;
	}
}

void Perf_timer::new_cycle(Perf_timer* frame) {
	for (Perf_timer* timer = idle_head; timer; timer = timer->next) {
		timer->used = false;
		timer->start = 0;
		timer->total = 0;
	}
	if (frame && !frame->dummy) {
		frame->start = perf_ticks_ns();
		frame->used = true;
	}
}
