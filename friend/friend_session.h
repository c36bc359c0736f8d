#ifndef LNTF_FRIEND_FRIEND_SESSION_H
#define LNTF_FRIEND_FRIEND_SESSION_H

// The co-op session of Friend Mode: its peers, queues and texts.
class Friend_session {
public:
	// Closes every peer and clears the session's queues, peer tables and texts.
	void reset();
	// The per-pass pump: accepting, reading and dispatching the peers'
	// records into the queues. Without a transport nothing ever arrives.
	void poll() {}

	// 0 off, 1 host, 2 guest. Nothing starts a session yet, so it stays off
	// until the transports set it.
	int get_role() const { return role; }
	void set_role(int r) { role = r; }

private:
	int role = 0;
};

// The one session of the program.
Friend_session& friend_session();

// The session's role is guest: the program plays in another player's world.
bool is_friend_guest();

#endif
