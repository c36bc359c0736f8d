/*
 * Settles on one per-user data directory from the environment, with the password database as the
 * fallback for the home path, and creates it when missing. An empty string is the failure answer
 * throughout.
 */
#include "platform/home_folder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace {
std::string user_home() {
	const char* home = std::getenv("HOME");
	if (home != nullptr && home[0] == '/') {
		return home;
	}
	// Also reached when HOME is set but relative, as such a path would depend on the working
	// directory.
	const passwd* entry = getpwuid(getuid());
	if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
		return entry->pw_dir;
	}
	return {};
}
} // namespace

namespace platform {
std::string local_app_data_folder() {
	std::string folder;
	// A relative XDG_DATA_HOME is invalid by its own rules and is ignored.
	const char* xdg = std::getenv("XDG_DATA_HOME");
	if (xdg != nullptr && xdg[0] == '/') {
		folder = xdg;
	} else {
		const std::string home = user_home();
		if (home.empty()) {
			return {};
		}
		folder = home + (home.ends_with('/') ? "" : "/") + ".local/share";
	}
	// Stops at one character, so "///" ends as "/" and not as the empty string that means failure.
	while (folder.size() > 1 && folder.ends_with('/')) {
		folder.pop_back();
	}
	std::error_code ec;
	if (!std::filesystem::is_directory(folder, ec)) {
		std::filesystem::create_directories(folder, ec);
		if (ec || !std::filesystem::is_directory(folder, ec)) {
			return {};
		}
		// The data home holds private per-user files.
		std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
	}
	return folder;
}
} // namespace platform
