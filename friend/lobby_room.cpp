/*
 * Runs the host's side of a lobby room. A guest announced on the socket gets a peer, later signals
 * are applied to that peer, and its data channel turns it into a pending link that accept hands
 * out. The room's state is shared by the socket's thread, the peers' callbacks and the host's
 * caller under one mutex, and the callbacks hold it weakly. accept has to be called regularly,
 * because keepalives and the expiry of leaving guests happen there.
 */
#include "friend/lobby_room.h"

#include "friend/lobby_protocol.h"
#include "friend/public_address.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int room_socket_error_text = 6472;
constexpr int room_closed_before_code_text = 6473;
constexpr int room_closed_with_code_text = 6474;
constexpr int room_lobby_refused_text = 6475;
constexpr int room_not_started_text = 6478;

void room_log_error(const std::string& line) {
	std::fprintf(stderr, "Friend Mode: %s\n", line.c_str());
	std::fflush(stderr);
}

void room_close_peer(const std::shared_ptr<Rtc_peer>& peer) {
	if (!peer) return;
	// Caught for each peer, so that one failed close does not keep a caller's loop from closing
	// the rest.
	try {
		peer->close();
	} catch (const std::exception& e) {
		room_log_error(std::string("closing the lobby: ") + e.what());
	}
}

// The guest's channel came: it is wrapped and queued for accept.
void room_channel_arrived(const std::weak_ptr<Host_state>& weak_state, const std::weak_ptr<Rtc_peer>& weak_peer, int32_t id,
                     const std::shared_ptr<Rtc_channel>& channel) {
	const std::shared_ptr<Host_state> state = weak_state.lock();
	const std::shared_ptr<Rtc_peer> peer = weak_peer.lock();
	if (!state || !peer) {
		return;
	}
	auto link = std::make_shared<Channel_state>();
	link->peer = peer;
	link->channel = channel;
	watch_channel(channel, link);
	// The open event may have passed before the handlers were in place.
	if (channel->is_open()) {
		std::lock_guard<std::mutex> lock(link->mutex);
		link->open = true;
	}
	{
		// The link is queued and the guest's waiting entry removed under one lock, so the guest
		// limit never sees a half-moved guest. The id may be in either map, depending on whether
		// "left" came before the channel.
		std::lock_guard<std::mutex> lock(state->mutex);
		state->pending.push_back(link);
		state->guests.erase(id);
		state->leaving.erase(id);
	}
	std::printf("Friend Mode: lobby guest %d connected directly\n", static_cast<int>(id));
	std::fflush(stdout);
}
} // namespace

Rtc_host::Rtc_host(const std::string& lobby_url) : state(std::make_shared<Host_state>()) {
	lobby = make_lobby_socket();
	last_keepalive = rtc_now();
	// All handlers are in place before open starts the I/O thread, so even an immediate failure is
	// recorded.
	on_lobby_messages(lobby, std::weak_ptr<Host_state>(state), &Rtc_host::take);
	const std::weak_ptr<Host_state> weak = state;
	lobby->on_error([weak](const std::string& error) {
		const std::shared_ptr<Host_state> s = weak.lock();
		if (!s) return;
		const std::string text = friend_failure_text(room_socket_error_text, error);
		std::lock_guard<std::mutex> lock(s->mutex);
		s->failure = text;
	});
	lobby->on_closed([weak] {
		const std::shared_ptr<Host_state> s = weak.lock();
		if (!s) return;
		const std::string with_code = friend_failure_text(room_closed_with_code_text);
		const std::string without_code = friend_failure_text(room_closed_before_code_text);
		std::lock_guard<std::mutex> lock(s->mutex);
		// The socket reports an error before it reports closed, so a reason already stored is
		// kept. The choice of text depends on the code and must come before the code is cleared.
		if (s->failure.empty()) {
			s->failure = s->code.empty() ? without_code : with_code;
		}
		s->code.clear();
	});
	lobby->open(lobby_url + "/host");
}

Rtc_host::~Rtc_host() {
	std::map<int32_t, std::shared_ptr<Rtc_peer>> guests;
	std::deque<std::shared_ptr<Channel_state>> pending;
	std::map<int32_t, Host_state::Leaving> leaving;
	{
		// Taking the containers out under the lock lets the closes below run without holding the
		// mutex.
		std::lock_guard<std::mutex> lock(state->mutex);
		guests.swap(state->guests);
		pending.swap(state->pending);
		leaving.swap(state->leaving);
	}
	try {
		// Only asks for the close. The I/O thread is joined when the lobby member is destroyed,
		// which happens before state is released because members go in reverse order.
		lobby->close();
		for (auto& [id, peer] : guests) {
			room_close_peer(peer);
		}
		for (auto& [id, gone] : leaving) {
			room_close_peer(gone.peer);
		}
		for (const std::shared_ptr<Channel_state>& link : pending) {
			// A pending link has no connection object yet, so a temporary one is made to close it.
			Rtc_connection(link, rtc_now()).close();
		}
	} catch (const std::exception& e) {
		room_log_error(std::string("closing the lobby: ") + e.what());
	}
}

std::unique_ptr<Friend_connection> Rtc_host::accept() {
	const auto now = rtc_now();
	if (now - last_keepalive > keepalive_period) {
		// The time moves on even when the socket is not open and nothing is sent, so the next
		// attempt waits a full period.
		last_keepalive = now;
		send_to_lobby(lobby, nlohmann::json{{"type", "keepalive"}});
	}
	std::vector<std::shared_ptr<Rtc_peer>> gone;
	std::shared_ptr<Channel_state> link;
	{
		std::lock_guard<std::mutex> lock(state->mutex);
		for (auto it = state->leaving.begin(); it != state->leaving.end();) {
			// Expired peers are only collected here and closed after the lock is released. A guest
			// that left at 100 s has its deadline at 105 s and goes at the first accept after
			// that.
			if (now > it->second.deadline) {
				gone.push_back(std::move(it->second.peer));
				it = state->leaving.erase(it);
			} else {
				++it;
			}
		}
		// One link per call, oldest first: three waiting guests take three calls.
		if (!state->pending.empty()) {
			link = state->pending.front();
			state->pending.pop_front();
		}
	}
	for (const std::shared_ptr<Rtc_peer>& peer : gone) {
		room_close_peer(peer);
	}
	if (!link) {
		return nullptr;
	}
	// The limit for opening runs from this call, not from the channel's arrival.
	return std::make_unique<Rtc_connection>(link, rtc_now() + open_limit);
}

std::string Rtc_host::code() const {
	std::lock_guard<std::mutex> lock(state->mutex);
	return state->code;
}

std::string Rtc_host::failure_text() const {
	std::lock_guard<std::mutex> lock(state->mutex);
	return state->failure;
}

void Rtc_host::take(const std::shared_ptr<Host_state>& state, const std::weak_ptr<Lobby_websocket>& socket,
                    const nlohmann::json& message) {
	const std::string type = lobby_message_type(message);
	if (type == "code") {
		const std::string code = message.contains("code") ? message.at("code").get<std::string>() : std::string();
		std::lock_guard<std::mutex> lock(state->mutex);
		// A code that fails the check is stored as empty, so a later close is reported as one
		// before any code.
		state->code = is_lobby_code(code) ? code : std::string();
		state->ice = message.contains("ice") ? message.at("ice") : nlohmann::json::array();
		state->failure.clear();
	} else if (type == "guest" && message.contains("id")) {
		const int32_t id = message.at("id").get<int32_t>();
		nlohmann::json ice;
		{
			std::lock_guard<std::mutex> lock(state->mutex);
			// Guests in both maps count: with 30 announced and 2 leaving, a new id is refused. An
			// id already in guests passes, since replacing its peer adds no entry.
			if (state->guests.size() + state->leaving.size() >= room_guest_limit && !state->guests.count(id)) {
				std::fprintf(stderr, "Friend Mode: ignored lobby guest %d: the room has %zu waiting\n",
				             static_cast<int>(id), room_guest_limit);
				std::fflush(stderr);
				return;
			}
			ice = state->ice;
		}
		const std::shared_ptr<Rtc_peer> peer = make_rtc_peer(build_rtc_configuration(ice));
		// The callbacks are set before the peer enters guests, where the first signal can reach it
		// and set them off.
		signal_through(peer, socket, nlohmann::json{{"to", id}});
		const std::weak_ptr<Host_state> weak_state = state;
		const std::weak_ptr<Rtc_peer> weak_peer = peer;
		// The peer keeps this handler, so a strong pointer to itself here would keep it from ever
		// being freed.
		peer->on_data_channel([weak_state, weak_peer, id](std::shared_ptr<Rtc_channel> channel) {
			room_channel_arrived(weak_state, weak_peer, id, channel);
		});
		std::shared_ptr<Rtc_peer> replaced;
		{
			std::lock_guard<std::mutex> lock(state->mutex);
			std::shared_ptr<Rtc_peer>& slot = state->guests[id];
			// A new id starts with a null slot, so replaced is null and room_close_peer ignores
			// it.
			replaced = std::move(slot);
			slot = peer;
		}
		// A replaced guest's connection would otherwise go on gathering and signalling.
		room_close_peer(replaced);
	} else if (type == "signal" && message.contains("from") && message.contains("data")) {
		const int32_t from = message.at("from").get<int32_t>();
		std::shared_ptr<Rtc_peer> peer;
		{
			std::lock_guard<std::mutex> lock(state->mutex);
			const auto it = state->guests.find(from);
			if (it != state->guests.end()) peer = it->second;
		}
		if (peer) {
			apply_signal(*peer, message.at("data"));
		}
	} else if (type == "left" && message.contains("id")) {
		const int32_t id = message.at("id").get<int32_t>();
		std::lock_guard<std::mutex> lock(state->mutex);
		const auto it = state->guests.find(id);
		if (it != state->guests.end()) {
			// The peer is moved out before the erase destroys its entry. If the channel has
			// already arrived, the id is no longer in guests and "left" changes nothing.
			state->leaving[id] = Host_state::Leaving{std::move(it->second), rtc_now() + Rtc_host::leaving_grace};
			state->guests.erase(it);
		}
	} else if (type == "error") {
		// The room stays as it is; the text remains through a later close but is cleared by the
		// next "code" message.
		const std::string text = lobby_error_text(message, friend_failure_text(room_lobby_refused_text));
		std::lock_guard<std::mutex> lock(state->mutex);
		state->failure = text;
	}
}

std::unique_ptr<Friend_lobby_host> open_lobby_room(const std::string& lobby_url, std::string& failure) {
	init_network_logging();
	const std::string url = normalise_lobby_url(lobby_url, failure);
	if (url.empty()) {
		room_log_error(failure + " (config/friend/lobby_url)");
		return nullptr;
	}
	try {
		std::string error;
		if (!load_rtc_library(error)) {
			// Thrown so that a missing library takes the same path to the caller's failure text as
			// a failed start.
			throw std::runtime_error(error);
		}
		return std::make_unique<Rtc_host>(url);
	} catch (const std::exception& e) {
		failure = friend_failure_text(room_not_started_text, e.what());
		room_log_error(failure);
		return nullptr;
	}
}
