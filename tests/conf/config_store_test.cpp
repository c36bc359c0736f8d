/*
 * Checks Config_store against real files in a temporary folder: reading, typed getters, setters,
 * writing back and resolving a bare file name. Reading binds the store to a file, even one that
 * does not exist yet; setters change the tree in memory and also save it when their last argument
 * is true. A file that is refused leaves the store unbound, so later saves cannot touch it.
 * Aliases, stream factories and the working folder belong to the whole process, so the fixtures
 * restore them, and tests that change the user or a resource limit run in a child process.
 */
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& path) {
	// Binary mode keeps line ends as they are, so files are compared byte for byte. A missing file
	// reads as an empty string, which is why tests also check existence separately.
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The alias table and the stream factories are process-wide: each test leaves
// them as it found them.
class ConfigStore : public ::testing::Test {
protected:
	void TearDown() override {
		// These are the aliases the tests in this file set. Leaving one behind would change how a
		// later test resolves bare names.
		for (const char* alias : {"<CONFIG>", "<HOME>"}) {
			Path_aliases::remove_alias(alias);
		}
		reset_ostream_factory();
	}
	std::string file(const std::string& name) const { return (tmp.path() / name).string(); }

	// The test framework builds a new fixture object for each test, so files written by one test
	// go into that test's own Temp_dir.
	test_support::Temp_dir tmp;
};

// Already in the writer's layout except for the line after a comment, so a write-back can be
// compared with it almost directly. It holds no empty pair, which the writer would split over two
// lines.
const char* const hand_written = "<config>\n"
                                 "  <!-- written by hand -->\n"
                                 "  <disk>\n"
                                 "    <data_path>data</data_path>\n"
                                 "    <game_paths/>\n"
                                 "  </disk>\n"
                                 "  <audio>\n"
                                 "    <enabled>yes</enabled>\n"
                                 "    <speech>no</speech>\n"
                                 "    <midi>YES</midi>\n"
                                 "  </audio>\n"
                                 "  <gameplay>\n"
                                 "    <title>Dungeons &amp; Dragons</title>\n"
                                 "    <unknown_key>kept</unknown_key>\n"
                                 "  </gameplay>\n"
                                 "</config>\n";
} // namespace

TEST_F(ConfigStore, WriteBackKeepsCommentsUnknownKeysAndTheFilesLayout) {
	const std::string path = tmp.write("orvan.cfg", hand_written);
	Config_store store;
	ASSERT_TRUE(store.read_file(path));
	bool on = false;
	// Each of these three calls passes a default opposite to the expected result, so a key that
	// was not found would fail the check.
	store.get_bool("config/audio/enabled", on, false);
	EXPECT_TRUE(on);
	store.get_bool("config/audio/speech", on, true);
	EXPECT_FALSE(on);
	store.get_bool("config/audio/midi", on, false);
	EXPECT_TRUE(on);
	std::string title;
	store.get_string("config/gameplay/title", title, "");
	EXPECT_EQ(title, "Dungeons & Dragons");

	store.set_string("config/audio/speech", "yes", true);
	const std::string written = slurp(path);
	// Only the changed value differs, and a comment gets the blank line the
	// writer puts after it.
	std::string expected = hand_written;
	// The 10 is the length of "<speech>no": eight characters of tag and two of value.
	expected.replace(expected.find("<speech>no"), 10, "<speech>yes");
	expected.insert(expected.find("  <disk>"), "  \n");
	EXPECT_EQ(written, expected);
	// No ".new" file may stay beside the configuration after a successful save.
	EXPECT_FALSE(fs::exists(path + ".new"));

	Config_store again;
	ASSERT_TRUE(again.read_file(path));
	again.get_bool("config/audio/speech", on, false);
	EXPECT_TRUE(on);
	// Saving a file the store wrote itself must change nothing; above all, the blank line after
	// the comment must not be added a second time.
	again.write_back();
	EXPECT_EQ(slurp(path), written);
}

TEST_F(ConfigStore, BooleansAreYesInAnyCaseOrOne) {
	Config_store store;
	// The whole value must match, so "01", "y es" and "yess" are false. An empty value belongs to
	// a key that exists, so it is false as well and does not bring in the default.
	const struct {
		const char* value;
		bool expected;
	} cases[] = {{"YES", true}, {"yes", true}, {"Yes", true}, {"1", true},     {"true", false}, {"y", false},
	             {"01", false}, {"2", false},  {"", false},   {"y es", false}, {"no", false},   {"yess", false}};
	for (const auto& c : cases) {
		store.set_string("config/flag", c.value, false);
		for (const bool fallback : {false, true}) {
			// Starts as the opposite of the expected value, so a getter that leaves it untouched
			// is caught. Trying both defaults shows that neither influences a key that is present.
			bool out = !c.expected;
			store.get_bool("config/flag", out, fallback);
			EXPECT_EQ(out, c.expected) << '"' << c.value << '"';
		}
	}
	bool out = false;
	store.get_bool_cstr("config/missing", out, true);
	EXPECT_TRUE(out);
	store.get_bool("config/missing", out, false);
	EXPECT_FALSE(out);
}

TEST_F(ConfigStore, IntegersReadTheirLeadingDigitsAndSaturate) {
	Config_store store;
	// Reading stops at the first character that is not a digit, so "42abc" is 42 and "- 3" is 0,
	// since the blank follows the sign. Values out of range are held at the nearest limit:
	// 2147483648, one too many, gives INT32_MAX.
	const struct {
		const char* value;
		int32_t expected;
	} cases[] = {{"42abc", 42},
	             {"-7", -7},
	             {"+5", 5},
	             {"abc", 0},
	             {"", 0},
	             {"- 3", 0},
	             {"0012", 12},
	             {"2147483647", INT32_MAX},
	             {"2147483648", INT32_MAX},
	             {"-2147483648", INT32_MIN},
	             {"-99999999999999999999", INT32_MIN},
	             {"99999999999999999999", INT32_MAX}};
	for (const auto& c : cases) {
		store.set_string("config/n", c.value, false);
		// No case expects 12345, so finding it afterwards would mean that the key was taken as
		// missing or the output was not set.
		int32_t out = 12345;
		store.get_int("config/n", out, 12345);
		EXPECT_EQ(out, c.expected) << '"' << c.value << '"';
	}
	// Leading blanks in the file are trimmed off the value before it is read.
	Config_store parsed;
	parsed.parse_text("<config><n>   42abc</n></config>");
	int32_t out = 0;
	parsed.get_int_cstr("config/n", out, 0);
	EXPECT_EQ(out, 42);
	parsed.get_int("config/missing", out, -3);
	EXPECT_EQ(out, -3);

	std::string text;
	// INT32_MIN is included because its positive counterpart does not fit in int32_t: a conversion
	// that negated the number first would overflow.
	for (const auto& [value, expected] :
	     {std::pair{-15, "-15"}, std::pair{0, "0"}, std::pair{INT32_MIN, "-2147483648"}}) {
		store.set_int("config/n", value, false);
		store.get_string("config/n", text, "");
		EXPECT_EQ(text, expected);
	}
}

TEST_F(ConfigStore, GettersGiveDefaultsOnlyForMissingKeys) {
	Config_store store;
	store.parse_text("<config><empty></empty><video><scale>2</scale></video></config>");
	std::string text = "unchanged";
	// The element exists but is empty, so the result is the empty string and the default is not
	// used. Only a missing key gives the default.
	store.get_string("config/empty", text, "default");
	EXPECT_EQ(text, "");
	store.get_string_cstr("config/none", text, "default");
	EXPECT_EQ(text, "default");
	store.get_string_default_cstr("config/video/scale", text, "1");
	EXPECT_EQ(text, "2");
	EXPECT_TRUE(store.has_key("config/empty"));
	EXPECT_FALSE(store.has_key("config/none"));
}

TEST_F(ConfigStore, SettersKeepChildrenAndRemoveKeyPrunesEmptyNodes) {
	Config_store store;
	store.parse_text("<config><video><scale>2</scale></video><x><y>1</y></x></config>");
	// Giving a node a value must not drop the children below it.
	store.set_string_value("config/video", "v", false);
	EXPECT_TRUE(store.has_key("config/video/scale"));
	store.set_string_for_key("config/new/deep/key", "k", false);
	store.set_int_for_key("config/new/deep/n", 5, false);
	// Names come in the order in which they were created, without the path. The call after it
	// passes true and gets full paths.
	EXPECT_EQ(store.list_child_keys("config/new/deep"), (std::vector<std::string>{"key", "n"}));
	EXPECT_EQ(store.list_child_keys_cstr("config/new", true), (std::vector<std::string>{"config/new/deep"}));
	EXPECT_TRUE(store.list_child_keys("config/none").empty());

	std::vector<std::pair<std::string, std::string>> values;
	// The node deep was created only as a step on the way, so it is listed with an empty value
	// ahead of its children.
	store.get_subkey_values("config/new", values);
	const std::vector<std::pair<std::string, std::string>> expected = {
	    {"deep", ""}, {"deep/key", "k"}, {"deep/n", "5"}};
	EXPECT_EQ(values, expected);

	// With y gone, x has neither value nor children and is removed along with it.
	store.remove_key("config/x/y", false);
	EXPECT_FALSE(store.has_key("config/x"));
	// This clears only the value "v", because video still has a child. The dump below shows scale
	// without any text after it.
	store.remove_key("config/video", false);
	EXPECT_TRUE(store.has_key("config/video/scale"));
	store.remove_key("config/missing/key", false);
	EXPECT_EQ(store.get_root().dump(0), "<config>\n"
	                                    "  <video>\n"
	                                    "    <scale>2</scale>\n"
	                                    "  </video>\n"
	                                    "  <new>\n"
	                                    "    <deep>\n"
	                                    "      <key>k</key>\n"
	                                    "      <n>5</n>\n"
	                                    "    </deep>\n"
	                                    "  </new>\n"
	                                    "</config>");
}

TEST_F(ConfigStore, AMissingFileIsCreatedByTheFirstWriteBack) {
	const std::string path = file("fresh.cfg");
	Config_store store;
	// False here means that nothing was read, not that the file was refused. The binding tells the
	// two apart: the store stays bound, so a later save can create the file.
	EXPECT_FALSE(store.read_file(path));
	EXPECT_TRUE(store.is_bound_to_file());
	EXPECT_FALSE(fs::exists(path));
	// The last argument is false, so the change stays in memory until write_back is called.
	store.set_string("config/a/b", "x", false);
	EXPECT_TRUE(store.write_back());
	// The file ends with a line end, which the node's own dump does not supply.
	EXPECT_EQ(slurp(path), "<config>\n  <a>\n    <b>x</b>\n  </a>\n</config>\n");

	// Empty and blank files hold nothing to lose; they are treated alike.
	for (const char* text : {"", "\n\n  \n"}) {
		const std::string blank = tmp.write("blank.cfg", text);
		Config_store from_blank;
		// tmp.write puts each text under the same name, and a new store reads it, so no state
		// passes from one round to the next.
		EXPECT_FALSE(from_blank.read_file(blank));
		EXPECT_TRUE(from_blank.is_bound_to_file());
	}
}

TEST_F(ConfigStore, AnUnboundStoreWritesNothing) {
	Config_store store;
	// Asking for a save is harmless without a file: the value is set in the tree and no file
	// appears.
	store.set_string("config/a", "x", true);
	EXPECT_FALSE(store.write_back()) << "nothing reached a disk";
	EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(ConfigStore, AFileOnOneLineWithoutALineEndIsReadInFull) {
	// There is no line end anywhere, so a reader that accepted only finished lines would lose the
	// whole document.
	const std::string path = tmp.write("one.cfg", "<config><a>1</a><b>2</b></config>");
	Config_store store;
	ASSERT_TRUE(store.read_file(path));
	std::string b;
	store.get_string("config/b", b, "");
	EXPECT_EQ(b, "2");
}

TEST_F(ConfigStore, AConfigurationThatCannotBeReadIsNeverOverwritten) {
	struct Case {
		const char* name;
		std::string text;
	};
	std::string too_deep;
	// Opens max_depth + 2 elements. The root counts as depth 0, so the last one lies at max_depth
	// + 1, a single level past what the parser keeps.
	for (int i = 0; i <= Config_node::max_depth + 1; ++i) {
		too_deep += "<n>";
	}
	// The binary text gives its length, 3 bytes plus the 8 of "<config>", because a string made
	// from the bare literal would end at the leading null byte.
	const Case cases[] = {
	    {"not markup", "[video]\nscale=2\n"},
	    {"binary", std::string("\0\x01\x02<config>", 11)},
	    {"nested past the bound", too_deep + "deep settings"},
	};
	for (const auto& c : cases) {
		const std::string path = tmp.write("bad.cfg", c.text);
		Config_store store;
		testing::internal::CaptureStderr();
		EXPECT_FALSE(store.read_file(path)) << c.name;
		// Asks for a save right after the refusal. Were the store still bound, this would replace
		// the user's file with a tree holding little more than this one key.
		store.set_string("config/video/scale", "3", true);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_FALSE(store.is_bound_to_file()) << c.name;
		EXPECT_NE(err.find("Configuration file '" + path + "'"), std::string::npos) << c.name << err;
		EXPECT_NE(err.find("settings will not be saved to it"), std::string::npos) << c.name << err;
		EXPECT_EQ(slurp(path), c.text) << c.name;
		EXPECT_FALSE(fs::exists(path + ".new")) << c.name;
	}
}

TEST_F(ConfigStore, SomethingOtherThanAFileUnderTheNameIsLeftAlone) {
	const std::string folder = file("folder.cfg");
	fs::create_directory(folder);
	tmp.write("folder.cfg/inside", "x");
	const std::string pipe = file("pipe.cfg");
	// Nothing ever writes to the pipe, so opening it for reading in the usual blocking way would
	// hang the test.
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	for (const auto& path : {folder, pipe}) {
		Config_store store;
		testing::internal::CaptureStderr();
		// A named pipe would block a reader: it must be refused unopened.
		EXPECT_FALSE(store.read_file(path)) << path;
		// The save is requested to show that neither the folder nor the pipe is replaced by a
		// regular file of the same name.
		store.set_string("config/a", "x", true);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_FALSE(store.is_bound_to_file()) << path;
		EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
	}
	EXPECT_TRUE(fs::is_directory(folder));
	EXPECT_EQ(slurp(folder + "/inside"), "x");
	EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(ConfigStore, AnUnreadableFileIsLeftAlone) {
	const std::string path = tmp.write("locked.cfg", "<config><a>1</a></config>\n");
	fs::permissions(path, fs::perms::none);
	// The folder itself stays writable to the reader, so only the store's own
	// refusal keeps the file from being replaced. The superuser reads every
	// file, so the reader is an ordinary user in a child process.
	fs::permissions(tmp.path(), fs::perms::all);
	const auto result = test_support::run_in_child([&] {
		// The group is changed before the user: once the superuser's id is given up, the process
		// may no longer change its group. Exit code 2 marks a failure of this preparation, not of
		// the store.
		if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
			return 2;
		}
		Config_store store;
		const bool read = store.read_file(path);
		store.set_string("config/a", "2", true);
		// Exit code 1 means that the store read the locked file or stayed bound to it.
		return read || store.is_bound_to_file() ? 1 : 0;
	});
	// The parent needs read access again, or slurp would return an empty string for the comparison
	// below.
	fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
	EXPECT_EQ(result.exit_code, 0) << result.err;
	// The reason is the file's own, not that of a name in capitals tried after it.
	EXPECT_NE(result.err.find("Configuration file '" + path + "' cannot be read (Permission denied)"), std::string::npos)
	    << result.err;
	EXPECT_EQ(slurp(path), "<config><a>1</a></config>\n");
	EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST_F(ConfigStore, AFailedWriteBackKeepsTheOldFileWhole) {
	const std::string path = tmp.write("orvan.cfg", hand_written);
	// A limit on the size of files written fails the write part way, as a full
	// disk would; the limit is the child's alone.
	const auto result = test_support::run_in_child([&] {
		Config_store store;
		if (!store.read_file(path)) {
			return 2;
		}
		// Going past the limit raises SIGXFSZ, which ends a process by default. When it is
		// ignored, the write fails with an error instead, and that error is what the store has to
		// handle.
		std::signal(SIGXFSZ, SIG_IGN);
		rlimit limit{};
		getrlimit(RLIMIT_FSIZE, &limit);
		// Only the soft limit is lowered to 16 bytes, less than the configuration needs. The hard
		// limit keeps its value, so the old soft limit can be put back afterwards.
		const rlimit small{16, limit.rlim_max};
		// The report is held back until the limit is lifted: the captured
		// standard error is a file too.
		std::ostringstream report;
		std::streambuf* const err = std::cerr.rdbuf(report.rdbuf());
		setrlimit(RLIMIT_FSIZE, &small);
		// The save is left to the explicit write_back, so exactly one attempt is made under the
		// limit and its result can be checked.
		store.set_string("config/audio/speech", "yes", false);
		const bool wrote = store.write_back();
		setrlimit(RLIMIT_FSIZE, &limit);
		std::cerr.rdbuf(err);
		std::cerr << report.str();
		// A failed save must return false, leave the old file byte for byte as it was and clear
		// away its unfinished ".new" file.
		if (wrote || slurp(path) != hand_written || fs::exists(path + ".new")) {
			return 3;
		}
		// The tree keeps the change; the next write that works saves it.
		return store.write_back() ? 0 : 4;
	});
	// Exit code 2 means the file was not read, 3 that the failed save was misreported or left
	// traces, and 4 that the save after lifting the limit did not succeed.
	EXPECT_EQ(result.exit_code, 0) << result.err;
	// Searching backwards from position 0 can only match at the very start, so this checks that
	// the report begins with this text.
	EXPECT_EQ(result.err.rfind("Failed to write configuration file: " + path + ": ", 0), 0u) << result.err;
	EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
	EXPECT_NE(slurp(path).find("<speech>yes</speech>"), std::string::npos);
	EXPECT_FALSE(fs::exists(path + ".new"));
}

// The file's identity: a write-back replaces the file by a new one.
ino_t inode_of(const std::string& path) {
	struct stat st {};
	// Gives 0 when the file cannot be examined.
	return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(ConfigStore, AFileThatAlreadyHoldsTheTextIsNotWrittenAgain) {
	const std::string path = file("orvan.cfg");
	Config_store store;
	// The file does not exist yet, so this returns false. The call is made only to bind the store
	// to the path.
	store.read_file(path);
	store.set_string("config/a", "1", true);
	const std::string first = slurp(path);
	ASSERT_EQ(first, "<config>\n  <a>1</a>\n</config>\n");
	const ino_t written = inode_of(path);

	// Setting what is there already, and a plain write-back: the same file.
	store.set_string("config/a", "1", true);
	EXPECT_TRUE(store.write_back());
	// An unchanged inode shows that the file was left in place; equal text alone would not tell
	// that from a rewrite.
	EXPECT_EQ(inode_of(path), written);
	EXPECT_EQ(slurp(path), first);

	// A change is written, as is the tree over a file someone else changed,
	// even to a text of the same length.
	store.set_string("config/a", "2", true);
	EXPECT_EQ(slurp(path), "<config>\n  <a>2</a>\n</config>\n");
	// The first text has the same length and differs in one digit, so comparing sizes is not
	// enough. The second has one more line end, so comparing only the length of the tree's text
	// would miss it.
	for (const char* other : {"<config>\n  <a>3</a>\n</config>\n", "<config>\n  <a>2</a>\n</config>\n\n"}) {
		tmp.write("orvan.cfg", other);
		EXPECT_TRUE(store.write_back());
		EXPECT_EQ(slurp(path), "<config>\n  <a>2</a>\n</config>\n") << other;
	}

	// A file its user may not write is reported as before, even when it
	// holds the text.
	if (::geteuid() != 0) {
		// Permission bits do not hold back the superuser, so this part runs only for other users.
		// The file already holds the right text, yet the save must fail and say so.
		fs::permissions(path, fs::perms::owner_read);
		testing::internal::CaptureStderr();
		EXPECT_FALSE(store.write_back());
		EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write configuration file"), std::string::npos);
	}
}

TEST_F(ConfigStore, AWriteBackIntoAMissingFolderReportsAndCreatesNothing) {
	Config_store store;
	// The folder is missing, but the store is bound all the same, so the problem is reported when
	// saving.
	store.read_file(file("no/such/folder/orvan.cfg"));
	testing::internal::CaptureStderr();
	store.set_string("config/a", "x", false);
	const bool wrote = store.write_back();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_FALSE(wrote);
	EXPECT_EQ(err.rfind("Failed to write configuration file: ", 0), 0u) << err;
	// The missing folders must not be created on the way to the failure.
	EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(ConfigStore, WriteBackKeepsTheFilesLinkAndPermissions) {
	const std::string real = tmp.write("dotfiles/orvan.cfg", "<config><a>1</a></config>\n");
	fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
	const std::string link = file("orvan.cfg");
	fs::create_symlink(real, link);
	Config_store store;
	ASSERT_TRUE(store.read_file(link));
	store.set_string("config/a", "2", true);
	// Replacing the name itself would turn the link into a regular file and leave the real one,
	// perhaps shared with other tools, holding the old settings.
	EXPECT_TRUE(fs::is_symlink(link));
	EXPECT_EQ(slurp(real), "<config>\n  <a>2</a>\n</config>\n");
	// A newly created file takes its permissions from the process defaults, so the old ones have
	// to be carried over. Otherwise a file private to its owner could become readable by others.
	EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigStore, ParseTextNeedsAnElementFirst) {
	Config_store store;
	testing::internal::CaptureStderr();
	// Text before the first element is refused, although a valid element follows it. Blanks, tabs
	// and line ends are accepted, as the next parse shows.
	EXPECT_FALSE(store.parse_text("scale=2 <config></config>"));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("does not begin with an element"), std::string::npos);
	// Parsing ends with the root's closing tag. What follows is ignored without making the call
	// fail, so x does not become part of the tree.
	EXPECT_TRUE(store.parse_text(" \n\t<modinfo><name>m</name></modinfo> trailing <x>"));
	EXPECT_EQ(store.get_root().name, "modinfo");
	EXPECT_TRUE(store.has_key("modinfo/name"));
	EXPECT_FALSE(store.has_key("modinfo/x"));
	// An empty name falls back to "config"; any other name is taken as given.
	store.reset_root("");
	EXPECT_EQ(store.get_root().name, "config");
	store.reset_root("notebook");
	EXPECT_EQ(store.get_root().name, "notebook");
}

TEST_F(ConfigStore, BareNamesAreReadFromTheConfigurationFolder) {
	Path_aliases::set_alias("<CONFIG>", tmp.str());
	struct Case {
		const char* name;
		std::string expected;
	};
	// A plain relative name, with or without a folder, is put under <CONFIG>. Names starting with
	// a dot, a slash of either kind or a drive letter are kept. The stored name still contains the
	// alias, not the folder it stands for.
	const Case cases[] = {
	    {"settings.cfg", "<CONFIG>/settings.cfg"},
	    {"sub/settings.cfg", "<CONFIG>/sub/settings.cfg"},
	    {"./settings.cfg", "./settings.cfg"},
	    {"..\\settings.cfg", "..\\settings.cfg"},
	    {"C:\\x.cfg", "C:\\x.cfg"},
	    {"d:/x.cfg", "d:/x.cfg"},
	    {"/abs/x.cfg", "/abs/x.cfg"},
	    {"\\abs\\x.cfg", "\\abs\\x.cfg"},
	};
	for (const auto& c : cases) {
		Config_store store;
		// None of these files is expected to exist, so the result is ignored and only the chosen
		// name is checked.
		store.read_config_file(c.name);
		EXPECT_EQ(store.get_filename(), c.expected) << c.name;
	}
	tmp.write("found.cfg", "<config><a>1</a></config>");
	Config_store store;
	EXPECT_TRUE(store.read_config_file("found.cfg"));
	EXPECT_TRUE(store.has_key("config/a"));
}

namespace {
// The working folder is process-wide too.
class ConfigStoreInWorkingFolder : public ConfigStore {
protected:
	void SetUp() override {
		// Must be saved before the change below, since TearDown has no other way to learn the
		// original folder.
		old_folder_ = fs::current_path();
		fs::create_directories(tmp.path() / "work");
		fs::current_path(tmp.path() / "work");
		Path_aliases::set_alias("<HOME>", file("home"));
		// The configuration folder is set apart from the working folder and is not created here,
		// so copying an old file into it has to create it first.
		Path_aliases::set_alias("<CONFIG>", file("home/conf"));
	}
	void TearDown() override {
		fs::current_path(old_folder_);
		// This override hides the base version, so that one has to be called explicitly or the
		// aliases would stay set for later tests.
		ConfigStore::TearDown();
	}
	fs::path old_folder_;
};
} // namespace

TEST_F(ConfigStoreInWorkingFolder, AnOldCopyIsCopiedOnceThenIgnored) {
	tmp.write("work/orvan.cfg", "<config><old>1</old></config>\n");
	Config_store first;
	testing::internal::CaptureStderr();
	// The file exists only in the working folder, so it is copied and the copy is then read. The
	// reported name is that of the copy, where later saves go.
	EXPECT_TRUE(first.read_config_file("orvan.cfg"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Warning: configuration file 'orvan.cfg' is being copied to file '<CONFIG>/orvan.cfg' and will no "
	          "longer be used.\n");
	EXPECT_TRUE(first.has_key("config/old"));
	EXPECT_EQ(first.get_filename(), "<CONFIG>/orvan.cfg");
	EXPECT_EQ(slurp(file("home/conf/orvan.cfg")), "<config><old>1</old></config>\n");

	// Makes the two files differ: only the copy gets config/new. The second store must find that
	// key, which proves it read the copy, and the old file must still have its original text.
	first.set_string("config/new", "2", true);
	Config_store second;
	testing::internal::CaptureStderr();
	EXPECT_TRUE(second.read_config_file("orvan.cfg"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Warning: configuration file 'orvan.cfg' is being ignored in favor of file '<CONFIG>/orvan.cfg'.\n");
	EXPECT_TRUE(second.has_key("config/new"));
	EXPECT_EQ(slurp(file("work/orvan.cfg")), "<config><old>1</old></config>\n");
}

TEST_F(ConfigStoreInWorkingFolder, AnOldCopyThatCannotBeCopiedIsReported) {
	tmp.write("work/orvan.cfg", "<config><old>1</old></config>\n");
	// A file where the configuration folder should be.
	tmp.write("home/conf", "in the way");
	Config_store store;
	testing::internal::CaptureStderr();
	// With a regular file in the place of the folder, no copy can be made. The store announces the
	// copy, then its failure, and returns false because no settings were read.
	EXPECT_FALSE(store.read_config_file("orvan.cfg"));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("is being copied to file '<CONFIG>/orvan.cfg'"), std::string::npos) << err;
	EXPECT_NE(err.find("File copy FAILED. Old settings will be lost\n"), std::string::npos) << err;
}

TEST_F(ConfigStoreInWorkingFolder, NothingMovesWhenHomeIsTheWorkingFolder) {
	// With both aliases set to ".", the old name and the new one lead to the same file. The store
	// must notice this, or it would warn about a file, or copy it onto itself, when there is
	// nothing to move.
	Path_aliases::set_alias("<HOME>", ".");
	Path_aliases::set_alias("<CONFIG>", ".");
	tmp.write("work/orvan.cfg", "<config><here>1</here></config>\n");
	Config_store store;
	testing::internal::CaptureStderr();
	EXPECT_TRUE(store.read_config_file("orvan.cfg"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_TRUE(store.has_key("config/here"));
}
