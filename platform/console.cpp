#include "platform/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const terminal_name = "/dev/tty";
}

namespace platform {
bool stream_has_destination(std::FILE* stream) {
	const int fd = fileno(stream);
	return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool stream_is_discarded(std::FILE* stream) {
	struct stat info {};
	struct stat null_device {};
	const int fd = fileno(stream);
	return fd >= 0 && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && stat("/dev/null", &null_device) == 0 &&
	       S_ISCHR(null_device.st_mode) && info.st_rdev == null_device.st_rdev;
}

bool can_reach_console() {
	const int fd = open(terminal_name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		return false;
	}
	close(fd);
	return true;
}

std::string console_name() {
	return terminal_name;
}

bool reopen_stream(std::FILE* stream, const std::string& path, Stream_buffering buffering) {
	const int target = fileno(stream);
	if (target < 0) {
		return false;
	}
	// Opened first and moved under the stream's descriptor, so that a failed
	// open leaves the stream as it was (a failed freopen would close it).
	const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
	if (fd < 0) {
		return false;
	}
	std::fflush(stream);
	bool moved = true;
	if (fd != target) {
		moved = dup2(fd, target) == target;
		close(fd);
	} else {
		// It took the free slot of the stream itself; keep it across exec like
		// any standard stream.
		fcntl(fd, F_SETFD, 0);
	}
	if (!moved) {
		return false;
	}
	std::clearerr(stream);
	if (buffering == Stream_buffering::line) {
		std::setvbuf(stream, nullptr, _IOLBF, 512);
	} else {
		std::setvbuf(stream, nullptr, _IONBF, 0);
	}
	return true;
}

bool is_disk_file(std::FILE* stream) {
	struct stat info {};
	const int fd = fileno(stream);
	return fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace platform
