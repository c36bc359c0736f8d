/*
 * Opens files for writing under strict conditions and completes them on disk. Either open function
 * yields a stream for the caller to write; finish_file then sets the final length and syncs,
 * leaving the stream open.
 */
#include "platform/file_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
std::FILE* wrap(int fd, int& error) {
	std::FILE* file = ::fdopen(fd, "w");
	if (file == nullptr) {
		// Saved before the close, which may change errno. On failure the descriptor is closed
		// here, so callers have nothing to release.
		error = errno;
		::close(fd);
	}
	return file;
}
} // namespace

std::FILE* create_new_file(const std::string& path, unsigned mode, int& error) {
	// O_EXCL makes the call fail if the name exists, even as a dangling link.
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
	                      static_cast<mode_t>(mode & 07777));
	if (fd < 0) {
		error = errno;
		return nullptr;
	}
	return wrap(fd, error);
}

std::FILE* open_existing_file(const std::string& path, int& error) {
	// Not blocking, so that a pipe put under the name cannot stall the open.
	const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		error = errno;
		return nullptr;
	}
	struct stat st {};
	const bool examined = ::fstat(fd, &st) == 0;
	if (!examined || !S_ISREG(st.st_mode)) {
		error = examined ? EINVAL : errno;
		::close(fd);
		return nullptr;
	}
	const int flags = ::fcntl(fd, F_GETFL);
	if (flags != -1) {
		::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
	}
	return wrap(fd, error);
}

bool finish_file(std::FILE* file, std::uint64_t size, int& error) {
	// Flushed first, or buffered bytes could land after the cut. Opening does not truncate: 60
	// bytes written over an old 100 need size 60 to drop the tail.
	if (std::fflush(file) != 0) {
		error = errno;
		return false;
	}
	const int fd = ::fileno(file);
	if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) {
		error = errno;
		return false;
	}
	return true;
}

bool set_file_mode(std::FILE* file, unsigned mode, int& error) {
	// Unlike the mode given at creation, this one is not narrowed by the umask.
	if (::fchmod(::fileno(file), static_cast<mode_t>(mode & 07777)) != 0) {
		error = errno;
		return false;
	}
	return true;
}

bool owned_by_current_user(const std::string& path) {
	struct stat st {};
	return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}
} // namespace platform
