#include "friend/friend_connection.h"

// Rooms need the lobby's WebRTC link, which this build does not carry yet.
std::unique_ptr<Friend_lobby_host> open_lobby_room(const std::string& /*lobby_url*/, std::string& failure) {
	failure = "lobby rooms are not available in this build";
	return nullptr;
}
