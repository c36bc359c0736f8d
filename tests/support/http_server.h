#ifndef LNTF_TESTS_SUPPORT_HTTP_SERVER_H
#define LNTF_TESTS_SUPPORT_HTTP_SERVER_H

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <thread>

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
// the given number of requests or a minute, whichever comes first.
class Http_server {
public:
	explicit Http_server(std::map<std::string, Http_response> routes, int max_requests = 16);
	~Http_server();
	Http_server(const Http_server&) = delete;
	Http_server& operator=(const Http_server&) = delete;

	// "http://127.0.0.1:<port>" + path.
	std::string url(const std::string& path) const;
	int requests() const { return requests_; }

private:
	void serve();
	void answer(int connection);

	std::map<std::string, Http_response> routes_;
	int max_requests_;
	int listener_ = -1;
	int port_ = 0;
	std::atomic<bool> serving_{false};
	std::atomic<bool> stopping_{false};
	std::atomic<int> requests_{0};
	std::thread thread_;
};
} // namespace test_support

#endif
