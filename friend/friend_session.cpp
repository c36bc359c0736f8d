/*
 * Runs one shared game session in one of two roles, host (1) or guest (2), with 0 meaning neither.
 * Outgoing data takes three steps: new_record and its callers build entries in pending_records,
 * flush or flush_to hands them to the send queue of each chosen peer, and write_peer later pushes
 * those bytes into the connection. Data for the game waits in queues and one-shot flags that the
 * take_ methods empty. start_hosting or join must come first, and both begin with reset, so
 * nothing queued earlier survives into a new session. No method here takes a lock, so calls have
 * to come from one thread at a time.
 */
#include "friend/friend_session.h"

#include "files/sha1.h"
#include "friend/public_address.h"
#include "friend/tcp_transport.h"

#include <algorithm>
#include <iostream>
#include <limits>

std::string connect_dialog_player_name;
std::string connect_dialog_password;

namespace {
using Clock = std::chrono::steady_clock;
// A peer marked closing gets this long to take its last records.
constexpr auto close_grace = std::chrono::milliseconds(500);
// The two routes in join have separate limits: a direct TCP connect gets 5 seconds, joining
// through a lobby code gets 20.
constexpr int join_time_limit_ms = 5000;
constexpr int lobby_time_limit_ms = 20000;

// The bytes sit behind a shared_ptr, so copying an entry into several peers' queues shares one
// buffer. The vector starts zero-filled. payload is true for raw blob bytes and false for
// fixed-size records.
Friend_wire_entry make_entry(size_t size, bool payload) {
	return Friend_wire_entry{std::make_shared<std::vector<uint8_t>>(size), payload};
}

// Types 11-14 are held per slot, NPC or object while a link is congested.
bool held_while_blocked(int type) {
	// This is a range test, so it depends on the four position types staying consecutive. Another
	// type numbered between them would also be held and overwritten on a congested link.
	return type >= friend_record::companion_position && type <= friend_record::object_position;
}

// The key decides which held record a newer one replaces. The type fills the upper 32 bits and,
// for NPCs and objects, word1 fills the lower 32. Type 14 for object 7 gives (14 << 32) | 7, so
// object 8 keeps its own entry. The other held types use 0 as the low half and so keep one entry
// per type.
uint64_t held_key(const Friend_wire_entry& entry) {
	const auto type = static_cast<uint64_t>(entry.record_type());
	uint64_t low = 0;
	if (type == friend_record::npc_position || type == friend_record::object_position) {
		low = get_word(entry.data() + friend_packet::word1_offset);
	}
	return (type << 32) | low;
}

// The cast keeps the bit pattern, so -1 is written as 0xffffffff and a reader can cast it back to
// the same value.
void put_signed(uint8_t* record, size_t offset, int32_t value) {
	put_word(record + offset, static_cast<uint32_t>(value));
}
} // namespace

// Works on bytes and keeps only printable ASCII. Tabs, line breaks and every byte of a multi-byte
// UTF-8 character are dropped, not replaced, so the result can be shorter than the input or even
// empty.
std::string keep_printable(const std::string& text) {
	std::string kept;
	kept.reserve(text.size());
	for (const char c : text) {
		const auto b = static_cast<unsigned char>(c);
		if (b >= 0x20 && b <= 0x7e) {
			kept.push_back(c);
		}
	}
	return kept;
}

Friend_session::~Friend_session() = default;

// ---- control ----

void Friend_session::reset() {
	// Peers are closed while role still has its old value, because close_peer copies the
	// connection's failure text only for a guest. That text outlives the reset; join clears it
	// itself.
	for (auto& peer : peers) {
		close_peer(*peer);
	}
	peers.clear();
	tcp_listener.reset();
	lobby_host.reset();
	removed_names.clear();
	wrong_answer_times.clear();
	pending_records.clear();
	companion_offers.clear();
	offers_complete = false;
	offers_arrived = false;
	assigned_companion.pending = false;
	companion_unavailable = false;
	companion_position.pending = false;
	host_avatar_position.pending = false;
	npc_positions.clear();
	object_positions.clear();
	barks.clear();
	chat_lines.clear();
	answer_texts.clear();
	conversation_events.clear();
	pending_answers.clear();
	named_players.clear();
	departed_players.clear();
	int_list.clear();
	int_list_collecting.clear();
	int_list_changed = false;
	blobs.clear();
	shape_changes.clear();
	activate_requests.clear();
	host_paused.pending = false;
	// Guests are numbered from 1 because player 0 is the host. An own_player of 0 means that no
	// number has been assigned yet.
	next_player = 1;
	own_player = 0;
	// The flags that tell how the last session ended, such as host_lost, removed and host_stopped,
	// are not touched by reset. join clears them after calling it.
	role = 0;

	for (auto& queue : tile_queues) {
		queue.clear();
	}
	world_requests.clear();
	companion_picks.clear();
	host_paused_flags.clear();
	companion_assignments.clear();
	link_end = Link_end::none;
	link_end_taken = false;
	link_up = false;
	host_player_name.clear();
	friendbar_resend = false;
}

// clear() may keep a container's capacity, so each one is swapped with an empty temporary that
// frees the storage as it dies. reset has to run first so that live peers go through close_peer
// before the vector is discarded.
void Friend_session::shutdown() {
	reset();
	// Give back what the queues grew to.
	std::vector<std::unique_ptr<Friend_peer>>().swap(peers);
	std::deque<Friend_wire_entry>().swap(pending_records);
	std::deque<Friend_blob>().swap(blobs);
	std::deque<Friend_bark>().swap(barks);
	std::deque<Friend_chat_line>().swap(chat_lines);
	std::deque<Friend_conversation_event>().swap(conversation_events);
	std::vector<std::string>().swap(pending_answers);
	std::deque<Friend_object_change>().swap(shape_changes);
	std::deque<Friend_activate_request>().swap(activate_requests);
	npc_positions = Friend_position_queue();
	object_positions = Friend_position_queue();
}

// TCP and the lobby are independent ways in, and one is enough. If the port is taken but the lobby
// room opens, the result is still true. A port of 0 or less skips TCP and an empty URL skips the
// lobby. When neither opens, role stays at the 0 that reset left.
bool Friend_session::start_hosting(int port, uint32_t number, const std::string& lobby_url) {
	reset();
	host_lost = false;
	// new_record stamps this number into each record and challenge_answer hashes it, so it has to
	// be set before either is used.
	session_number = number;
	if (port > 0) {
		listen_tcp(port);
	}
	lobby_failure_text.clear();
	if (!lobby_url.empty()) {
		request_lobby_code(lobby_url);
	}
	if (!tcp_listener && !lobby_host) {
		return false;
	}
	role = 1;
	return true;
}

// The form of address_or_code picks the route: a lobby code goes through the lobby server, and
// everything else is treated as a host address for TCP. On failure the session stays as reset left
// it, with no peer and role 0. Success means only that a link exists and the hello is queued; the
// host has not accepted yet.
bool Friend_session::join(const std::string& address_or_code, int port, uint32_t number,
                          const std::string& lobby_url) {
	reset();
	host_stopped = false;
	refused_password = false;
	removed = false;
	host_lost = false;
	refused_game_full = false;
	failure_text.clear();
	session_number = number;
	join_target = address_or_code;
	join_port = port;

	std::unique_ptr<Friend_connection> link;
	if (is_lobby_code(address_or_code)) {
		link = Friend_rtc_connect(lobby_url, address_or_code, lobby_time_limit_ms, failure_text);
		if (!link) {
			std::cerr << "Friend Mode: " << failure_text << std::endl;
			return false;
		}
		std::cout << "Friend Mode: joining " << address_or_code << " through " << lobby_url << std::endl;
	} else {
		link = tcp_connect(address_or_code, port, join_time_limit_ms);
		if (!link) {
			std::cerr << "Friend Mode: could not connect to " << address_or_code << ":" << port << std::endl;
			return false;
		}
	}
	// A guest keeps the host as the first entry in peers, numbered 0. connected_to_host, host_name
	// and incoming_blob_size read peers.front() on that basis.
	auto host = std::make_unique<Friend_peer>();
	host->player = 0;
	host->connection = std::move(link);
	peers.push_back(std::move(host));
	role = 2;
	// The hello can be queued for a peer that is not yet accepted, because flush applies its
	// accepted test only in role 1.
	new_record(friend_record::hello);
	flush(-1, -1);
	std::cout << "Friend Mode: connected to host; validating session" << std::endl;
	return true;
}

// New arrivals are shut out first, then each open peer is marked closing with one common deadline.
// Connections stay open here so that write_peer can still deliver the last records, and role stays
// 1.
void Friend_session::stop_hosting() {
	if (role != 1) {
		return;
	}
	close_lobby_code();
	stop_listening();
	const auto deadline = friend_session_now() + close_grace;
	for (auto& peer : peers) {
		if (!peer->connection || peer->closing) {
			continue;
		}
		// Guests that were never accepted get no notice, but they are closed on the same deadline.
		if (peer->accepted) {
			uint8_t* record = new_record(friend_record::removed);
			put_signed(record, friend_packet::word2_offset, friend_end::host_stopped);
			// flush_to limits the notice to this peer and empties pending_records, so the next
			// peer in the loop starts with a fresh record.
			flush_to(*peer);
		}
		peer->closing = true;
		peer->close_deadline = deadline;
	}
	std::cout << "Friend Mode: stopping hosting" << std::endl;
}

void Friend_session::remove_player(int player) {
	if (role != 1) {
		return;
	}
	for (auto& peer : peers) {
		if (peer->player != player || !peer->connection || peer->closing) {
			continue;
		}
		// The name stays in removed_names until the next reset, so it is remembered for the whole
		// hosting session.
		if (!peer->name.empty()) {
			removed_names.insert(peer->name);
		}
		uint8_t* record = new_record(friend_record::removed);
		put_signed(record, friend_packet::word2_offset, friend_end::removed);
		// This walks peers inside a loop over peers, which works because flush may close a
		// connection but does not add or erase elements. A peer that is not yet accepted is
		// skipped by flush, so it is closed without the notice.
		flush(player, -1);
		peer->closing = true;
		peer->close_deadline = friend_session_now() + close_grace;
		std::cout << "Friend Mode: removing player " << player << std::endl;
	}
}

// An open listener is kept and reported as success whatever port is asked for. Call stop_listening
// first to move to another port.
bool Friend_session::listen_tcp(int port) {
	if (tcp_listener) {
		return true;
	}
	tcp_listener = tcp_listen(port);
	if (!tcp_listener) {
		std::cerr << "Friend Mode: could not listen on port " << port << std::endl;
		return false;
	}
	std::cout << "Friend Mode: host listening on port " << port << std::endl;
	return true;
}

void Friend_session::stop_listening() {
	if (tcp_listener) {
		std::cout << "Friend Mode: no longer listening for guests" << std::endl;
		tcp_listener.reset();
	}
}

// A room that is already open is kept. When opening fails, the reason stays in lobby_failure_text;
// once a room exists, lobby_failure asks the room itself instead.
bool Friend_session::request_lobby_code(const std::string& lobby_url) {
	if (lobby_host) {
		return true;
	}
	lobby_failure_text.clear();
	lobby_host = open_lobby_room(lobby_url, lobby_failure_text);
	if (!lobby_host) {
		return false;
	}
	std::cout << "Friend Mode: asking " << lobby_url << " for a code" << std::endl;
	return true;
}

void Friend_session::close_lobby_code() {
	if (lobby_host) {
		std::cout << "Friend Mode: lobby code closed" << std::endl;
		lobby_host.reset();
	}
	lobby_failure_text.clear();
}

// Drops the link and all half-sent or half-received data but leaves the peer in the vector with a
// null connection, which is why loops over peers test connection first. Name and accepted are left
// as they were. It does nothing harmful when called twice.
void Friend_session::close_peer(Friend_peer& peer) {
	if (peer.connection) {
		peer.connection->close();
		if (role == 2) {
			// The text belongs to the connection, so it is copied before the reset below destroys
			// it.
			failure_text = peer.connection->failure_text();
		}
		peer.connection.reset();
	}
	peer.send_queue.clear();
	peer.held_records.clear();
	peer.queued_bytes = 0;
	peer.blocked = false;
	peer.text_active = false;
	peer.blob_remaining = 0;
	peer.record_fill = 0;
	peer.sent_of_front = 0;
	std::vector<uint8_t>().swap(peer.blob_data);
	std::vector<uint8_t>().swap(peer.inbox);
	peer.inbox_at = peer.inbox_end = 0;
}

std::string Friend_session::lobby_code() const {
	return lobby_host ? lobby_host->code() : std::string();
}

std::string Friend_session::lobby_failure() const {
	return lobby_host ? lobby_host->failure_text() : lobby_failure_text;
}

std::string Friend_session::player_name(int player) const {
	if (role == 1 && player == 0) {
		return own_name;
	}
	// Without the test for 0, a guest that has no number yet would give its own name when asked
	// about player 0, which is the host.
	if (role == 2 && own_player != 0 && player == own_player) {
		return own_name;
	}
	for (const auto& peer : peers) {
		if (peer->player == player) {
			return peer->name;
		}
	}
	return {};
}

// A peer marked closing still counts until its connection is gone. A guest gets an empty list.
std::vector<int> Friend_session::accepted_players() const {
	std::vector<int> players;
	if (role != 1) {
		return players;
	}
	for (const auto& peer : peers) {
		if (peer->connection && peer->accepted) {
			players.push_back(peer->player);
		}
	}
	return players;
}

// Hashes the 8 challenge bytes, the 4 bytes of the session number and then the password, and keeps
// the first 8 of the 20 digest bytes. A six-character password makes an 18-byte input, an empty
// one 12. Both ends must join the parts in this order and hold the same number and password to get
// the same answer.
std::array<uint8_t, 8> Friend_session::challenge_answer(const std::array<uint8_t, 8>& challenge) const {
	std::vector<uint8_t> input(challenge.begin(), challenge.end());
	uint8_t number[4];
	put_word(number, session_number);
	input.insert(input.end(), number, number + 4);
	input.insert(input.end(), password.begin(), password.end());
	uint8_t digest[20];
	sha1_digest(digest, input.data(), static_cast<uint32_t>(input.size()));
	std::array<uint8_t, 8> answer{};
	std::copy(digest, digest + answer.size(), answer.begin());
	return answer;
}

// The pointer still belongs to peers and dies when its entry is erased or the session is reset.
// The peer found may already have a null connection.
Friend_peer* Friend_session::find_peer(int player) {
	for (auto& peer : peers) {
		if (peer->player == player) {
			return peer.get();
		}
	}
	return nullptr;
}

// ---- sending ----

uint8_t* Friend_session::new_record(int type) {
	// The caller fills in the record through the returned pointer after it has been queued. Adding
	// more records does not move the buffer, but it must not be written after a flush: by then the
	// peers' queues share it, or nothing holds it any more.
	const Friend_packet packet = Friend_packet::make(type, session_number);
	Friend_wire_entry entry = make_entry(friend_packet::size, false);
	std::copy(packet.bytes.begin(), packet.bytes.end(), entry.bytes->begin());
	pending_records.push_back(entry);
	return entry.bytes->data();
}

// Queues a header and as many text pieces as needed; the caller must flush. Text beyond limit
// bytes is cut off, and the header carries the length after the cut. Each piece is a full-size
// record, so that length is what tells the reader where the text ends in the last one. Empty text
// produces a header alone.
void Friend_session::send_text(int kind, const std::string& text, uint32_t limit, int32_t word2, int32_t word3) {
	const size_t length = std::min<size_t>(text.size(), limit);
	uint8_t* header = new_record(friend_record::text_header);
	header[friend_packet::flag_offset] = static_cast<uint8_t>(kind);
	put_word(header + friend_packet::word1_offset, static_cast<uint32_t>(length));
	put_signed(header, friend_packet::word2_offset, word2);
	put_signed(header, friend_packet::word3_offset, word3);
	for (size_t offset = 0; offset < length; offset += friend_packet::text_piece_bytes) {
		uint8_t* piece = new_record(friend_record::text_piece);
		const size_t count = std::min(friend_packet::text_piece_bytes, length - offset);
		std::copy_n(text.data() + offset, count, piece + friend_packet::word1_offset);
	}
}

// While a peer is blocked, a newer position overwrites the held one for the same key, so a slow
// link gets the latest place instead of a growing trail. Held records are not counted in
// queued_bytes, and they go out after everything already in send_queue, even records queued later
// than they were.
void Friend_session::queue_for(Friend_peer& peer, const Friend_wire_entry& entry) {
	if (peer.blocked && held_while_blocked(entry.record_type())) {
		peer.held_records[held_key(entry)] = entry;
		return;
	}
	peer.send_queue.push_back(entry);
	peer.queued_bytes += entry.size();
}

// On the host, to selects one player or everyone with -1, and except leaves one out, with -1 for
// nobody. A guest ignores both, since its peer is the host. The pending records are dropped at the
// end even if no peer took them.
void Friend_session::flush(int to, int except) {
	for (auto& peer : peers) {
		if (!peer->connection) {
			continue;
		}
		if (role == 1 && (!peer->accepted || (to != -1 && to != peer->player) || except == peer->player)) {
			continue;
		}
		for (const Friend_wire_entry& entry : pending_records) {
			queue_for(*peer, entry);
		}
		// The limit is on unsent bytes per peer, so one that stops reading is closed before its
		// queue can grow without end.
		if (peer->queued_bytes > peer_backlog_limit) {
			std::cerr << "Friend Mode: closed a peer that stopped reading (" << peer->queued_bytes
			          << " bytes waiting)" << std::endl;
			close_peer(*peer);
		}
	}
	pending_records.clear();
}

// Records for one peer alone, whatever its admission state.
void Friend_session::flush_to(Friend_peer& peer) {
	if (peer.connection) {
		for (const Friend_wire_entry& entry : pending_records) {
			queue_for(peer, entry);
		}
	}
	pending_records.clear();
}

// Sends until the queue is empty or the connection takes no more. blocked stays true from the
// first refusal until both send_queue and held_records are drained, so positions that arrive in
// between keep replacing each other.
void Friend_session::write_peer(Friend_peer& peer) {
	for (;;) {
		if (peer.send_queue.empty()) {
			// Held positions join only once the ordinary queue is empty. The loop then goes round
			// again to send them.
			if (peer.connection && !peer.held_records.empty()) {
				for (auto& [key, entry] : peer.held_records) {
					peer.send_queue.push_back(std::move(entry));
					peer.queued_bytes += peer.send_queue.back().size();
				}
				peer.held_records.clear();
				continue;
			}
			peer.blocked = false;
			return;
		}
		if (!peer.connection) {
			peer.blocked = false;
			return;
		}
		const Friend_wire_entry& front = peer.send_queue.front();
		const uint64_t left = front.size() - peer.sent_of_front;
		// send takes a signed 32-bit length, so a larger remainder is offered in parts.
		const auto length = static_cast<int32_t>(std::min<uint64_t>(left, std::numeric_limits<int32_t>::max()));
		const int32_t sent = peer.connection->send(front.data() + peer.sent_of_front, length);
		if (sent < 0) {
			std::cout << "Friend Mode: peer disconnected" << std::endl;
			// close_peer empties send_queue, which leaves front dangling, so the function has to
			// return at once.
			close_peer(peer);
			return;
		}
		// Zero means the connection is full for now, not broken. The unfinished entry stays at the
		// front, and the next call resumes at sent_of_front, so entries do not get mixed on the
		// wire.
		if (sent == 0) {
			peer.blocked = true;
			return;
		}
		// If 60 bytes of a 100-byte entry are taken, sent_of_front becomes 60, queued_bytes drops
		// by 60 and the next round offers the last 40. Both minimums keep the unsigned counters
		// from running past the entry or wrapping below zero.
		const auto taken = std::min<uint64_t>(static_cast<uint64_t>(sent), left);
		peer.sent_of_front += taken;
		peer.queued_bytes -= std::min(peer.queued_bytes, taken);
		if (peer.sent_of_front >= front.size()) {
			peer.send_queue.pop_front();
			peer.sent_of_front = 0;
		}
	}
}

// Queues a header with size and kind, then the raw bytes in pieces that have no record header of
// their own. The reader can tell where the blob ends only from that size, so header and pieces go
// out in one flush with nothing between them. A payload of exactly the limit is accepted, and true
// means queued, not delivered.
bool Friend_session::send_blob(int kind, const std::vector<uint8_t>& payload, int to, int except) {
	if (payload.size() > friend_blob_limit) {
		std::cerr << "Friend Mode: blob too large (" << payload.size() << " bytes)" << std::endl;
		return false;
	}
	uint8_t* header = new_record(friend_record::blob_header);
	put_word(header + friend_packet::word1_offset, static_cast<uint32_t>(payload.size()));
	put_signed(header, friend_packet::word2_offset, kind);
	for (size_t offset = 0; offset < payload.size(); offset += friend_packet::blob_piece_bytes) {
		const size_t count = std::min(friend_packet::blob_piece_bytes, payload.size() - offset);
		// Each piece is allocated at its exact length, because padding in the last one would be
		// read as the start of the next record.
		Friend_wire_entry piece = make_entry(count, true);
		std::copy_n(payload.data() + offset, count, piece.bytes->data());
		pending_records.push_back(std::move(piece));
	}
	flush(to, except);
	return true;
}

// The begin and end records frame the list, so an empty one still arrives as a complete list with
// no offers.
void Friend_session::send_companion_offers(const std::vector<int>& npcs, int player) {
	new_record(friend_record::offers_begin);
	for (const int npc : npcs) {
		put_signed(new_record(friend_record::offer), friend_packet::word1_offset, npc);
	}
	new_record(friend_record::offers_end);
	flush(player, -1);
}

void Friend_session::send_companion_pick(int npc) {
	put_signed(new_record(friend_record::companion_pick), friend_packet::word1_offset, npc);
	flush(-1, -1);
}

void Friend_session::send_companion_assignment(int npc, int player) {
	put_signed(new_record(friend_record::companion_assignment), friend_packet::word1_offset, npc);
	flush(player, -1);
}

void Friend_session::send_companion_unavailable(int npc, int player) {
	put_signed(new_record(friend_record::companion_unavailable), friend_packet::word1_offset, npc);
	flush(player, -1);
}

void Friend_session::send_position_record(int x, int y, int lift, int frame, int sequence) {
	uint8_t* record = new_record(friend_record::position);
	put_word(record + friend_packet::word1_offset, pack_tile_position(x, y, lift));
	put_signed(record, friend_packet::word2_offset, frame);
	put_signed(record, friend_packet::word3_offset, sequence);
	flush(-1, -1);
}

// When the peer is blocked only one of these is held, since held_key gives the type no id. The
// newest position wins, whatever its sequence.
void Friend_session::send_companion_position(int x, int y, int lift, int frame, int player, int sequence) {
	uint8_t* record = new_record(friend_record::companion_position);
	put_word(record + friend_packet::word1_offset, pack_tile_position(x, y, lift));
	put_signed(record, friend_packet::word2_offset, frame);
	put_signed(record, friend_packet::word3_offset, sequence);
	flush(player, -1);
}

void Friend_session::send_host_avatar_position(int x, int y, int lift, int frame) {
	uint8_t* record = new_record(friend_record::host_avatar_position);
	put_word(record + friend_packet::word1_offset, pack_tile_position(x, y, lift));
	put_signed(record, friend_packet::word2_offset, frame);
	flush(-1, -1);
}

void Friend_session::send_npc_position(int npc, int x, int y, int lift, int word3) {
	uint8_t* record = new_record(friend_record::npc_position);
	// The NPC number must stay in word1, where held_key reads it. That is why the packed position
	// moves to word2 here, unlike in the companion and avatar records. Object positions follow the
	// same layout.
	put_signed(record, friend_packet::word1_offset, npc);
	put_word(record + friend_packet::word2_offset, pack_tile_position(x, y, lift));
	put_signed(record, friend_packet::word3_offset, word3);
	flush(-1, -1);
}

void Friend_session::send_object_position(int object, int x, int y, int lift, int frame) {
	uint8_t* record = new_record(friend_record::object_position);
	put_signed(record, friend_packet::word1_offset, object);
	put_word(record + friend_packet::word2_offset, pack_tile_position(x, y, lift));
	put_signed(record, friend_packet::word3_offset, frame);
	flush(-1, -1);
}

void Friend_session::send_conversation_begin() {
	new_record(friend_record::conversation_begin);
	flush(-1, -1);
}

void Friend_session::send_conversation_end() {
	new_record(friend_record::conversation_end);
	flush(-1, -1);
}

void Friend_session::send_face_shown(int shape, int frame, int slot) {
	uint8_t* record = new_record(friend_record::face_shown);
	put_signed(record, friend_packet::word1_offset, shape);
	put_signed(record, friend_packet::word2_offset, frame);
	put_signed(record, friend_packet::word3_offset, slot);
	flush(-1, -1);
}

// There is no shape in this record, so frame and slot each sit one word earlier than in
// send_face_shown.
void Friend_session::send_face_change(int frame, int slot) {
	uint8_t* record = new_record(friend_record::face_change);
	put_signed(record, friend_packet::word1_offset, frame);
	put_signed(record, friend_packet::word2_offset, slot);
	flush(-1, -1);
}

void Friend_session::send_face_removal(int shape) {
	put_signed(new_record(friend_record::face_removal), friend_packet::word1_offset, shape);
	flush(-1, -1);
}

void Friend_session::send_conversation_text(const std::string& text) {
	send_text(static_cast<int>(Friend_text_kind::conversation), text, friend_text_limit(4), 0, 0);
	flush(-1, -1);
}

void Friend_session::send_answer_list(const std::vector<std::string>& answers) {
	// The count goes ahead of the answers and each answer carries its index in word2, so the texts
	// can be matched to their places in the list.
	put_word(new_record(friend_record::answers_begin) + friend_packet::word1_offset,
	         static_cast<uint32_t>(answers.size()));
	for (size_t i = 0; i < answers.size(); ++i) {
		send_text(static_cast<int>(Friend_text_kind::answer), answers[i], friend_text_limit(5),
		          static_cast<int32_t>(i), 0);
	}
	new_record(friend_record::answers_end);
	flush(-1, -1);
}

void Friend_session::send_conversation_cleared() {
	new_record(friend_record::conversation_cleared);
	flush(-1, -1);
}

void Friend_session::send_number_prompt(int minimum, int maximum, int value) {
	uint8_t* record = new_record(friend_record::number_prompt);
	put_signed(record, friend_packet::word1_offset, minimum);
	put_signed(record, friend_packet::word2_offset, maximum);
	put_signed(record, friend_packet::word3_offset, value);
	flush(-1, -1);
}

void Friend_session::send_int_list(const std::vector<int>& list, int player) {
	new_record(friend_record::int_list);
	for (const int entry : list) {
		put_signed(new_record(friend_record::int_list_entry), friend_packet::word1_offset, entry);
	}
	new_record(friend_record::int_list_end);
	flush(player, -1);
}

void Friend_session::send_world_request() {
	new_record(friend_record::world_request);
	flush(-1, -1);
}

void Friend_session::send_shape_change(int x, int y, int lift, int old_shape, int new_shape, int old_frame,
                                       int new_frame) {
	uint8_t* record = new_record(friend_record::shape_change);
	put_word(record + friend_packet::word1_offset, pack_tile_position(x, y, lift));
	// Shapes are written as two bytes, high byte first, the new one before the old. A new shape of
	// 1000 becomes 3 and 232, since 3 * 256 + 232 = 1000. Shapes must fit in 16 bits and frames in
	// 8, as higher bits are cut off.
	record[12] = static_cast<uint8_t>(new_shape >> 8);
	record[13] = static_cast<uint8_t>(new_shape);
	record[14] = static_cast<uint8_t>(old_shape >> 8);
	record[15] = static_cast<uint8_t>(old_shape);
	record[18] = static_cast<uint8_t>(new_frame);
	record[19] = static_cast<uint8_t>(old_frame);
	flush(-1, -1);
}

void Friend_session::send_activate_request(int x, int y, int lift, int shape, int frame) {
	uint8_t* record = new_record(friend_record::activate_request);
	put_word(record + friend_packet::word1_offset, pack_tile_position(x, y, lift));
	put_signed(record, friend_packet::word2_offset, shape);
	put_signed(record, friend_packet::word3_offset, frame);
	flush(-1, -1);
}

void Friend_session::send_host_paused(bool paused, int player) {
	put_word(new_record(friend_record::host_paused) + friend_packet::word1_offset, paused ? 1 : 0);
	flush(player, -1);
}

void Friend_session::send_bark_text(int number, bool monster, const std::string& text, int except) {
	// The top bit marks a monster and the other 31 hold the number: monster 5 is sent as
	// 0x80000005 and non-monster 5 as 5. Masking first keeps the sign bit of a negative number
	// from being read as the monster mark.
	const uint32_t word = (static_cast<uint32_t>(number) & 0x7fffffffu) | (monster ? 0x80000000u : 0u);
	send_text(static_cast<int>(Friend_text_kind::bark), text, friend_text_limit(1), static_cast<int32_t>(word), 0);
	flush(-1, except);
}

void Friend_session::send_chat_line(int npc, int speaker, const std::string& text, int to, int except) {
	send_text(static_cast<int>(Friend_text_kind::chat), text, friend_text_limit(2), npc, speaker);
	flush(to, except);
}

void Friend_session::send_whisper(int addressee, int npc, int speaker, const std::string& text, int to) {
	// word2 depends on the direction: a guest tells the host whom the whisper is for, while the
	// host puts the npc there.
	send_text(static_cast<int>(Friend_text_kind::whisper), text, friend_text_limit(6), role == 2 ? addressee : npc,
	          speaker);
	flush(to, -1);
}

void Friend_session::send_answer_choice(int player, const std::string& text, int to) {
	send_text(static_cast<int>(Friend_text_kind::answer_choice), text, friend_text_limit(7), 0, player);
	flush(to, -1);
}

// ---- the game side's queues ----

bool Friend_session::take_companion_unavailable() {
	// Reading clears the flag, so several notices before one read are reported once.
	const bool was = companion_unavailable;
	companion_unavailable = false;
	return was;
}

// The position comes from packed and overwrites any coordinates already in record. A queue value
// outside the array is ignored.
void Friend_session::queue_tile_record(Tile_queue queue, const Friend_tile_record& record, uint32_t packed) {
	const auto index = static_cast<size_t>(queue);
	if (index >= tile_queues.size()) {
		return;
	}
	Friend_tile_record entry = record;
	unpack_tile_position(packed, entry.x, entry.y, entry.lift);
	tile_queues[index].push_back(entry);
}

// tile_queues is read only when take_arrived_tile has nothing to give, so records from that source
// go first.
bool Friend_session::take_tile(Tile_queue queue, Friend_tile_record& out) {
	if (take_arrived_tile(queue, out)) {
		return true;
	}
	return take_front(tile_queues[static_cast<size_t>(queue)], out);
}

void Friend_session::queue_departed_player(int player, const std::string& name) {
	departed_players.emplace_back(player, name);
}

bool Friend_session::take_departed_player(int& player, std::string& name) {
	std::pair<int, std::string> entry;
	if (!take_front(departed_players, entry)) {
		return false;
	}
	player = entry.first;
	name = std::move(entry.second);
	return true;
}

bool Friend_session::take_companion_pick(int& player, int& npc) {
	// This overload takes npc first and a pointer to player second. Its picks go ahead of those in
	// companion_picks, which stores pairs as player, then npc.
	if (take_companion_pick(npc, &player)) {
		return true;
	}
	std::pair<int, int> entry;
	if (!take_front(companion_picks, entry)) {
		return false;
	}
	player = entry.first;
	npc = entry.second;
	return true;
}

bool Friend_session::take_host_paused(bool& paused) {
	if (host_paused.take(paused)) {
		return true;
	}
	int flag = 0;
	if (!take_front(host_paused_flags, flag)) {
		return false;
	}
	paused = flag != 0;
	return true;
}

// Only the newest complete list matters: a party list replaces the one
// before it.
void Friend_session::queue_int_list(const std::vector<int>& list) {
	int_list = list;
	int_list_changed = true;
}

// A separate flag marks a new list, so an empty one is still reported. The list is copied out and
// int_list keeps its contents; only the flag stops a second report.
bool Friend_session::take_int_list(std::vector<int>& list) {
	if (!int_list_changed) {
		return false;
	}
	list = int_list;
	int_list_changed = false;
	return true;
}

void Friend_session::queue_shape_change(const Friend_object_change& change, uint32_t packed) {
	Friend_object_change entry = change;
	unpack_tile_position(packed, entry.x, entry.y, entry.lift);
	shape_changes.push_back(entry);
}

// The first reason wins until reset. If removed is followed by lost, removed is what gets
// reported. Passing none only marks the link as down.
void Friend_session::end_link(Link_end how) {
	if (link_end == Link_end::none && how != Link_end::none) {
		link_end = how;
		link_end_taken = false;
	}
	link_up = false;
}

bool Friend_session::take_host_gone(Link_end& how) {
	if (take_host_lost()) {
		// More than one flag can be set, so the most specific reason is tested first: removed,
		// then host_stopped, and lost only when neither applies.
		how = removed ? Link_end::removed : host_stopped ? Link_end::host_stopped : Link_end::lost;
		return true;
	}
	if (link_end == Link_end::none || link_end_taken) {
		return false;
	}
	link_end_taken = true;
	how = link_end;
	return true;
}

// Applies the same size limit as send_blob, so a payload of exactly the limit is kept.
bool Friend_session::queue_blob(Friend_blob blob) {
	if (blob.payload.size() > friend_blob_limit) {
		std::cerr << "Friend Mode: dropped a blob of kind " << blob.kind << " with " << blob.payload.size()
		          << " bytes" << std::endl;
		return false;
	}
	blobs.push_back(std::move(blob));
	return true;
}

void Friend_session::queue_answer_text(int player, const std::string& text) {
	answer_texts.emplace_back(player, text);
}

bool Friend_session::take_answer_text(int& player, std::string& text) {
	if (answer_texts.empty()) {
		return false;
	}
	player = answer_texts.front().first;
	text = std::move(answer_texts.front().second);
	answer_texts.pop_front();
	return true;
}

// ---- link queries and the pump's writing half ----

bool Friend_session::connected() const {
	if (link_up) {
		return true;
	}
	return std::any_of(peers.begin(), peers.end(), [](const auto& peer) { return peer->connection && peer->accepted; });
}

// Needs only an open link to the host, so it can be true while connected() is still false because
// the host has not accepted.
bool Friend_session::connected_to_host() const {
	return role == 2 && !peers.empty() && peers.front()->connection != nullptr;
}

// Returns a reference into the peer or the session, so copy the name if it has to outlive a reset.
// The stored host_player_name serves when the peer has no name yet.
const std::string& Friend_session::host_name() const {
	if (role == 2 && !peers.empty() && !peers.front()->name.empty()) {
		return peers.front()->name;
	}
	return host_player_name;
}

uint32_t Friend_session::incoming_blob_size() const {
	return role == 2 && !peers.empty() ? peers.front()->blob_remaining : 0;
}

// The single session is built on the first call and lasts until the program ends, so all callers
// share its state.
Friend_session& friend_session() {
	static Friend_session session;
	return session;
}

bool is_friend_guest() {
	return friend_session().get_role() == 2;
}

