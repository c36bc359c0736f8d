/*
 * Checks name matching, the listing of a folder and the text for an error number. The listing
 * tests fill a fresh temporary folder and sort what they get, because a folder's entries come in
 * no promised order. Failures are told apart by errno values.
 */
#include "platform/directory.h"
#include "platform/error_text.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

namespace {
// A pattern must cover the whole name, letter case aside, and a star may stand for nothing. For
// "a*b*c" and "aXbYbZc" the stars can take "X" and "YbZ"; without the closing c there is no match.
TEST(WildcardMatch, LikeTheWindowsSearch) {
	struct Case {
		const char* pattern;
		const char* name;
		bool match;
	};
	const Case cases[] = {
	    {"*", "anything", true},
	    {"*", ".", true},
	    {"*", "", true},
	    {"*.sav", "orvan00bg.sav", true},
	    {"*.sav", "ORVAN00BG.SAV", true},
	    {"*.sav", "orvan00bg.sav.bak", false},
	    {"orvan*bg.sav", "orvan12bg.sav", true},
	    {"orvan*bg.sav", "orvan12si.sav", false},
	    {"?.txt", "a.txt", true},
	    {"?.txt", "ab.txt", false},
	    {"a*b*c", "aXbYbZc", true},
	    {"a*b*c", "aXbYbZ", false},
	    {"**x", "x", true},
	    {"exact", "EXACT", true},
	    {"exact", "exact2", false},
	    {"", "", true},
	    {"", "a", false},
	    {"*a", "bbb", false},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
	}
}

TEST(FindFiles, ListsMatchesAndTellsWhyNothingCame) {
	test_support::Temp_dir dir;
	dir.write("one.flx", std::string("1"));
	dir.write("two.FLX", std::string("2"));
	dir.write("three.txt", std::string("3"));
	std::vector<std::string> names;
	EXPECT_EQ(platform::find_files(dir.str(), "*.flx", names), 0);
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"one.flx", "two.FLX"}));
	// Emptied so that the checks below show that a search without a match, or on a bad folder,
	// adds no names.
	names.clear();
	EXPECT_EQ(platform::find_files(dir.str(), "*.none", names), ENOENT);
	EXPECT_TRUE(names.empty());
	EXPECT_NE(platform::find_files(dir.str() + "/missing", "*", names), 0);
	// A plain file given as the folder has its own error, unlike a search that matched nothing.
	EXPECT_EQ(platform::find_files(dir.str() + "/one.flx", "*", names), ENOTDIR);
	EXPECT_TRUE(names.empty());
}

TEST(Directory, ReadsEveryEntryOnce) {
	test_support::Temp_dir dir;
	dir.write("a", std::string("a"));
	dir.write("sub/b", std::string("b"));
	auto handle = platform::Directory::open(dir.str());
	ASSERT_TRUE(handle);
	std::vector<std::string> names;
	std::string name;
	while (handle->read(name)) {
		names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	// The raw reader hands out the two dot entries as well, and "sub" without the file inside it.
	EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "sub"}));
	EXPECT_FALSE(platform::Directory::open(dir.str() + "/a"));
	EXPECT_FALSE(platform::Directory::open(dir.str() + "/none"));
}

TEST(ErrorText, DescribesTheNumber) {
	EXPECT_EQ(platform::system_error_text(ENOENT), "No such file or directory");
	EXPECT_FALSE(platform::system_error_text(EACCES).empty());
}
} // namespace
