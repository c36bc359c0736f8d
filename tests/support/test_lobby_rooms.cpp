/*
 * Plays a lobby's room protocol in JSON: it gives hosts a code, lets guests join by it and passes
 * signals between them, with faults a test can ask for. Lobby_room_logic does no I/O; it takes
 * numbered connections and returns a list of outputs, each addressed to one. Two front ends carry
 * them out: Scripted_lobby_rooms inside a Test_lobby, and Test_lobby_rooms with its own server
 * thread. Both must report each opened, message and closed event, or the room tables go stale. The
 * rest are local helpers: a silent port, a TURN server process and free port numbers.
 */
#include "support/test_lobby_rooms.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <deque>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {
using nlohmann::json;
}

Lobby_room_logic::Lobby_room_logic(std::string ice_json, Room_faults faults)
    : ice_json_(std::move(ice_json)), faults_(std::move(faults)) {}

void Lobby_room_logic::send(std::vector<Room_output>& out, int connection, const std::string& text) const {
	// With this fault each text is preceded by a broken JSON text and a binary message, which the
	// client has to get past.
	if (faults_.junk_first) {
		out.push_back({connection, Room_output::Kind::text, "{\"type\": \"code\", oops"});
		// The length is given because the zero byte in the middle would otherwise end the string.
		out.push_back({connection, Room_output::Kind::binary, std::string("\x7b\x00\x7d", 3)});
	}
	out.push_back({connection, Room_output::Kind::text, text});
}

std::vector<Room_output> Lobby_room_logic::opened(int connection, const std::string& path) {
	std::vector<Room_output> out;
	// Left null when no ICE setting was given; the "ice" field is then omitted from the replies.
	json ice = ice_json_.empty() ? json() : json::parse(ice_json_);
	if (path == "/host") {
		if (faults_.host == Room_faults::Host::close_before_code) {
			out.push_back({connection, Room_output::Kind::close, {}});
			return out;
		}
		const std::string code =
		    faults_.host == Room_faults::Host::bad_code ? std::to_string(next_room_++) : "WOLF-" + std::to_string(next_room_++);
		// The room is entered before the faults below, so it is open and can be joined even when
		// the host is sent an error first.
		rooms_[code].host = connection;
		host_room_[connection] = code;
		if (faults_.host == Room_faults::Host::error_first) {
			send(out, connection, json{{"type", "error"}, {"message", faults_.error_text}}.dump());
		}
		json message{{"type", "code"}, {"code", code}};
		if (!ice.is_null()) message["ice"] = ice;
		send(out, connection, message.dump());
		if (faults_.host == Room_faults::Host::close_after_code) {
			out.push_back({connection, Room_output::Kind::close, {}});
		}
		return out;
	}
	if (path.rfind("/join/", 0) == 0) {
		// Drops the six characters of "/join/": "/join/WOLF-7" looks up "WOLF-7". The rest must
		// match a code exactly.
		const std::string code = path.substr(6);
		const auto room = rooms_.find(code);
		if (room == rooms_.end()) {
			send(out, connection, json{{"type", "error"}, {"message", "No room has the code " + code + "."}}.dump());
			out.push_back({connection, Room_output::Kind::close, {}});
			return out;
		}
		// This fault and the next return before the guest is registered, so the host hears nothing
		// of it and the connection stays open.
		if (faults_.error_on_join) {
			send(out, connection, json{{"type", "error"}, {"message", faults_.error_text}}.dump());
			return out;
		}
		if (faults_.close_room_on_join) {
			send(out, connection, json{{"type", "closed"}}.dump());
			return out;
		}
		const int id = next_guest_++;
		// The two tables mirror each other: the room finds a connection by guest id, guest_of_
		// finds the room and id by connection. closed() has to keep them in step.
		room->second.guests[id] = connection;
		guest_of_[connection] = {code, id};
		// The host is told of the guest even under never_join, where only the guest's own reply is
		// held back.
		send(out, room->second.host, json{{"type", "guest"}, {"id", id}}.dump());
		if (!faults_.never_join) {
			json joined{{"type", "joined"}, {"id", id}};
			if (!ice.is_null()) joined["ice"] = ice;
			send(out, connection, joined.dump());
		}
		return out;
	}
	out.push_back({connection, Room_output::Kind::close, {}});
	return out;
}

std::vector<Room_output> Lobby_room_logic::message(int connection, const std::string& text) {
	std::vector<Room_output> out;
	// Recorded before parsing, so a test also sees messages that are ignored below.
	received_.emplace_back(connection, text);
	// With exceptions off, bad JSON gives a discarded value, which is not an object and so falls
	// out at the next check.
	const json value = json::parse(text, nullptr, false);
	if (!value.is_object() || !value.contains("type") || !value["type"].is_string()) {
		return out;
	}
	const std::string type = value["type"];
	if (const auto host = host_room_.find(connection); host != host_room_.end()) {
		if (type == "keepalive") {
			++keepalives_;
		} else if (type == "signal" && value.contains("to") && value["to"].is_number_integer()) {
			// The room is there as long as the host's entry is, since closed() removes both
			// together.
			const Room& room = rooms_[host->second];
			const auto guest = room.guests.find(value["to"].get<int>());
			if (guest != room.guests.end()) {
				// A host's {"type":"signal","to":3,"data":X} reaches guest 3 as
				// {"type":"signal","data":X}; an id not in the room is dropped. In the other
				// direction "from" carries the guest's id. Missing data is passed on as null.
				send(out, guest->second, json{{"type", "signal"}, {"data", value.value("data", json())}}.dump());
			}
		}
	} else if (const auto guest = guest_of_.find(connection); guest != guest_of_.end()) {
		if (type == "signal") {
			const auto room = rooms_.find(guest->second.first);
			if (room != rooms_.end()) {
				send(out, room->second.host,
				     json{{"type", "signal"}, {"from", guest->second.second}, {"data", value.value("data", json())}}.dump());
			}
		}
	}
	return out;
}

std::vector<Room_output> Lobby_room_logic::closed(int connection) {
	std::vector<Room_output> out;
	if (const auto host = host_room_.find(connection); host != host_room_.end()) {
		const auto room = rooms_.find(host->second);
		if (room != rooms_.end()) {
			for (const auto& [id, guest] : room->second.guests) {
				send(out, guest, json{{"type", "closed"}}.dump());
				// Once forgotten, the guest's later messages go nowhere, and its own closing sends
				// no "left".
				guest_of_.erase(guest);
			}
			rooms_.erase(room);
		}
		host_room_.erase(host);
	} else if (const auto guest = guest_of_.find(connection); guest != guest_of_.end()) {
		const auto room = rooms_.find(guest->second.first);
		if (room != rooms_.end()) {
			room->second.guests.erase(guest->second.second);
			send(out, room->second.host, json{{"type", "left"}, {"id", guest->second.second}}.dump());
		}
		guest_of_.erase(guest);
	}
	return out;
}

std::string Lobby_room_logic::code_of(int host_connection) const {
	const auto it = host_room_.find(host_connection);
	return it == host_room_.end() ? std::string() : it->second;
}

Scripted_lobby_rooms::Scripted_lobby_rooms(Room_faults faults, std::string ice_json)
    : logic_(std::move(ice_json), std::move(faults)) {}

// Compares the whole target, so "/host?x=1" is refused while anything after "/join/" is taken.
bool Scripted_lobby_rooms::wants(const std::string& path) {
	return path == "/host" || path.rfind("/join/", 0) == 0;
}

void Scripted_lobby_rooms::opened(std::shared_ptr<Lobby_socket> socket, const std::string& path, bool) {
	const int id = next_++;
	sockets_[id] = socket;
	// The callbacks point back to this object, so it has to outlive the sockets that carry them.
	socket->on_message = [this, id](const std::string& text) { dispatch(logic_.message(id, text)); };
	socket->on_closed = [this, id] {
		// Removed first, so that nothing is sent to the socket that has just ended.
		sockets_.erase(id);
		dispatch(logic_.closed(id));
	};
	dispatch(logic_.opened(id, path));
}

void Scripted_lobby_rooms::dispatch(const std::vector<Room_output>& outs) {
	for (const Room_output& out : outs) {
		const auto it = sockets_.find(out.connection);
		// The table does not own its sockets; one already gone is skipped.
		const std::shared_ptr<Lobby_socket> socket = it == sockets_.end() ? nullptr : it->second.lock();
		if (!socket) continue;
		// Lobby_socket sends text only, so binary outputs are left out here.
		if (out.kind == Room_output::Kind::text) socket->send(out.data);
		else if (out.kind == Room_output::Kind::close) socket->close();
	}
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The server behind Test_lobby_rooms. One thread runs its event loop and owns the sessions; the
// logic is also read from the test's thread, so it is reached under the mutex.
struct Test_lobby_rooms::Server : std::enable_shared_from_this<Test_lobby_rooms::Server> {
	struct Session : std::enable_shared_from_this<Session> {
		Session(Server& server, tcp::socket socket, int id) : server(server), ws(std::move(socket)), id(id) {}
		Server& server;
		websocket::stream<beast::tcp_stream> ws;
		int id;
		beast::flat_buffer buffer;
		http::request<http::string_body> request;
		std::deque<Room_output> queue;
		bool writing = false;
		bool ended = false;

		void start() {
			auto self = shared_from_this();
			// Reads the upgrade request from the TCP stream under the WebSocket, so that its path
			// can be handed to the logic once the handshake is done.
			http::async_read(ws.next_layer(), buffer, request, [self](beast::error_code ec, size_t) {
				if (ec) return self->end();
				self->ws.async_accept(self->request, [self](beast::error_code ec2) {
					if (ec2) return self->end();
					self->server.dispatch(self->server.logic_call([&](Lobby_room_logic& l) {
						return l.opened(self->id, std::string(self->request.target()));
					}));
					self->read();
				});
			});
		}
		void read() {
			auto self = shared_from_this();
			ws.async_read(buffer, [self](beast::error_code ec, size_t) {
				if (ec) return self->end();
				const std::string text = beast::buffers_to_string(self->buffer.data());
				self->buffer.consume(self->buffer.size());
				self->server.dispatch(self->server.logic_call([&](Lobby_room_logic& l) { return l.message(self->id, text); }));
				self->read();
			});
		}
		void push(Room_output out) {
			if (ended) return;
			// Closes are queued like messages, so the text ahead of one leaves first.
			queue.push_back(std::move(out));
			write_next();
		}
		void write_next() {
			if (writing || queue.empty() || ended) return;
			writing = true;
			auto self = shared_from_this();
			// Stays valid while the write runs: push_back on a deque does not move its elements,
			// and the entry is popped only in the handler.
			Room_output& out = queue.front();
			if (out.kind == Room_output::Kind::close) {
				ws.async_close(websocket::close_code::normal, [self](beast::error_code) {
					self->writing = false;
					self->end();
				});
				return;
			}
			ws.binary(out.kind == Room_output::Kind::binary);
			ws.async_write(asio::buffer(out.data), [self](beast::error_code ec, size_t) {
				self->writing = false;
				if (!self->queue.empty()) self->queue.pop_front();
				if (ec) return self->end();
				self->write_next();
			});
		}
		void end() {
			if (ended) return;
			// Closing the socket makes the other pending operations fail and call end() again;
			// this flag makes those calls do nothing.
			ended = true;
			beast::error_code ignored;
			ws.next_layer().socket().close(ignored);
			// Taken out before the logic is told, so its outputs reach only the other connections.
			// The handler that called end() still holds this session.
			server.sessions.erase(id);
			server.dispatch(server.logic_call([&](Lobby_room_logic& l) { return l.closed(id); }));
		}
	};

	Server(Room_faults faults, std::string ice) : logic(std::move(ice), std::move(faults)) {}

	// Returns the outputs with the mutex already released, so dispatch() runs without it.
	template <class F> std::vector<Room_output> logic_call(F&& f) {
		std::lock_guard<std::mutex> lock(mutex);
		return f(logic);
	}
	void dispatch(const std::vector<Room_output>& outs) {
		for (const Room_output& out : outs) {
			const auto it = sessions.find(out.connection);
			if (it != sessions.end()) {
				it->second->push(out);
			}
		}
	}
	void accept() {
		auto self = shared_from_this();
		acceptor.async_accept([self](beast::error_code ec, tcp::socket socket) {
			if (ec) return;
			auto session = std::make_shared<Session>(*self, std::move(socket), self->next_session++);
			self->sessions[session->id] = session;
			session->start();
			self->accept();
		});
	}

	asio::io_context io;
	tcp::acceptor acceptor{io};
	std::map<int, std::shared_ptr<Session>> sessions; // I/O thread only
	int next_session = 1;
	mutable std::mutex mutex; // guards the logic
	Lobby_room_logic logic;
	std::thread thread;
};

Test_lobby_rooms::Test_lobby_rooms(Room_faults faults, std::string ice_json)
    : server_(std::make_shared<Server>(std::move(faults), std::move(ice_json))) {
	// Port 0 lets the system choose a free one, which is read back below. The socket listens
	// before the constructor returns, so a client can connect at once.
	const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
	server_->acceptor.open(endpoint.protocol());
	server_->acceptor.set_option(asio::socket_base::reuse_address(true));
	server_->acceptor.bind(endpoint);
	server_->acceptor.listen();
	port_ = server_->acceptor.local_endpoint().port();
	server_->accept();
	server_->thread = std::thread([server = server_] { server->io.run(); });
}

Test_lobby_rooms::~Test_lobby_rooms() {
	// Posted because the sessions may be touched only on the I/O thread while it runs.
	asio::post(server_->io, [server = server_] {
		beast::error_code ignored;
		server->acceptor.close(ignored);
		for (auto& [id, session] : std::map<int, std::shared_ptr<Server::Session>>(server->sessions)) {
			// Marked first, so the aborted operations do not report to the logic or send anything
			// more.
			session->ended = true;
			session->ws.next_layer().socket().close(ignored);
		}
		server->sessions.clear();
		server->io.stop();
	});
	server_->thread.join();
	// The handlers still queued hold the server (and their sessions); run
	// them out, each ends on its aborted operation, so nothing keeps the
	// server alive past its owner.
	server_->io.restart();
	// Each poll() runs the handlers that are ready, and those may queue others. The loop ends when
	// a round runs none, or after 100 rounds.
	for (int round = 0; round < 100 && server_->io.poll() > 0; ++round) {
	}
}

std::string Test_lobby_rooms::url() const {
	return "ws://127.0.0.1:" + std::to_string(port_);
}

int Test_lobby_rooms::keepalives() const {
	std::lock_guard<std::mutex> lock(server_->mutex);
	return server_->logic.keepalives();
}

int Test_lobby_rooms::rooms_open() const {
	std::lock_guard<std::mutex> lock(server_->mutex);
	return server_->logic.rooms_open();
}

std::vector<std::pair<int, std::string>> Test_lobby_rooms::received() const {
	std::lock_guard<std::mutex> lock(server_->mutex);
	return server_->logic.received();
}

bool Test_lobby_rooms::received_containing(const std::string& part) const {
	// Searches a copy, so the server's thread is not held up by the mutex meanwhile.
	for (const auto& [connection, text] : received()) {
		if (text.find(part) != std::string::npos) return true;
	}
	return false;
}

void Test_lobby_rooms::broadcast(const std::string& text) {
	// Returns before anything is sent; the text is captured by value for that reason.
	asio::post(server_->io, [server = server_, text] {
		for (auto& [id, session] : server->sessions) {
			session->push({id, Room_output::Kind::text, text});
		}
	});
}

// Never accepts. The kernel completes connections up to the backlog, so a client gets through and
// then hears nothing. The port field is left zero, so the system picks the port.
Silent_listener::Silent_listener() {
	fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
	    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
		throw std::runtime_error("no listener on 127.0.0.1");
	}
	port_ = ntohs(address.sin_port);
}

Silent_listener::~Silent_listener() {
	if (fd_ >= 0) ::close(fd_);
}

Local_turn_server::Local_turn_server(const std::string& user, const std::string& password) {
	const char* const program = "/usr/bin/turnserver";
	// Without an executable turnserver nothing is started.
	if (access(program, X_OK) != 0) {
		return;
	}
	port_ = unused_local_port();
	const std::string port = std::to_string(port_);
	// Derives 51 relay ports from the listening port: 61234 gives 41234 to 41284. The highest
	// possible is 60049, within the valid range.
	const std::string low = std::to_string(40000 + port_ % 20000), high = std::to_string(40000 + port_ % 20000 + 50);
	const std::string credentials = user + ":" + password;
	const std::vector<std::string> args = {program, "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
	    "--listening-port=" + port, "--min-port=" + low, "--max-port=" + high, "--lt-cred-mech",
	    "--user=" + credentials, "--realm=lanterfel.test", "--no-tls", "--no-dtls", "--no-cli",
	    "--allow-loopback-peers", "--no-multicast-peers", "--no-software-attribute", "--log-file=stdout",
	    "--pidfile=/dev/null", "--userdb=/dev/null"};
	pid_ = fork();
	if (pid_ == 0) {
		const int null = ::open("/dev/null", O_RDWR);
		dup2(null, 1);
		dup2(null, 2);
		std::vector<char*> argv;
		for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		execv(program, argv.data());
		// Reached only when execv fails. _exit leaves without running the exit handlers the child
		// inherited from the test.
		_exit(127);
	}
	// Ready once it takes a TCP connection on its port.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (std::chrono::steady_clock::now() < end) {
		const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		address.sin_port = htons(port_);
		const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
		::close(fd);
		if (up) return;
		int status = 0;
		// A child that has already exited will not come up, so the wait ends early.
		if (waitpid(pid_, &status, WNOHANG) == pid_) break;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	kill(pid_, SIGKILL);
	waitpid(pid_, nullptr, 0);
	// Tells the destructor that there is no process to stop.
	pid_ = -1;
}

Local_turn_server::~Local_turn_server() {
	if (pid_ > 0) {
		kill(pid_, SIGTERM);
		// Waits for the process to end, so that it does not stay behind as a zombie.
		waitpid(pid_, nullptr, 0);
	}
}

std::string local_stun_ice() {
	return "[{\"urls\":\"stun:127.0.0.1:" + std::to_string(unused_local_port()) + "\"}]";
}

// The listener closes on return, which frees the port but does not reserve it for the caller.
uint16_t unused_local_port() {
	Silent_listener listener;
	return listener.port();
}
} // namespace test_support
