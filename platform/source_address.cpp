/*
 * Binds a socket to a chosen IPv4 address and turns a connected peer's address into text; both
 * report failure through the return value, false or an empty string, and neither closes the
 * socket.
 */
#include "platform/source_address.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {
bool socket_bind_ipv4(int socket, const std::string& address, uint16_t port) {
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_port = htons(port);
	if (socket < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
		return false;
	}
	return ::bind(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

std::string socket_peer_address(int socket) {
	sockaddr_storage addr{};
	socklen_t len = sizeof addr;
	if (socket < 0 || ::getpeername(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
		return {};
	}
	char text[INET6_ADDRSTRLEN] = {};
	if (addr.ss_family == AF_INET) {
		const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addr);
		return ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr ? std::string(text) : std::string();
	}
	if (addr.ss_family != AF_INET6) {
		return {};
	}
	const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
	if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
		in_addr v4{};
		// The sixteen bytes of a mapped address end with the four IPv4 ones, offsets 12 to 15,
		// already in the network order that in_addr holds, so no swap is needed.
		std::memcpy(&v4, v6->sin6_addr.s6_addr + 12, sizeof v4);
		return ::inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr ? std::string(text) : std::string();
	}
	return ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) != nullptr ? std::string(text) : std::string();
}
} // namespace platform
