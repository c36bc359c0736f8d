// A restore or an emergency save that fails, or meets links where it keeps
// its working folders, must lose none of the player's files: not in the
// gamedat folder and not anywhere a link points.
#include "actors/actor.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "game/emergency_save.h"
#include "game/savegame.h"
#include "game/save_test_fixture.h"
#include "support/failing_writes.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// One entry of a folder tree as ls -l would tell it apart: kind, mode, link
// count, and the bytes of a file or the target of a link.
struct Node {
	fs::file_type kind;
	unsigned mode;
	nlink_t links;
	std::string content;
	bool operator==(const Node&) const = default;
};
using Snapshot = std::map<std::string, Node>;

void PrintTo(const Node& n, std::ostream* os) {
	*os << "kind " << static_cast<int>(n.kind) << " mode " << std::oct << n.mode << std::dec << " links " << n.links
	    << " size " << n.content.size();
}

Snapshot snapshot(const fs::path& dir) {
	Snapshot s;
	if (!fs::exists(fs::symlink_status(dir))) {
		return s;
	}
	for (const auto& entry : fs::recursive_directory_iterator(dir)) {
		struct stat st {};
		EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
		Node n{entry.symlink_status().type(), st.st_mode & 07777u, st.st_nlink, {}};
		if (n.kind == fs::file_type::symlink) {
			n.content = fs::read_symlink(entry.path()).string();
		} else if (n.kind == fs::file_type::regular) {
			std::ifstream in(entry.path(), std::ios::binary);
			n.content.assign(std::istreambuf_iterator<char>(in), {});
		}
		s[fs::relative(entry.path(), dir).generic_string()] = n;
	}
	return s;
}

// The gamedat of the game before the restore: the same files with other
// bytes, and an object file that the save does not hold (it stays).
Gamedat_tree old_game() {
	Gamedat_tree tree = synthetic_gamedat(true, true);
	for (auto& [name, bytes] : tree) {
		bytes.push_back('o');
	}
	tree["u7ireg10"] = bytes_of("kept");
	return tree;
}

Gamedat_tree restored_game() {
	Gamedat_tree tree = synthetic_gamedat(true, true);
	tree["u7ireg10"] = bytes_of("kept");
	return tree;
}

// Empties the folder (which may be a mount point) and writes the tree.
void reset_folder(const fs::path& dir, const Gamedat_tree& tree) {
	for (const auto& entry : fs::directory_iterator(dir)) {
		fs::remove_all(entry.path());
	}
	write_tree(dir, tree);
}

class Save_safety_test : public Save_test {
protected:
	void SetUp() override {
		Save_test::SetUp();
		gwin->set_main_actor(&avatar);
	}
	// Writes a save of the restored game in the layout and puts the old
	// game in the gamedat folder.
	std::string prepare(int level, const fs::path& where) {
		save_compression_level = level;
		reset_folder(where, restored_game());
		gwin->use_map(1);
		const std::string path = save_path("level" + std::to_string(level) + ".sav");
		gwin->save_gamedat(path, "Restored");
		reset_folder(where, old_game());
		return path;
	}
	// The restore, quiet; whether it was refused.
	bool restore(const std::string& path) {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		bool refused = false;
		try {
			gwin->restore_gamedat(path);
		} catch (const file_write_exception&) {
			refused = true;
		}
		testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		return refused;
	}
	// Working folders of a restore left beside the gamedat folder or in it.
	std::vector<std::string> leftovers(const fs::path& real_gamedat) const {
		std::vector<std::string> found;
		for (const auto& entry : fs::directory_iterator(real_gamedat.parent_path())) {
			const std::string name = entry.path().filename().string();
			if (name.starts_with(real_gamedat.filename().string() + ".restoring.") ||
			    name.starts_with(real_gamedat.filename().string() + ".replaced.")) {
				found.push_back(name);
			}
		}
		for (const auto& entry : fs::directory_iterator(real_gamedat)) {
			if (entry.path().filename().string().starts_with(".")) {
				found.push_back(entry.path().string());
			}
		}
		return found;
	}
	Actor avatar;
};

// ---- Links where the restore and the emergency save keep their folders

TEST_F(Save_safety_test, links_at_the_working_folders_change_nothing_they_point_at) {
	const fs::path victim = root.path() / "victim";
	root.write("victim/folder/precious", "the player's own");
	root.write("victim/folder/inner/deep", "deeper");
	root.write("victim/file", "a file of its own");
	fs::permissions(victim / "file", fs::perms::owner_read | fs::perms::owner_write);
	fs::create_hard_link(victim / "file", victim / "second_name");
	struct Target {
		const char* what;
		fs::path to;
	};
	const Target targets[] = {
	    {"a folder", victim / "folder"}, {"a file", victim / "file"}, {"nothing", victim / "missing"}};
	const char* places[] = {"gamedat.restoring", "gamedat.replaced", "gamedat.crashtemp", ".restoring",
	                        ".replaced"};
	enum class Operation { zip_restore, flex_restore, emergency_save };
	const Snapshot victim_before = snapshot(victim);
	for (const Operation op : {Operation::zip_restore, Operation::flex_restore, Operation::emergency_save}) {
		for (const char* place : places) {
			for (const Target& target : targets) {
				SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " " + place + " to " + target.what);
				const std::string path = prepare(op == Operation::flex_restore ? 0 : 1, gamedat);
				fs::remove_all(savegame / "orvan00si.sav");
				// Inside the gamedat folder or beside it.
				const fs::path link = place[0] == '.' ? gamedat / place : root.path() / place;
				fs::create_symlink(target.to, link);
				if (op == Operation::emergency_save) {
					testing::internal::CaptureStdout();
					testing::internal::CaptureStderr();
					write_emergency_save(*gwin, nullptr);
					testing::internal::GetCapturedStdout();
					const std::string err = testing::internal::GetCapturedStderr();
					EXPECT_EQ(err.find("failed"), std::string::npos) << err;
					EXPECT_TRUE(fs::exists(savegame / "orvan00si.sav"));
				} else {
					EXPECT_FALSE(restore(path));
					Gamedat_tree now = read_tree(gamedat);
					now.erase(place); // the link to a file reads as one
					EXPECT_EQ(now, restored_game());
				}
				EXPECT_EQ(snapshot(victim), victim_before);
				// A link that was not in the way stays as it was.
				if (op != Operation::emergency_save || std::string(place) != "gamedat.crashtemp") {
					EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::symlink);
				}
				std::error_code ec;
				fs::remove(link, ec);
				EXPECT_TRUE(leftovers(gamedat).empty());
			}
		}
	}
}

// A link standing in the gamedat folder where the restore puts a file of the
// save, or takes one out, goes as a file would; what it points at keeps its
// bytes, its other names and its mode.
TEST_F(Save_safety_test, links_in_the_gamedat_folder_are_replaced_never_written_through) {
	const fs::path victim = root.path() / "victim";
	root.write("victim/folder/precious", "the player's own");
	root.write("victim/file", "a file of its own");
	fs::permissions(victim / "file", fs::perms::owner_read | fs::perms::owner_write);
	fs::create_hard_link(victim / "file", victim / "second_name");
	const fs::path targets[] = {victim / "folder", victim / "file", victim / "missing"};
	// A file of the save, an object file of a map folder, and a file the
	// restore takes out that the save does not hold.
	const char* places[] = {"npc.dat", "map01/u7ireg00", "u7nbuf.dat"};
	const Snapshot victim_before = snapshot(victim);
	for (const int level : {0, 1, 2}) {
		for (const char* place : places) {
			for (const fs::path& target : targets) {
				SCOPED_TRACE("level " + std::to_string(level) + ", " + place + " to " + target.string());
				const std::string path = prepare(level, gamedat);
				fs::remove(gamedat / place);
				fs::create_symlink(target, gamedat / place);
				EXPECT_FALSE(restore(path));
				EXPECT_FALSE(fs::is_symlink(gamedat / place));
				EXPECT_EQ(read_tree(gamedat), restored_game());
				EXPECT_EQ(snapshot(victim), victim_before);
				EXPECT_TRUE(leftovers(gamedat).empty());
			}
		}
	}
}

// ---- A restore that fails anywhere leaves the old gamedat as it was

TEST_F(Save_safety_test, a_write_failing_anywhere_in_a_restore_leaves_the_old_gamedat) {
	for (const int level : {0, 1, 2}) {
		SCOPED_TRACE("level " + std::to_string(level));
		const std::string path = prepare(level, gamedat);
		fs::permissions(gamedat / "npc.dat", fs::perms::owner_read | fs::perms::owner_write);
		const Snapshot before = snapshot(gamedat);
		int failures = 0;
		for (uint64_t fail_at = 1;; ++fail_at) {
			bool refused = false;
			bool refused_write = false;
			{
				Failing_writes failing(fail_at);
				refused = restore(path);
				refused_write = failing.refused();
			}
			if (!refused_write) {
				// Every write went through: the restore is whole.
				EXPECT_FALSE(refused);
				break;
			}
			ASSERT_TRUE(refused) << "write " << fail_at << " failed without a word";
			++failures;
			ASSERT_EQ(snapshot(gamedat), before) << "write " << fail_at;
			ASSERT_TRUE(leftovers(gamedat).empty());
			EXPECT_FALSE(gwin->is_loading_screen_up());
		}
		EXPECT_GT(failures, 10);
		EXPECT_EQ(read_tree(gamedat), restored_game());
		// The permissions the player gave a file carry over to its new bytes.
		EXPECT_EQ(fs::status(gamedat / "npc.dat").permissions() & fs::perms::all,
		          fs::perms::owner_read | fs::perms::owner_write);
		EXPECT_TRUE(leftovers(gamedat).empty());
	}
}

// A small file system of its own, mounted in the test's temporary folder and
// unmounted however the test ends. Mounting needs root: not mounted
// otherwise.
class Small_mount {
public:
	Small_mount(const fs::path& where, size_t bytes) : where_(where) {
		fs::create_directories(where_);
		const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
		mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
	}
	~Small_mount() {
		if (mounted_ && ::umount2(where_.c_str(), 0) != 0) {
			::umount2(where_.c_str(), MNT_DETACH);
		}
	}
	Small_mount(const Small_mount&) = delete;
	Small_mount& operator=(const Small_mount&) = delete;
	bool mounted() const { return mounted_; }
	uint64_t free_bytes() const {
		struct statvfs st {};
		return ::statvfs(where_.c_str(), &st) == 0 ? uint64_t{st.f_bavail} * st.f_frsize : 0;
	}
	// Fills the file system up to the given number of free bytes.
	void leave_free(uint64_t left) {
		const uint64_t free = free_bytes();
		std::ofstream filler(where_ / "filler", std::ios::binary);
		const std::string block(4096, 'f');
		for (uint64_t written = 0; written + block.size() + left <= free && filler; written += block.size()) {
			filler.write(block.data(), static_cast<std::streamsize>(block.size()));
		}
	}
	void empty_filler() { fs::remove(where_ / "filler"); }

private:
	fs::path where_;
	bool mounted_ = false;
};

TEST_F(Save_safety_test, a_restore_into_another_file_system_is_whole_or_changes_nothing) {
	Small_mount disk(root.path() / "disk", 1u << 20);
	if (!disk.mounted()) {
		GTEST_SKIP() << "mounting a small tmpfs needs root; the restore onto another file system is not tried";
	}
	struct Arrangement {
		const char* what;
		fs::path alias; // what <GAMEDAT> names
		fs::path real;  // where the files are
	};
	const Arrangement arrangements[] = {
	    {"the gamedat folder a mount point", root.path() / "disk", root.path() / "disk"},
	    {"the gamedat folder a link to another disk", root.path() / "linked", root.path() / "disk" / "gamedat"},
	};
	fs::create_directory_symlink(root.path() / "disk" / "gamedat", root.path() / "linked");
	for (const Arrangement& a : arrangements) {
		for (const int level : {0, 1}) {
			SCOPED_TRACE(std::string(a.what) + ", level " + std::to_string(level));
			fs::create_directories(a.real);
			Path_aliases::set_alias("<GAMEDAT>", a.alias.string());
			const std::string path = prepare(level, a.real);
			const Snapshot before = snapshot(a.real);
			int failures = 0;
			bool whole = false;
			// From a full disk up, a page more each time, until it fits.
			for (uint64_t left = 0; left < (512u << 10) && !whole; left += 4096) {
				disk.leave_free(left);
				const bool refused = restore(path);
				disk.empty_filler();
				ASSERT_TRUE(leftovers(a.real).empty()) << left;
				if (refused) {
					++failures;
					ASSERT_EQ(snapshot(a.real), before) << "with " << left << " bytes free";
				} else {
					EXPECT_EQ(read_tree(a.real), restored_game()) << "with " << left << " bytes free";
					whole = true;
				}
				EXPECT_FALSE(gwin->is_loading_screen_up());
			}
			EXPECT_TRUE(whole);
			EXPECT_GT(failures, 0);
			// The game goes on: it saves and restores again.
			gwin->save_gamedat(save_path("after.sav"), "After");
			EXPECT_FALSE(restore(save_path("after.sav")));
			EXPECT_TRUE(fs::is_symlink(root.path() / "linked"));
		}
	}
	Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
}

// ---- The emergency save copies every file whole, or says what it lacks

class Emergency_copy_test : public Save_safety_test {
protected:
	void SetUp() override {
		Save_safety_test::SetUp();
		tree = synthetic_gamedat(true, true);
		Bytes big(120000);
		for (size_t i = 0; i < big.size(); ++i) {
			big[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
		}
		tree["u7ireg05"] = big;
		write_tree(gamedat, tree);
		watched = (gamedat / "u7ireg05").string();
	}
	void TearDown() override {
		reset_istream_factory();
		Save_safety_test::TearDown();
	}
	std::string crash() {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		write_emergency_save(*gwin, nullptr);
		testing::internal::GetCapturedStdout();
		return testing::internal::GetCapturedStderr();
	}
	Gamedat_tree restored() {
		const fs::path other = root.path() / "check";
		fs::create_directories(other);
		Path_aliases::set_alias("<GAMEDAT>", other.string());
		restore(save_slot_file_name(0));
		Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
		return read_tree(other);
	}
	Gamedat_tree tree;
	std::string watched;
};

TEST_F(Emergency_copy_test, a_file_growing_while_it_is_copied_is_copied_again_whole) {
	int opened = 0;
	istream_factory = [&](const char* name, std::ios_base::openmode mode) -> std::unique_ptr<std::istream> {
		if (name == watched && opened++ == 0) {
			// The reader sees the bytes of the moment; the game writes on.
			std::ifstream in(name, std::ios::binary);
			std::string bytes(std::istreambuf_iterator<char>(in), {});
			std::ofstream(name, std::ios::binary | std::ios::app) << std::string(1000, 'g');
			return std::make_unique<std::istringstream>(bytes);
		}
		return std::make_unique<std::ifstream>(name, mode | std::ios::in);
	};
	const std::string err = crash();
	reset_istream_factory();
	EXPECT_EQ(err.find("could not copy"), std::string::npos) << err;
	EXPECT_EQ(gwin->get_save_name(0), "Crash Save");
	const Gamedat_tree saved = restored();
	ASSERT_TRUE(saved.contains("u7ireg05"));
	EXPECT_EQ(saved.at("u7ireg05").size(), 121000u);
	EXPECT_EQ(saved.at("u7ireg05"), read_tree(gamedat).at("u7ireg05"));
}

TEST_F(Emergency_copy_test, a_copy_that_fails_is_reported_and_marks_the_save) {
	struct Case {
		const char* what;
		std::function<std::unique_ptr<std::istream>(const char*)> open;
	};
	const Case cases[] = {
	    {"cut short", [](const char* name) -> std::unique_ptr<std::istream> {
		     std::ifstream in(name, std::ios::binary);
		     std::string bytes(65536, '\0');
		     in.read(bytes.data(), 65536);
		     return std::make_unique<std::istringstream>(bytes);
	     }},
	    {"unreadable", [](const char*) -> std::unique_ptr<std::istream> {
		     auto in = std::make_unique<std::istringstream>("");
		     in->setstate(std::ios::badbit);
		     return in;
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove_all(savegame);
		fs::create_directories(savegame);
		bool reading_the_old = true;
		istream_factory = [&](const char* name, std::ios_base::openmode mode) -> std::unique_ptr<std::istream> {
			if (reading_the_old && name == watched) {
				return c.open(name);
			}
			return std::make_unique<std::ifstream>(name, mode | std::ios::in);
		};
		const std::string err = crash();
		reading_the_old = false;
		reset_istream_factory();
		EXPECT_NE(err.find(" could not copy 'u7ireg05' whole"), std::string::npos) << err;
		EXPECT_EQ(gwin->get_save_name(0), "Crash Save (incomplete)");
		const Gamedat_tree saved = restored();
		// The save holds what copied, and no cut piece of what did not.
		EXPECT_FALSE(saved.contains("u7ireg05"));
		for (const char* kept : {"identity", "notebook.xml", "friendbar.dat"}) {
			EXPECT_EQ(saved.at(kept), tree.at(kept)) << kept;
		}
		EXPECT_EQ(read_tree(gamedat), tree);
		EXPECT_FALSE(fs::exists(gamedat.string() + ".crashtemp"));
	}
}
} // namespace
