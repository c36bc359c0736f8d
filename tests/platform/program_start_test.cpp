// Starting another program: names found on PATH, arguments handed on whole.
#include "platform/program_start.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Reaps the child and gives its exit code, or -1 when the wait fails or a signal ended it, so a
// crash is not taken for success.
int wait_for(long pid) {
	int status = 0;
	if (waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
		return -1;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program_start, ArgumentsReachTheProgramWhole) {
	test_support::Temp_dir dir;
	// After "sh -c" and the script, the next word becomes $0, so the loop writes to this path; the
	// five words behind it become "$@".
	const std::string out = (dir.path() / "args.txt").string();
	// Blanks, quotes and shell characters stay inside their argument.
	const long pid = platform::start_program(
	    {"sh", "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0\"", out, "a b", "c;d", "'e'", "$HOME", ""});
	ASSERT_GT(pid, 0);
	EXPECT_EQ(wait_for(pid), 0);
	std::ifstream in(out);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// $HOME stays unexpanded because it arrives as an argument and not as script text, and the
	// last pair of brackets shows that an empty argument is kept.
	EXPECT_EQ(text, "[a b][c;d]['e'][$HOME][]");
}

TEST(Program_start, ABareNameIsFoundOnThePathAndAPathIsTakenAsIt) {
	test_support::Temp_dir dir;
	const fs::path made = dir.path() / "made by touch";
	const long pid = platform::start_program({"touch", made.string()});
	ASSERT_GT(pid, 0);
	EXPECT_EQ(wait_for(pid), 0);
	EXPECT_TRUE(fs::exists(made));

	// A program that cannot be found is reported by the call itself, not later through a child's
	// exit code.
	EXPECT_EQ(platform::start_program({"lntf-no-such-program-anywhere"}), -1);
	EXPECT_EQ(platform::start_program({(dir.path() / "touch").string()}), -1) << "a path is not looked up on PATH";
	EXPECT_EQ(platform::start_program({}), -1);
	EXPECT_EQ(platform::start_program({""}), -1);
}

// Quotes are dropped but do not end a word: a"b c"d gives "ab cd". An empty pair makes an empty
// word, and an unclosed quote runs to the end of the line.
TEST(Program_start, ACommandLineSplitsAtBlanksOutsideDoubleQuotes) {
	const struct {
		const char* line;
		std::vector<std::string> words;
	} cases[] = {
	    {"orvan_studio -x  -p /data -g bg &", {"orvan_studio", "-x", "-p", "/data", "-g", "bg", "&"}},
	    {"a \"b c\" d", {"a", "b c", "d"}},
	    {"a\"b c\"d\te", {"ab cd", "e"}},
	    {"a \"\" b", {"a", "", "b"}},
	    {"  ", {}},
	    {"", {}},
	    {"\"unclosed  quote", {"unclosed  quote"}},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(platform::split_command_line(c.line), c.words) << c.line;
	}
}

TEST(Program_start, ACommandLineStartsItsFirstWord) {
	test_support::Temp_dir dir;
	// This path goes into the command line unquoted, so a blank in it would split it in two.
	const std::string out = (dir.path() / "args.txt").string();
	// Without field splitting the unquoted $@ keeps each argument whole.
	const long pid = platform::start_command_line("sh -c \"IFS=; printf '[%s]' $@ > $0\" " + out + " \"a b\" &");
	ASSERT_GT(pid, 0);
	EXPECT_EQ(wait_for(pid), 0);
	std::ifstream in(out);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// No shell reads the outer line, so the trailing & is handed on as a plain argument.
	EXPECT_EQ(text, "[a b][&]");
	EXPECT_EQ(platform::start_command_line("lntf-no-such-program-anywhere &"), -1);
	EXPECT_EQ(platform::start_command_line("   "), -1);
}

} // namespace
