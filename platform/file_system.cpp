/*
 * Thin wrappers over POSIX calls for temporary folders, renaming and permissions, each reporting
 * failure through its return value.
 */
#include "platform/file_system.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
std::string make_unique_directory(const std::string& prefix) {
	std::string name = prefix + "XXXXXX";
	// mkdtemp needs the six X at the end and overwrites them in place, so name then holds the real
	// path.
	if (::mkdtemp(name.data()) == nullptr) {
		return {};
	}
	return name;
}

bool same_file_system(const std::string& a, const std::string& b) {
	struct stat sa;
	struct stat sb;
	return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

int rename_file(const std::string& from, const std::string& to) {
	return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

int permission_bits(const std::string& path) {
	// The mask keeps the set-id and sticky bits along with the usual nine.
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

int set_permission_bits(const std::string& path, int mode) {
	return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}
} // namespace platform
