#ifndef LNTF_TESTS_SUPPORT_SERVER_PROCESS_H
#define LNTF_TESTS_SUPPORT_SERVER_PROCESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace test_support {
// What a test's server runs in: a socket listening on 127.0.0.1 at a port
// the system picks, memory that the test and the server both see, and a
// process of its own for the server. A test stays one thread and may fork
// children that start threads of their own (which a thread sanitizer
// forbids after a fork from a process with several threads).
class Server_process {
public:
	// Listens with the backlog and maps shared_bytes of zeroed memory;
	// throws, naming the server, when either cannot be had.
	Server_process(const char* server, size_t shared_bytes, int backlog);
	// Waits for the server's end when it still runs; the owner has told it
	// to stop through the shared memory before.
	~Server_process();
	Server_process(const Server_process&) = delete;
	Server_process& operator=(const Server_process&) = delete;

	// Forks; the child runs serve (an exception ends it too) and exits.
	void start(const std::function<void()>& serve);
	// Waits until the server's process has ended.
	void wait();

	int listener() const { return listener_; }
	uint16_t port() const { return port_; }
	void* shared_memory() const { return memory_; }

private:
	const char* server_name_;
	int listener_ = -1;
	uint16_t port_ = 0;
	void* memory_ = nullptr;
	size_t memory_bytes_ = 0;
	pid_t child_ = -1;
};
} // namespace test_support

#endif
