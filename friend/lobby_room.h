#ifndef LNTF_FRIEND_LOBBY_ROOM_H
#define LNTF_FRIEND_LOBBY_ROOM_H

#include "friend/friend_connection.h"
#include "friend/lobby_websocket.h"
#include "friend/rtc_connection.h"
#include "friend/rtc_peer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// A host's room on the lobby, shared with the lobby socket's handlers and
// every guest's channel-arrival handler (all weakly).
struct Host_state {
	std::mutex mutex;
	std::string code;
	std::string failure;
	nlohmann::json ice = nlohmann::json::array();
	std::map<int32_t, std::shared_ptr<Rtc_peer>> guests; // announced, channel not yet here
	std::deque<std::shared_ptr<Channel_state>> pending;   // channel here, not yet accepted
	// Guests the lobby says left while their channel may be on its way: a
	// guest's channel opens when it sends its open request, so it leaves the
	// lobby before the host has seen that request. Closed at the deadline.
	struct Leaving {
		std::shared_ptr<Rtc_peer> peer;
		std::chrono::steady_clock::time_point deadline;
	};
	std::map<int32_t, Leaving> leaving;
};

// Guests a room holds announced at once; a lobby announcing more is ignored,
// so that it cannot make the host build PeerConnections without end.
constexpr size_t room_guest_limit = 32;

class Rtc_host final : public Friend_lobby_host {
public:
	// Opens the room's socket on the normalised lobby address.
	explicit Rtc_host(const std::string& lobby_url);
	~Rtc_host() override;
	std::unique_ptr<Friend_connection> accept() override;
	std::string code() const override;
	std::string failure_text() const override;

	// One parsed lobby message, on the socket's thread.
	static void take(const std::shared_ptr<Host_state>& state, const std::weak_ptr<Lobby_websocket>& socket,
	                 const nlohmann::json& message);

	// The keepalive is due this long after the last.
	static constexpr std::chrono::seconds keepalive_period{30};
	// How long a guest that left may still bring its channel.
	static constexpr std::chrono::seconds leaving_grace{5};
	// An accepted guest's channel must open within this.
	static constexpr std::chrono::seconds open_limit{20};

private:
	std::shared_ptr<Host_state> state;
	std::shared_ptr<Lobby_websocket> lobby;
	std::chrono::steady_clock::time_point last_keepalive;
};

#endif
