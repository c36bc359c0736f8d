/*
 * Turns a typed room code into a peer-to-peer link by way of a lobby websocket. Friend_rtc_connect
 * opens the socket and returns a connection at once, before the link is up. From then on the
 * lobby's messages drive take_guest, which builds the peer and its data channel on "joined" and
 * feeds later signals to that peer. Callbacks, connection and messages meet in one Channel_state,
 * whose mutex guards its fields.
 */
#include "friend/lobby_guest.h"

#include "friend/lobby_protocol.h"
#include "friend/public_address.h"

#include <cstdio>

namespace {
constexpr int guest_bad_code_text = 6465;
constexpr int guest_lobby_refused_text = 6475;
constexpr int guest_peer_failed_text = 6476;
constexpr int guest_room_closed_text = 6477;
constexpr int guest_not_started_text = 6478;
constexpr int guest_socket_error_text = 6479;
constexpr int guest_socket_closed_text = 6480;
constexpr size_t guest_longest_code = 32;

bool guest_is_letter(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool guest_is_digit(char c) {
	return c >= '0' && c <= '9';
}

// Until the channel opens, the first failure stays and the attempt ends.
void guest_fail_before_open(const std::weak_ptr<Channel_state>& weak, const std::string& text) {
	const std::shared_ptr<Channel_state> state = weak.lock();
	if (!state) return;
	std::lock_guard<std::mutex> lock(state->mutex);
	// Losing the lobby socket after the channel has opened is ignored, so an established link
	// outlives it.
	if (state->open) return;
	if (state->failure.empty()) state->failure = text;
	state->closed = true;
}
} // namespace

// Letters become capitals, a dash goes between a letter and a following digit, and runs of spaces
// or dashes shrink to one: "ab12" and "ab - 12" both give "AB-12". Other characters are dropped; a
// result over 32 characters comes back empty, which the caller reports as a bad code.
std::string normalise_room_code(const std::string& typed) {
	std::string out;
	for (const char c : typed) {
		if (guest_is_letter(c)) {
			out += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
		} else if (guest_is_digit(c)) {
			if (!out.empty() && guest_is_letter(out.back())) out += '-';
			out += c;
		} else if (c == ' ' || c == '-') {
			if (!out.empty() && out.back() != '-') out += '-';
		}
	}
	return out.size() > guest_longest_code ? std::string() : out;
}

void take_guest(const std::shared_ptr<Channel_state>& state, const std::weak_ptr<Lobby_websocket>& socket,
                const nlohmann::json& message) {
	const std::string type = lobby_message_type(message);
	if (type == "joined") {
		const nlohmann::json ice = message.contains("ice") ? message.at("ice") : nlohmann::json::array();
		const int32_t id = message.contains("id") ? message.at("id").get<int32_t>() : 0;
		const std::shared_ptr<Rtc_peer> peer = make_rtc_peer(build_rtc_configuration(ice));
		signal_through(peer, socket, nlohmann::json::object());
		// The state will own the peer, so a strong reference in the peer's callback would form a
		// cycle and neither would be freed.
		const std::weak_ptr<Channel_state> weak = state;
		peer->on_state_change([weak](Rtc_peer_state s) {
			if (s != Rtc_peer_state::failed) return;
			const std::shared_ptr<Channel_state> st = weak.lock();
			if (!st) return;
			const std::string text = friend_failure_text(guest_peer_failed_text);
			std::lock_guard<std::mutex> lock(st->mutex);
			// A failure after opening still closes the state, but leaves no text.
			if (!st->open && st->failure.empty()) st->failure = text;
			st->closed = true;
		});
		const std::shared_ptr<Rtc_channel> channel = peer->create_data_channel("game");
		watch_channel(channel, weak);
		std::lock_guard<std::mutex> lock(state->mutex);
		// The attempt may have ended while the peer was being built; it is then not stored.
		if (state->closed) {
			return;
		}
		state->peer = peer;
		state->channel = channel;
		std::printf("Friend Mode: joined the lobby as guest %d; connecting\n", static_cast<int>(id));
		std::fflush(stdout);
	} else if (type == "signal" && message.contains("data")) {
		std::shared_ptr<Rtc_peer> peer;
		{
			// The pointer is copied out because the state-change callback locks this same
			// non-recursive mutex, which therefore must not be held during apply_signal. A signal
			// before "joined" finds no peer and is ignored.
			std::lock_guard<std::mutex> lock(state->mutex);
			peer = state->peer;
		}
		if (peer) {
			apply_signal(*peer, message.at("data"));
		}
	} else if (type == "closed") {
		state->fail(friend_failure_text(guest_room_closed_text));
	} else if (type == "error") {
		state->fail(lobby_error_text(message, friend_failure_text(guest_lobby_refused_text)));
	}
}

// Null means failure holds the reason; exceptions end up there too. Later failures are recorded in
// the shared state instead.
std::unique_ptr<Friend_connection> Friend_rtc_connect(const std::string& lobby_url, const std::string& code,
                                                      int time_limit_ms, std::string& failure) {
	try {
		init_network_logging();
		const std::string url = normalise_lobby_url(lobby_url, failure);
		if (url.empty()) {
			return nullptr;
		}
		auto state = std::make_shared<Channel_state>();
		std::shared_ptr<Lobby_websocket> socket = make_lobby_socket();
		state->lobby = socket;
		on_lobby_messages(socket, std::weak_ptr<Channel_state>(state), &take_guest);
		const std::weak_ptr<Channel_state> weak = state;
		socket->on_error([weak](const std::string& text) {
			guest_fail_before_open(weak, friend_failure_text(guest_socket_error_text, text));
		});
		socket->on_closed([weak] { guest_fail_before_open(weak, friend_failure_text(guest_socket_closed_text)); });
		const std::string room = normalise_room_code(code);
		if (room.empty()) {
			failure = friend_failure_text(guest_bad_code_text);
			return nullptr;
		}
		std::string error;
		if (!load_rtc_library(error)) {
			throw std::runtime_error(error);
		}
		// The handlers are in place before opening, so no early message or error is missed.
		socket->open(url + "/join/" + room);
		return std::make_unique<Rtc_connection>(
		    state, rtc_now() + std::chrono::milliseconds(time_limit_ms));
	} catch (const std::exception& e) {
		failure = friend_failure_text(guest_not_started_text, e.what());
		return nullptr;
	}
}
