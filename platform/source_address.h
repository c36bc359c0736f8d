#ifndef LNTF_PLATFORM_SOURCE_ADDRESS_H
#define LNTF_PLATFORM_SOURCE_ADDRESS_H

#include <cstdint>
#include <string>

// Where a TCP link comes from, on the platform's own sockets. A host tells
// links apart by the address they come from, and a test's client picks its
// own (any of 127.0.0.0/8 is this machine) to stand for another computer.
namespace platform {
// Binds the socket to the IPv4 address given in dotted form, at the port
// (0: the system picks one). False on a malformed address or a bind error.
bool socket_bind_ipv4(int socket, const std::string& address, uint16_t port);
// The address of the other end of a connected socket as text: dotted for
// IPv4 (also when it arrived IPv4-mapped on an IPv6 socket), else the IPv6
// form. Empty when it cannot be read.
std::string socket_peer_address(int socket);
} // namespace platform

#endif
