#include "friend/friend_connection.h"

// Joining by code needs the lobby's WebRTC link, which this build does not carry yet.
std::unique_ptr<Friend_connection> Friend_rtc_connect(const std::string& /*lobby_url*/, const std::string& /*code*/,
		int /*time_limit_ms*/, std::string& failure) {
	failure = "joining by code is not available in this build";
	return nullptr;
}
