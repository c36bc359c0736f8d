/*
 * Hands what the session has received to the game, one item per call: a take that finds nothing
 * answers false, otherwise it fills the outputs and removes the item. Positions wait in a queue
 * with one entry per number, so a newer one overwrites the one still waiting. Picks, world
 * requests and moves wait in the peer that sent them, the rest in queues and slots of the session.
 * Taking a blob also gives its bytes back to the sender's allowance, which blob_header checks
 * before letting another in.
 */
#include "friend/friend_session.h"

#include <algorithm>

// The index keeps absolute places, counted since the last clear, so taking from the front need not
// renumber it. With head_ 5 and three entries waiting, a new number is recorded at 8; after one
// take head_ is 6 and the entry is found at 8 - 6 = 2.
bool Friend_position_queue::put(int number, uint32_t position, int32_t word3, size_t limit) {
	const auto found = index_.find(number);
	if (found != index_.end()) {
		Friend_position_entry& e = entries_[static_cast<size_t>(found->second - head_)];
		e.position = position;
		e.word3 = word3;
		return true;
	}
	// Tested only after the lookup: a full queue still updates the numbers it holds and refuses
	// just new ones.
	if (entries_.size() >= limit) {
		return false;
	}
	index_.emplace(number, head_ + entries_.size());
	entries_.push_back({number, position, word3});
	return true;
}

bool Friend_position_queue::take(Friend_position_entry& out) {
	if (entries_.empty()) {
		return false;
	}
	out = entries_.front();
	entries_.pop_front();
	// A place left behind here would make the next put for this number write into an entry that is
	// gone.
	index_.erase(out.number);
	head_++;
	return true;
}

bool Friend_position_queue::take(int& number, int& x, int& y, int& lift, int& word3) {
	Friend_position_entry e;
	if (!take(e)) {
		return false;
	}
	number = e.number;
	unpack_tile_position(e.position, x, y, lift);
	word3 = e.word3;
	return true;
}

void Friend_position_queue::clear() {
	entries_.clear();
	index_.clear();
	// Counting may restart only because the index was emptied with the entries.
	head_ = 0;
}

namespace {
// The first linked peer that has something of the kind, in peer order.
template <class Has>
Friend_peer* first_linked(std::vector<std::unique_ptr<Friend_peer>>& peers, Has has) {
	// A later peer is served only when no linked peer before it has anything of the kind.
	for (auto& p : peers) {
		if (p->connection && has(*p)) {
			return p.get();
		}
	}
	return nullptr;
}

void set_if(int* out, int value) {
	if (out != nullptr) {
		*out = value;
	}
}
} // namespace

// Gives back exactly what queue_received_blob charged, header included. The minimum keeps the
// unsigned count from wrapping below zero, and a sender that has left matches no peer.
void Friend_session::blob_taken(int sender, size_t bytes) {
	for (auto& p : peers) {
		if (p->player == sender) {
			p->blob_bytes_waiting -= std::min<uint64_t>(p->blob_bytes_waiting, friend_packet::size + bytes);
			return;
		}
	}
}

bool Friend_session::take_blob(int& kind, std::vector<uint8_t>& bytes, int* player) {
	if (blobs.empty()) {
		return false;
	}
	Friend_blob& b = blobs.front();
	// Must come before the payload is moved out, or its size would no longer be the size charged.
	blob_taken(b.sender, b.payload.size());
	kind = b.kind;
	bytes = std::move(b.payload);
	set_if(player, b.sender);
	blobs.pop_front();
	return true;
}

bool Friend_session::take_activate_request(Friend_object_change& change, int* player) {
	if (activate_requests.empty()) {
		return false;
	}
	change = activate_requests.front().change;
	set_if(player, activate_requests.front().player);
	activate_requests.pop_front();
	return true;
}

// The request is a flag, so several from one guest before this call are answered once.
bool Friend_session::take_world_request(int* player) {
	Friend_peer* p = first_linked(peers, [](const Friend_peer& q) { return q.world_request; });
	if (p == nullptr) {
		return false;
	}
	p->world_request = false;
	set_if(player, p->player);
	return true;
}

bool Friend_session::take_companion_pick(int& npc, int* player) {
	Friend_peer* p = first_linked(peers, [](const Friend_peer& q) { return q.pick_pending; });
	if (p == nullptr) {
		return false;
	}
	p->pick_pending = false;
	npc = p->pick;
	set_if(player, p->player);
	return true;
}

bool Friend_session::take_move_request(int& x, int& y, int& lift, int& frame, int& sequence, int* player) {
	Friend_peer* p = first_linked(peers, [](const Friend_peer& q) { return !q.move_requests.empty(); });
	if (p == nullptr) {
		return false;
	}
	const Friend_move_request m = p->move_requests.front();
	p->move_requests.pop_front();
	unpack_tile_position(m.target, x, y, lift);
	frame = m.frame;
	sequence = m.sequence;
	set_if(player, p->player);
	return true;
}

bool Friend_session::take_companion_position(int& x, int& y, int& lift, int& frame, int& sequence) {
	Friend_companion_place place;
	if (!companion_position.take(place)) {
		return false;
	}
	unpack_tile_position(place.position, x, y, lift);
	frame = place.frame;
	sequence = place.sequence;
	return true;
}

bool Friend_session::take_host_avatar_position(int& x, int& y, int& lift, int& frame) {
	Friend_avatar_place place;
	if (!host_avatar_position.take(place)) {
		return false;
	}
	unpack_tile_position(place.position, x, y, lift);
	frame = place.frame;
	return true;
}

bool Friend_session::take_npc_position(int& npc, int& x, int& y, int& lift, int& word3) {
	return npc_positions.take(npc, x, y, lift, word3);
}

bool Friend_session::take_object_position(int& object, int& x, int& y, int& lift, int& word3) {
	return object_positions.take(object, x, y, lift, word3);
}

// The top bit of the word is the flag and the other 31 bits the NPC: 0x80000005 gives NPC 5 with
// flag 1.
bool Friend_session::take_bark_text(int& npc, uint8_t& flag, std::string& text) {
	if (barks.empty()) {
		return false;
	}
	const auto word = static_cast<uint32_t>(barks.front().npc);
	npc = static_cast<int>(word & 0x7fffffffu);
	flag = static_cast<uint8_t>(word >> 31);
	text = std::move(barks.front().text);
	barks.pop_front();
	return true;
}

bool Friend_session::take_chat_line(int& npc, int& sender, std::string& text, int* from, int* to) {
	if (chat_lines.empty()) {
		return false;
	}
	Friend_chat_line& c = chat_lines.front();
	npc = c.npc;
	sender = c.sender;
	text = std::move(c.text);
	set_if(from, c.from);
	set_if(to, c.to);
	chat_lines.pop_front();
	return true;
}

bool Friend_session::take_named_player(int* player) {
	if (named_players.empty()) {
		return false;
	}
	set_if(player, named_players.front());
	named_players.pop_front();
	return true;
}

// Reading clears the mark, so one loss is reported once.
bool Friend_session::take_host_lost() {
	const bool was = host_lost;
	host_lost = false;
	return was;
}

// ---- the game side's readers of one record each ----

bool Friend_session::take_arrived_tile(Tile_queue queue, Friend_tile_record& out) {
	// Filled aside, so that the caller's record stays untouched when nothing was taken.
	Friend_tile_record r;
	bool took = false;
	switch (queue) {
	case Tile_queue::move_request:
		took = take_move_request(r.x, r.y, r.lift, r.frame, r.step, &r.player);
		break;
	case Tile_queue::activate_request: {
		Friend_object_change c;
		took = take_activate_request(c, &r.player);
		r.x = c.x;
		r.y = c.y;
		r.lift = c.lift;
		r.shape = c.shape;
		r.frame = c.frame;
		break;
	}
	case Tile_queue::companion_position:
		took = take_companion_position(r.x, r.y, r.lift, r.frame, r.step);
		break;
	case Tile_queue::host_avatar_position:
		took = take_host_avatar_position(r.x, r.y, r.lift, r.frame);
		break;
	case Tile_queue::npc_position:
		took = take_npc_position(r.number, r.x, r.y, r.lift, r.frame);
		break;
	case Tile_queue::object_position:
		took = take_object_position(r.number, r.x, r.y, r.lift, r.frame);
		break;
	default:
		break;
	}
	if (took) {
		out = r;
	}
	return took;
}

// The slot filled by the host's assignment record goes first; the queue is asked only when that
// slot is empty.
bool Friend_session::take_companion_assignment(int& npc) {
	int32_t assigned = 0;
	if (assigned_companion.take(assigned)) {
		npc = assigned;
		return true;
	}
	return take_front(companion_assignments, npc);
}

bool Friend_session::take_blob(Friend_blob& out) {
	if (blobs.empty()) {
		return false;
	}
	// Counted back while the payload is still in the queue, as in the other take_blob.
	blob_taken(blobs.front().sender, blobs.front().payload.size());
	return take_front(blobs, out);
}
