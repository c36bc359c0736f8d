/*
 * Turns the bytes of a peer's link into records and blob payload, and files them where the
 * session's take methods find them. read_peer cuts the stream, handle_record checks magic and
 * version, and the host's or guest's handler sorts by type, passing blobs and texts on to
 * shared_record. A blob header switches the reader from records to raw payload until the announced
 * length has come; a text is a header record followed by piece records. Progress is kept in the
 * peer, so anything may be split between passes. A record that does not fit the state closes the
 * link, while a full queue just drops the newcomer.
 */
#include "friend/friend_session.h"

#include "friend/friend_packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {
// The largest blob each side accepts: the host takes up to 1 MiB from a guest, a guest up to 16
// MiB from its host.
constexpr uint32_t host_blob_cap = uint32_t{1} << 20;
constexpr uint32_t guest_blob_cap = uint32_t{1} << 24;
constexpr size_t blob_scratch_bytes = 16384;
// A peer that never stops sending must not hold the pass: what is beyond
// this waits for the next one, in order.
constexpr size_t read_per_pass = size_t{1} << 20;
// The blob bytes one peer may have waiting unread, counted as they came on
// the wire (header included, so that empty blobs count too).
constexpr uint64_t waiting_blobs_from_guest = uint64_t{8} << 20;
// Going past the allowance closes the link. At 8 MiB a guest can have seven full 1 MiB blobs
// waiting; the eighth no longer fits, because the headers count too.
constexpr uint64_t waiting_blobs_from_host = uint64_t{256} << 20;
constexpr size_t most_answers = 64;
constexpr size_t most_party = 16;
// Moves are counted for each guest, activate requests for all guests together.
constexpr size_t most_moves = 64;
constexpr size_t most_activates = 32;

// The records that become a conversation event as they are, with how many
// of their words the event keeps.
struct Event_rule {
	int type;
	int kind;
	int words;
};
// Words beyond the count reach the event as 0: a face_change passes on its first two words and
// drops the third.
constexpr Event_rule event_rules[] = {
    {friend_record::conversation_begin, Friend_conversation_event::begin, 0},
    {friend_record::conversation_end, Friend_conversation_event::end, 0},
    {friend_record::face_shown, Friend_conversation_event::face_shown, 3},
    {friend_record::face_change, Friend_conversation_event::face_frame_changed, 2},
    {friend_record::face_removal, Friend_conversation_event::face_removed, 1},
    {friend_record::conversation_cleared, Friend_conversation_event::cleared, 0},
    {friend_record::number_prompt, Friend_conversation_event::number_prompt, 3},
};

// The text kinds a guest may send: chat (2 and 6), its player name (3) and answer texts (7). The
// others go from host to guest only.
bool host_takes_kind(uint8_t kind) {
	return kind == 2 || kind == 3 || kind == 6 || kind == 7;
}
} // namespace

// The link is read 16 KiB at a time into the peer's own buffer, and the
// bytes are cut into records and blob payload from there: one call on the
// transport per 16 KiB rather than per record. What a pass leaves in the
// buffer (past its bound, or behind a record that closed the link) is
// handled first next pass, or dropped with the link.
void Friend_session::read_peer(Friend_peer& peer) {
	size_t handled = 0;
	while (peer.connection && !peer.closing && handled < read_per_pass) {
		// The buffer is refilled only once it is used up, so unhandled bytes are never
		// overwritten.
		if (peer.inbox_at == peer.inbox_end) {
			peer.inbox.resize(blob_scratch_bytes);
			const int32_t got = peer.connection->receive(peer.inbox.data(), static_cast<int32_t>(blob_scratch_bytes));
			peer.inbox_at = peer.inbox_end = 0;
			// A negative result means the link is gone; zero only means that nothing has come yet,
			// and the next pass asks again.
			if (got < 0) {
				std::cout << "Friend Mode: peer disconnected" << std::endl;
				close_peer(peer);
				return;
			}
			if (got == 0) {
				return;
			}
			peer.inbox_end = std::min<size_t>(static_cast<size_t>(got), blob_scratch_bytes);
		}
		const uint8_t* at = peer.inbox.data() + peer.inbox_at;
		const size_t waiting = peer.inbox_end - peer.inbox_at;
		if (peer.blob_remaining > 0) {
			// Takes no more than the blob still needs, the buffer holds and the pass allows. A
			// 20000-byte payload that meets a full buffer takes 16384 bytes and leaves 3616 for
			// the next fill.
			const size_t n = std::min<size_t>({peer.blob_remaining, waiting, read_per_pass - handled});
			peer.blob_data.insert(peer.blob_data.end(), at, at + n);
			peer.blob_remaining -= static_cast<uint32_t>(n);
			peer.inbox_at += n;
			handled += n;
			if (peer.blob_remaining == 0) {
				queue_received_blob(peer);
			}
			continue;
		}
		// A record may straddle two reads; record_fill remembers how much of it is already there.
		const size_t n = std::min<size_t>(friend_packet::size - peer.record_fill, waiting);
		std::copy(at, at + n, peer.record.begin() + peer.record_fill);
		peer.record_fill += static_cast<uint32_t>(n);
		peer.inbox_at += n;
		handled += n;
		if (peer.record_fill == friend_packet::size) {
			// This may close the link or start a blob, which is why the loop tests the connection
			// and blob_remaining again each time round.
			handle_record(peer);
		}
	}
}

void Friend_session::unexpected_record(Friend_peer& peer, int type, unsigned version) {
	std::cerr << "Friend Mode: unexpected packet type " << type << " (protocol " << version << "); closing connection"
	          << std::endl;
	close_peer(peer);
}

void Friend_session::handle_record(Friend_peer& peer) {
	// Reset before any check, so that the next record starts from its first byte whichever way
	// this one ends.
	peer.record_fill = 0;
	Friend_packet p;
	p.bytes = peer.record;
	const int type = p.type();
	if (!p.good_magic()) {
		std::cerr << "Friend Mode: closed non-Friend Mode connection" << std::endl;
		close_peer(peer);
		return;
	}
	// A second hello would give an admitted or challenged guest a new
	// number or a second place: it is no hello any more.
	if (role == 1 && type == friend_record::hello && (peer.accepted || peer.challenge_pending)) {
		unexpected_record(peer, type, p.version());
		return;
	}
	// Joining sides of different versions still learn why it fails: the host answers a foreign
	// hello with a mismatch refusal, and a guest reads a refusal whatever its version. Anything
	// else in another version closes the link.
	if (p.version() != friend_packet::protocol_version) {
		if (role == 1 && type == friend_record::hello) {
			refuse_guest(peer, friend_refusal::mismatch);
		} else if (role == 2 && type == friend_record::refused) {
			apply_refusal(peer, p, false);
		} else {
			unexpected_record(peer, type, p.version());
		}
		return;
	}
	if (role == 1) {
		host_record(peer, p);
	} else if (role == 2) {
		guest_record(peer, p);
	} else {
		unexpected_record(peer, type, p.version());
	}
}

// The order is the admission rule: a hello, then the answer to a pending challenge, and every
// other type only from an accepted guest.
void Friend_session::host_record(Friend_peer& peer, const Friend_packet& p) {
	const int type = p.type();
	if (type == friend_record::hello) {
		hello_on_host(peer, p);
		return;
	}
	if (type == friend_record::challenge_answer) {
		if (!peer.challenge_pending) {
			unexpected_record(peer, type, p.version());
		} else {
			answer_on_host(peer, p);
		}
		return;
	}
	if (!peer.accepted) {
		unexpected_record(peer, type, p.version());
		return;
	}
	switch (type) {
	case friend_record::companion_pick:
		// A single slot: a second pick before the game has read the first replaces it.
		peer.pick = static_cast<int32_t>(p.word1());
		peer.pick_pending = true;
		break;
	case friend_record::position:
		// Moves beyond the bound are dropped and the link stays open.
		if (peer.move_requests.size() < most_moves) {
			peer.move_requests.push_back({p.word1(), static_cast<int32_t>(p.word2()), static_cast<int32_t>(p.word3())});
		}
		break;
	case friend_record::world_request:
		peer.world_request = true;
		break;
	case friend_record::activate_request:
		if (activate_requests.size() < most_activates) {
			Friend_object_change c;
			unpack_tile_position(p.word1(), c.x, c.y, c.lift);
			// The request only names an object, by tile, shape and frame, so the old and new
			// values are the same. The shape is the low 16 bits of its word, the frame the low 8.
			c.old_shape = c.shape = static_cast<int>(p.word2() & 0xffff);
			c.old_frame = c.frame = static_cast<int>(p.word3() & 0xff);
			activate_requests.push_back({peer.player, c});
		}
		break;
	default:
		shared_record(peer, p);
		break;
	}
}

// Acceptance, challenge, refusal and removal are handled first because they may come before the
// guest is accepted; every later type needs acceptance.
void Friend_session::guest_record(Friend_peer& peer, const Friend_packet& p) {
	const int type = p.type();
	switch (type) {
	case friend_record::accepted:
	case friend_record::challenge:
		// The host's reply has to carry this guest's session number; one with another number
		// closes the link.
		if (p.word1() != session_number) {
			unexpected_record(peer, type, p.version());
		} else if (type == friend_record::accepted) {
			apply_acceptance(peer, p);
		} else {
			answer_challenge(peer, p);
		}
		return;
	case friend_record::refused:
		apply_refusal(peer, p, true);
		return;
	case friend_record::removed:
		apply_session_end(peer, p);
		return;
	default:
		break;
	}
	if (!peer.accepted) {
		unexpected_record(peer, type, p.version());
		return;
	}
	const int32_t w1 = static_cast<int32_t>(p.word1());
	const int32_t w2 = static_cast<int32_t>(p.word2());
	const int32_t w3 = static_cast<int32_t>(p.word3());
	for (const Event_rule& rule : event_rules) {
		if (rule.type == type) {
			conversation_event(rule.kind, rule.words > 0 ? w1 : 0, rule.words > 1 ? w2 : 0, rule.words > 2 ? w3 : 0);
			return;
		}
	}
	switch (type) {
	case friend_record::offers_begin:
		// A new list replaces the old one, and offers_complete stays false until its end record,
		// so a half-received list can be told from a whole one.
		companion_offers.clear();
		offers_complete = false;
		break;
	case friend_record::offer:
		if (companion_offers.size() < store_limit) {
			companion_offers.push_back(w1);
		}
		break;
	case friend_record::offers_end:
		offers_complete = true;
		offers_arrived = true;
		break;
	case friend_record::companion_assignment:
		// The slot holds only the newest value: one that arrives before the game has taken the
		// last overwrites it. The positions of the companion and the host's Avatar work the same
		// way.
		assigned_companion.value = w1;
		assigned_companion.pending = true;
		std::cout << "Friend Mode: companion assignment accepted" << std::endl;
		break;
	case friend_record::companion_unavailable:
		companion_unavailable = true;
		std::cerr << "Friend Mode: selected companion is no longer available" << std::endl;
		break;
	case friend_record::companion_position:
		companion_position.value = Friend_companion_place{p.word1(), w2, w3};
		companion_position.pending = true;
		break;
	case friend_record::host_avatar_position:
		host_avatar_position.value = Friend_avatar_place{p.word1(), w2};
		host_avatar_position.pending = true;
		break;
	case friend_record::npc_position:
		// The result is ignored: with the queue full, a number not yet waiting is dropped, while
		// those waiting still get their new place.
		npc_positions.put(w1, p.word2(), w3, position_limit);
		break;
	case friend_record::object_position:
		object_positions.put(w1, p.word2(), w3, position_limit);
		break;
	case friend_record::answers_begin:
		// The count is unsigned on the wire: -1 is a huge count, cut to 64,
		// never a negative list.
		pending_answers.assign(std::min<size_t>(p.word1(), most_answers), std::string());
		break;
	case friend_record::answers_end: {
		Friend_conversation_event e;
		e.kind = Friend_conversation_event::answers;
		e.answer_texts = std::move(pending_answers);
		// A moved-from vector has no promised content; emptied, it makes a late answer text fail
		// the index test in handle_text.
		pending_answers.clear();
		push_conversation_event(std::move(e));
		break;
	}
	case friend_record::int_list:
		int_list_collecting.clear();
		break;
	case friend_record::int_list_entry:
		if (int_list_collecting.size() < most_party) {
			int_list_collecting.push_back(w1);
		}
		break;
	case friend_record::int_list_end:
		// The list is gathered aside and put in place whole, so a reader of int_list never sees a
		// partial one.
		int_list = std::move(int_list_collecting);
		int_list_collecting.clear();
		int_list_changed = true;
		break;
	case friend_record::shape_change:
		if (shape_changes.size() < store_limit) {
			Friend_object_change c;
			unpack_tile_position(p.word1(), c.x, c.y, c.lift);
			// Bytes 14 and 15 are the old shape and 12 and 13 the new one, high byte first: 0x03
			// and 0x34 give 820.
			c.old_shape = p.bytes[14] << 8 | p.bytes[15];
			c.shape = p.bytes[12] << 8 | p.bytes[13];
			c.old_frame = p.bytes[19];
			c.frame = p.bytes[18];
			shape_changes.push_back(c);
		}
		break;
	case friend_record::host_paused:
		host_paused.value = p.word1() != 0;
		host_paused.pending = true;
		break;
	default:
		shared_record(peer, p);
		break;
	}
}

// What both sides take from an accepted peer: blobs, each side with its
// own caps, and texts.
void Friend_session::shared_record(Friend_peer& peer, const Friend_packet& p) {
	const bool host = role == 1;
	switch (p.type()) {
	case friend_record::blob_header:
		blob_header(peer, p, host ? host_blob_cap : guest_blob_cap,
		            host ? waiting_blobs_from_guest : waiting_blobs_from_host);
		break;
	case friend_record::text_header:
	case friend_record::text_piece:
		text_record(peer, p);
		break;
	default:
		unexpected_record(peer, p.type(), p.version());
		break;
	}
}

// Both limits are tested before memory is reserved, so an announced length alone cannot claim more
// than the cap.
void Friend_session::blob_header(Friend_peer& peer, const Friend_packet& p, uint32_t cap, uint64_t most_waiting) {
	const Friend_blob_header h = read_blob_header(p);
	if (h.length > cap) {
		std::cerr << "Friend Mode: refused " << h.length << "-byte blob" << std::endl;
		close_peer(peer);
		return;
	}
	// The new blob is counted here in advance but charged only when complete, by
	// queue_received_blob.
	if (peer.blob_bytes_waiting + friend_packet::size + h.length > most_waiting) {
		std::cerr << "Friend Mode: peer sent too much; closing" << std::endl;
		close_peer(peer);
		return;
	}
	peer.blob_kind = h.kind;
	// From here on read_peer treats the link's bytes as payload, until this reaches zero.
	peer.blob_remaining = h.length;
	peer.blob_data.clear();
	if (peer.blob_data.capacity() < h.length) {
		// The smaller buffer is let go first, so that the old and the new one are not held
		// together.
		peer.blob_data = std::vector<uint8_t>();
		peer.blob_data.reserve(h.length);
	}
	// read_peer queues a blob when its last payload byte arrives; an empty one has none, so it is
	// queued here.
	if (h.length == 0) {
		queue_received_blob(peer);
	}
}

void Friend_session::queue_received_blob(Friend_peer& peer) {
	Friend_blob b;
	b.kind = peer.blob_kind;
	b.sender = peer.player;
	b.payload = std::move(peer.blob_data);
	peer.blob_data = std::vector<uint8_t>();
	// Charged by the size of the moved payload plus a header, the same sum blob_taken gives back
	// later.
	peer.blob_bytes_waiting += friend_packet::size + b.payload.size();
	blobs.push_back(std::move(b));
}

void Friend_session::text_record(Friend_peer& peer, const Friend_packet& p) {
	if (p.type() == friend_record::text_header) {
		peer.text_kind = p.flag();
		// A longer text is cut to the limit of its kind. The pieces beyond it still arrive, but
		// find text_active off and are skipped.
		peer.text_length = std::min(p.word1(), friend_text_limit(p.flag()));
		peer.text_word2 = static_cast<int32_t>(p.word2());
		peer.text_word3 = static_cast<int32_t>(p.word3());
		peer.text.clear();
		peer.text.reserve(peer.text_length);
		// A kind the host does not take is no reason to close the link: its pieces are passed
		// over.
		peer.text_active = role != 1 || host_takes_kind(peer.text_kind);
		if (peer.text_active && peer.text_length == 0) {
			handle_text(peer);
		}
		return;
	}
	if (!peer.text_active) {
		return;
	}
	// The last piece is usually only partly text: with 30 bytes announced and 25 gathered, at most
	// 5 more are taken.
	const size_t n = std::min<size_t>(friend_packet::text_piece_bytes, peer.text_length - peer.text.size());
	peer.text.append(reinterpret_cast<const char*>(p.bytes.data()) + friend_packet::word1_offset, n);
	if (peer.text.size() >= peer.text_length) {
		handle_text(peer);
	}
}

void Friend_session::handle_text(Friend_peer& peer) {
	std::string text = std::move(peer.text);
	peer.text.clear();
	// Cleared before the text is used, so that surplus pieces cannot add to a finished text.
	peer.text_active = false;
	const bool host = role == 1;
	switch (peer.text_kind) {
	case 1:
		// The word goes into the queue as it came; take_bark_text splits it into flag and NPC.
		if (!host && barks.size() < store_limit) {
			barks.push_back({peer.text_word2, std::move(text)});
		}
		break;
	case 2:
	case 6: {
		text = keep_printable(text);
		// A text with nothing printable left is dropped, like one that meets a full queue.
		if (text.empty() || chat_lines.size() >= store_limit) {
			break;
		}
		Friend_chat_line line;
		line.from = peer.player;
		line.text = std::move(text);
		if (peer.text_kind == 2) {
			line.npc = peer.text_word2;
			// The host names the sender from the link the line came by, not from the record, so a
			// guest cannot speak under another player's number.
			line.sender = host ? peer.player : peer.text_word3;
			line.to = -1;
		} else if (host) {
			line.npc = -1;
			line.sender = peer.player;
			// For kind 6 the second word is the addressed player on its way to the host, but the
			// NPC on its way to a guest, where the line is for the guest itself.
			line.to = peer.text_word2;
		} else {
			line.npc = peer.text_word2;
			line.sender = peer.text_word3;
			line.to = own_player;
		}
		chat_lines.push_back(std::move(line));
		break;
	}
	case 3:
		apply_player_name(peer, text);
		break;
	case 4:
		if (!host) {
			Friend_conversation_event e;
			e.kind = Friend_conversation_event::conversation_text;
			e.text = std::move(text);
			push_conversation_event(std::move(e));
		}
		break;
	case 5:
		// As an unsigned number a negative index becomes huge and fails the test: -1 is
		// 4294967295. Before answers_begin has sized the list it is empty, and no index passes.
		if (!host && static_cast<uint32_t>(peer.text_word2) < pending_answers.size()) {
			pending_answers[static_cast<uint32_t>(peer.text_word2)] = std::move(text);
		}
		break;
	case 7:
		text = keep_printable(text);
		if (!text.empty() && answer_texts.size() < store_limit) {
			answer_texts.push_back({host ? peer.player : peer.text_word3, std::move(text)});
		}
		break;
	default:
		break;
	}
}

void Friend_session::conversation_event(int kind, int a, int b, int c) {
	Friend_conversation_event e;
	e.kind = kind;
	e.a = a;
	e.b = b;
	e.c = c;
	push_conversation_event(std::move(e));
}

void Friend_session::push_conversation_event(Friend_conversation_event event) {
	// With the queue full the newest event is lost and those already waiting keep their order.
	if (conversation_events.size() < store_limit) {
		conversation_events.push_back(std::move(event));
	}
}
