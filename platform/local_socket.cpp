/*
 * Wraps POSIX sockets for two kinds of link: IPv4 loopback calls, and listening or connecting by
 * name over IPv6 and IPv4. The whole-buffer transfers and the bounded connect share one pattern:
 * try the call without blocking, then poll until a steady-clock deadline. A port is announced
 * through a two-byte file whose device and inode numbers are kept, so that withdrawing it, or the
 * exit handler, removes that file and not a successor. The list of such files is shared under
 * published_lock, and the layer's start state under layer_lock.
 */
#include "platform/local_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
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

// A passed deadline gives 0 and not a negative number, because poll takes a negative timeout as
// "wait forever". The cast rounds down, so half a millisecond left also counts as 0.
int remaining_ms(Clock::time_point deadline) {
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
	return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events until the deadline; true when they came.
bool wait_for(int socket, short events, Clock::time_point deadline) {
	// The time left is worked out again on each round, so a run of signals cannot stretch the wait
	// past the deadline.
	for (;;) {
		pollfd p{socket, events, 0};
		const int n = ::poll(&p, 1, remaining_ms(deadline));
		// Hang-ups and errors end the wait here too, since poll reports them unasked. The caller's
		// next socket call finds out which it was.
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
// Built on the first call, which is how publish_port_file fixes its place in the order of
// destruction. Callers hold published_lock while they use the reference.
std::vector<Published_file>& published() {
	static std::vector<Published_file> files;
	return files;
}

// Device and inode together identify a file while it exists; the path alone does not. lstat judges
// a link as itself, and a path that is gone simply does not match.
bool same_file(const std::string& path, uint64_t device, uint64_t inode) {
	struct stat st {};
	return ::lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == device &&
	       static_cast<uint64_t>(st.st_ino) == inode;
}

// The identity is checked again for each entry, since another program may have put its own file at
// the path after ours was published.
void remove_published_at_exit() {
	std::lock_guard<std::mutex> hold(published_lock);
	for (const Published_file& f : published()) {
		if (same_file(f.path, f.device, f.inode)) {
			::unlink(f.path.c_str());
		}
	}
	published().clear();
}

// Eight digits fill 32 bits exactly, so the shift never drops one. "1F90" builds up as 1, 31, 505,
// 8080. `out` is written only when the whole text is good.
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
	// On a little-endian machine "0100007F:1F90" gives the word 0x0100007F, which equals
	// htonl(INADDR_LOOPBACK) there, and port 8080. The port is stored before the address is
	// checked, so both outputs count only when the answer is true.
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
	// The table prints words as they lie in memory, so a little-endian machine shows the marker as
	// FFFF0000, which is what htonl(0xffff) yields there. Other IPv6 addresses are turned down
	// because no IPv4 end can equal them.
	if (w[0] != 0 || w[1] != 0 || w[2] != htonl(0xffff)) {
		return false;
	}
	addr = w[3];
	return true;
}

// Reads to the end of the stream without asking for a size first, because files under /proc report
// a size of 0. A file that cannot be opened gives an empty string, in which no table line will
// match.
std::string read_whole(const char* path) {
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}
} // namespace

// MSG_NOSIGNAL turns a send to a vanished peer into an EPIPE error; without it SIGPIPE would by
// default end the process.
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

// Must be asked right after the failed call, before another library call can overwrite errno.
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

// Handles IPv4 sockets only and gives 0 for an IPv6 one; socket_port reads both families.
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
	// Close-on-exec is set within the accept itself, so a child started by another thread at that
	// moment cannot inherit the connection. On Linux the new socket does not take over the
	// listener's non-blocking mode.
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

// The bytes stay queued for the next receive. With nothing there it answers -1 at once, even on a
// blocking socket, and socket_would_block tells that case from a real error.
long socket_peek(int socket, void* data, size_t length) {
	if (socket < 0) {
		return -1;
	}
	return static_cast<long>(::recv(socket, data, length, MSG_PEEK | MSG_DONTWAIT));
}

// `got` is right for every way of ending: if 10 bytes are wanted and the peer closes after 4, the
// result is got 4 with Read_end::closed, and those 4 are in the buffer. A length of 0 completes
// without a read.
Read_result socket_receive_all(int socket, void* data, size_t length, int timeout_ms) {
	Read_result r;
	if (socket < 0) {
		r.end = Read_end::failed;
		return r;
	}
	const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
	auto* bytes = static_cast<unsigned char*>(data);
	while (r.got < length) {
		// Receiving comes before polling, which is why a timeout of 0 still collects what has
		// arrived. MSG_DONTWAIT keeps the deadline in force on a blocking socket as well.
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

// After false an unknown part of the data may already be with the socket, and the count is not
// reported. Sending the same buffer again on that stream could therefore repeat bytes.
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
		// Set before the parsing, so each `continue` below moves on to the next line. After a last
		// line without a newline it lies past the table's end and stops the loop.
		start = end + 1;
		// sl, local end, remote end, state, queues, timer, retransmits, uid.
		std::string_view fields[8];
		size_t count = 0;
		size_t p = 0;
		// Splits at runs of blanks, since the kernel pads its columns. Only the first eight fields
		// are cut out, as the uid is the eighth.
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
		// Ten digits hold the largest 32-bit uid, 4294967295. A matching line with a uid in
		// another form ends the search with -1; later lines are not tried.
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

// On Linux a failed address query, a family other than IPv4 or a peer found in neither table all
// answer false, so an unknown owner is refused.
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
		// The peer's own entry is wanted, so its address goes in as the local end. The second
		// table is needed when the peer opened an IPv6 socket, whose entry carries the IPv4
		// address in mapped form.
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

// `out` is cleared first and filled only after the rename, so after false it holds nothing to
// withdraw.
bool publish_port_file(const std::string& path, uint16_t port, Published_file& out) {
	out = Published_file{};
	struct stat st {};
	if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::getuid()) {
		return false;
	}
	// The temporary lies beside the target, which keeps the rename within one file system, where
	// it replaces the path in a single step. Readers never see a half-written port.
	std::string temp = path + ".XXXXXX";
	const int fd = ::mkstemp(temp.data());
	if (fd < 0) {
		return false;
	}
	// Shifts fix the byte order whatever the machine: port 8080 is 0x1F90 and is stored as 1F, 90.
	// read_port_file puts them together the same way.
	const unsigned char bytes[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port & 0xff)};
	// The identity is taken from the temporary, because a rename keeps the inode: it is also that
	// of the published file.
	bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, bytes, 2) == 2 && ::fstat(fd, &st) == 0;
	// close stands first in the expression so that it runs even when an earlier step failed;
	// otherwise the descriptor would leak.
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
	// A static's initializer runs once, so one exit handler serves however many files are
	// published.
	static const bool registered = std::atexit(remove_published_at_exit) == 0;
	(void)registered;
	list.push_back(out);
	return true;
}

// The record is reset at the end, so a second call with it finds `open` false and does nothing.
// The list entry goes even when the file on disk was replaced, as it is no longer ours to remove.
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

// `port` changes only when both bytes were read, so a caller's earlier value survives other
// answers. An empty file gives 0, which differs from the -1 of a file that cannot be opened.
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

namespace {
// The socket layer's run state; POSIX sockets need no start of their own,
// but the layer keeps the once-per-run start and the stop at exit that its
// callers count on.
std::mutex layer_lock;
bool layer_started = false;
int layer_starts = 0;

void stop_layer_at_exit() {
	std::lock_guard<std::mutex> hold(layer_lock);
	layer_started = false;
}

// getaddrinfo's list, released when it goes out of scope.
struct Address_list {
	// Filled by getaddrinfo through its address. This object owns the nodes, so pointers into the
	// list must not outlive it.
	addrinfo* first = nullptr;
	~Address_list() {
		if (first != nullptr) {
			::freeaddrinfo(first);
		}
	}
};

bool valid_port(int port, bool zero_allowed) {
	return port <= 0xffff && (port > 0 || (zero_allowed && port == 0));
}

bool set_int_option(int socket, int level, int name, int value) {
	return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}
} // namespace

// When the handler cannot be registered the state stays untouched, so a later call can try again.
bool sockets_start() {
	std::lock_guard<std::mutex> hold(layer_lock);
	if (layer_started) {
		return true;
	}
	// Registered only with the first start: a stop that ran at exit is not
	// followed by another start.
	if (layer_starts == 0 && std::atexit(stop_layer_at_exit) != 0) {
		return false;
	}
	layer_started = true;
	++layer_starts;
	return true;
}

int sockets_start_count() {
	std::lock_guard<std::mutex> hold(layer_lock);
	return layer_starts;
}

bool socket_set_nonblocking(int socket, bool on) {
	// The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
	// alone would clear the others.
	const int flags = ::fcntl(socket, F_GETFL);
	if (flags < 0) {
		return false;
	}
	const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
	return wanted == flags || ::fcntl(socket, F_SETFL, wanted) == 0;
}

bool socket_set_nodelay(int socket) {
	return set_int_option(socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

// EINPROGRESS is what a non-blocking connect reports while it is under way. EAGAIN and EWOULDBLOCK
// are both named because POSIX lets them differ.
bool socket_would_block(int error) {
	return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == EINPROGRESS;
}

// A bad port or a failed lookup ends as unresolved. The default, failed, remains when addresses
// were found but none could be listened on.
Listen_result socket_listen_any(int port, int backlog) {
	Listen_result result;
	if (!valid_port(port, true)) {
		result.end = Link_end::unresolved;
		return result;
	}
	addrinfo hints{};
	// With no host name given, AI_PASSIVE makes the resolver return the wildcard addresses;
	// without it they would be loopback ones.
	hints.ai_flags = AI_PASSIVE;
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	Address_list list;
	const std::string service = std::to_string(port);
	if (::getaddrinfo(nullptr, service.c_str(), &hints, &list.first) != 0) {
		result.end = Link_end::unresolved;
		return result;
	}
	// IPv6 first: one dual-stack socket serves both families.
	for (const bool six : {true, false}) {
		for (const addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
			if ((a->ai_family == AF_INET6) != six) {
				continue;
			}
			// Each candidate gets a socket of its own, closed if a later step fails, so only the
			// returned one stays open.
			const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
			if (s < 0) {
				continue;
			}
			(void)set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1);
			// IPV6_V6ONLY is cleared explicitly because its default is a system setting. An IPv6
			// socket that refuses this is dropped, which is what makes dual_stack true for each
			// IPv6 result.
			if ((six && !set_int_option(s, IPPROTO_IPV6, IPV6_V6ONLY, 0)) ||
			    ::bind(s, a->ai_addr, a->ai_addrlen) != 0 || ::listen(s, backlog) != 0 ||
			    !socket_set_nonblocking(s, true)) {
				::close(s);
				continue;
			}
			result.socket = s;
			result.end = Link_end::ok;
			result.dual_stack = six;
			return result;
		}
	}
	return result;
}

// sockaddr_storage has room for either family, and ss_family then tells which structure holds the
// port.
uint16_t socket_port(int socket) {
	sockaddr_storage addr{};
	socklen_t len = sizeof addr;
	if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
		return 0;
	}
	if (addr.ss_family == AF_INET) {
		return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
	}
	if (addr.ss_family == AF_INET6) {
		return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
	}
	return 0;
}

// The limit covers neither the name lookup nor the sum of the attempts: three silent addresses at
// 2000 ms each can take about 6 seconds. A limit below 0 counts as 0.
Connect_result socket_connect_bounded(const std::string& host, int port, int time_limit_ms, Address_family family) {
	Connect_result result;
	if (!valid_port(port, false)) {
		result.end = Link_end::unresolved;
		return result;
	}
	addrinfo hints{};
	hints.ai_family = family == Address_family::ipv4 ? AF_INET : AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	Address_list list;
	const std::string service = std::to_string(port);
	if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list.first) != 0) {
		result.end = Link_end::unresolved;
		return result;
	}
	const int limit = time_limit_ms > 0 ? time_limit_ms : 0;
	for (const addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
		const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
		if (s < 0) {
			continue;
		}
		if (!socket_set_nonblocking(s, true)) {
			::close(s);
			continue;
		}
		bool connected = ::connect(s, a->ai_addr, a->ai_addrlen) == 0;
		// Both codes mean the attempt goes on in the background, so it is waited for and not
		// started again.
		if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
			// Each address has the whole limit, counted from its own start.
			const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
			int error = 0;
			socklen_t len = sizeof error;
			// Writable means only that the attempt has ended; a refused connection polls the same
			// way. SO_ERROR then holds the outcome, with 0 for success.
			connected = wait_for(s, POLLOUT, deadline) &&
			            ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
		}
		if (connected) {
			result.socket = s;
			result.end = Link_end::ok;
			return result;
		}
		::close(s);
	}
	return result;
}

bool socket_set_blocking_timeouts(int socket, int timeout_ms) {
	timeval limit{};
	// A zero timeval would mean no limit at all, so 1 ms is the least. 2500 ms becomes 2 seconds
	// and 500000 microseconds.
	const int ms = timeout_ms > 0 ? timeout_ms : 1;
	limit.tv_sec = ms / 1000;
	limit.tv_usec = (ms % 1000) * 1000;
	// Non-blocking mode has to go first, since the kernel applies these timeouts only to calls
	// that wait.
	return socket_set_nonblocking(socket, false) &&
	       ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
	       ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

std::vector<std::string> host_name_ipv4_addresses() {
	std::vector<std::string> found;
	char name[256] = {};
	// One byte is held back so that the zeroed buffer still ends the text if the name is cut off.
	if (::gethostname(name, sizeof name - 1) != 0) {
		return found;
	}
	addrinfo hints{};
	hints.ai_family = AF_INET;
	// Asking for one socket type keeps the resolver from listing each address once per type.
	hints.ai_socktype = SOCK_STREAM;
	Address_list list;
	if (::getaddrinfo(name, nullptr, &hints, &list.first) != 0) {
		return found;
	}
	for (const addrinfo* a = list.first; a != nullptr; a = a->ai_next) {
		if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) {
			continue;
		}
		char text[INET_ADDRSTRLEN] = {};
		const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
		if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
			found.emplace_back(text);
		}
	}
	return found;
}
} // namespace platform
