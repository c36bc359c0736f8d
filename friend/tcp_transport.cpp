/*
 * Carries Friend Mode's byte stream over non-blocking TCP sockets. tcp_listen and tcp_connect
 * start the socket layer, open a socket and hand it to an object that owns and closes it; a
 * listener's accept yields further connections. Sending and receiving share one convention: a
 * positive count is bytes moved, 0 is nothing for now, and -1 is a link that cannot go on or a bad
 * argument. The address functions prepare the list a host shows.
 */
#include "friend/tcp_transport.h"

#include "platform/local_socket.h"

#include <algorithm>
#include <iostream>

namespace {
bool starts_with(const std::string& text, const char* prefix) {
	// Searching backwards from position 0 can match only at the very start, so the rest of the
	// text is not scanned.
	return text.rfind(prefix, 0) == 0;
}
} // namespace

Tcp_connection::Tcp_connection(int socket) : socket_(socket) {
	if (socket_ >= 0) {
		(void)platform::socket_set_nonblocking(socket_, true);
		(void)platform::socket_set_nodelay(socket_);
	}
}

Tcp_connection::~Tcp_connection() {
	close();
}

int32_t Tcp_connection::send(const void* data, int32_t length) {
	// A null pointer is accepted only with a length of 0.
	if (socket_ < 0 || length < 0 || (data == nullptr && length > 0)) {
		return -1;
	}
	if (length == 0) {
		return 0;
	}
	const long n = platform::socket_send(socket_, data, static_cast<size_t>(length));
	if (n < 0) {
		// A full send buffer is no failure: 0 asks the caller to try again later.
		return platform::socket_would_block(platform::socket_error()) ? 0 : -1;
	}
	// This may be less than length, for instance 600 of 1000 bytes; the caller must keep the
	// remaining 400 and send them later.
	return static_cast<int32_t>(std::min<long>(n, length));
}

int32_t Tcp_connection::receive(void* buffer, int32_t maximum) {
	if (socket_ < 0 || maximum < 0 || (buffer == nullptr && maximum > 0)) {
		return -1;
	}
	if (maximum == 0) {
		// A zero-length read cannot tell a closed peer from an idle one.
		return 0;
	}
	const long n = platform::socket_receive(socket_, buffer, static_cast<size_t>(maximum));
	if (n > 0) {
		return static_cast<int32_t>(std::min<long>(n, maximum));
	}
	if (n == 0) {
		return -1; // the other side closed the stream
	}
	return platform::socket_would_block(platform::socket_error()) ? 0 : -1;
}

void Tcp_connection::close() {
	if (socket_ >= 0) {
		platform::socket_close(socket_);
		// Marks the link closed, so the destructor does not close the handle a second time and
		// later sends and receives return -1.
		socket_ = -1;
	}
}

std::string Tcp_connection::failure_text() const {
	return {};
}

Tcp_listener::Tcp_listener(int socket) : socket_(socket) {}

Tcp_listener::~Tcp_listener() {
	if (socket_ >= 0) {
		platform::socket_close(socket_);
	}
}

std::unique_ptr<Friend_connection> Tcp_listener::accept() {
	const int s = platform::socket_accept(socket_);
	if (s < 0) {
		// No waiting guest is the normal case and stays silent; another error is printed only the
		// first time in a row.
		if (!platform::socket_would_block(platform::socket_error()) && !failure_told_) {
			failure_told_ = true;
			std::cerr << "Friend Mode: accept failed" << std::endl;
		}
		return nullptr;
	}
	// Re-arms the message, so a new failure after this success is printed again.
	failure_told_ = false;
	return std::make_unique<Tcp_connection>(s);
}

uint16_t Tcp_listener::port() const {
	return platform::socket_port(socket_);
}

bool start_winsock() {
	if (platform::sockets_start()) {
		return true;
	}
	std::cerr << "Friend Mode: could not start Windows sockets" << std::endl;
	return false;
}

std::unique_ptr<Tcp_listener> tcp_listen(int port) {
	if (!start_winsock()) {
		return nullptr;
	}
	const platform::Listen_result r = platform::socket_listen_any(port, 8);
	if (r.end == platform::Link_end::unresolved) {
		std::cerr << "Friend Mode: could not resolve listen address" << std::endl;
		return nullptr;
	}
	if (r.end != platform::Link_end::ok) {
		return nullptr;
	}
	std::cout << "Friend Mode: listening for " << (r.dual_stack ? "IPv4 and IPv6" : "IPv4") << std::endl;
	return std::make_unique<Tcp_listener>(r.socket);
}

std::unique_ptr<Tcp_connection> tcp_connect(const std::string& host, int port, int time_limit_ms) {
	if (!start_winsock()) {
		return nullptr;
	}
	const platform::Connect_result r = platform::socket_connect_bounded(host, port, time_limit_ms);
	if (r.end == platform::Link_end::unresolved) {
		std::cerr << "Friend Mode: could not resolve " << host << std::endl;
		return nullptr;
	}
	if (r.end != platform::Link_end::ok) {
		return nullptr;
	}
	return std::make_unique<Tcp_connection>(r.socket);
}

void move_private_last(std::vector<std::string>& addresses) {
	// The partition must be stable to keep the resolver's order within both groups: with A and C
	// outside the "100." range and B inside it, B, A, C becomes A, C, B.
	std::stable_partition(addresses.begin(), addresses.end(),
	                      [](const std::string& a) { return !starts_with(a, "100."); });
}

std::vector<std::string> listed_ipv4_addresses(const std::vector<std::string>& resolved) {
	std::vector<std::string> list;
	for (const std::string& a : resolved) {
		// Compares with the entries kept so far, so the first of several equal addresses holds its
		// place.
		if (starts_with(a, "127.") || std::find(list.begin(), list.end(), a) != list.end()) {
			continue;
		}
		list.push_back(a);
	}
	move_private_last(list);
	return list;
}

std::vector<std::string> host_ipv4_addresses() {
	if (!start_winsock()) {
		return {};
	}
	return listed_ipv4_addresses(platform::host_name_ipv4_addresses());
}
