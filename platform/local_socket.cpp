#include "platform/local_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
using Clock = std::chrono::steady_clock;

sockaddr_in loopback(uint16_t port) {
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons(port);
	return addr;
}

int remaining_ms(Clock::time_point deadline) {
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
	return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events until the deadline; true when they came.
bool wait_for(int socket, short events, Clock::time_point deadline) {
	for (;;) {
		pollfd p{socket, events, 0};
		const int n = ::poll(&p, 1, remaining_ms(deadline));
		if (n > 0) {
			return true;
		}
		if (n == 0 || errno != EINTR) {
			return false;
		}
	}
}

// The files published and not yet withdrawn, removed when the program ends.
std::mutex published_lock;
std::vector<Published_file>& published() {
	static std::vector<Published_file> files;
	return files;
}

bool same_file(const std::string& path, uint64_t device, uint64_t inode) {
	struct stat st {};
	return ::lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == device &&
	       static_cast<uint64_t>(st.st_ino) == inode;
}

void remove_published_at_exit() {
	std::lock_guard<std::mutex> hold(published_lock);
	for (const Published_file& f : published()) {
		if (same_file(f.path, f.device, f.inode)) {
			::unlink(f.path.c_str());
		}
	}
	published().clear();
}

bool parse_hex(std::string_view text, uint32_t& out) {
	if (text.empty() || text.size() > 8) {
		return false;
	}
	uint32_t v = 0;
	for (const char c : text) {
		int d = 0;
		if (c >= '0' && c <= '9') {
			d = c - '0';
		} else if (c >= 'A' && c <= 'F') {
			d = c - 'A' + 10;
		} else if (c >= 'a' && c <= 'f') {
			d = c - 'a' + 10;
		} else {
			return false;
		}
		v = v << 4 | static_cast<uint32_t>(d);
	}
	out = v;
	return true;
}

// "ADDR:PORT" of a socket table: the address as the kernel prints it (the
// 32-bit words as they lie in memory, in hex), the port in host order.
bool parse_end(std::string_view text, uint32_t& addr, uint16_t& port) {
	const size_t colon = text.find(':');
	if (colon == std::string_view::npos) {
		return false;
	}
	const std::string_view a = text.substr(0, colon);
	uint32_t p = 0;
	if (!parse_hex(text.substr(colon + 1), p) || p > 0xffff) {
		return false;
	}
	port = static_cast<uint16_t>(p);
	if (a.size() == 8) {
		return parse_hex(a, addr);
	}
	if (a.size() != 32) {
		return false;
	}
	// ::ffff:a.b.c.d: zero, zero, the 0xffff marker, then the IPv4 word.
	uint32_t w[4] = {};
	for (int i = 0; i < 4; i++) {
		if (!parse_hex(a.substr(static_cast<size_t>(i) * 8, 8), w[i])) {
			return false;
		}
	}
	if (w[0] != 0 || w[1] != 0 || w[2] != htonl(0xffff)) {
		return false;
	}
	addr = w[3];
	return true;
}

std::string read_whole(const char* path) {
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}
} // namespace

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
	return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) == 0;
}

int socket_error() {
	return errno;
}

int tcp_socket() {
	return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool socket_bind_loopback(int socket, uint16_t port) {
	const sockaddr_in addr = loopback(port);
	return ::bind(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool socket_listen(int socket, int backlog) {
	return ::listen(socket, backlog) == 0;
}

uint16_t socket_local_port(int socket) {
	sockaddr_in addr{};
	socklen_t len = sizeof addr;
	if (::getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) {
		return 0;
	}
	return ntohs(addr.sin_port);
}

bool socket_connect_loopback(int socket, uint16_t port) {
	const sockaddr_in addr = loopback(port);
	int r = 0;
	do {
		r = ::connect(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
	} while (r != 0 && errno == EINTR);
	return r == 0;
}

int socket_wait_readable(int socket, int timeout_ms) {
	if (socket < 0) {
		return -1;
	}
	pollfd p{socket, POLLIN, 0};
	int n = 0;
	do {
		n = ::poll(&p, 1, timeout_ms);
	} while (n < 0 && errno == EINTR);
	if (n < 0) {
		return -1;
	}
	// A hang-up or an error reads as ready: the read then tells which.
	return n > 0 ? 1 : 0;
}

int socket_accept(int socket) {
	if (socket < 0) {
		return -1;
	}
	return ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
}

int socket_writable(int socket) {
	if (socket < 0) {
		return -1;
	}
	pollfd p{socket, POLLOUT, 0};
	int n = 0;
	do {
		n = ::poll(&p, 1, 0);
	} while (n < 0 && errno == EINTR);
	if (n < 0) {
		return -1;
	}
	// A hang-up or an error reads as writable: the send then tells which.
	return n > 0 ? 1 : 0;
}

long socket_peek(int socket, void* data, size_t length) {
	if (socket < 0) {
		return -1;
	}
	return static_cast<long>(::recv(socket, data, length, MSG_PEEK | MSG_DONTWAIT));
}

Read_result socket_receive_all(int socket, void* data, size_t length, int timeout_ms) {
	Read_result r;
	if (socket < 0) {
		r.end = Read_end::failed;
		return r;
	}
	const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
	auto* bytes = static_cast<unsigned char*>(data);
	while (r.got < length) {
		const ssize_t n = ::recv(socket, bytes + r.got, length - r.got, MSG_DONTWAIT);
		if (n > 0) {
			r.got += static_cast<size_t>(n);
			continue;
		}
		if (n == 0) {
			r.end = Read_end::closed;
			return r;
		}
		if (errno == EINTR) {
			continue;
		}
		if (errno != EAGAIN && errno != EWOULDBLOCK) {
			r.end = Read_end::failed;
			return r;
		}
		if (!wait_for(socket, POLLIN, deadline)) {
			r.end = Read_end::timed_out;
			return r;
		}
	}
	return r;
}

bool socket_send_all(int socket, const void* data, size_t length, int timeout_ms) {
	if (socket < 0) {
		return false;
	}
	const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
	const auto* bytes = static_cast<const unsigned char*>(data);
	size_t sent = 0;
	while (sent < length) {
		const ssize_t n = ::send(socket, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n >= 0) {
			sent += static_cast<size_t>(n);
			continue;
		}
		if (errno == EINTR) {
			continue;
		}
		if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(socket, POLLOUT, deadline)) {
			return false;
		}
	}
	return true;
}

long socket_table_owner(std::string_view table, uint32_t local_addr, uint16_t local_port, uint32_t remote_addr,
                        uint16_t remote_port) {
	size_t start = 0;
	while (start < table.size()) {
		size_t end = table.find('\n', start);
		if (end == std::string_view::npos) {
			end = table.size();
		}
		const std::string_view line = table.substr(start, end - start);
		start = end + 1;
		// sl, local end, remote end, state, queues, timer, retransmits, uid.
		std::string_view fields[8];
		size_t count = 0;
		size_t p = 0;
		while (count < 8) {
			while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) {
				++p;
			}
			if (p >= line.size()) {
				break;
			}
			const size_t q = line.find_first_of(" \t", p);
			const size_t stop = q == std::string_view::npos ? line.size() : q;
			fields[count++] = line.substr(p, stop - p);
			p = stop;
		}
		if (count < 8) {
			continue;
		}
		uint32_t la = 0;
		uint32_t ra = 0;
		uint16_t lp = 0;
		uint16_t rp = 0;
		if (!parse_end(fields[1], la, lp) || !parse_end(fields[2], ra, rp)) {
			continue; // the heading, or a line of another form
		}
		if (la != local_addr || lp != local_port || ra != remote_addr || rp != remote_port) {
			continue;
		}
		const std::string_view uid = fields[7];
		long value = 0;
		if (uid.empty() || uid.size() > 10) {
			return -1;
		}
		for (const char c : uid) {
			if (c < '0' || c > '9') {
				return -1;
			}
			value = value * 10 + (c - '0');
		}
		return value;
	}
	return -1;
}

bool peer_is_current_user(int socket) {
#ifdef __linux__
	sockaddr_in mine{};
	sockaddr_in peer{};
	socklen_t mine_len = sizeof mine;
	socklen_t peer_len = sizeof peer;
	if (::getsockname(socket, reinterpret_cast<sockaddr*>(&mine), &mine_len) != 0 ||
	    ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 || mine.sin_family != AF_INET ||
	    peer.sin_family != AF_INET) {
		return false;
	}
	// The peer's socket has our end as its remote end.
	for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
		const long owner = socket_table_owner(read_whole(table), peer.sin_addr.s_addr, ntohs(peer.sin_port),
		                                      mine.sin_addr.s_addr, ntohs(mine.sin_port));
		if (owner >= 0) {
			return static_cast<uid_t>(owner) == ::getuid();
		}
	}
	return false;
#else
	(void)socket;
	return true;
#endif
}

bool publish_port_file(const std::string& path, uint16_t port, Published_file& out) {
	out = Published_file{};
	struct stat st {};
	if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::getuid()) {
		return false;
	}
	std::string temp = path + ".XXXXXX";
	const int fd = ::mkstemp(temp.data());
	if (fd < 0) {
		return false;
	}
	const unsigned char bytes[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port & 0xff)};
	bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, bytes, 2) == 2 && ::fstat(fd, &st) == 0;
	ok = ::close(fd) == 0 && ok;
	// rename replaces a link at the path itself, never what it points to.
	if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
		::unlink(temp.c_str());
		return false;
	}
	out.path = path;
	out.device = static_cast<uint64_t>(st.st_dev);
	out.inode = static_cast<uint64_t>(st.st_ino);
	out.open = true;
	// The list is made before the handler is registered: exit destroys
	// statics and runs handlers in the reverse order of their making, so
	// the handler then still finds the list alive.
	std::lock_guard<std::mutex> hold(published_lock);
	std::vector<Published_file>& list = published();
	static const bool registered = std::atexit(remove_published_at_exit) == 0;
	(void)registered;
	list.push_back(out);
	return true;
}

void withdraw_port_file(Published_file& file) {
	if (!file.open) {
		return;
	}
	if (same_file(file.path, file.device, file.inode)) {
		::unlink(file.path.c_str());
	}
	{
		std::lock_guard<std::mutex> hold(published_lock);
		std::vector<Published_file>& list = published();
		for (auto it = list.begin(); it != list.end(); ++it) {
			if (it->path == file.path && it->inode == file.inode && it->device == file.device) {
				list.erase(it);
				break;
			}
		}
	}
	file = Published_file{};
}

int read_port_file(const std::string& path, uint16_t& port) {
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		return -1;
	}
	unsigned char bytes[2] = {};
	int got = 0;
	while (got < 2) {
		const ssize_t n = ::read(fd, bytes + got, static_cast<size_t>(2 - got));
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n <= 0) {
			break;
		}
		got += static_cast<int>(n);
	}
	::close(fd);
	if (got == 2) {
		port = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
	}
	return got;
}
} // namespace platform
