#ifndef LNTF_FRIEND_FRIEND_SESSION_H
#define LNTF_FRIEND_FRIEND_SESSION_H

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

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

	// The link to the other peers is up. No transport exists yet, so only a
	// test sets it.
	bool connected() const { return link_up; }
	void set_connected(bool on) { link_up = on; }
	// The host's player name as a guest was told it; this peer's player
	// number (the host is 0).
	const std::string& host_name() const { return host_player_name; }
	void set_host_name(const std::string& name) { host_player_name = name; }
	int get_player_number() const { return player_number; }
	void set_player_number(int n) { player_number = n; }
	// A guest: the host's offer of companions has arrived (the picker may
	// show); cleared when the guest asks for the list again.
	bool companions_offered() const { return offered_companions; }
	void set_companions_offered(bool on) { offered_companions = on; }

	// What went out to the peers, oldest first: a one-byte blob of a kind
	// (payload the value), and a guest's answer in the host's conversation
	// (kind answer_choice_kind, payload the player number, a colon and the
	// answer's text). Without a transport the records stay here.
	struct Sent_record {
		int kind = 0;
		std::string payload;
	};
	static constexpr int answer_choice_kind = -1;
	void send_blob_byte(int kind, uint8_t value);
	void send_answer_choice(int player, const std::string& answer);
	// A record of small numbers (the conversation's face record is kind 19
	// with its shape, frame and slot), written as decimals joined by commas.
	void send_numbers(int kind, const std::vector<int>& numbers);

	// The conversation answers other players chose, as the receive path
	// queued them: taken oldest first, false when none waits.
	void queue_answer_text(int player, const std::string& text);
	bool take_answer_text(int& player, std::string& text);
	const std::vector<Sent_record>& get_outbox() const { return outbox; }

private:
	bool link_up = false;
	std::string host_player_name;
	int player_number = 0;
	bool offered_companions = false;
	std::vector<Sent_record> outbox;
	std::deque<std::pair<int, std::string>> answer_texts;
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
