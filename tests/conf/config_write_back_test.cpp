// The write-back of settings as an ordinary user meets them: files and
// folders the user may not write, links of both kinds, and names already
// taken beside the file. What must not be written stays byte for byte.
#include "conf/config_store.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
const char* const old_text = "<config><a>1</a></config>\n";
const char* const new_text = "<config>\n  <a>2</a>\n</config>\n";

std::string config_write_back_slurp(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One name in the folder as the system has it: kind, mode, owner, other
// names of the same file, and its bytes (for a link, where it points).
struct Entry {
	fs::file_type type{};
	unsigned mode = 0;
	unsigned owner = 0;
	std::uintmax_t links = 0;
	std::string body;
	bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> snapshot(const fs::path& dir) {
	std::map<std::string, Entry> entries;
	auto add = [&](const fs::path& path) {
		struct stat st {};
		lstat(path.c_str(), &st);
		Entry e;
		e.type = fs::symlink_status(path).type();
		e.mode = st.st_mode & 07777;
		e.owner = st.st_uid;
		e.links = st.st_nlink;
		if (e.type == fs::file_type::symlink) {
			e.body = fs::read_symlink(path).string();
		} else if (e.type == fs::file_type::regular) {
			e.body = config_write_back_slurp(path);
		}
		entries[path.lexically_relative(dir).string()] = e;
	};
	add(dir);
	for (const auto& item : fs::recursive_directory_iterator(dir)) {
		add(item.path());
	}
	return entries;
}

// Builders run as the superuser (when the tests do) and hand what they make
// to the spare user, so that it is the user's own, as a settings file is.
void put(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << text;
	fs::permissions(path, mode);
	test_support::give_to_spare_user(path);
}

void folder(const fs::path& path) {
	fs::create_directories(path);
	test_support::give_to_spare_user(path);
}

void link(const fs::path& path, const fs::path& to) {
	fs::create_symlink(to, path);
	test_support::give_to_spare_user(path);
}

struct Row {
	const char* name;
	void (*arrange)(const fs::path& dir);
	// The names that hold the new text afterwards; none when nothing may change.
	std::vector<std::string> written;
	// The file the refusal names, and why.
	const char* refused = nullptr;
	const char* reason = nullptr;
};

const Row rows[] = {
    {"a read-only file in a writable folder",
     [](const fs::path& d) { put(d / "orvan.cfg", old_text, fs::perms(0444)); },
     {},
     "orvan.cfg",
     "Permission denied"},
    {"a read-only file in a read-only folder",
     [](const fs::path& d) {
	     put(d / "orvan.cfg", old_text, fs::perms(0444));
	     fs::permissions(d, fs::perms(0555));
     },
     {},
     "orvan.cfg",
     "Permission denied"},
    {"a writable file in a read-only folder is written in place",
     [](const fs::path& d) {
	     put(d / "orvan.cfg", old_text, fs::perms(0640));
	     fs::permissions(d, fs::perms(0555));
     },
     {"orvan.cfg"}},
    {"a link is kept and its target written",
     [](const fs::path& d) {
	     put(d / "dotfiles/orvan.cfg", old_text, fs::perms(0600));
	     link(d / "orvan.cfg", "dotfiles/orvan.cfg");
     },
     {"dotfiles/orvan.cfg"}},
    {"a chain of links ends at the file written",
     [](const fs::path& d) {
	     put(d / "dotfiles/orvan.cfg", old_text);
	     link(d / "middle.cfg", d / "dotfiles/orvan.cfg");
	     link(d / "orvan.cfg", "middle.cfg");
     },
     {"dotfiles/orvan.cfg"}},
    {"a dangling link is kept and its target created",
     [](const fs::path& d) {
	     folder(d / "dotfiles");
	     link(d / "orvan.cfg", "dotfiles/orvan.cfg");
     },
     {"dotfiles/orvan.cfg"}},
    {"a link to a read-only file",
     [](const fs::path& d) {
	     put(d / "dotfiles/orvan.cfg", old_text, fs::perms(0444));
	     link(d / "orvan.cfg", "dotfiles/orvan.cfg");
     },
     {},
     "dotfiles/orvan.cfg",
     "Permission denied"},
    {"a file with another name keeps it",
     [](const fs::path& d) {
	     put(d / "orvan.cfg", old_text);
	     fs::create_hard_link(d / "orvan.cfg", d / "backup.cfg");
     },
     {"orvan.cfg", "backup.cfg"}},
    {"a planted link at the temporary's name",
     [](const fs::path& d) {
	     put(d / "orvan.cfg", old_text);
	     put(d / "precious.txt", "not to be touched\n");
	     link(d / "orvan.cfg.new", "precious.txt");
     },
     {"orvan.cfg"}},
    {"a planted dangling link at the temporary's name",
     [](const fs::path& d) {
	     put(d / "orvan.cfg", old_text);
	     folder(d / "elsewhere");
	     link(d / "orvan.cfg.new", "elsewhere/created.txt");
     },
     {"orvan.cfg"}},
    {"a file left at the temporary's name",
     [](const fs::path& d) {
	     put(d / "orvan.cfg", old_text);
	     put(d / "orvan.cfg.new", "someone else's\n");
     },
     {"orvan.cfg"}},
};
} // namespace

TEST(ConfigWriteBack, AsAnOrdinaryUser) {
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		test_support::Temp_dir tmp;
		fs::permissions(tmp.path(), fs::perms(0755));
		const fs::path dir = tmp.path() / "home";
		folder(dir);
		row.arrange(dir);
		const auto before = snapshot(dir);

		const auto result = test_support::run_in_child([&] {
			if (!test_support::become_spare_user()) {
				return 77;
			}
			Config_store store;
			store.read_file((dir / "orvan.cfg").string());
			store.set_string("config/a", "2", false);
			// The answer says whether the settings reached the disk.
			const bool wrote = store.write_back();
			return wrote == row.written.empty() ? 3 : 0;
		});
		auto after = snapshot(dir);
		fs::permissions(dir, fs::perms(0755));
		if (result.exit_code == 77) {
			GTEST_SKIP() << "this process cannot change to the spare user id " << test_support::spare_user_id();
		}
		ASSERT_EQ(result.exit_code, 0) << result.err;

		if (row.refused != nullptr) {
			EXPECT_EQ(result.err, "Failed to write configuration file: " + (dir / row.refused).string() + ": " +
			                          row.reason + "\n");
		} else {
			EXPECT_EQ(result.err, "");
		}
		// Every name not written is as it was; a written one that was there
		// before keeps its kind, mode, owner and other names.
		for (const auto& name : row.written) {
			ASSERT_TRUE(after.count(name)) << name;
			EXPECT_EQ(after[name].body, new_text) << name;
			if (before.count(name)) {
				auto expected = before.at(name);
				expected.body = new_text;
				EXPECT_EQ(after[name], expected) << name;
			}
			after.erase(name);
		}
		auto unchanged = before;
		for (const auto& name : row.written) {
			unchanged.erase(name);
		}
		EXPECT_EQ(after, unchanged);
	}
}

TEST(ConfigWriteBack, BySuperuserKeepsTheUsersFileTheUsers) {
	if (!test_support::running_as_superuser()) {
		GTEST_SKIP() << "only the superuser can write a file another user owns";
	}
	test_support::Temp_dir tmp;
	const fs::path path = tmp.path() / "orvan.cfg";
	put(path, old_text, fs::perms(0600));
	Config_store store;
	ASSERT_TRUE(store.read_file(path.string()));
	store.set_string("config/a", "2", true);
	EXPECT_EQ(config_write_back_slurp(path), new_text);
	struct stat st {};
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_uid, test_support::spare_user_id());
	EXPECT_EQ(st.st_mode & 07777, 0600u);
}
