#include "platform/local_socket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {
long socket_send(int socket, const void* data, size_t length) {
	if (socket < 0) {
		return -1;
	}
	return static_cast<long>(::send(socket, data, length, MSG_NOSIGNAL));
}

long socket_receive(int socket, void* data, size_t length) {
	if (socket < 0) {
		return -1;
	}
	return static_cast<long>(::recv(socket, data, length, 0));
}

void socket_close(int socket) {
	if (socket >= 0) {
		::close(socket);
	}
}

bool socket_pair(int sockets[2]) {
	return ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) == 0;
}
} // namespace platform
