/*
 * Runs the program's folder set-up in child processes and compares exit codes, printed aliases and
 * the files left behind. The environment and a portable HOME alias have to be set before the first
 * home lookup, because that lookup fixes the folder for the life of the process. Old_settings lays
 * out an old engine's folder beside the product's, so that the tests can follow the copy made on a
 * first start. The data folder tests instead change the working folder and look at the DATA alias
 * that find_data_directory defines.
 */
#include "files/path_aliases.h"
#include "files/program_folders.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using test_support::run_in_child;

// The home folder is fixed by its first lookup and the folders are defined as
// process-wide aliases, so every start-up here runs in a child process of its
// own, with its own environment, as a real start would.
namespace {
// A file that cannot be opened reads as an empty string, so an absent copy shows up as a mismatch.
std::string slurp(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void use_data_home(const std::string& xdg, const std::string& home) {
	// An empty xdg means the variable is absent, not set to nothing. The final 1 passed to setenv
	// replaces a value inherited from the parent.
	if (xdg.empty()) {
		unsetenv("XDG_DATA_HOME");
	} else {
		setenv("XDG_DATA_HOME", xdg.c_str(), 1);
	}
	setenv("HOME", home.c_str(), 1);
}

void print_folders() {
	std::cout << "home=" << get_home_directory() << "\n";
	for (const char* alias : {"<HOME>", "<CONFIG>", "<SAVEHOME>", "<GAMEHOME>"}) {
		std::cout << alias << "=" << Path_aliases::expand_path(alias) << "\n";
	}
}

std::string folders_text(const std::string& home) {
	// Has to match print_folders line for line. The GAMEHOME alias stays "." whatever the home is.
	return "home=" + home + "\n<HOME>=" + home + "\n<CONFIG>=" + home + "\n<SAVEHOME>=" + home + "\n<GAMEHOME>=.\n";
}

// A start-up of the program's folders in a child, as the program entry does it.
test_support::Child_result start_up(const std::string& xdg, const std::string& home) {
	return run_in_child([&] {
		use_data_home(xdg, home);
		setup_home_directories();
		print_folders();
		return 0;
	});
}
} // namespace

TEST(ProgramFolders, HomeIsTheUsersDataHomePlusTheProductName) {
	test_support::Temp_dir tmp;
	const std::string t = tmp.str();
	struct Case {
		const char* name;
		std::string xdg;
		std::string expected;
	};
	// A final slash is not doubled, and an unset or relative XDG_DATA_HOME falls back to
	// .local/share under HOME.
	const Case cases[] = {
	    {"data home", t + "/xdg", t + "/xdg/Lanterfel"},
	    {"data home with a final slash", t + "/xdg2/", t + "/xdg2/Lanterfel"},
	    {"no data home", "", t + "/.local/share/Lanterfel"},
	    {"relative data home is ignored", "relative/share", t + "/.local/share/Lanterfel"},
	};
	for (const auto& c : cases) {
		const auto result = start_up(c.xdg, t);
		ASSERT_EQ(result.exit_code, 0) << c.name << result.err;
		EXPECT_EQ(result.out, folders_text(c.expected)) << c.name;
		EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
		EXPECT_EQ(result.err, "") << c.name;
	}
}

TEST(ProgramFolders, HomeFallsBackToTheWorkingFolderWithoutADataHome) {
	test_support::Temp_dir tmp;
	// A plain file where the data home would be created: it cannot be made.
	tmp.write("blocked", "x");
	// HOME is usable here, yet the fallback is "." and not .local/share: the variable is an
	// absolute path, but its folder cannot be made.
	const auto result = start_up(tmp.str() + "/blocked/share", tmp.str());
	ASSERT_EQ(result.exit_code, 0) << result.err;
	EXPECT_EQ(result.out, folders_text("."));
}

TEST(ProgramFolders, TheFirstLookupFixesTheHomeFolder) {
	test_support::Temp_dir tmp;
	const auto result = run_in_child([&] {
		use_data_home(tmp.str() + "/first", tmp.str());
		const std::string first = get_home_directory();
		use_data_home(tmp.str() + "/second", tmp.str());
		Path_aliases::set_alias("<HOME>", ".");
		// Neither the new environment nor the HOME alias changes the answer once it is known. The
		// comparison travels back as the exit code.
		return first == get_home_directory() && first == tmp.str() + "/first/Lanterfel" ? 0 : 1;
	});
	EXPECT_EQ(result.exit_code, 0);
}

TEST(ProgramFolders, PortableHomeKeepsEverythingInTheWorkingFolderAndMovesNothing) {
	test_support::Temp_dir tmp;
	// Gives the start something to copy, so the absent product folder afterwards shows that a
	// portable home skips the copy.
	tmp.write("xdg/Orvan/orvan.cfg", "<config></config>\n");
	const auto result = run_in_child([&] {
		use_data_home(tmp.str() + "/xdg", tmp.str());
		Path_aliases::set_alias("<HOME>", ".");
		setup_home_directories();
		print_folders();
		return 0;
	});
	ASSERT_EQ(result.exit_code, 0) << result.err;
	EXPECT_EQ(result.out, folders_text("."));
	EXPECT_FALSE(fs::exists(tmp.path() / "xdg/Lanterfel"));
}

namespace {
// The old engine's folder beside the product's, with a configuration naming
// places inside it and places that only look alike.
struct Old_settings {
	explicit Old_settings(const test_support::Temp_dir& tmp, const std::string& share)
	    : data_home(tmp.str() + "/" + share), old_folder(data_home + "/Orvan"), product(data_home + "/Lanterfel") {
		const std::string old_text = escaped(old_folder);
		tmp.write(share + "/Orvan/orvan.cfg", "<config>\n"
		                                      "  <disk>\n"
		                                      "    <savegame>" +
		                                          old_text +
		                                          "/saves</savegame>\n"
		                                          "    <folder>  " +
		                                          old_text +
		                                          "  </folder>\n"
		                                          "    <similar>" +
		                                          old_text +
		                                          "2/x</similar>\n"
		                                          "    <nested>/mnt" +
		                                          old_text + "/x</nested>\n" +
		                                          "  </disk>\n"
		                                          "</config>\n");
		tmp.write(share + "/Orvan/saves/a.sav", "save");
		// The link is relative, and the copy must stay a link to "a.sav" rather than become a
		// second file.
		fs::create_symlink("a.sav", old_folder + "/saves/link");
	}
	// A value is repointed if, after leading blanks, it starts with the old folder and that name
	// is followed by a slash or by nothing but blanks. "Orvan2/x" shares the prefix but goes on
	// with "2", and "/mnt" puts the folder in the middle, so both stay. Blanks around a value are
	// kept.
	std::string expected_config() const {
		const std::string old_text = escaped(old_folder);
		const std::string new_text = escaped(product);
		return "<config>\n"
		       "  <disk>\n"
		       "    <savegame>" +
		       new_text +
		       "/saves</savegame>\n"
		       "    <folder>  " +
		       new_text +
		       "  </folder>\n"
		       "    <similar>" +
		       old_text +
		       "2/x</similar>\n"
		       "    <nested>/mnt" +
		       old_text +
		       "/x</nested>\n"
		       "  </disk>\n"
		       "</config>\n";
	}
	static std::string escaped(std::string path) {
		// The search resumes one past the ampersand just written, because the replacement starts
		// with one itself and the loop would otherwise never end. In "tom&jerry" it finds 3 and
		// goes on from 4.
		for (std::size_t at = path.find('&'); at != std::string::npos; at = path.find('&', at + 1)) {
			path.replace(at, 1, "&amp;");
		}
		return path;
	}
	// Declared first because the constructor builds the other two paths from it, and members are
	// initialised in declaration order.
	std::string data_home;
	std::string old_folder;
	std::string product;
};
} // namespace

TEST(ProgramFolders, FirstStartCopiesTheOldFolderAndRepointsItsSettingsOnce) {
	test_support::Temp_dir tmp;
	// The second name holds an ampersand, which the configuration stores escaped, so the folder
	// has to be matched and replaced in that form.
	for (const char* share : {"share", "tom&jerry/share"}) {
		const Old_settings old(tmp, share);
		const std::string old_config = slurp(old.old_folder + "/orvan.cfg");
		const auto first = start_up(old.data_home, tmp.str());
		ASSERT_EQ(first.exit_code, 0) << share << first.err;
		EXPECT_EQ(first.out, "Copied Orvan's settings and saves to " + old.product + "\n" + folders_text(old.product))
		    << share;
		EXPECT_EQ(first.err, "") << share;
		EXPECT_EQ(slurp(old.product + "/orvan.cfg"), old.expected_config()) << share;
		EXPECT_EQ(slurp(old.product + "/saves/a.sav"), "save") << share;
		EXPECT_TRUE(fs::is_symlink(old.product + "/saves/link")) << share;
		EXPECT_EQ(fs::read_symlink(old.product + "/saves/link"), "a.sav") << share;
		EXPECT_FALSE(fs::exists(old.product + ".copying")) << share;
		// The old engine's own files are left as they were.
		EXPECT_EQ(slurp(old.old_folder + "/orvan.cfg"), old_config) << share;

		// Marks the copied configuration: another copy would wipe out this text and print the
		// "Copied" line again.
		tmp.write(std::string(share) + "/Lanterfel/orvan.cfg", "<config>changed</config>\n");
		const auto second = start_up(old.data_home, tmp.str());
		ASSERT_EQ(second.exit_code, 0) << share << second.err;
		EXPECT_EQ(second.out, folders_text(old.product)) << share;
		EXPECT_EQ(slurp(old.product + "/orvan.cfg"), "<config>changed</config>\n") << share;
	}
}

TEST(ProgramFolders, AnInterruptedMoveIsStartedOver) {
	test_support::Temp_dir tmp;
	const Old_settings old(tmp, "share");
	// Stands for a copy cut short. Its file must not reach the product folder, so the leftover is
	// discarded and not added to.
	tmp.write("share/Lanterfel.copying/half.txt", "left from an earlier run");
	const auto result = start_up(old.data_home, tmp.str());
	ASSERT_EQ(result.exit_code, 0) << result.err;
	EXPECT_EQ(slurp(old.product + "/orvan.cfg"), old.expected_config());
	EXPECT_FALSE(fs::exists(old.product + "/half.txt"));
	EXPECT_FALSE(fs::exists(old.product + ".copying"));
}

TEST(ProgramFolders, AFailedCopyIsReportedAndLeavesAnEmptyProductFolder) {
	test_support::Temp_dir tmp;
	const Old_settings old(tmp, "share");
	// A named pipe is not something a folder copy can take.
	ASSERT_EQ(mkfifo((old.old_folder + "/pipe").c_str(), 0600), 0);
	const auto result = start_up(old.data_home, tmp.str());
	ASSERT_EQ(result.exit_code, 0) << result.err;
	// rfind at position 0 tests for a prefix; the reason after the colon is left open.
	EXPECT_EQ(result.err.rfind("Couldn't copy Orvan's folder " + old.old_folder + ": ", 0), 0u) << result.err;
	// A failed copy does not stop the start: the exit code is 0 and the home is still the product
	// folder, emptied of whatever was copied.
	EXPECT_EQ(result.out, folders_text(old.product));
	EXPECT_TRUE(fs::is_directory(old.product));
	EXPECT_TRUE(fs::is_empty(old.product));
	EXPECT_FALSE(fs::exists(old.product + ".copying"));
}

TEST(ProgramFolders, DataFolderIsTheFirstCandidateHoldingTheEngineArchive) {
	test_support::Temp_dir tmp;
	const std::string t = tmp.str();
	tmp.write("configured/orvan.flx", "x");
	tmp.write("work/data/orvan.flx", "x");
	tmp.write("bin/data/orvan.flx", "x");
	// Without any "/" the program's folder ends at its last backslash.
	tmp.write("backslash/x\\data/orvan.flx", "x");
	fs::create_directories(tmp.path() / "nowhere");
	struct Case {
		const char* name;
		std::string working_folder;
		std::string configured;
		std::string program;
		bool bundle;
		std::string expected;
	};
	// The order of preference is the configured path, "data" in the working folder, then "data"
	// beside the program. In the third case the working folder is empty, so bin/data is chosen.
	// With a bundle the configured path is taken even though no archive is there.
	const Case cases[] = {
	    {"configured", t + "/work", t + "/configured", t + "/bin/lanterfel", false, t + "/configured"},
	    {"working folder's data", t + "/work", t + "/missing", t + "/bin/lanterfel", false, "data"},
	    {"program's folder", t + "/nowhere", "data", t + "/bin/lanterfel", false, t + "/bin/data"},
	    {"program named with backslashes", t + "/backslash", "data", "x\\lanterfel", false, "x\\data"},
	    {"bundle keeps the configured path", t + "/nowhere", "mine", "lanterfel", true, "mine"},
	};
	for (const auto& c : cases) {
		const auto result = run_in_child([&] {
			if (chdir(c.working_folder.c_str()) != 0) {
				// Exit code 2 sets a failed chdir apart from a failed search for the data folder.
				return 2;
			}
			if (c.bundle) {
				Path_aliases::set_alias("<BUNDLE>", "bundle");
			}
			find_data_directory(c.configured, c.program.c_str());
			std::cout << Path_aliases::expand_path("<DATA>", '/');
			return 0;
		});
		EXPECT_EQ(result.exit_code, 0) << c.name << result.err;
		EXPECT_EQ(result.out, c.expected) << c.name;
		EXPECT_EQ(result.err, "") << c.name;
	}
}

TEST(ProgramFolders, NoDataFolderEndsTheProgram) {
	test_support::Temp_dir tmp;
	// One name has no folder part and the other points into a folder that does not exist, so no
	// candidate holds the archive.
	for (const char* program : {"lanterfel", "/nowhere/bin/lanterfel"}) {
		const auto result = run_in_child([&] {
			if (chdir(tmp.str().c_str()) != 0) {
				return 2;
			}
			find_data_directory("data", program);
			// Reached only if the call returns, so the 255 checked below shows that the search
			// itself ended the process.
			return 0;
		});
		EXPECT_EQ(result.exit_code, 255) << program;
		EXPECT_EQ(result.err, "Could not find 'orvan.flx' anywhere.\n"
		                      "Please make sure Orvan is correctly installed,\n"
		                      "and the Orvan data path is specified in the configuration file.\n"
		                      "(See the README file for more information)\n")
		    << program;
	}
}
