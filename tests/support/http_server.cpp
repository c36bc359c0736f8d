/*
 * Answers HTTP requests from a route table in a process the constructor starts, while the owner
 * keeps the port and a block of shared memory. The serving loop accepts one connection, counts it,
 * lets answer read the request head and send the matching response, then closes it. Both processes
 * meet in the Shared block: the loop raises the request count there, and the destructor raises the
 * stop flag and waits for the process before it destroys the block.
 */
#include "support/http_server.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {
namespace {
constexpr size_t request_limit = 8 * 1024;
constexpr int request_time_ms = 5000;
constexpr auto lifetime = std::chrono::seconds(60);

void send_all(int connection, const char* data, size_t n) {
	while (n > 0) {
		// MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE,
		// which would end the process; the rest is then dropped.
		const ssize_t sent = send(connection, data, n, MSG_NOSIGNAL);
		if (sent <= 0) {
			return;
		}
		data += sent;
		n -= static_cast<size_t>(sent);
	}
}
} // namespace

Http_server::Http_server(std::map<std::string, Http_response> routes, int max_requests)
    : routes_(std::move(routes)), max_requests_(max_requests), process_("test server", sizeof(Shared), 8),
      listener_(process_.listener()), shared_(new (process_.shared_memory()) Shared) {
	process_.start([this] { serve(); });
}

Http_server::~Http_server() {
	shared_->stopping = true;
	process_.wait();
	shared_->~Shared();
}

std::string Http_server::url(const std::string& path) const {
	return "http://127.0.0.1:" + std::to_string(process_.port()) + path;
}

void Http_server::serve() {
	const auto end = std::chrono::steady_clock::now() + lifetime;
	while (!shared_->stopping && shared_->requests < max_requests_ && std::chrono::steady_clock::now() < end) {
		pollfd fd{listener_, POLLIN, 0};
		// The 50 ms limit brings an idle loop back to the stop flag and the lifetime.
		if (poll(&fd, 1, 50) <= 0) {
			continue;
		}
		const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
		if (connection < 0) {
			continue;
		}
		++shared_->requests;
		answer(connection);
		close(connection);
	}
}

void Http_server::answer(int connection) {
	std::string request;
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(request_time_ms);
	while (request.find("\r\n\r\n") == std::string::npos && request.size() < request_limit) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
		pollfd fd{connection, POLLIN, 0};
		if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
			return;
		}
		char buffer[1024];
		const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
		if (n <= 0) {
			return;
		}
		request.append(buffer, static_cast<size_t>(n));
	}
	// "GET <path> HTTP/1.1"
	const size_t first = request.find(' ');
	// In "GET /a HTTP/1.1" the spaces stand at 3 and 6, so the path is the 2 characters from 4 on.
	const size_t second = first == std::string::npos ? first : request.find(' ', first + 1);
	const std::string path = second == std::string::npos ? "" : request.substr(first + 1, second - first - 1);
	const auto route = routes_.find(path);
	const Http_response missing{"not here", 404};
	const Http_response& response = route != routes_.end() ? route->second : missing;
	const std::string head = "HTTP/1.1 " + std::to_string(response.status) + (response.status == 200 ? " OK" : " Error") +
	                         "\r\nContent-Length: " + std::to_string(response.body.size()) +
	                         "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
	send_all(connection, head.data(), head.size());
	// With a body of 1000 bytes and cut_at 300, the head still announces 1000.
	send_all(connection, response.body.data(), std::min(response.cut_at, response.body.size()));
}
} // namespace test_support
