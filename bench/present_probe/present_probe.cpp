// Preloaded into a program under measurement (LD_PRELOAD): notes on the
// monotonic clock when each frame has been presented, and when the program
// first asks SDL for an event, as lines "present <ns>" and "poll <ns>" in
// the file named by LNTF_PRESENT_LOG. The program itself is not changed: the
// calls are passed on to SDL's own functions.
#include <SDL3/SDL.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int log_file() {
	static const int fd = [] {
		const char* path = std::getenv("LNTF_PRESENT_LOG");
		return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
	}();
	return fd;
}

void note(const char* kind) {
	const int fd = log_file();
	if (fd < 0) {
		return;
	}
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	char line[64];
	const int length = std::snprintf(line, sizeof line, "%s %lld\n", kind,
	                                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
	// One write per line: the line stays whole even when the program ends
	// right after it.
	if (length > 0 && write(fd, line, static_cast<size_t>(length)) < 0) {
		return;
	}
}

template <class Fn> Fn real_function(const char* name) {
	return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

SDL_DECLSPEC bool SDLCALL SDL_RenderPresent(SDL_Renderer* renderer) {
	using Present = bool (*)(SDL_Renderer*);
	static const Present real = real_function<Present>("SDL_RenderPresent");
	const bool presented = real != nullptr && real(renderer);
	note("present");
	return presented;
}

// Only the first poll is noted: the start's own presents come before it,
// the main loop's after.
SDL_DECLSPEC bool SDLCALL SDL_PollEvent(SDL_Event* event) {
	using Poll = bool (*)(SDL_Event*);
	static const Poll real = real_function<Poll>("SDL_PollEvent");
	static std::atomic<bool> polled{false};
	if (!polled.exchange(true)) {
		note("poll");
	}
	return real != nullptr && real(event);
}
}
