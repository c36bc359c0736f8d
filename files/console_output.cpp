#include "files/console_output.h"

#include "files/program_folders.h"
#include "platform/console.h"

#include <cstdio>

namespace {
bool stdout_redirected = false;
bool stderr_redirected = false;

std::string console_file(const std::string& prefix, const char* suffix) {
	return get_home_directory() + "/" + prefix + suffix;
}

// A stream that went to its file and got nothing leaves no empty file
// behind. The file is unlinked while still open: on this platform that is
// allowed, and whatever later exit code prints has a stream to go to.
void remove_if_unused(std::FILE* stream, const std::string& path) {
	std::fflush(stream);
	if (platform::is_disk_file(stream) && std::ftell(stream) == 0) {
		std::remove(path.c_str());
	}
}
} // namespace

void redirect_console_output(const std::string& prefix) {
	// A stream sent to the null device by a starter that has no console is
	// how a desktop starts a program: it has nowhere to go. Sent there from a
	// console, it is the user's choice and stays.
	const bool console = platform::can_reach_console();
	const auto free = [console](std::FILE* stream) {
		return !platform::stream_has_destination(stream) || (!console && platform::stream_is_discarded(stream));
	};
	const bool stdout_free = free(stdout);
	const bool stderr_free = free(stderr);
	if (!stdout_free && !stderr_free) {
		return;
	}
	// The console serves only when it can take both streams; a stream moved
	// there alone still goes to its file below.
	if (stdout_free && stderr_free && console) {
		const std::string console = platform::console_name();
		if (platform::reopen_stream(stdout, console, platform::Stream_buffering::line) &&
		    platform::reopen_stream(stderr, console, platform::Stream_buffering::none)) {
			return;
		}
	}
	if (stdout_free &&
	    platform::reopen_stream(stdout, console_file(prefix, "out.txt"), platform::Stream_buffering::line)) {
		stdout_redirected = true;
	}
	if (stderr_free &&
	    platform::reopen_stream(stderr, console_file(prefix, "err.txt"), platform::Stream_buffering::none)) {
		stderr_redirected = true;
	}
}

void restore_console_output(const std::string& prefix) {
	if (stdout_redirected) {
		remove_if_unused(stdout, console_file(prefix, "out.txt"));
	}
	if (stderr_redirected) {
		remove_if_unused(stderr, console_file(prefix, "err.txt"));
	}
}
