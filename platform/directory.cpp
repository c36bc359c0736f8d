/*
 * Wraps the POSIX folder calls and adds a search by wildcard. find_files opens a Directory, reads
 * it to the end and keeps the names that wildcard_match accepts; errno carries the reason for a
 * failure from the lower calls up to it.
 */
#include "platform/directory.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
std::unique_ptr<Directory> Directory::open(const std::string& path) {
	DIR* dir = ::opendir(path.c_str());
	if (dir == nullptr) {
		return nullptr;
	}
	return std::unique_ptr<Directory>(new Directory(dir));
}

Directory::~Directory() {
	::closedir(static_cast<DIR*>(handle_));
}

bool Directory::read(std::string& name) {
	// readdir returns null both at the end and on an error, and leaves errno alone at the end.
	// Clearing it first lets find_files tell the two apart.
	errno = 0;
	const dirent* entry = ::readdir(static_cast<DIR*>(handle_));
	if (entry == nullptr) {
		return false;
	}
	name = entry->d_name;
	return true;
}

namespace {
// The casts keep bytes above 127 from reaching toupper as negative values, which it does not
// accept.
bool same_letter(char a, char b) {
	return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}
} // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
	size_t p = 0;
	size_t n = 0;
	// Where the last star was, and how much of the name it swallows so far:
	// a mismatch after it lets it take one more character.
	size_t star = std::string_view::npos;
	size_t star_n = 0;
	while (n < name.size()) {
		// Tested before the letters, so that a star in the pattern stays a wildcard even where the
		// name has a '*' too.
		if (p < pattern.size() && pattern[p] == '*') {
			star = p++;
			star_n = n;
		} else if (p < pattern.size() && (pattern[p] == '?' || same_letter(pattern[p], name[n]))) {
			++p;
			++n;
		} else if (star != std::string_view::npos) {
			// With "a*b" and "axbyb", the star first takes "x" and 'b' matches; 'y' is left over,
			// so the star grows to "xb", then "xby", and the last 'b' matches.
			p = star + 1;
			n = ++star_n;
		} else {
			return false;
		}
	}
	while (p < pattern.size() && pattern[p] == '*') {
		++p;
	}
	return p == pattern.size();
}

int find_files(const std::string& folder, std::string_view name_pattern, std::vector<std::string>& names) {
	auto dir = Directory::open(folder.empty() ? std::string(".") : folder);
	if (!dir) {
		return errno != 0 ? errno : ENOENT;
	}
	bool found = false;
	std::string name;
	while (dir->read(name)) {
		if (wildcard_match(name_pattern, name)) {
			names.push_back(name);
			found = true;
		}
	}
	// Names found before a read error stay in the list.
	if (errno != 0) {
		return errno;
	}
	return found ? 0 : ENOENT;
}

bool is_symbolic_link(const std::string& path) {
	// lstat looks at the link itself, where stat would follow it to its target.
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int create_directory(const std::string& path, int mode) {
	return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}

int remove_empty_directory(const std::string& path) {
	return ::rmdir(path.c_str()) == 0 ? 0 : -1;
}

int delete_file(const std::string& path) {
	return ::unlink(path.c_str()) == 0 ? 0 : -1;
}

int change_directory(const std::string& path) {
	return ::chdir(path.c_str()) == 0 ? 0 : -1;
}
} // namespace platform
