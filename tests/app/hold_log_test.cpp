// The hold log, each case in a process of its own: the environment is read
// once per run.
#include "app/hold_log.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::run_in_child;

// Runs the hold log against real files and judges it from outside: a child process sets
// LNTF_HOLD_LOG and logs, then the parent reads the exit code, the file and the error output.
TEST(Hold_log, AppendsStampedLinesToTheNamedFile) {
	test_support::Temp_dir dir;
	const std::string log = dir.write("hold.log", std::string("earlier line\n"));
	const auto r = run_in_child([&] {
		setenv("LNTF_HOLD_LOG", log.c_str(), 1);
		log_hold_line("npc %d holds at %s", 42, "(10, 20)");
		log_hold_line("idle");
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0);
	const std::string text = test_support::read_text(log);
	// The whole text has to match, so the earlier line must survive and each call must add exactly
	// one newline; the stamp is checked only as digits.
	EXPECT_TRUE(std::regex_match(text, std::regex("earlier line\n[0-9]+ npc 42 holds at \\(10, 20\\)\n[0-9]+ idle\n")))
	    << text;
}

// The first call finds the variable unset and settles the matter for that process, so naming a
// file afterwards must not create it.
TEST(Hold_log, TheEnvironmentIsReadOnlyAtTheFirstCall) {
	test_support::Temp_dir dir;
	const fs::path log = dir.path() / "late.log";
	const auto r = run_in_child([&] {
		unsetenv("LNTF_HOLD_LOG");
		log_hold_line("before");
		setenv("LNTF_HOLD_LOG", log.c_str(), 1);
		log_hold_line("after");
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0);
	EXPECT_FALSE(fs::exists(log));
}

TEST(Hold_log, AFileThatCannotBeOpenedTurnsTheLogOff) {
	test_support::Temp_dir dir;
	const auto r = run_in_child([&] {
		// The folders do not exist, so the open fails.
		setenv("LNTF_HOLD_LOG", (dir.str() + "/no/such/folder/log").c_str(), 1);
		log_hold_line("lost");
		return 0;
	});
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

} // namespace
