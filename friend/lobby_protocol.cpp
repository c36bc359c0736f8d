/*
 * Turns lobby messages into JSON and back, and ties a peer's signalling to the socket. Incoming
 * frames go through parse_lobby_message and lobby_message_type inside on_lobby_messages, which
 * catches what a malformed message throws. Outgoing signals start in the peer's callbacks and
 * leave through send_to_lobby.
 */
#include "friend/lobby_protocol.h"

#include "friend/public_address.h"

#include <cstdio>

std::shared_ptr<Lobby_websocket> make_lobby_socket() {
	Lobby_websocket_settings settings;
	settings.ca_file = ca_bundle_path();
	settings.connect_timeout_ms = 10000;
	settings.max_message_size = 65536;
	return std::make_shared<Lobby_websocket>(settings);
}

void send_to_lobby(const std::shared_ptr<Lobby_websocket>& socket, const nlohmann::json& value) {
	if (!socket || !socket->is_open()) {
		return;
	}
	try {
		// The strict handler throws on text that is not valid UTF-8, so such a message ends in the
		// catch below and is not sent.
		socket->send(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
	} catch (const std::exception& e) {
		std::fprintf(stderr, "Friend Mode: lobby send failed (%s)\n", e.what());
		std::fflush(stderr);
	}
}

nlohmann::json parse_lobby_message(const Lobby_frame& frame) {
	if (frame.binary) {
		return nullptr;
	}
	// With exceptions off, bad text gives a discarded value; that is no object, so
	// lobby_message_type returns an empty type for it.
	return nlohmann::json::parse(frame.data, nullptr, false, false);
}

std::string lobby_message_type(const nlohmann::json& message) {
	if (!message.is_object()) {
		return {};
	}
	const auto it = message.find("type");
	return it == message.end() ? std::string() : it->get<std::string>();
}

std::string lobby_error_text(const nlohmann::json& message, const std::string& fallback) {
	const std::string* source = &fallback;
	if (message.is_object()) {
		const auto it = message.find("message");
		if (it != message.end() && it->is_string()) {
			source = it->get_ptr<const std::string*>();
		}
	}
	std::string out;
	for (const char c : *source) {
		// Counts kept characters, not bytes read: the bytes of a multi-byte UTF-8 character are
		// all above 126 and dropped.
		if (out.size() == 80) {
			break;
		}
		const unsigned char u = static_cast<unsigned char>(c);
		if (u >= 32 && u <= 126) {
			out += c;
		}
	}
	return out.empty() ? fallback : out;
}

void signal_through(const std::shared_ptr<Rtc_peer>& peer, const std::weak_ptr<Lobby_websocket>& socket,
                    const nlohmann::json& envelope) {
	// Each call fills its own copy of the envelope, so {"to": 7} stays unchanged for the next
	// signal. The weak socket locks to null once it is gone, and send_to_lobby then does nothing.
	peer->on_local_description([socket, envelope](const std::string& sdp, const std::string& kind) {
		nlohmann::json message = envelope;
		message["type"] = "signal";
		message["data"] = {{"sdp", sdp}, {"kind", kind}};
		send_to_lobby(socket.lock(), message);
	});
	peer->on_local_candidate([socket, envelope](const std::string& candidate, const std::string& mid) {
		nlohmann::json message = envelope;
		message["type"] = "signal";
		message["data"] = {{"candidate", candidate}, {"mid", mid}};
		send_to_lobby(socket.lock(), message);
	});
}

void apply_signal(Rtc_peer& peer, const nlohmann::json& data) {
	if (!data.is_object()) {
		return;
	}
	try {
		if (data.contains("sdp") && data.contains("kind")) {
			peer.set_remote_description(data.at("sdp").get<std::string>(), data.at("kind").get<std::string>());
		} else if (data.contains("candidate") && data.contains("mid")) {
			peer.add_remote_candidate(data.at("candidate").get<std::string>(), data.at("mid").get<std::string>());
		}
	} catch (const std::exception& e) {
		std::fprintf(stderr, "Friend Mode: bad signal from the lobby (%s)\n", e.what());
		std::fflush(stderr);
	}
}
