#ifndef LNTF_PLATFORM_LOCAL_SOCKET_H
#define LNTF_PLATFORM_LOCAL_SOCKET_H

#include <cstddef>

// The socket calls of the map-editor link, on the platform's own sockets.
// Handles are small non-negative numbers; -1 is none.
namespace platform {
// Hands the bytes to the socket in one call; answers how many it took, -1
// on an error. A peer that has gone never stops the program.
long socket_send(int socket, const void* data, size_t length);
// At most length bytes; 0 when the peer closed, -1 on an error.
long socket_receive(int socket, void* data, size_t length);
void socket_close(int socket);
// Two connected local sockets, for a link within one process.
bool socket_pair(int sockets[2]);
} // namespace platform

#endif
