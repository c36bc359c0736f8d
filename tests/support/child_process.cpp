/*
 * Runs a test body in a forked copy of the process and hands back its exit code, output and error
 * text. The run functions choose a Child_wait and pass it to run_child, which forks, sets up the
 * child's streams and leaves the waiting to wait_for_child. The capture files are read and deleted
 * once the child has been reaped. The user functions at the end let such a child drop the
 * superuser's rights, which it cannot regain, so that step belongs in a child and not in the
 * parent.
 */
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {
std::string capture_file() {
	std::string pattern = (std::filesystem::temp_directory_path() / "lntf-child-XXXXXX").string();
	const int fd = mkstemp(pattern.data());
	if (fd < 0) {
		throw std::runtime_error("cannot create a capture file");
	}
	close(fd);
	return pattern;
}

std::string take_file(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::remove(path.c_str());
	return text;
}
} // namespace

namespace {
// Whether the process catches SIGTERM: the "SigCgt" mask of its status.
bool catches_sigterm(pid_t pid) {
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind("SigCgt:", 0) == 0) {
			// Signal n is bit n - 1 of this hexadecimal mask: SIGTERM, 15 on Linux, is bit 14, so
			// a mask of 0x4000 answers true. The 7 skips the label.
			const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
			return (mask & (1ull << (SIGTERM - 1))) != 0;
		}
	}
	return false;
}

// How the parent waits for its child.
struct Child_wait {
	bool close_window = false;
	std::chrono::milliseconds limit{0}; // 0: none
	std::string after_output;
	std::string out_path;
};

bool output_holds(const std::string& path, const std::string& text) {
	if (text.empty()) {
		return true;
	}
	std::ifstream in(path, std::ios::binary);
	const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	return seen.find(text) != std::string::npos;
}

int wait_for_child(pid_t pid, const Child_wait& how, bool& killed) {
	int status = 0;
	// With nothing to send and no limit the parent can simply block. A limit of zero therefore
	// means waiting without end.
	if (!how.close_window && how.limit.count() == 0) {
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		return status;
	}
	const auto started = std::chrono::steady_clock::now();
	// The clock's epoch, so that the half-second spacing does not hold back the first signal.
	auto last_sent = std::chrono::steady_clock::time_point{};
	bool output_seen = false;
	for (;;) {
		const pid_t done = waitpid(pid, &status, WNOHANG);
		if (done == pid || (done < 0 && errno != EINTR)) {
			return status;
		}
		const auto now = std::chrono::steady_clock::now();
		if (how.limit.count() > 0 && now - started > how.limit) {
			kill(pid, SIGKILL);
			while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
			}
			killed = true;
			return status;
		}
		output_seen = output_seen || output_holds(how.out_path, how.after_output);
		// A SIGTERM sent before the handler is in place would end the child by default action, and
		// exit_code would be -1. Once output_seen is true it stays so, and the file is not read
		// again.
		if (how.close_window && output_seen && now - last_sent >= std::chrono::milliseconds(500) &&
		    catches_sigterm(pid)) {
			kill(pid, SIGTERM);
			last_sent = now;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

Child_result run_child(const std::function<int()>& body, Child_streams streams, Child_wait how) {
	const std::string out_path = capture_file();
	const std::string err_path = capture_file();
	// Text still buffered here would be copied by the fork and written by both processes.
	std::cout.flush();
	std::cerr.flush();
	std::fflush(nullptr);
	const pid_t pid = fork();
	if (pid < 0) {
		throw std::runtime_error("cannot fork");
	}
	if (pid == 0) {
		if (streams == Child_streams::captured) {
			const int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
			const int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
			dup2(out, STDOUT_FILENO);
			dup2(err, STDERR_FILENO);
			close(out);
			close(err);
		} else if (streams == Child_streams::null) {
			const int null = open("/dev/null", O_WRONLY);
			dup2(null, STDOUT_FILENO);
			dup2(null, STDERR_FILENO);
			close(null);
			setsid();
		} else {
			close(STDOUT_FILENO);
			close(STDERR_FILENO);
			setsid();
		}
		int code = 99;
		try {
			code = body();
		} catch (...) {
		}
		std::cout.flush();
		std::cerr.flush();
		std::fflush(nullptr);
		// _exit skips static destructors and atexit handlers inherited from the parent, and with
		// them the usual flush, hence the flushes above. The parent sees only the low 8 bits: a
		// body returning 256 reads as 0.
		_exit(code);
	}
	how.out_path = out_path;
	Child_result result;
	const int status = wait_for_child(pid, how, result.killed_at_limit);
	result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	result.out = take_file(out_path);
	result.err = take_file(err_path);
	return result;
}
} // namespace

Child_result run_in_child(const std::function<int()>& body, Child_streams streams) {
	return run_child(body, streams, Child_wait{});
}

Child_result run_in_child(const std::function<int()>& body, std::chrono::milliseconds limit) {
	Child_wait how;
	how.limit = limit;
	return run_child(body, Child_streams::captured, how);
}

Child_result run_game_in_child(const std::function<int()>& body) {
	Child_wait how;
	how.close_window = true;
	return run_child(body, Child_streams::captured, how);
}

Child_result run_game_in_child(const std::function<int()>& body, std::chrono::milliseconds limit,
                               const std::string& after_output) {
	Child_wait how;
	how.close_window = true;
	how.limit = limit;
	how.after_output = after_output;
	return run_child(body, Child_streams::captured, how);
}

bool running_as_superuser() {
	return geteuid() == 0;
}

unsigned spare_user_id() {
	// Searched once per process; a child forked afterwards inherits the answer. With all 13000
	// candidates taken it falls back to 65534.
	static const unsigned id = [] {
		for (unsigned candidate = 47000; candidate < 60000; ++candidate) {
			if (getpwuid(candidate) == nullptr && getgrgid(candidate) == nullptr) {
				return candidate;
			}
		}
		return 65534u;
	}();
	return id;
}

bool become_spare_user() {
	if (!running_as_superuser()) {
		return true;
	}
	const unsigned id = spare_user_id();
	// Groups and group id go first, since setting them needs the rights that the user id change
	// gives up. Real, effective and saved ids all change, so the process cannot switch back.
	return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0 && geteuid() != 0;
}

void give_to_spare_user(const std::string& path) {
	if (running_as_superuser() && lchown(path.c_str(), spare_user_id(), spare_user_id()) != 0) {
		throw std::runtime_error("cannot give " + path + " to the spare user");
	}
}
} // namespace test_support
