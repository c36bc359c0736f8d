#ifndef LNTF_PLATFORM_LOCAL_SOCKET_H
#define LNTF_PLATFORM_LOCAL_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The socket calls of the map-editor link, on the platform's own sockets:
// TCP on the IPv4 loopback address only. Handles are small non-negative
// numbers; -1 is none. Nothing here raises a signal when a peer has gone.
namespace platform {
// Hands the bytes to the socket in one call; answers how many it took, -1
// on an error. A peer that has gone never stops the program.
long socket_send(int socket, const void* data, size_t length);
// At most length bytes; 0 when the peer closed, -1 on an error.
long socket_receive(int socket, void* data, size_t length);
void socket_close(int socket);
// Two connected local sockets, for a link within one process.
bool socket_pair(int sockets[2]);

// The last socket call's error code (errno).
int socket_error();
// A TCP stream socket, or -1.
int tcp_socket();
// Binds to 127.0.0.1 at the port (0: the system picks one).
bool socket_bind_loopback(int socket, uint16_t port);
bool socket_listen(int socket, int backlog);
// The port of the bound address in host order; 0 when it cannot be read.
uint16_t socket_local_port(int socket);
// Connects to 127.0.0.1 at the port (host order).
bool socket_connect_loopback(int socket, uint16_t port);

// Waits at most timeout_ms (0: only looks) until the socket can be read or
// accepted from: 1 ready, 0 not, -1 an error.
int socket_wait_readable(int socket, int timeout_ms);
// Whether a send could hand bytes over now without waiting: 1 yes, 0 not
// (the peer has not read what it was sent), -1 an error. Only looks.
int socket_writable(int socket);
// The accepted connection, or -1.
int socket_accept(int socket);
// At most length bytes left in the stream; as socket_receive otherwise.
long socket_peek(int socket, void* data, size_t length);

// How a whole-buffer read ended.
enum class Read_end { complete, closed, timed_out, failed };
struct Read_result {
	size_t got = 0;
	Read_end end = Read_end::complete;
};
// Reads exactly length bytes, waiting for them at most timeout_ms in all
// (what has already arrived is taken even with 0).
Read_result socket_receive_all(int socket, void* data, size_t length, int timeout_ms);
// Hands over every byte within timeout_ms in all; false when the socket
// took fewer by then or failed. Never blocks past the limit.
bool socket_send_all(int socket, const void* data, size_t length, int timeout_ms);

// Whether the program at the other end of a connected loopback socket runs
// as this process's user. On Linux the kernel's socket table tells the
// owner of the peer's socket; elsewhere the loopback address is all there
// is, and every peer is taken.
bool peer_is_current_user(int socket);
// Reads a socket table in the form of /proc/net/tcp or /proc/net/tcp6: the
// owner (uid) of the socket whose local end is local_addr:local_port and
// whose remote end is remote_addr:remote_port, -1 when no line has them.
// Addresses are IPv4 as they lie in memory (network order); an IPv6 table
// matches them in their IPv4-mapped form. Ports are in host order.
long socket_table_owner(std::string_view table, uint32_t local_addr, uint16_t local_port, uint32_t remote_addr,
                        uint16_t remote_port);

// The port file of a listener: the port's two bytes, high byte first, in a
// file of mode 0600 that only this user can read. The file comes in whole
// through a temporary and a rename, so a link planted at the path is
// replaced, never followed; a file there that another user owns is left
// alone and nothing is published. It is removed at withdraw and, when still
// published, when the program exits.
struct Published_file {
	std::string path;
	uint64_t device = 0;
	uint64_t inode = 0;
	bool open = false;
};
bool publish_port_file(const std::string& path, uint16_t port, Published_file& out);
// Removes the file when it is still the one published (a newer one written
// by another program meanwhile stays).
void withdraw_port_file(Published_file& file);
// The first two bytes of the file: -1 when it cannot be opened, else how
// many bytes were read (the port is good only with 2).
int read_port_file(const std::string& path, uint16_t& port);

// The sockets of the co-op link: any address, IPv6 and IPv4, never blocking
// once made. Sends go through socket_send, so a peer that has gone is a
// failed send, not a signal.

// Starts the socket layer for this run; answers whether it runs. A second
// call finds it running. The layer is stopped when the program exits.
bool sockets_start();
// How many times the layer was started and its stop registered for the
// exit (1 once it runs, however often sockets_start was called).
int sockets_start_count();
// Switches the socket between waiting and never waiting in its calls.
bool socket_set_nonblocking(int socket, bool on);
// Sends each small write at once rather than gathering them (TCP_NODELAY).
bool socket_set_nodelay(int socket);
// Whether the error code of a failed call means only "not now": nothing to
// read, no room to send, nobody waiting to be accepted, or interrupted.
bool socket_would_block(int error);

// How a listen or a connect by name ended.
enum class Link_end { ok, unresolved, failed };
struct Listen_result {
	int socket = -1;
	Link_end end = Link_end::failed;
	// The socket takes IPv4 as well as IPv6 connections (one dual-stack
	// socket); false for an IPv4 socket.
	bool dual_stack = false;
};
// Listens on every address of this machine at the port (0: the system
// picks one): an IPv6 socket that also takes IPv4 where the system allows
// it, else an IPv4 one. The socket never blocks.
Listen_result socket_listen_any(int port, int backlog);
// The port of a listening or connected socket of either family in host
// order; 0 when it cannot be read.
uint16_t socket_port(int socket);
struct Connect_result {
	int socket = -1;
	Link_end end = Link_end::failed;
};
enum class Address_family { any, ipv4 };
// Connects to the host (a name or an address) at the port, trying each of
// its addresses of the family for at most time_limit_ms. The socket never
// blocks.
Connect_result socket_connect_bounded(const std::string& host, int port, int time_limit_ms,
                                      Address_family family = Address_family::any);
// Makes the socket wait in its calls again, each receive and send at most
// timeout_ms (then it fails as would-block).
bool socket_set_blocking_timeouts(int socket, int timeout_ms);
// The IPv4 addresses this machine's name resolves to, as dotted text, in
// the order the resolver gives them (loopback and repeats included).
std::vector<std::string> host_name_ipv4_addresses();
} // namespace platform

#endif
