#include "game/restore_staging.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/savegame.h"
#include "platform/directory.h"
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view gamedat_alias = "<GAMEDAT>/";

// Is there anything at the path, a link (dangling or not) included.
bool is_there(const std::string& path) {
	std::error_code ec;
	return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool is_real_directory(const std::string& path) {
	std::error_code ec;
	return fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec;
}

// The files below the folder, as paths relative to it, in a fixed order.
std::vector<std::string> files_below(const std::string& folder) {
	std::vector<std::string> files;
	std::error_code ec;
	for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
		if (!it->is_directory(ec)) {
			files.push_back(fs::relative(it->path(), folder, ec).generic_string());
		}
	}
	if (ec) {
		LNTF_THROW(file_read_exception, folder);
	}
	std::sort(files.begin(), files.end());
	return files;
}

struct Rename {
	std::string from;
	std::string to;
};

// The renames of a commit, undone in the opposite order when one fails.
class Commit_log {
public:
	bool rename(const std::string& from, const std::string& to) {
		if (platform::rename_file(from, to) != 0) {
			return false;
		}
		done_.push_back({from, to});
		return true;
	}
	bool make_directory(const std::string& path) {
		if (platform::create_directory(path, 0755) != 0) {
			return false;
		}
		made_.push_back(path);
		return true;
	}
	void undo() {
		for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
			platform::rename_file(it->to, it->from);
		}
		for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
			platform::remove_empty_directory(*it);
		}
		done_.clear();
		made_.clear();
	}

private:
	std::vector<Rename> done_;
	std::vector<std::string> made_;
};

class Folder_removed {
public:
	explicit Folder_removed(std::string path) : path_(std::move(path)) {}
	~Folder_removed() { remove_directory(path_, true); }
	Folder_removed(const Folder_removed&) = delete;
	Folder_removed& operator=(const Folder_removed&) = delete;

private:
	std::string path_;
};
} // namespace

Restore_staging::Restore_staging() {
	const std::string gamedat = gamedat_directory_path();
	if (gamedat.empty()) {
		LNTF_THROW(file_write_exception, Path_aliases::expand_path("<GAMEDAT>"));
	}
	std::error_code ec;
	gamedat_ = fs::canonical(gamedat, ec).string();
	if (ec || !fs::is_directory(gamedat_, ec)) {
		LNTF_THROW(file_write_exception, gamedat);
	}
	// A fresh name each time: a folder of that name already there may be
	// anyone's, and is never emptied.
	prefix_ = gamedat_ + ".";
	root_ = platform::make_unique_directory(prefix_ + "restoring.");
	if (!root_.empty() && !platform::same_file_system(root_, gamedat_)) {
		platform::remove_empty_directory(root_);
		root_.clear();
	}
	if (root_.empty()) {
		prefix_ = gamedat_ + "/.";
		root_ = platform::make_unique_directory(prefix_ + "restoring.");
	}
	if (root_.empty()) {
		LNTF_THROW(file_write_exception, gamedat_);
	}
}

Restore_staging::~Restore_staging() {
	remove_directory(root_, true);
}

void Restore_staging::commit() {
	const std::vector<std::string> staged = files_below(root_);
	const std::string backup = platform::make_unique_directory(prefix_ + "replaced.");
	if (backup.empty()) {
		LNTF_THROW(file_write_exception, gamedat_);
	}
	const Folder_removed backup_removed(backup);
	// Made inside the gamedat folder, these two are no part of the game.
	const std::string own_names[] = {fs::path(root_).filename().string(), fs::path(backup).filename().string()};
	const auto is_own = [&](const std::string& relative) {
		const std::string first = relative.substr(0, relative.find('/'));
		return std::find(std::begin(own_names), std::end(own_names), first) != std::end(own_names);
	};

	Commit_log log;
	std::set<std::string> set_aside;
	int next_backup = 0;
	const auto fail = [&] {
		log.undo();
		LNTF_THROW(file_write_exception, gamedat_);
	};
	// The old file goes into the backup folder; it comes back if the commit
	// fails, and goes with the backup folder if it succeeds.
	const auto put_aside = [&](const std::string& relative) {
		const std::string old = gamedat_ + "/" + relative;
		if (set_aside.contains(relative) || !is_there(old)) {
			return;
		}
		if (is_real_directory(old) || !log.rename(old, backup + "/" + std::to_string(next_backup++))) {
			fail();
		}
		set_aside.insert(relative);
	};
	// The restored file keeps the permissions the player gave the old one.
	for (const std::string& relative : staged) {
		const int mode = platform::permission_bits(gamedat_ + "/" + relative);
		if (!is_own(relative) && mode >= 0) {
			platform::set_permission_bits(root_ + "/" + relative, mode);
		}
	}
	std::vector<std::string> static_files;
	for (const std::string& name : restore_cleanup_list()) {
		if (name.starts_with(gamedat_alias)) {
			put_aside(name.substr(gamedat_alias.size()));
		} else {
			static_files.push_back(name);
		}
	}
	for (const std::string& relative : staged) {
		if (!is_own(relative)) {
			put_aside(relative);
		}
	}
	for (const std::string& relative : staged) {
		if (is_own(relative)) {
			continue;
		}
		for (size_t i = relative.find('/'); i != std::string::npos; i = relative.find('/', i + 1)) {
			const std::string folder = gamedat_ + "/" + relative.substr(0, i);
			std::error_code ec;
			if (!fs::is_directory(folder, ec) && (is_there(folder) || !log.make_directory(folder))) {
				fail();
			}
		}
		if (!log.rename(root_ + "/" + relative, gamedat_ + "/" + relative)) {
			fail();
		}
	}
	for (const std::string& name : static_files) {
		remove_file(name);
	}
}
