#ifndef LNTF_FRIEND_TCP_TRANSPORT_H
#define LNTF_FRIEND_TCP_TRANSPORT_H

#include "friend/friend_connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The direct link of Friend Mode: plain TCP on the Friend Mode port, never
// blocking once made.
class Tcp_connection : public Friend_connection {
public:
	// Takes the socket over; it must be connected. The link makes it
	// non-blocking and sends small records at once.
	explicit Tcp_connection(int socket);
	~Tcp_connection() override;
	Tcp_connection(const Tcp_connection&) = delete;
	Tcp_connection& operator=(const Tcp_connection&) = delete;

	int32_t send(const void* data, int32_t length) override;
	int32_t receive(void* buffer, int32_t maximum) override;
	void close() override;
	std::string failure_text() const override;

	// -1 once closed.
	int socket() const { return socket_; }

private:
	int socket_ = -1;
};

class Tcp_listener : public Friend_listener {
public:
	// Takes the listening socket over; it must not block.
	explicit Tcp_listener(int socket);
	~Tcp_listener() override;
	Tcp_listener(const Tcp_listener&) = delete;
	Tcp_listener& operator=(const Tcp_listener&) = delete;

	std::unique_ptr<Friend_connection> accept() override;
	// The port it listens on (the system's choice when 0 was asked for).
	uint16_t port() const;

private:
	int socket_ = -1;
	// A failure that lasts (no free handles) comes back on every pass of
	// the session; it is told once until an accept succeeds again.
	bool failure_told_ = false;
};

// Starts the sockets once per run; every function below calls it first.
// Prints why on standard error when they cannot start; a later call tries
// again.
bool start_winsock();
// Listens on the port on every address, dual-stack IPv6 and IPv4 where the
// system allows it, else IPv4. None when it cannot; only a failed
// resolution prints a line here.
std::unique_ptr<Tcp_listener> tcp_listen(int port);
// Connects to host:port, giving each of the host's addresses at most
// time_limit_ms. None when no address answered in time; only a failed
// resolution prints a line here.
std::unique_ptr<Tcp_connection> tcp_connect(const std::string& host, int port, int time_limit_ms);
// This machine's IPv4 addresses for the host to tell its guests: loopback
// and repeats left out, shared-range addresses (100.) last.
std::vector<std::string> host_ipv4_addresses();
// The resolver's addresses as host_ipv4_addresses lists them: loopback
// (127.) and repeats dropped, then move_private_last.
std::vector<std::string> listed_ipv4_addresses(const std::vector<std::string>& resolved);
// Stable: every address not beginning "100." first, then those that do,
// each group in its own order.
void move_private_last(std::vector<std::string>& addresses);

#endif
