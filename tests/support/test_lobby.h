#ifndef LNTF_TESTS_SUPPORT_TEST_LOBBY_H
#define LNTF_TESTS_SUPPORT_TEST_LOBBY_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/server_process.h"

// A stand-in for the Friend Mode lobby server on 127.0.0.1: HTTPS "GET /ip"
// with a scripted answer, and WebSocket upgrades (ws:// and wss:// on the
// same port) handed to the rooms a test plugs in. Its certificates come
// from a certificate authority made for the test.
namespace test_support {
// A PEM certificate and the PEM private key that goes with it.
struct Tls_identity {
	std::string certificate;
	std::string key;
};

// A certificate authority that exists only for one test: its own key and a
// self-signed certificate. Keys are P-256, quick to make.
class Test_ca {
public:
	explicit Test_ca(const std::string& name = "Lanterfel test CA");
	~Test_ca();
	Test_ca(const Test_ca&) = delete;
	Test_ca& operator=(const Test_ca&) = delete;

	// PEM; what a client's bundle holds to trust this authority.
	const std::string& certificate() const { return certificate_; }
	// A server certificate for the host name (a DNS name, or an IP address
	// in dotted or colon form), signed by this authority.
	Tls_identity issue(const std::string& host_name) const;
	// Writes certificate() to the file.
	void write_bundle(const std::string& path) const;

private:
	struct Keys;
	std::unique_ptr<Keys> keys_;
	std::string certificate_;
};

// One accepted WebSocket in the lobby's process, plain or over TLS. All of
// it runs on the lobby's one event loop: the callbacks, sends and timers of
// every socket, one at a time, so rooms need no locks.
class Lobby_socket {
public:
	virtual ~Lobby_socket() = default;
	// Queues a text message; messages leave in order.
	virtual void send(const std::string& text) = 0;
	// Ends the socket with a normal close once what is queued has left.
	virtual void close() = 0;
	// Runs the call on the event loop after ms milliseconds, while the
	// socket lives.
	virtual void after(int ms, std::function<void()> call) = 0;
	// Each message the client sends, and once when the socket has ended.
	std::function<void(const std::string&)> on_message;
	std::function<void()> on_closed;
};

// What the lobby does with WebSocket upgrades; a test's rooms. Called in
// the lobby's process.
class Lobby_rooms {
public:
	virtual ~Lobby_rooms() = default;
	// Whether an upgrade request for this path (with its query) is taken;
	// one that is not is answered 404.
	virtual bool wants(const std::string& path) = 0;
	// A socket whose upgrade was accepted; tls tells wss:// from ws://. Set
	// its callbacks here: its messages are read once this returns.
	virtual void opened(std::shared_ptr<Lobby_socket> socket, const std::string& path, bool tls) = 0;
};

// The answer to "GET /ip".
struct Ip_answer {
	int status = 200;
	std::string body;
	// Waits this long after the request before it answers.
	int delay_ms = 0;
};

struct Test_lobby_options {
	// The server's certificate and key for wss:// and https://.
	Tls_identity identity;
	Ip_answer ip;
	// None: every upgrade is answered 404.
	std::shared_ptr<Lobby_rooms> rooms;
	// The server stops itself after this long, whatever its clients do.
	int lifetime_ms = 60000;
};

// The lobby runs in a process of its own (as Http_server does), one thread
// with an event loop, so that tests keep their own threads to themselves.
class Test_lobby {
public:
	explicit Test_lobby(Test_lobby_options options);
	~Test_lobby();
	Test_lobby(const Test_lobby&) = delete;
	Test_lobby& operator=(const Test_lobby&) = delete;

	uint16_t port() const { return process_.port(); }
	// "wss://<host>:<port>" or "ws://<host>:<port>".
	std::string url(const std::string& host, bool tls = true) const;
	// Connections accepted, and "GET /ip" requests answered so far.
	int connections() const { return shared_->connections; }
	int ip_requests() const { return shared_->ip_requests; }
	// The bytes of the last HTTP request's head, up to its blank line.
	std::string last_request() const;

private:
	struct Shared {
		std::atomic<bool> stopping{false};
		std::atomic<int> connections{0};
		std::atomic<int> ip_requests{0};
		std::atomic<size_t> last_request_length{0};
		char last_request[4096] = {};
	};
	void serve();

	Test_lobby_options options_;
	Server_process process_;
	Shared* shared_ = nullptr;
};
} // namespace test_support

#endif
