#include "platform/running_marker.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
std::string running_marker_path() {
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (runtime != nullptr && runtime[0] == '/') {
		return std::string(runtime) + "/" + running_marker_name;
	}
	const char* temp = std::getenv("TMPDIR");
	const std::string folder = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
	// A shared temporary folder holds every user's marker.
	return folder + "/" + running_marker_name + "-" + std::to_string(getuid());
}

bool hold_running_marker() {
	static std::mutex lock;
	static int held = -1;
	std::lock_guard guard(lock);
	if (held >= 0) {
		return true;
	}
	// Not followed through a link: someone else's file must not be made ours.
	const int fd = open(running_marker_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0) {
		return false;
	}
	if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
		close(fd);
		return false;
	}
	// Kept open for the process's life: the lock goes with it.
	held = fd;
	return true;
}
} // namespace platform
