/*
 * Checks the process-wide table of path aliases and the helpers that find map folders. Expansion
 * replaces a bracketed name at the front of a path, repeats while the result begins with another
 * defined alias, and writes the wanted separator. Refused definitions and endless expansion end
 * the process, so those cases use EXPECT_EXIT, which runs the statement in a child and leaves this
 * process's table alone. The fixture records the names it defines and clears both the live and the
 * saved table after a test.
 */
#include "files/path_aliases.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {
// The alias table is one for the whole process: every test leaves it empty.
class PathAliases : public ::testing::Test {
protected:
	void TearDown() override {
		for (const auto& name : used_) {
			Path_aliases::remove_alias(name);
		}
		// With the names gone this saves an empty table, so a later restore_saved cannot bring
		// back aliases from an earlier test.
		Path_aliases::save_current();
	}
	void define(const std::string& name, const std::string& value) {
		used_.push_back(name);
		Path_aliases::set_alias(name, value);
	}
	static std::string win(const std::string& path) { return Path_aliases::expand_path(path, '\\'); }

	// Only define records names here; a test that creates an alias through clone_alias has to add
	// the name itself.
	std::vector<std::string> used_;
};

TEST_F(PathAliases, SetAliasDropsOneTrailingSeparatorAndEmptyRemoves) {
	define("<DATA>", "games/x/");
	EXPECT_EQ(win("<DATA>/f"), "games\\x\\f");
	EXPECT_EQ(Path_aliases::expand_path("<DATA>/f", '/'), "games/x/f");

	define("<DATA>", "games/x//");
	// The value is stored as "games/x/", and the slash left at its end turns into "/." on
	// expansion.
	EXPECT_EQ(Path_aliases::expand_path("<DATA>", '/'), "games/x/.");

	define("<DATA>", "games\\y\\");
	EXPECT_EQ(win("<DATA>/f"), "games\\y\\f");

	// A lone separator is dropped to an empty value that still counts as defined, whereas the
	// empty argument further down removes the alias.
	define("<DATA>", "/");
	EXPECT_TRUE(Path_aliases::is_defined("<DATA>"));
	EXPECT_EQ(win("<DATA>/f"), "\\f");

	define("<DATA>", "");
	EXPECT_FALSE(Path_aliases::is_defined("<DATA>"));
	EXPECT_EQ(win("<DATA>/f"), "<DATA>\\f");
}

TEST_F(PathAliases, NamesAreCaseSensitiveAndWholeWithBrackets) {
	define("<STATIC>", "s");
	EXPECT_TRUE(Path_aliases::is_defined("<STATIC>"));
	EXPECT_FALSE(Path_aliases::is_defined("<static>"));
	EXPECT_FALSE(Path_aliases::is_defined("STATIC"));
	EXPECT_EQ(Path_aliases::expand_path("<static>/f", '/'), "<static>/f");
}

TEST_F(PathAliases, ExpansionCases) {
	define("<STATIC>", "<PATCH>/a");
	define("<PATCH>", "games/b");
	define("<EMPTY>", "/");
	struct Case {
		const char* path;
		const char* expected;
	};
	// The first path becomes the PATCH alias plus "/a/f" and then "games/b/a/f". A second alias
	// behind the first, a name behind other text and an unclosed bracket stay as plain text.
	const Case cases[] = {
	    {"<STATIC>/f", "games\\b\\a\\f"},
	    {"<PATCH>", "games\\b"},
	    {"<NONE>/f", "<NONE>\\f"},
	    {"x<PATCH>/f", "x<PATCH>\\f"},
	    {"data/", "data\\."},
	    {"<STATIC>/", "games\\b\\a\\."},
	    {"", ""},
	    {"<PATCH", "<PATCH"},
	    {"<PATCH>/<STATIC>", "games\\b\\<STATIC>"},
	    {"<EMPTY>/f", "\\f"},
	    {"plain\\name", "plain\\name"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(win(c.path), c.expected) << c.path;
	}
	// This platform's own separator.
	EXPECT_EQ(Path_aliases::expand_path("<STATIC>/f"), std::string("games") + Path_aliases::directory_separator + "b" +
	                                                       Path_aliases::directory_separator + "a" +
	                                                       Path_aliases::directory_separator + "f");
}

TEST_F(PathAliases, AliasDefinedInTermsOfItselfEndsTheProgram) {
	EXPECT_EXIT(Path_aliases::set_alias("<DATA>", "<DATA>/sub"), ::testing::ExitedWithCode(1),
	            "Error: system path '<DATA>' is being defined in terms of itself: '<DATA>/sub'\\.");
	EXPECT_EXIT(Path_aliases::set_alias("<DATA>", "games/<DATA>"), ::testing::ExitedWithCode(1),
	            "defined in terms of itself");
}

TEST_F(PathAliases, NineReplacementsExpandATenthEndsTheProgram) {
	// <C1> -> <C2> -> ... ; the last one of the chain names a real folder.
	auto chain = [this](int length) {
		for (int i = 1; i < length; ++i) {
			define("<C" + std::to_string(i) + ">", "<C" + std::to_string(i + 1) + ">/" + std::to_string(i));
		}
		define("<C" + std::to_string(length) + ">", "root");
	};
	// Nine aliases take nine replacements. Each but the last puts its number in front of the
	// earlier ones, so the numbers come out falling.
	chain(9);
	EXPECT_EQ(Path_aliases::expand_path("<C1>/f", '/'), "root/8/7/6/5/4/3/2/1/f");
	// Redefines C9 from "root" to C10 plus "/9", so a tenth replacement would be needed.
	chain(10);
	EXPECT_EXIT(Path_aliases::expand_path("<C1>/f", '/'), ::testing::ExitedWithCode(1),
	            "Could not convert path '<C1>/f' into a filesystem path, due to mutually recursive system "
	            "paths\\.\nExpansion resulted in '<C10>/9/8/7/6/5/4/3/2/1/f'\\.");
}

TEST_F(PathAliases, TheTenthNameNeedNotBeDefinedToFail) {
	for (int i = 1; i <= 9; ++i) {
		define("<C" + std::to_string(i) + ">", "<C" + std::to_string(i + 1) + ">");
	}
	// An unknown name at the start of a path is normally returned as it is, but a bracketed name
	// left after nine replacements is fatal whether defined or not.
	EXPECT_EXIT(Path_aliases::expand_path("<C1>/f", '/'), ::testing::ExitedWithCode(1), "mutually recursive");
}

TEST_F(PathAliases, MutuallyDefinedAliasesEndTheProgram) {
	// Neither value holds its own name, so set_alias accepts both and the cycle shows only on
	// expansion. Nine replacements starting with A leave B in front, followed by five a's and four
	// b's.
	define("<A>", "<B>/a");
	define("<B>", "<A>/b");
	EXPECT_EXIT(Path_aliases::expand_path("<A>/f"), ::testing::ExitedWithCode(1),
	            "Could not convert path '<A>/f'.*\nExpansion resulted in '<B>/a/b/a/b/a/b/a/b/a/f'");
}

TEST_F(PathAliases, CloneCopiesTheValueOrRemoves) {
	define("<BG_STATIC>", "games/bg/static");
	define("<STATIC>", "old");
	used_.push_back("<PATCH>");
	Path_aliases::clone_alias("<STATIC>", "<BG_STATIC>");
	EXPECT_EQ(Path_aliases::expand_path("<STATIC>/u7map", '/'), "games/bg/static/u7map");
	Path_aliases::set_alias("<PATCH>", "p");
	// The BG_PATCH alias is not defined, and cloning from an undefined name removes the target.
	Path_aliases::clone_alias("<PATCH>", "<BG_PATCH>");
	EXPECT_FALSE(Path_aliases::is_defined("<PATCH>"));
}

TEST_F(PathAliases, CloneTakesTheValueWithoutTheDefinitionChecks) {
	// A value that names its own alias cannot be set, but a clone copies it as it is.
	define("<SRC>", "<STATIC>/x/");
	used_.push_back("<STATIC>");
	Path_aliases::clone_alias("<STATIC>", "<SRC>");
	EXPECT_TRUE(Path_aliases::is_defined("<STATIC>"));
	// The first replacement gives one "/x" and each of the other eight adds one more, nine in
	// total.
	EXPECT_EXIT(Path_aliases::expand_path("<SRC>"), ::testing::ExitedWithCode(1),
	            "Expansion resulted in '<STATIC>/x/x/x/x/x/x/x/x/x'");
}

TEST_F(PathAliases, RestoreSavedDropsLaterAliases) {
	define("<BG_STATIC>", "bg");
	Path_aliases::save_current();
	define("<STATIC>", "chosen");
	Path_aliases::remove_alias("<BG_STATIC>");
	Path_aliases::restore_saved();
	EXPECT_TRUE(Path_aliases::is_defined("<BG_STATIC>"));
	EXPECT_FALSE(Path_aliases::is_defined("<STATIC>"));
	// Restoring does not empty the saved table.
	define("<STATIC>", "again");
	Path_aliases::restore_saved();
	EXPECT_TRUE(Path_aliases::is_defined("<BG_STATIC>"));
	EXPECT_FALSE(Path_aliases::is_defined("<STATIC>"));
}

TEST(MapPaths, FolderOfAMapGoesBeforeTheLastComponent) {
	struct Case {
		const char* path;
		int map;
		const char* expected;
	};
	// The number is written as at least two hex digits, so 26 gives "map1a". Map 0 leaves the path
	// alone in mapped_file_path but gives "map00" in insert_map_directory.
	const Case cases[] = {
	    {"<STATIC>/u7map", 0, "<STATIC>/u7map"},
	    {"<STATIC>/u7map", 5, "<STATIC>/map05/u7map"},
	    {"<STATIC>/u7map", 16, "<STATIC>/map10/u7map"},
	    {"<PATCH>/", 26, "<PATCH>/map1a/"},
	    {"<GAMEDAT>/u7ireg00", 255, "<GAMEDAT>/mapff/u7ireg00"},
	    {"a/b/c", 1, "a/b/map01/c"},
	    {"/u7map", 2, "/map02/u7map"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(mapped_file_path(c.path, c.map), c.expected) << c.path << " " << c.map;
	}
	EXPECT_EQ(insert_map_directory("<STATIC>/u7map", 0), "<STATIC>/map00/u7map");
	EXPECT_EQ(insert_map_directory("<STATIC>/u7map", 256), "<STATIC>/map100/u7map");
}

TEST(MapPaths, APathWithoutSlashIsACallerError) {
	EXPECT_THROW(insert_map_directory("u7map", 3), std::logic_error);
	EXPECT_THROW(mapped_file_path("<STATIC>\\u7map", 3), std::logic_error);
	// Map 0 returns the path unchanged without needing a slash, so nothing is raised.
	EXPECT_EQ(mapped_file_path("u7map", 0), "u7map");
}

class FindExistingMap : public PathAliases {
protected:
	void SetUp() override {
		std::filesystem::create_directories(dir_.path() / "static");
		std::filesystem::create_directories(dir_.path() / "patch");
		define("<STATIC>", (dir_.path() / "static").string());
		define("<PATCH>", (dir_.path() / "patch").string());
	}
	test_support::Temp_dir dir_;
};

TEST_F(FindExistingMap, FindsMapFoldersInEitherPlace) {
	EXPECT_EQ(find_existing_map(1, 10), -1);
	EXPECT_EQ(find_existing_map(0, 1), 0);
	std::filesystem::create_directories(dir_.path() / "patch" / "map03");
	EXPECT_EQ(find_existing_map(1, 10), 3);
	// The second argument is how many numbers to try, not the last one: (1, 2) tries 1 and 2 and
	// misses 3. Below, (4, 10) reaches 13 and finds 12, while (4, 8) stops at 11.
	EXPECT_EQ(find_existing_map(1, 2), -1);
	EXPECT_EQ(find_existing_map(4, 10), -1);
	std::filesystem::create_directories(dir_.path() / "static" / "map0c");
	EXPECT_EQ(find_existing_map(4, 10), 12);
	EXPECT_EQ(find_existing_map(4, 8), -1);
}

TEST_F(FindExistingMap, MapZeroNeedsTheStaticOrPatchFolder) {
	define("<STATIC>", (dir_.path() / "nowhere").string());
	// No "map00" folder exists; map 0 counts as present as long as either base folder does.
	EXPECT_EQ(find_existing_map(0, 1), 0);
	define("<PATCH>", (dir_.path() / "nowhere").string());
	EXPECT_EQ(find_existing_map(0, 1), -1);
}
} // namespace
