/*
 * Runs a test's server in a forked child that inherits the listening socket and the shared
 * mapping. The constructor makes both before start forks, so the port is known and clients can
 * queue before the child accepts. Nothing here kills the child: serve has to return by itself, or
 * wait and the destructor block.
 */
#include "support/server_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <exception>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
Server_process::Server_process(const char* server, size_t shared_bytes, int backlog)
    : server_name_(server), memory_bytes_(shared_bytes) {
	listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (listener_ < 0) {
		throw std::runtime_error(std::string("no socket for the ") + server_name_);
	}
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	// The port was left 0, so bind picks one and getsockname reads it back.
	if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, backlog) != 0 ||
	    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
		// A throwing constructor gets no destructor call, so the socket is closed by hand.
		close(listener_);
		throw std::runtime_error(std::string("the ") + server_name_ + " cannot listen");
	}
	port_ = ntohs(address.sin_port);
	memory_ = mmap(nullptr, memory_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (memory_ == MAP_FAILED) {
		memory_ = nullptr;
		close(listener_);
		throw std::runtime_error(std::string("no shared memory for the ") + server_name_);
	}
}

Server_process::~Server_process() {
	wait();
	close(listener_);
	munmap(memory_, memory_bytes_);
}

void Server_process::start(const std::function<void()>& serve) {
	child_ = fork();
	if (child_ < 0) {
		throw std::runtime_error(std::string("the ") + server_name_ + " cannot fork");
	}
	if (child_ == 0) {
		try {
			serve();
		} catch (const std::exception&) {
		}
		// Skips the exit handlers and stdio buffers copied from the test process, which would
		// otherwise run or flush twice.
		_exit(0);
	}
}

void Server_process::wait() {
	if (child_ <= 0) {
		return;
	}
	int status = 0;
	while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
	}
	child_ = -1;
}
} // namespace test_support
