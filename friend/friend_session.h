#ifndef LNTF_FRIEND_FRIEND_SESSION_H
#define LNTF_FRIEND_FRIEND_SESSION_H

#include <cstdint>
#include <string>

// The co-op session of Friend Mode: its peers, queues and texts.
class Friend_session {
public:
	// Closes every peer and clears the session's queues, peer tables and texts.
	void reset();
	// At the program's end: the session is reset and off.
	void shutdown();
	// The per-pass pump: accepting, reading and dispatching the peers'
	// records into the queues. Without a transport nothing ever arrives.
	void poll() {}

	// 0 off, 1 host, 2 guest. Nothing starts a session yet, so it stays off
	// until the transports set it.
	int get_role() const { return role; }
	void set_role(int r) { role = r; }

	// The name this player is known by to the others, and the password the
	// session is opened or joined with.
	const std::string& get_player_name() const { return player_name; }
	void set_player_name(const std::string& name) { player_name = name; }
	const std::string& get_password() const { return password; }
	void set_password(const std::string& text) { password = text; }

	// Joins a host: target is an address (with port) or a lobby code (through
	// the lobby). The session is reset first. There is no network transport
	// yet, so no connection is ever made: the attempt and its failure are
	// logged and the session stays off. False when not joined.
	bool join(const std::string& target, int port, uint32_t game_identity, const std::string& lobby);
	// What the last join asked for (empty target before any).
	const std::string& get_join_target() const { return join_target; }
	int get_join_port() const { return join_port; }
	uint32_t get_join_identity() const { return join_identity; }

	// The skill-bar layout is to go to the guests again with the next update.
	void mark_friendbar_resend() { friendbar_resend = true; }
	bool friendbar_resend_marked() const { return friendbar_resend; }

private:
	int role = 0;
	std::string player_name;
	std::string password;
	std::string join_target;
	int join_port = 0;
	uint32_t join_identity = 0;
	bool friendbar_resend = false;
};

// The one session of the program.
Friend_session& friend_session();

// The session's role is guest: the program plays in another player's world.
bool is_friend_guest();

// What the player typed into the connect dialog (empty while nothing was
// entered there); the join at start-up takes them.
extern std::string connect_dialog_player_name;
extern std::string connect_dialog_password;

#endif
