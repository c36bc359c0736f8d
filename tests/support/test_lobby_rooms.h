#ifndef LNTF_TESTS_SUPPORT_TEST_LOBBY_ROOMS_H
#define LNTF_TESTS_SUPPORT_TEST_LOBBY_ROOMS_H

#include "support/test_lobby.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The rooms of a stand-in Friend Mode lobby: a host asks "/host" for a
// room and gets a code, guests join "/join/<code>", and the signals between
// them are relayed with "from" and "to", as the real lobby does. Scripted
// faults make it misbehave in the ways a lobby can.
namespace test_support {
struct Room_faults {
	enum class Host {
		normal,
		bad_code,          // a code without the room-code shape
		error_first,       // an "error" with error_text before the code
		close_before_code, // the socket closes at once
		close_after_code,  // the socket closes right after the code
	};
	Host host = Host::normal;
	std::string error_text = "the lobby is full";
	bool never_join = false;  // a guest in a room is never told "joined"
	bool junk_first = false;  // invalid JSON and a binary frame go before every real message
	bool error_on_join = false;  // a guest gets "error" with error_text instead of "joined"
	bool close_room_on_join = false;  // a guest gets "closed" instead of "joined"
};

struct Room_output {
	enum class Kind { text, binary, close };
	int connection;
	Kind kind;
	std::string data;
};

// The rooms themselves, without sockets: each call gives what goes out.
class Lobby_room_logic {
public:
	Lobby_room_logic(std::string ice_json, Room_faults faults);
	std::vector<Room_output> opened(int connection, const std::string& path);
	std::vector<Room_output> message(int connection, const std::string& text);
	std::vector<Room_output> closed(int connection);

	int keepalives() const { return keepalives_; }
	int rooms_open() const { return static_cast<int>(rooms_.size()); }
	// The text messages every connection sent, in order.
	const std::vector<std::pair<int, std::string>>& received() const { return received_; }
	// The code of the room the connection hosts; empty when none.
	std::string code_of(int host_connection) const;

private:
	void send(std::vector<Room_output>& out, int connection, const std::string& text) const;

	struct Room {
		int host = -1;
		std::map<int, int> guests;  // guest id -> connection
	};
	std::string ice_json_;
	Room_faults faults_;
	std::map<std::string, Room> rooms_;
	std::map<int, std::string> host_room_;                 // host connection -> code
	std::map<int, std::pair<std::string, int>> guest_of_;  // guest connection -> code, id
	int next_room_ = 1234;
	int next_guest_ = 1;
	int keepalives_ = 0;
	std::vector<std::pair<int, std::string>> received_;
};

// The same rooms plugged into the test lobby (ws:// and wss:// on one port,
// in the lobby's own process). Its sockets carry text only, so the binary
// frame of junk_first is left out there.
class Scripted_lobby_rooms : public Lobby_rooms {
public:
	explicit Scripted_lobby_rooms(Room_faults faults = {}, std::string ice_json = "");
	bool wants(const std::string& path) override;
	void opened(std::shared_ptr<Lobby_socket> socket, const std::string& path, bool tls) override;

private:
	void dispatch(const std::vector<Room_output>& outs);
	Lobby_room_logic logic_;
	std::map<int, std::weak_ptr<Lobby_socket>> sockets_;
	int next_ = 1;
};

// The rooms behind a WebSocket server of their own on ws://127.0.0.1, with
// its own thread.
class Test_lobby_rooms {
public:
	explicit Test_lobby_rooms(Room_faults faults = {}, std::string ice_json = "");
	~Test_lobby_rooms();
	Test_lobby_rooms(const Test_lobby_rooms&) = delete;
	Test_lobby_rooms& operator=(const Test_lobby_rooms&) = delete;

	std::string url() const;
	uint16_t port() const { return port_; }
	int keepalives() const;
	int rooms_open() const;
	std::vector<std::pair<int, std::string>> received() const;
	// Whether a text any connection sent contains the part.
	bool received_containing(const std::string& part) const;
	// Sends the text to every connection open now.
	void broadcast(const std::string& text);

	struct Server;

private:
	std::shared_ptr<Server> server_;
	uint16_t port_ = 0;
};

// A TCP listener on 127.0.0.1 that takes connections and never says a word.
class Silent_listener {
public:
	Silent_listener();
	~Silent_listener();
	Silent_listener(const Silent_listener&) = delete;
	Silent_listener& operator=(const Silent_listener&) = delete;
	uint16_t port() const { return port_; }

private:
	int fd_ = -1;
	uint16_t port_ = 0;
};

// Debian's coturn on 127.0.0.1 with one long-term user, relaying between
// loopback peers; running() is false when turnserver is not installed.
class Local_turn_server {
public:
	Local_turn_server(const std::string& user, const std::string& password);
	~Local_turn_server();
	Local_turn_server(const Local_turn_server&) = delete;
	Local_turn_server& operator=(const Local_turn_server&) = delete;
	bool running() const { return pid_ > 0; }
	uint16_t port() const { return port_; }

private:
	int pid_ = -1;
	uint16_t port_ = 0;
};

// An ICE list naming only a STUN server on 127.0.0.1 that nobody answers,
// so that no public one is asked; with host candidates kept to 127.0.0.1
// every packet stays on this machine.
std::string local_stun_ice();

// A port on 127.0.0.1 that nothing listens on (just closed).
uint16_t unused_local_port();
} // namespace test_support

#endif
