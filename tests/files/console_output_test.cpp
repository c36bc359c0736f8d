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
	// Closed streams, and the null device a desktop gives a program it starts.
	for (const Child_streams streams : {Child_streams::closed, Child_streams::null}) {
		const char* const given = streams == Child_streams::closed ? "closed" : "null device";
		for (const auto& c : cases) {
			test_support::Temp_dir tmp;
			const auto result =
			    run_in_child([&] { return start_and_write(tmp.path(), c.to_out, c.to_err); }, streams);
			ASSERT_EQ(result.exit_code, 0) << c.name << ", " << given;
			for (const auto& [file, text] : {std::pair{"stdout.txt", c.to_out}, std::pair{"stderr.txt", c.to_err}}) {
				const fs::path path = tmp.path() / file;
				if (text[0] == '\0') {
					EXPECT_FALSE(fs::exists(path)) << c.name << ", " << given << " " << file;
				} else {
					EXPECT_EQ(slurp(path), std::string(text) + "\n") << c.name << ", " << given << " " << file;
				}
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

namespace {
// A terminal the child takes for its console, and what reached it.
class Pseudo_terminal {
public:
	Pseudo_terminal() {
		master_ = posix_openpt(O_RDWR | O_NOCTTY);
		if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
			name_ = ptsname(master_);
		}
	}
	~Pseudo_terminal() {
		if (master_ >= 0) {
			close(master_);
		}
	}
	Pseudo_terminal(const Pseudo_terminal&) = delete;
	Pseudo_terminal& operator=(const Pseudo_terminal&) = delete;
	bool ready() const { return !name_.empty(); }
	// For the child, a session leader without a terminal: opening the
	// terminal makes it the controlling one; the descriptor is not needed.
	bool attach() const {
		const int fd = open(name_.c_str(), O_RDWR);
		if (fd < 0) {
			return false;
		}
		close(fd);
		return true;
	}
	std::string seen() const {
		std::string text;
		fcntl(master_, F_SETFL, O_NONBLOCK);
		char buffer[256];
		for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
			text.append(buffer, static_cast<std::size_t>(n));
		}
		return text;
	}

private:
	int master_ = -1;
	std::string name_;
};
} // namespace

TEST(ConsoleOutput, StartedFromAConsoleBothStreamsGoToIt) {
	const Pseudo_terminal terminal;
	ASSERT_TRUE(terminal.ready());
	test_support::Temp_dir tmp;
	const auto result = run_in_child(
	    [&] { return terminal.attach() ? start_and_write(tmp.path(), "on the console", "errors too") : 3; },
	    Child_streams::closed);
	ASSERT_EQ(result.exit_code, 0);
	const std::string seen = terminal.seen();
	EXPECT_NE(seen.find("on the console"), std::string::npos) << seen;
	EXPECT_NE(seen.find("errors too"), std::string::npos) << seen;
	EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ConsoleOutput, SentToTheNullDeviceFromAConsoleStaysThere) {
	const Pseudo_terminal terminal;
	ASSERT_TRUE(terminal.ready());
	test_support::Temp_dir tmp;
	const auto result = run_in_child(
	    [&] { return terminal.attach() ? start_and_write(tmp.path(), "silenced", "silenced too") : 3; },
	    Child_streams::null);
	ASSERT_EQ(result.exit_code, 0);
	EXPECT_EQ(terminal.seen(), "");
	EXPECT_TRUE(fs::is_empty(tmp.path()));
}
