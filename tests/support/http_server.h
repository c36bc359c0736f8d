#ifndef LNTF_TESTS_SUPPORT_HTTP_SERVER_H
#define LNTF_TESTS_SUPPORT_HTTP_SERVER_H

#include <atomic>
#include <cstddef>
#include <map>
#include <string>

#include "support/server_process.h"

namespace test_support {
struct Http_response {
	std::string body;
	int status = 200;
	// Sends only this many bytes of the body, though the header announces
	// all of it, and hangs up: a cut transfer.
	size_t cut_at = std::string::npos;
};

// A small HTTP/1.1 server on 127.0.0.1 (a port the system picks) answering
// GET requests from a fixed table, one connection at a time. It is bounded:
// requests of at most 8 KiB, five seconds for each, and it stops itself after
// the given number of requests or a minute, whichever comes first. It runs in
// a process of its own, so the test stays one thread and may fork children
// that start threads of their own (which a thread sanitizer forbids after a
// fork from a process with several threads).
class Http_server {
public:
	explicit Http_server(std::map<std::string, Http_response> routes, int max_requests = 16);
	~Http_server();
	Http_server(const Http_server&) = delete;
	Http_server& operator=(const Http_server&) = delete;

	// "http://127.0.0.1:<port>" + path.
	std::string url(const std::string& path) const;
	int requests() const { return shared_->requests; }

private:
	void serve();
	void answer(int connection);

	std::map<std::string, Http_response> routes_;
	int max_requests_;
	// In memory both processes share.
	struct Shared {
		std::atomic<bool> stopping{false};
		std::atomic<int> requests{0};
	};
	Server_process process_;
	int listener_ = -1;
	Shared* shared_ = nullptr;
};
} // namespace test_support

#endif
