#ifndef LNTF_FRIEND_FRIEND_SESSION_H
#define LNTF_FRIEND_FRIEND_SESSION_H

// The co-op session of Friend Mode: its peers, queues and texts.
class Friend_session {
public:
	// Closes every peer and clears the session's queues, peer tables and texts.
	void reset();
};

// The one session of the program.
Friend_session& friend_session();

// The session's role is guest: the program plays in another player's world.
bool is_friend_guest();

#endif
