/*
 * Starts child processes without a shell and collects them once they have ended. A command line is
 * split into words, which go to posix_spawnp as the argument list; the id it gives is what
 * reap_if_ended later takes.
 */
#include "platform/program_start.h"

#include <cerrno>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {
long start_program(const std::vector<std::string>& arguments) {
	if (arguments.empty() || arguments.front().empty()) {
		return -1;
	}
	std::vector<char*> argv;
	argv.reserve(arguments.size() + 1);
	for (const std::string& arg : arguments) {
		// The pointers lead into `arguments`, which outlives the call.
		argv.push_back(const_cast<char*>(arg.c_str()));
	}
	argv.push_back(nullptr);
	pid_t pid = 0;
	if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
		return -1;
	}
	return static_cast<long>(pid);
}

std::vector<std::string> split_command_line(const std::string& command_line) {
	std::vector<std::string> words;
	std::string word;
	bool in_word = false;
	bool quoted = false;
	for (const char c : command_line) {
		if (c == '"') {
			quoted = !quoted;
			// A quote alone begins a word, so "" yields an empty argument.
			in_word = true;
		} else if (!quoted && (c == ' ' || c == '\t')) {
			if (in_word) {
				words.push_back(word);
				word.clear();
				in_word = false;
			}
		} else {
			word += c;
			in_word = true;
		}
	}
	if (in_word) {
		words.push_back(word);
	}
	return words;
}

bool reap_if_ended(long pid) {
	int status = 0;
	const pid_t got = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
	// waitpid gives 0 while the child still runs, hence false.
	return got == static_cast<pid_t>(pid) || (got < 0 && errno == ECHILD);
}

long start_command_line(const std::string& command_line) {
	return start_program(split_command_line(command_line));
}
} // namespace platform
