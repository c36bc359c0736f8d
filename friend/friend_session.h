#ifndef LNTF_FRIEND_FRIEND_SESSION_H
#define LNTF_FRIEND_FRIEND_SESSION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// Tile positions travel in one word: x in bits 0-11, y in bits 12-23 and
// the lift in bits 24-28.
uint32_t pack_tile_position(int x, int y, int lift);
void unpack_tile_position(uint32_t word, int& x, int& y, int& lift);

// The record types of the typed sends.
namespace friend_record {
constexpr int companion_pick = 7;
constexpr int companion_assignment = 8;
constexpr int companion_unavailable = 9;
constexpr int position = 10;
constexpr int companion_position = 11;
constexpr int host_avatar_position = 12;
constexpr int npc_position = 13;
constexpr int object_position = 14;
constexpr int int_list = 32;
constexpr int shape_change = 37;
constexpr int activate_request = 38;
constexpr int host_paused = 39;
constexpr int removed = 44;
} // namespace friend_record

// A payload of a kind, as one peer sent it (the host is player 0).
struct Friend_blob {
	int kind = 0;
	int sender = 0;
	std::vector<uint8_t> payload;
};

// A blob larger than this is neither sent nor taken in.
constexpr size_t friend_blob_limit = size_t{16} * 1024 * 1024;

// One queued record that names a tile; which fields mean something depends
// on the queue (see the take calls).
struct Friend_tile_record {
	int player = 0;
	int number = -1; // NPC or creature number where the record names one
	int x = 0;
	int y = 0;
	int lift = 0;
	int frame = 0;
	int step = 0;
	int shape = 0;
};

// An object the host changed in shape, found by its place and old shape.
struct Friend_shape_change {
	int x = 0;
	int y = 0;
	int lift = 0;
	int old_shape = 0;
	int old_frame = 0;
	int shape = 0;
	int frame = 0;
};

struct Friend_bark {
	int npc = -1;
	std::string text;
};

struct Friend_conversation_event {
	int kind = 0;
	std::vector<int> numbers;
	std::string text;
};

// How the link to the host ended.
enum class Link_end { none, removed, host_stopped, lost };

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
	const std::string& get_player_name() const { return own_player_name; }
	void set_player_name(const std::string& name) { own_player_name = name; }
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

	// The peers with a live link (player numbers); the host's limit of
	// players, written by the host duties.
	const std::vector<int>& get_peers() const { return peers; }
	void add_peer(int player);
	bool has_peers() const { return !peers.empty(); }
	int get_player_limit() const { return player_limit; }
	void set_player_limit(int n) { player_limit = n; }
	// The names of the players as the handshake gave them.
	std::string player_name(int player) const;
	void set_peer_name(int player, const std::string& name);

	// A guest: the NPC numbers the host offered, whether the offer is
	// complete, and the host's word that the companion asked for is taken
	// (cleared when read).
	const std::vector<int>& get_offered_companions() const { return offered_npcs; }
	void set_offered_companions(const std::vector<int>& npcs) { offered_npcs = npcs; }
	bool offers_complete() const { return offers_done; }
	void set_offers_complete(bool on) { offers_done = on; }
	void set_companion_unavailable() { companion_unavailable = true; }
	bool take_companion_unavailable();

	// What went out as typed records and blobs, oldest first: the record
	// type (blob_record for a blob, with its kind), the blob's bytes or the
	// typed record's fields in order (positions unpacked), and to whom (-1
	// all) with the peer skipped (-1 none).
	static constexpr int blob_record = 0;
	struct Sent_packet {
		int type = 0;
		int kind = 0;
		std::vector<uint8_t> bytes;
		std::vector<int> values;
		int peer = -1;
		int skip = -1;
	};
	const std::vector<Sent_packet>& get_packets() const { return packets; }
	void clear_packets() { packets.clear(); }
	// False (and nothing sent) for a payload over friend_blob_limit.
	bool send_blob(int kind, const std::vector<uint8_t>& payload, int peer = -1, int skip = -1);
	void send_host_paused(bool paused, int peer);
	void send_int_list(const std::vector<int>& list, int peer);
	void send_companion_assignment(int npc, int player);
	void send_companion_unavailable(int npc, int player);
	void send_companion_position(int x, int y, int lift, int frame, int player, int step);
	void send_host_avatar_position(int x, int y, int lift, int frame);
	void send_npc_position(int npc, int x, int y, int lift, int state);
	void send_companion_pick(int npc);
	void send_position_record(int x, int y, int lift, int frame, int step);
	void send_object_position(int creature, int x, int y, int lift, int frame);
	// Host: tells the player it was removed and drops its link.
	void remove_player(int player);

	// The queues the receive path fills, each taken oldest first (false
	// when none waits). Tile positions are queued packed and taken unpacked.
	enum class Tile_queue {
		move_request,        // player, x, y, lift, frame, step
		activate_request,    // player, x, y, lift, shape, frame
		companion_position,  // x, y, lift, frame, step
		host_avatar_position, // x, y, lift, frame
		npc_position,        // number, x, y, lift, frame (the state word)
		object_position,     // number (creature), x, y, lift, frame
		count
	};
	void queue_tile_record(Tile_queue queue, const Friend_tile_record& record, uint32_t packed);
	bool take_move_request(Friend_tile_record& out) { return take_tile(Tile_queue::move_request, out); }
	bool take_activate_request(Friend_tile_record& out) { return take_tile(Tile_queue::activate_request, out); }
	bool take_companion_position(Friend_tile_record& out) { return take_tile(Tile_queue::companion_position, out); }
	bool take_host_avatar_position(Friend_tile_record& out) {
		return take_tile(Tile_queue::host_avatar_position, out);
	}
	bool take_npc_position(Friend_tile_record& out) { return take_tile(Tile_queue::npc_position, out); }
	bool take_object_position(Friend_tile_record& out) { return take_tile(Tile_queue::object_position, out); }

	// Host: a player asks for the world; a player joined; one left (with
	// its name); one picked a companion (-1 none).
	void queue_world_request(int player) { world_requests.push_back(player); }
	bool take_world_request(int& player) { return take_front(world_requests, player); }
	void queue_joined_player(int player) { joined_players.push_back(player); }
	bool take_joined_player(int& player) { return take_front(joined_players, player); }
	void queue_departed_player(int player, const std::string& name);
	bool take_departed_player(int& player, std::string& name);
	void queue_companion_pick(int player, int npc) { companion_picks.emplace_back(player, npc); }
	bool take_companion_pick(int& player, int& npc);

	// Guest: the host's paused flag, its party list (the last complete one),
	// the companion it assigned (-1 none), shape changes, barks,
	// conversation records and the end of the link.
	void queue_host_paused(bool paused) { host_paused_flags.push_back(paused ? 1 : 0); }
	bool take_host_paused(bool& paused);
	void queue_int_list(const std::vector<int>& list);
	bool take_int_list(std::vector<int>& list);
	void queue_companion_assignment(int npc) { companion_assignments.push_back(npc); }
	bool take_companion_assignment(int& npc) { return take_front(companion_assignments, npc); }
	void queue_shape_change(const Friend_shape_change& change, uint32_t packed);
	bool take_shape_change(Friend_shape_change& out) { return take_front(shape_changes, out); }
	void queue_bark_text(const Friend_bark& bark) { barks.push_back(bark); }
	bool take_bark_text(Friend_bark& out) { return take_front(barks, out); }
	void queue_conversation_event(const Friend_conversation_event& event) { conversation_events.push_back(event); }
	bool take_conversation_event(Friend_conversation_event& out) { return take_front(conversation_events, out); }
	// The link ended; the first end reported counts, and is taken once.
	void end_link(Link_end how);
	Link_end get_link_end() const { return link_end; }
	bool take_host_gone(Link_end& how);

	// Both: the blobs the peers sent; false (dropped) for one over the limit.
	bool queue_blob(Friend_blob blob);
	bool take_blob(Friend_blob& out) { return take_front(blobs, out); }

private:
	template <class T>
	static bool take_front(std::deque<T>& queue, T& out) {
		if (queue.empty()) {
			return false;
		}
		out = std::move(queue.front());
		queue.pop_front();
		return true;
	}
	bool take_tile(Tile_queue queue, Friend_tile_record& out);
	void push_packet(int type, std::vector<int> values, int peer);

	std::vector<int> peers;
	std::vector<std::pair<int, std::string>> peer_names;
	int player_limit = 0;
	std::vector<int> offered_npcs;
	bool offers_done = false;
	bool companion_unavailable = false;
	std::vector<Sent_packet> packets;
	std::array<std::deque<Friend_tile_record>, static_cast<size_t>(Tile_queue::count)> tile_queues;
	std::deque<int> world_requests;
	std::deque<int> joined_players;
	std::deque<std::pair<int, std::string>> departed_players;
	std::deque<std::pair<int, int>> companion_picks;
	std::deque<int> host_paused_flags;
	std::vector<int> int_list;
	bool int_list_new = false;
	std::deque<int> companion_assignments;
	std::deque<Friend_shape_change> shape_changes;
	std::deque<Friend_bark> barks;
	std::deque<Friend_conversation_event> conversation_events;
	Link_end link_end = Link_end::none;
	bool link_end_taken = false;
	std::deque<Friend_blob> blobs;

	bool link_up = false;
	std::string host_player_name;
	int player_number = 0;
	bool offered_companions = false;
	std::vector<Sent_record> outbox;
	std::deque<std::pair<int, std::string>> answer_texts;
	int role = 0;
	std::string own_player_name;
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
