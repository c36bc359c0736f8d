#ifndef LNTF_FRIEND_LOBBY_PROTOCOL_H
#define LNTF_FRIEND_LOBBY_PROTOCOL_H

#include "friend/lobby_websocket.h"
#include "friend/rtc_peer.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

// The lobby's side of a link: JSON messages on a WebSocket, one object per
// text message, relaying a PeerConnection's descriptions and candidates.

// A socket with the lobby's settings (certificates checked against the
// engine's bundle, a 10 s connect limit, no pings, 64 KiB messages), not
// yet opened.
std::shared_ptr<Lobby_websocket> make_lobby_socket();
// Sends the value compact as one text message; nothing when the socket is
// missing or not open. A failure is logged and the message dropped.
void send_to_lobby(const std::shared_ptr<Lobby_websocket>& socket, const nlohmann::json& value);
// A text message's JSON (a discarded value when it is not JSON); a binary
// message gives null.
nlohmann::json parse_lobby_message(const Lobby_frame& frame);
// The message's "type": empty when it is no object or has none; throws
// when "type" is not a string.
std::string lobby_message_type(const nlohmann::json& message);
// The printable part (at most 80 characters) of the message's "message"
// string, or the fallback when that leaves nothing.
std::string lobby_error_text(const nlohmann::json& message, const std::string& fallback);
// Sends the peer's local descriptions and candidates to the lobby inside
// the envelope ({"to": id} on the host, {} on a guest).
void signal_through(const std::shared_ptr<Rtc_peer>& peer, const std::weak_ptr<Lobby_websocket>& socket,
                    const nlohmann::json& envelope);
// Applies a signal's data (a description, else a candidate); a refused one
// is logged and dropped.
void apply_signal(Rtc_peer& peer, const nlohmann::json& data);

// Hands every message of the socket, parsed, to take(state, socket, message)
// while the state lives; a message that makes take throw is logged and dropped.
template <class State, class Take>
void on_lobby_messages(const std::shared_ptr<Lobby_websocket>& socket, const std::weak_ptr<State>& state, Take take) {
	const std::weak_ptr<Lobby_websocket> weak_socket = socket;
	socket->on_message([state, weak_socket, take](const Lobby_frame& frame) {
		const std::shared_ptr<State> strong = state.lock();
		if (!strong) {
			return;
		}
		try {
			take(strong, weak_socket, parse_lobby_message(frame));
		} catch (const std::exception& e) {
			std::fprintf(stderr, "Friend Mode: ignored a bad lobby message (%s)\n", e.what());
			std::fflush(stderr);
		}
	});
}

#endif
