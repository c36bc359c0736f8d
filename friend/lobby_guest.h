#ifndef LNTF_FRIEND_LOBBY_GUEST_H
#define LNTF_FRIEND_LOBBY_GUEST_H

#include "friend/friend_connection.h"
#include "friend/lobby_websocket.h"
#include "friend/rtc_connection.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// The room code as the lobby knows it: letters in upper case, one '-'
// between a letter and a digit and for each run of blanks and dashes,
// anything else dropped; empty when longer than 32 characters.
std::string normalise_room_code(const std::string& typed);

// One parsed lobby message for a guest's attempt, on the socket's thread.
void take_guest(const std::shared_ptr<Channel_state>& state, const std::weak_ptr<Lobby_websocket>& socket,
                const nlohmann::json& message);

#endif
