#include "support/save_counter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

namespace test_support {
Save_counter::Save_counter(const std::string& folder, std::string file) : name(std::move(file)) {
	fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fd >= 0) {
		// The moves away from the temporary name too: two like events in a
		// row, the first unread, would be told as one.
		inotify_add_watch(fd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
	}
}

Save_counter::~Save_counter() {
	if (fd >= 0) {
		close(fd);
	}
}

int Save_counter::count() {
	alignas(inotify_event) char buffer[4096];
	for (;;) {
		const ssize_t n = read(fd, buffer, sizeof buffer);
		if (n <= 0) {
			return saves;
		}
		for (ssize_t at = 0; at < n;) {
			const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
			if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && name == e->name) {
				++saves;
			}
			at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
		}
	}
}
} // namespace test_support
