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
			const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
			return (mask & (1ull << (SIGTERM - 1))) != 0;
		}
	}
	return false;
}

int wait_for_child(pid_t pid, bool close_window) {
	int status = 0;
	if (!close_window) {
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		return status;
	}
	auto last_sent = std::chrono::steady_clock::time_point{};
	for (;;) {
		const pid_t done = waitpid(pid, &status, WNOHANG);
		if (done == pid || (done < 0 && errno != EINTR)) {
			return status;
		}
		const auto now = std::chrono::steady_clock::now();
		if (now - last_sent >= std::chrono::milliseconds(500) && catches_sigterm(pid)) {
			kill(pid, SIGTERM);
			last_sent = now;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

Child_result run_child(const std::function<int()>& body, Child_streams streams, bool close_window) {
	const std::string out_path = capture_file();
	const std::string err_path = capture_file();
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
		_exit(code);
	}
	const int status = wait_for_child(pid, close_window);
	Child_result result;
	result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	result.out = take_file(out_path);
	result.err = take_file(err_path);
	return result;
}
} // namespace

Child_result run_in_child(const std::function<int()>& body, Child_streams streams) {
	return run_child(body, streams, false);
}

Child_result run_game_in_child(const std::function<int()>& body) {
	return run_child(body, Child_streams::captured, true);
}

bool running_as_superuser() {
	return geteuid() == 0;
}

unsigned spare_user_id() {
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
	return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0 && geteuid() != 0;
}

void give_to_spare_user(const std::string& path) {
	if (running_as_superuser() && lchown(path.c_str(), spare_user_id(), spare_user_id()) != 0) {
		throw std::runtime_error("cannot give " + path + " to the spare user");
	}
}
} // namespace test_support
