#include "files/console_output.h"
#include "files/path_aliases.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using test_support::Child_streams;
using test_support::run_in_child;

// Each case is a start of its own in a child process: the standard streams
// it was given are what the redirection looks at and changes.
namespace {
std::string slurp(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program entry's order: home in the working folder, redirect, write,
// and the exit-time clean-up.
int start_and_write(const fs::path& folder, const char* to_out, const char* to_err) {
	if (chdir(folder.c_str()) != 0) {
		return 2;
	}
	Path_aliases::set_alias("<HOME>", ".");
	redirect_console_output("std");
	if (to_out[0] != '\0') {
		std::cout << to_out << std::endl;
	}
	if (to_err[0] != '\0') {
		std::fprintf(stderr, "%s\n", to_err);
	}
	restore_console_output("std");
	return 0;
}
} // namespace

TEST(ConsoleOutput, WithoutAConsoleTheStreamsGoToFilesAndUnusedOnesAreRemoved) {
	struct Case {
		const char* name;
		const char* to_out;
		const char* to_err;
	};
	const Case cases[] = {
	    {"both written", "to out", "to err"},
	    {"only output", "to out", ""},
	    {"only errors", "", "to err"},
	    {"nothing", "", ""},
	};
	for (const auto& c : cases) {
		test_support::Temp_dir tmp;
		const auto result =
		    run_in_child([&] { return start_and_write(tmp.path(), c.to_out, c.to_err); }, Child_streams::closed);
		ASSERT_EQ(result.exit_code, 0) << c.name;
		for (const auto& [file, text] : {std::pair{"stdout.txt", c.to_out}, std::pair{"stderr.txt", c.to_err}}) {
			const fs::path path = tmp.path() / file;
			if (text[0] == '\0') {
				EXPECT_FALSE(fs::exists(path)) << c.name << " " << file;
			} else {
				EXPECT_EQ(slurp(path), std::string(text) + "\n") << c.name << " " << file;
			}
		}
	}
}

TEST(ConsoleOutput, StreamsThatHaveADestinationKeepIt) {
	test_support::Temp_dir tmp;
	const auto both = run_in_child([&] { return start_and_write(tmp.path(), "out", "err"); });
	ASSERT_EQ(both.exit_code, 0);
	EXPECT_EQ(both.out, "out\n");
	EXPECT_EQ(both.err, "err\n");
	EXPECT_TRUE(fs::is_empty(tmp.path()));

	// Only standard output lacks a place: it alone goes to its file.
	const auto one = run_in_child([&] {
		close(STDOUT_FILENO);
		return start_and_write(tmp.path(), "out", "err");
	});
	ASSERT_EQ(one.exit_code, 0);
	EXPECT_EQ(one.err, "err\n");
	EXPECT_EQ(slurp(tmp.path() / "stdout.txt"), "out\n");
	EXPECT_FALSE(fs::exists(tmp.path() / "stderr.txt"));
}

TEST(ConsoleOutput, StartedFromAConsoleBothStreamsGoToIt) {
	const int master = posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	ASSERT_EQ(grantpt(master), 0);
	ASSERT_EQ(unlockpt(master), 0);
	const std::string terminal = ptsname(master);
	test_support::Temp_dir tmp;
	const auto result = run_in_child(
	    [&] {
		    // Opened by a session leader without a terminal, it becomes the
		    // controlling terminal; the descriptor itself is not needed.
		    const int fd = open(terminal.c_str(), O_RDWR);
		    if (fd < 0) {
			    return 3;
		    }
		    close(fd);
		    return start_and_write(tmp.path(), "on the console", "errors too");
	    },
	    Child_streams::closed);
	ASSERT_EQ(result.exit_code, 0);
	std::string seen;
	fcntl(master, F_SETFL, O_NONBLOCK);
	char buffer[256];
	for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
		seen.append(buffer, static_cast<std::size_t>(n));
	}
	close(master);
	EXPECT_NE(seen.find("on the console"), std::string::npos) << seen;
	EXPECT_NE(seen.find("errors too"), std::string::npos) << seen;
	EXPECT_TRUE(fs::is_empty(tmp.path()));
}
