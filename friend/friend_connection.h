#ifndef LNTF_FRIEND_FRIEND_CONNECTION_H
#define LNTF_FRIEND_FRIEND_CONNECTION_H

#include <cstdint>
#include <memory>
#include <string>

// One link of a session to one peer: a byte stream that never blocks.
// The session sees only this; TCP and the WebRTC data channel implement it.
class Friend_connection {
public:
	virtual ~Friend_connection() = default;
	// Bytes the transport took now (0 to length; fewer than asked is normal),
	// 0 when it can take nothing now, negative when the link is gone.
	virtual int32_t send(const void* data, int32_t length) = 0;
	// Bytes copied (1 to maximum), 0 when nothing is waiting now, negative
	// when the link is gone or the other side closed it.
	virtual int32_t receive(void* buffer, int32_t maximum) = 0;
	// Ends the link; afterwards send and receive return negative. Closing
	// twice is harmless.
	virtual void close() = 0;
	// Why the link failed, for the player; may be empty.
	virtual std::string failure_text() const = 0;
};

// A host's source of new links.
class Friend_listener {
public:
	virtual ~Friend_listener() = default;
	// A new link, or none when nobody is waiting. Never blocks.
	virtual std::unique_ptr<Friend_connection> accept() = 0;
};

// A listener that is a lobby room: guests arrive through the lobby.
class Friend_lobby_host : public Friend_listener {
public:
	// The room code the lobby gave; empty until it came.
	virtual std::string code() const = 0;
	// Why the room failed, for the player; empty while it stands.
	virtual std::string failure_text() const = 0;
};

// Opens a room on the lobby for a host; none, with the reason in failure,
// when the room cannot be had.
std::unique_ptr<Friend_lobby_host> open_lobby_room(const std::string& lobby_url, std::string& failure);

// Starts a guest's link through the lobby to the room of the typed code.
// The link is not open yet when it comes back: it sends and receives
// nothing until the data channel opens within the time limit. None, with
// the reason in failure, when it cannot even start. Writes no line itself.
std::unique_ptr<Friend_connection> Friend_rtc_connect(const std::string& lobby_url, const std::string& code,
		int time_limit_ms, std::string& failure);

#endif
