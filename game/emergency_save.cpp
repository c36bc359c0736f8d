#include "game/emergency_save.h"

#include "files/path_aliases.h"
#include "files/utils.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gumps/notebook_gump.h"
#include "platform/directory.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {
constexpr int emergency_slots = 1000;
constexpr const char* incomplete_mark = " (incomplete)";

// Points <GAMEDAT> at another folder for as long as it lives, and back at the
// old one however the save ends.
class Gamedat_redirected {
public:
	Gamedat_redirected(std::string old_path, const std::string& new_path) : old_(std::move(old_path)) {
		Path_aliases::set_alias("<GAMEDAT>", new_path);
	}
	~Gamedat_redirected() { Path_aliases::set_alias("<GAMEDAT>", old_); }
	Gamedat_redirected(const Gamedat_redirected&) = delete;
	Gamedat_redirected& operator=(const Gamedat_redirected&) = delete;

private:
	std::string old_;
};

// Removes the working copy on every way out, and only that folder.
class Working_copy {
public:
	explicit Working_copy(std::string path) : path_(std::move(path)) { remove_directory(path_, true); }
	~Working_copy() { remove_directory(path_, true); }
	Working_copy(const Working_copy&) = delete;
	Working_copy& operator=(const Working_copy&) = delete;
	const std::string& path() const { return path_; }

private:
	std::string path_;
};

// Copies one file and tells whether the copy is whole: as long as the file
// was before the copy and is after it. A file the game still writes to may
// change meanwhile, so a copy that missed a change is made again.
bool copy_whole(const std::string& source, const std::string& target) {
	constexpr int attempts = 3;
	for (int i = 0; i < attempts; ++i) {
		std::error_code ec;
		const auto before = std::filesystem::file_size(source, ec);
		if (ec) {
			break;
		}
		try {
			copy_file(source, target);
		} catch (const std::exception&) {
			continue;
		}
		const auto after = std::filesystem::file_size(source, ec);
		const auto copied = std::filesystem::file_size(target, ec);
		if (!ec && before == after && copied == after) {
			return true;
		}
	}
	// A cut file must not pass for the whole one in the save.
	platform::delete_file(target);
	return false;
}

// The regular files directly inside the folder; the map folders are not
// copied, since the save takes their object files from the world itself.
// Gives the names of the files that would not copy whole.
std::vector<std::string> copy_regular_files(const std::string& from, const std::string& to) {
	std::vector<std::string> failed;
	auto dir = platform::Directory::open(from);
	if (!dir) {
		return failed;
	}
	std::vector<std::string> names;
	for (std::string name; dir->read(name);) {
		names.push_back(name);
	}
	dir.reset();
	for (const std::string& name : names) {
		const std::string source = from + "/" + name;
		if (name == "." || name == ".." || platform::is_symbolic_link(source) || platform::Directory::open(source)) {
			continue;
		}
		if (!copy_whole(source, to + "/" + name)) {
			failed.push_back(name);
		}
	}
	return failed;
}

void save_through_copy(Game_window& gwin, const std::string& name, int slot) {
	const std::string old_dir = gamedat_directory_path();
	// A sibling of nothing, or of the root, is no place to empty and fill.
	if (old_dir.empty()) {
		std::cerr << " unable to make a working copy of the gamedat folder '" << Path_aliases::expand_path("<GAMEDAT>")
		          << "'" << std::endl;
		return;
	}
	Working_copy copy(old_dir + ".crashtemp");
	if (make_directory(copy.path(), 0755) != 0) {
		std::cerr << " unable to create '" << copy.path() << "' for the emergency save" << std::endl;
		return;
	}
	const std::vector<std::string> failed = copy_regular_files(old_dir, copy.path());
	// A save short of a file still beats none, but it must say so: it goes
	// in under a title of its own, and the player is told what is missing.
	std::string title = name;
	if (!failed.empty()) {
		for (const std::string& file : failed) {
			std::cerr << " could not copy '" << file << "' whole: the emergency save lacks it" << std::endl;
		}
		title += incomplete_mark;
	}
	// The notebook is written from memory only once the game has read it; a
	// notebook file never read that would not copy would come back as an
	// empty notebook, passing for the notes it lost.
	const bool notebook_missing = !Notebook_gump::is_loaded() &&
	                              std::find(failed.begin(), failed.end(), "notebook.xml") != failed.end();
	Gamedat_redirected redirect(old_dir, copy.path());
	std::cerr << " attempting to save current gamestate to gamedat" << std::endl;
	gwin.write_gamedat(true);
	if (notebook_missing) {
		platform::delete_file(copy.path() + "/notebook.xml");
	}
	std::cerr << " attempting to save gamedat as \"" << title << "\"" << std::endl;
	gwin.save_to_slot(slot, title);
}
} // namespace

void write_emergency_save(Game_window& gwin, const char* name) {
	if (is_friend_guest()) {
		std::cerr << "Friend Mode guest: no emergency save" << std::endl;
		return;
	}
	const std::string title = name != nullptr ? name : "Crash Save";
	std::cerr << "Trying to create an emergency save named \"" << title << "\"" << std::endl;
	int slot = 0;
	while (slot < emergency_slots && file_exists(save_slot_file_name(slot))) {
		++slot;
	}
	if (slot == emergency_slots) {
		std::cerr << " unable to find free save number for emergency save" << std::endl;
		return;
	}
	// The program is already going down: what fails here is reported and the
	// shut-down goes on.
	try {
		save_through_copy(gwin, title, slot);
	} catch (const std::exception& e) {
		std::cerr << " emergency save failed: " << e.what() << std::endl;
	}
}
