#include "game/emergency_save.h"

#include "files/path_aliases.h"
#include "files/utils.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "platform/directory.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {
constexpr int emergency_slots = 1000;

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

// The regular files directly inside the folder; the map folders are not
// copied, since the save takes their object files from the world itself.
void copy_regular_files(const std::string& from, const std::string& to) {
	auto dir = platform::Directory::open(from);
	if (!dir) {
		return;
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
		try {
			copy_file(source, to + "/" + name);
		} catch (const std::exception&) {
			// A file that will not copy is passed over: a save without it
			// still beats none.
		}
	}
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
	copy_regular_files(old_dir, copy.path());
	Gamedat_redirected redirect(old_dir, copy.path());
	std::cerr << " attempting to save current gamestate to gamedat" << std::endl;
	gwin.write_gamedat(true);
	std::cerr << " attempting to save gamedat as \"" << name << "\"" << std::endl;
	gwin.save_to_slot(slot, name);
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
