#ifndef LNTF_FRIEND_LOBBY_WEBSOCKET_H
#define LNTF_FRIEND_LOBBY_WEBSOCKET_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// One WebSocket message as the lobby sent it.
struct Lobby_frame {
	bool binary = false;
	std::string data;
};

struct Lobby_websocket_settings {
	std::string ca_file;          // empty: the system's certificate store
	int connect_timeout_ms = 10000;
	size_t max_message_size = 65536;
};

// A WebSocket client (ws:// or wss://, certificate and host name checked)
// with an I/O thread of its own: every handler runs there, and sends are
// queued to it, so any thread may send. A failure to connect reports its
// error, then closed; closed comes exactly once, also after close().
class Lobby_websocket {
public:
	explicit Lobby_websocket(Lobby_websocket_settings settings);
	~Lobby_websocket();
	Lobby_websocket(const Lobby_websocket&) = delete;
	Lobby_websocket& operator=(const Lobby_websocket&) = delete;

	void on_open(std::function<void()> handler);
	void on_message(std::function<void(const Lobby_frame&)> handler);
	void on_error(std::function<void(const std::string&)> handler);
	void on_closed(std::function<void()> handler);

	// Starts connecting; throws std::invalid_argument on an address that is
	// not ws:// or wss://, or a second open.
	void open(const std::string& url);
	bool is_open() const;
	// One text message; dropped when the socket is not open.
	void send(std::string text);
	void close();

	struct Impl;

private:
	std::shared_ptr<Impl> impl;
};

#endif
