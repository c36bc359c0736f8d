#ifndef LNTF_FRIEND_FRIEND_SESSION_H
#define LNTF_FRIEND_FRIEND_SESSION_H

#include "friend/friend_connection.h"
#include "friend/friend_packet.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One entry of a send queue: a whole 20-byte record or one piece of blob
// payload. The bytes are shared, so a piece queued for several peers lies
// in memory once.
struct Friend_wire_entry {
	std::shared_ptr<std::vector<uint8_t>> bytes;
	bool payload = false;
	size_t size() const { return bytes ? bytes->size() : 0; }
	const uint8_t* data() const { return bytes ? bytes->data() : nullptr; }
	// The record type, for a record; -1 for a payload piece.
	int record_type() const {
		return !payload && size() == friend_packet::size ? (*bytes)[friend_packet::type_offset] : -1;
	}
};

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

// An object the host changed in shape, found by its place and old shape;
// for an activate request old and new are the same.
struct Friend_object_change {
	int x = 0;
	int y = 0;
	int lift = 0;
	int old_shape = 0;
	int old_frame = 0;
	int shape = 0;
	int frame = 0;
};
using Friend_shape_change = Friend_object_change;

// A bark: the word holds an NPC number in bits 0-30, or with bit 31 set a
// monster's serial number.
struct Friend_bark {
	int npc = -1;
	std::string text;
};

struct Friend_chat_line {
	int from = 0;       // the sending peer's player number
	int npc = -1;       // the speaker's companion, -1 none
	int sender = 0;     // the speaker's player number
	std::string text;
	int to = -1;        // the addressee, -1 everybody
};

struct Friend_conversation_event {
	enum Kind {
		begin = 0,
		end = 1,
		face_shown = 2,
		face_frame_changed = 3,
		face_removed = 4,
		conversation_text = 5,
		answers = 6,
		cleared = 7,
		number_prompt = 8,
	};
	int kind = 0;
	int a = 0;
	int b = 0;
	int c = 0;
	std::string text;
	std::vector<std::string> answer_texts;
};

struct Friend_activate_request {
	int player = 0;
	Friend_object_change change;
};

// An NPC's or tracked object's place as the host last sent it.
struct Friend_position_entry {
	int number = 0;
	uint32_t position = 0;
	int32_t word3 = 0;
};

// The positions waiting per NPC or per object: one entry per number, in
// the order of first arrival; a later position for a waiting number
// replaces it in place, found through an index.
class Friend_position_queue {
public:
	// False (dropped) when the number is new and the queue holds limit.
	bool put(int number, uint32_t position, int32_t word3, size_t limit);
	bool take(Friend_position_entry& out);
	// The oldest entry, its place unpacked.
	bool take(int& number, int& x, int& y, int& lift, int& word3);
	bool empty() const { return entries_.empty(); }
	size_t size() const { return entries_.size(); }
	void clear();

private:
	std::deque<Friend_position_entry> entries_;
	std::unordered_map<int, uint64_t> index_;
	uint64_t head_ = 0;
};

// Words 1-3 of a guest's move request (type 10).
struct Friend_move_request {
	uint32_t target = 0;
	int32_t frame = 0;
	int32_t sequence = 0;
};

// A latest-value slot: a new value overwrites an unread one.
template <class T>
struct Friend_slot {
	T value{};
	bool pending = false;
	// The value when one is pending, which it no longer is afterwards.
	bool take(T& out) {
		if (!pending) {
			return false;
		}
		pending = false;
		out = value;
		return true;
	}
};
struct Friend_companion_place {
	uint32_t position = 0;
	int32_t frame = 0;
	int32_t sequence = 0;
};
struct Friend_avatar_place {
	uint32_t position = 0;
	int32_t frame = 0;
};

// How the link to the host ended.
enum class Link_end { none, removed, host_stopped, lost };

// One link of the session: on a host one guest, on a guest its host.
struct Friend_peer {
	int32_t player = -2;
	std::unique_ptr<Friend_connection> connection;
	std::array<uint8_t, friend_packet::size> record{};
	uint32_t record_fill = 0;
	uint64_t sent_of_front = 0;
	std::deque<Friend_wire_entry> send_queue;
	bool blocked = false;
	std::map<uint64_t, Friend_wire_entry> held_records;
	// Bytes in send_queue not yet taken by the connection, so that a guest
	// that stops reading is noticed before the host runs out of memory.
	uint64_t queued_bytes = 0;
	bool accepted = false;
	bool challenge_pending = false;
	std::array<uint8_t, 8> challenge{};
	bool closing = false;
	std::chrono::steady_clock::time_point close_deadline{};
	std::chrono::steady_clock::time_point connect_time{};
	bool named = false;
	std::string name;
	bool text_active = false;
	uint8_t text_kind = 0;
	uint32_t text_length = 0;
	int32_t text_word2 = 0;
	int32_t text_word3 = 0;
	std::string text;
	int32_t blob_kind = 0;
	uint32_t blob_remaining = 0;
	std::vector<uint8_t> blob_data;
	bool world_request = false;
	bool pick_pending = false;
	int32_t pick = 0;
	std::deque<Friend_move_request> move_requests;
	// Blob bytes of this peer waiting in the session's queue, counted as
	// they came on the wire (headers too, so empty blobs count).
	uint64_t blob_bytes_waiting = 0;
	// The address a TCP link came from; empty for other links.
	std::string source;
	// Bytes read from the link and not handled yet: inbox[inbox_at,
	// inbox_end).
	std::vector<uint8_t> inbox;
	size_t inbox_at = 0;
	size_t inbox_end = 0;
};

// The session's clock: the engine's tick source as a steady time point, so
// that a test's manual clock steps the session's deadlines.
std::chrono::steady_clock::time_point friend_session_now();

// The bytes of a text that lie in 0x20-0x7E, in order.
std::string keep_printable(const std::string& text);

// The co-op session of Friend Mode: its role, peers, the records waiting to
// go out and what arrived. Main thread only.
class Friend_session {
public:
	// ---- control ----
	Friend_session() = default;
	Friend_session(const Friend_session&) = delete;
	Friend_session& operator=(const Friend_session&) = delete;
	~Friend_session();
	// Closes every peer and the listeners and empties what arrived; role off.
	// Keeps the texts, password, names, session number and guest outcomes.
	void reset();
	// At the program's end: reset, and all storage released.
	void shutdown();
	// A host listens on TCP when port is above 0 and holds a lobby room when
	// lobby_url is not empty; false (role off) when it got neither.
	bool start_hosting(int port, uint32_t session_number, const std::string& lobby_url);
	// Joins a host by lobby code (through the lobby) or address and port
	// (TCP, 5 s per address) and sends the hello. False, role off and no
	// peer, when no link came.
	bool join(const std::string& address_or_code, int port, uint32_t session_number, const std::string& lobby_url);
	void stop_hosting();
	void remove_player(int player);
	bool listen_tcp(int port);
	void stop_listening();
	bool request_lobby_code(const std::string& lobby_url);
	void close_lobby_code();
	// Drops the peer's link and what it had in flight; the peer stays listed.
	void close_peer(Friend_peer& peer);

	std::string lobby_code() const;
	std::string lobby_failure() const;
	std::string player_name(int player) const;
	std::vector<int> accepted_players() const;
	// The first 8 bytes of SHA-1 over the challenge, the session number
	// (big-endian) and the password.
	std::array<uint8_t, 8> challenge_answer(const std::array<uint8_t, 8>& challenge) const;

	// ---- sending: senders queue, the pump writes ----
	// A new record with the defaults, appended to pending_records; the
	// caller fills its fields in place.
	uint8_t* new_record(int type);
	void send_text(int kind, const std::string& text, uint32_t limit, int32_t word2, int32_t word3);
	// Hands pending_records to the chosen peers: on a host the accepted ones
	// that are to (-1 all) and not except (-1 none); on a guest the host.
	void flush(int to, int except);
	// Writes as much of the peer's queue as its connection takes now.
	void write_peer(Friend_peer& peer);
	// False, and nothing sent, for a payload over friend_blob_limit.
	bool send_blob(int kind, const std::vector<uint8_t>& payload, int to = -1, int except = -1);

	void send_companion_offers(const std::vector<int>& npcs, int player);
	void send_companion_pick(int npc);
	void send_companion_assignment(int npc, int player);
	void send_companion_unavailable(int npc, int player);
	void send_position_record(int x, int y, int lift, int frame, int sequence);
	void send_companion_position(int x, int y, int lift, int frame, int player, int sequence);
	void send_host_avatar_position(int x, int y, int lift, int frame);
	void send_npc_position(int npc, int x, int y, int lift, int word3);
	void send_object_position(int object, int x, int y, int lift, int frame);
	void send_conversation_begin();
	void send_conversation_end();
	void send_face_shown(int shape, int frame, int slot);
	void send_face_change(int frame, int slot);
	void send_face_removal(int shape);
	void send_conversation_text(const std::string& text);
	void send_answer_list(const std::vector<std::string>& answers);
	void send_conversation_cleared();
	void send_number_prompt(int minimum, int maximum, int value);
	void send_int_list(const std::vector<int>& list, int player);
	void send_world_request();
	void send_shape_change(int x, int y, int lift, int old_shape, int new_shape, int old_frame, int new_frame);
	void send_activate_request(int x, int y, int lift, int shape, int frame);
	void send_host_paused(bool paused, int player);
	void send_bark_text(int number, bool monster, const std::string& text, int except);
	void send_chat_line(int npc, int speaker, const std::string& text, int to, int except);
	void send_whisper(int addressee, int npc, int speaker, const std::string& text, int to);
	void send_answer_choice(int player, const std::string& text, int to = -1);

	// ---- receiving and admission ----
	void read_peer(Friend_peer& peer);
	void handle_record(Friend_peer& peer);
	void handle_text(Friend_peer& peer);
	void accept_guest(Friend_peer& peer);
	void send_own_name(Friend_peer& peer);
	// Queues a refusal to the peer alone, writes it at once and closes it.
	void refuse_guest(Friend_peer& peer, int reason);

	// ---- the pump: once per main-loop pass ----
	void poll();
	// Moves pending_records into this peer's send queue alone (also one not
	// accepted yet).
	void flush_to(Friend_peer& peer);

	// ---- the readers: true and the outputs filled when something was taken ----
	bool take_blob(int& kind, std::vector<uint8_t>& bytes, int* player = nullptr);
	bool take_shape_change(Friend_object_change& change) { return take_front(shape_changes, change); }
	bool take_activate_request(Friend_object_change& change, int* player = nullptr);
	bool take_host_paused(bool& paused);
	bool take_world_request(int* player = nullptr);
	bool take_int_list(std::vector<int>& list);
	bool take_companion_pick(int& npc, int* player = nullptr);
	bool take_companion_assignment(int& npc);
	bool take_move_request(int& x, int& y, int& lift, int& frame, int& sequence, int* player = nullptr);
	bool take_companion_position(int& x, int& y, int& lift, int& frame, int& sequence);
	bool take_host_avatar_position(int& x, int& y, int& lift, int& frame);
	bool take_npc_position(int& npc, int& x, int& y, int& lift, int& word3);
	bool take_object_position(int& object, int& x, int& y, int& lift, int& word3);
	bool take_bark_text(int& npc, uint8_t& flag, std::string& text);
	bool take_answer_text(int& player, std::string& text);
	bool take_chat_line(int& npc, int& sender, std::string& text, int* from = nullptr, int* to = nullptr);
	bool take_conversation_event(Friend_conversation_event& event) { return take_front(conversation_events, event); }
	bool take_named_player(int* player = nullptr);
	bool take_departed_player(int& player, std::string& name);
	bool take_host_lost();

	// The link is up: some peer is linked and accepted (or a test set it).
	bool connected() const;
	bool connected_to_host() const;
	// On a guest the host's name once it arrived; empty otherwise.
	const std::string& host_name() const;
	// On a guest the bytes of the host's blob still to come.
	uint32_t incoming_blob_size() const;

	// ---- the game side's calls ----
	// 0 off, 1 host, 2 guest. set_role stands in for a session start in the
	// game side's own tests.
	int get_role() const { return role; }
	void set_role(int r) { role = r; }
	const std::string& get_player_name() const { return own_name; }
	void set_player_name(const std::string& name) { own_name = name; }
	const std::string& get_password() const { return password; }
	void set_password(const std::string& text) { password = text; }
	// What the last join asked for (empty target before any).
	const std::string& get_join_target() const { return join_target; }
	int get_join_port() const { return join_port; }
	uint32_t get_join_identity() const { return session_number; }
	// The skill-bar layout is to go to the guests again with the next update.
	void mark_friendbar_resend() { friendbar_resend = true; }
	bool friendbar_resend_marked() const { return friendbar_resend; }
	void set_connected(bool on) { link_up = on; }
	void set_host_name(const std::string& name) { host_player_name = name; }
	int get_player_number() const { return own_player; }
	void set_player_number(int n) { own_player = n; }
	bool companions_offered() const { return offers_arrived; }
	void set_companions_offered(bool on) { offers_arrived = on; }
	const std::vector<int>& get_offered_companions() const { return companion_offers; }
	void set_offered_companions(const std::vector<int>& npcs) { companion_offers = npcs; }
	bool get_offers_complete() const { return offers_complete; }
	void set_offers_complete(bool on) { offers_complete = on; }
	void set_companion_unavailable() { companion_unavailable = true; }
	bool take_companion_unavailable();
	int get_player_limit() const { return max_guests; }
	void set_player_limit(int n) { max_guests = n; }
	// A one-byte blob of a kind.
	void send_blob_byte(int kind, uint8_t value) { send_blob(kind, std::vector<uint8_t>{value}); }

	// The game side's queues, as the receive path fills them; each taken
	// oldest first (false when none waits). Positions are queued packed and
	// taken unpacked.
	void queue_answer_text(int player, const std::string& text);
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
	void queue_world_request(int player) { world_requests.push_back(player); }
	bool take_world_request(int& player) { return take_world_request(&player) || take_front(world_requests, player); }
	void queue_joined_player(int player) { named_players.push_back(player); }
	bool take_joined_player(int& player) { return take_front(named_players, player); }
	void queue_departed_player(int player, const std::string& name);
	void queue_companion_pick(int player, int npc) { companion_picks.emplace_back(player, npc); }
	bool take_companion_pick(int& player, int& npc);
	void queue_host_paused(bool paused) { host_paused_flags.push_back(paused ? 1 : 0); }
	void queue_int_list(const std::vector<int>& list);
	void queue_companion_assignment(int npc) { companion_assignments.push_back(npc); }
	void queue_shape_change(const Friend_object_change& change, uint32_t packed);
	void queue_bark_text(const Friend_bark& bark) { barks.push_back(bark); }
	bool take_bark_text(Friend_bark& out) { return take_front(barks, out); }
	void queue_conversation_event(const Friend_conversation_event& event) { conversation_events.push_back(event); }
	// The link ended; the first end reported counts, and is taken once.
	void end_link(Link_end how);
	Link_end get_link_end() const { return link_end; }
	bool take_host_gone(Link_end& how);
	// False (dropped) for a blob over the limit.
	bool queue_blob(Friend_blob blob);
	bool take_blob(Friend_blob& out);

	// ---- the session's state, in this order; the game layer sets own_name,
	// password and max_guests and reads the guest's flags directly ----
	int32_t role = 0;
	std::unique_ptr<Friend_listener> tcp_listener;
	std::unique_ptr<Friend_lobby_host> lobby_host;
	std::string failure_text;
	std::string lobby_failure_text;
	std::string password;
	bool refused_password = false;
	bool removed = false;
	bool host_stopped = false;
	std::set<std::string> removed_names;
	std::deque<std::chrono::steady_clock::time_point> wrong_answer_times;
	std::vector<std::unique_ptr<Friend_peer>> peers;
	int32_t next_player = 1;
	int32_t max_guests = 12;
	int32_t own_player = 0;
	bool refused_game_full = false;
	uint32_t session_number = 0;
	std::deque<Friend_wire_entry> pending_records;
	std::vector<int> companion_offers;
	bool offers_complete = false;
	bool offers_arrived = false;
	Friend_slot<int32_t> assigned_companion;
	bool companion_unavailable = false;
	Friend_slot<Friend_companion_place> companion_position;
	Friend_slot<Friend_avatar_place> host_avatar_position;
	Friend_position_queue npc_positions;
	Friend_position_queue object_positions;
	std::deque<Friend_bark> barks;
	std::deque<Friend_chat_line> chat_lines;
	std::deque<std::pair<int, std::string>> answer_texts;
	std::deque<Friend_conversation_event> conversation_events;
	std::vector<std::string> pending_answers;
	bool host_lost = false;
	std::string own_name;
	std::deque<int> named_players;
	std::deque<std::pair<int, std::string>> departed_players;
	std::vector<int> int_list;
	std::vector<int> int_list_collecting;
	bool int_list_changed = false;
	std::deque<Friend_blob> blobs;
	std::deque<Friend_object_change> shape_changes;
	std::deque<Friend_activate_request> activate_requests;
	Friend_slot<bool> host_paused;

	// A peer with more than this many bytes waiting has stopped reading and
	// is closed.
	static constexpr uint64_t peer_backlog_limit = uint64_t{48} * 1024 * 1024;
	// Each received-message queue holds at most store_limit entries (the
	// position queues position_limit numbers); more is dropped silently.
	static constexpr size_t store_limit = 1024;
	static constexpr size_t position_limit = 4096;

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
	bool take_arrived_tile(Tile_queue queue, Friend_tile_record& out);
	// Receiving, admission and the pump.
	void unexpected_record(Friend_peer& peer, int type, unsigned version);
	void host_record(Friend_peer& peer, const Friend_packet& p);
	void guest_record(Friend_peer& peer, const Friend_packet& p);
	void shared_record(Friend_peer& peer, const Friend_packet& p);
	void blob_header(Friend_peer& peer, const Friend_packet& p, uint32_t cap, uint64_t most_waiting);
	void queue_received_blob(Friend_peer& peer);
	void text_record(Friend_peer& peer, const Friend_packet& p);
	void conversation_event(int kind, int a = 0, int b = 0, int c = 0);
	void push_conversation_event(Friend_conversation_event event);
	void hello_on_host(Friend_peer& peer, const Friend_packet& p);
	void answer_on_host(Friend_peer& peer, const Friend_packet& p);
	void answer_challenge(Friend_peer& peer, const Friend_packet& p);
	void apply_acceptance(Friend_peer& peer, const Friend_packet& p);
	void apply_refusal(Friend_peer& peer, const Friend_packet& p, bool current_version);
	void apply_session_end(Friend_peer& peer, const Friend_packet& p);
	void apply_player_name(Friend_peer& peer, const std::string& text);
	size_t validating_peers(const std::string* source) const;
	void take_new_links(Friend_listener* listener, bool by_address);
	void forget_player(Friend_peer& peer);
	void blob_taken(int sender, size_t bytes);
	Friend_peer* find_peer(int player);
	void queue_for(Friend_peer& peer, const Friend_wire_entry& entry);

	// The game side's queues that the receive path feeds.
	std::array<std::deque<Friend_tile_record>, static_cast<size_t>(Tile_queue::count)> tile_queues;
	std::deque<int> world_requests;
	std::deque<std::pair<int, int>> companion_picks;
	std::deque<int> host_paused_flags;
	std::deque<int> companion_assignments;
	Link_end link_end = Link_end::none;
	bool link_end_taken = false;
	bool link_up = false;
	std::string host_player_name;
	std::string join_target;
	int join_port = 0;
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
