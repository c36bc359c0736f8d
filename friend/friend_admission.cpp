/*
 * Decides on the host whether a newcomer may join, and applies the host's decision on the guest's
 * side. A hello is checked for version and session number, then for a free place, and is then
 * accepted at once or met with a challenge whose answer the host computes for itself and compares.
 * A refusal closes the peer; an acceptance numbers it, and both sides then send their own names.
 * The times of wrong answers belong to the session and not to a peer, so wrong answers from
 * different connections count together.
 */
#include "friend/friend_session.h"

#include "friend/friend_packet.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <iostream>
#include <string>

namespace {
// The wrong-answer window: more than this many wrong answers within it
// refuse every answer.
constexpr auto wrong_answer_window = std::chrono::seconds(60);
// The test is "more than", so five remembered wrong answers must be there before the next answer
// is refused without a comparison.
constexpr size_t most_wrong_answers = 4;
constexpr auto turn_away = std::chrono::milliseconds(500);

// Every byte is looked at whatever the first difference, so the time an
// answer takes tells nothing of how much of it was right.
bool same_answer(const uint8_t* a, const std::array<uint8_t, 8>& b) {
	uint8_t diff = 0;
	for (size_t i = 0; i < b.size(); i++) {
		diff |= static_cast<uint8_t>(a[i] ^ b[i]);
	}
	return diff == 0;
}
} // namespace

void Friend_session::hello_on_host(Friend_peer& peer, const Friend_packet& p) {
	if (p.version() != friend_packet::protocol_version || p.word1() != session_number) {
		refuse_guest(peer, friend_refusal::mismatch);
		return;
	}
	// A negative max_guests counts as 0; cast directly to size_t it would become a huge limit and
	// let everyone in.
	if (accepted_players().size() >= static_cast<size_t>(std::max(max_guests, 0))) {
		refuse_guest(peer, friend_refusal::game_full);
		return;
	}
	if (password.empty()) {
		accept_guest(peer);
		return;
	}
	std::random_device source;
	// The bytes stay in the peer because answer_on_host computes the expected answer from them
	// later.
	for (uint8_t& b : peer.challenge) {
		b = static_cast<uint8_t>(source());
	}
	peer.challenge_pending = true;
	uint8_t* r = new_record(friend_record::challenge);
	std::copy(peer.challenge.begin(), peer.challenge.end(), r + friend_packet::word2_offset);
	flush_to(peer);
}

// The record goes out before close_peer; closing first would leave the guest without the reason.
void Friend_session::refuse_guest(Friend_peer& peer, int reason) {
	uint8_t* r = new_record(friend_record::refused);
	put_word(r + friend_packet::word2_offset, static_cast<uint32_t>(reason));
	flush_to(peer);
	write_peer(peer);
	if (reason == friend_refusal::password) {
		std::cerr << "Friend Mode: guest rejected (wrong password)" << std::endl;
	} else {
		std::cerr << "Friend Mode: guest rejected ("
		          << (reason == friend_refusal::game_full ? "game full" : "protocol or game mismatch") << ")" << std::endl;
	}
	close_peer(peer);
}

void Friend_session::answer_on_host(Friend_peer& peer, const Friend_packet& p) {
	peer.challenge_pending = false;
	const auto now = friend_session_now();
	// New times are added at the back, so the oldest is in front and the loop can stop at the
	// first one still inside the window. An entry exactly 60 seconds old still counts.
	while (!wrong_answer_times.empty() && wrong_answer_times.front() + wrong_answer_window < now) {
		wrong_answer_times.pop_front();
	}
	const std::array<uint8_t, 8> expected = challenge_answer(peer.challenge);
	// While the window is full even a right answer is refused. Such a refusal adds no time of its
	// own, so the block ends once enough old entries have aged out.
	if (wrong_answer_times.size() > most_wrong_answers) {
		refuse_guest(peer, friend_refusal::password);
		return;
	}
	if (!same_answer(p.bytes.data() + friend_packet::word2_offset, expected)) {
		wrong_answer_times.push_back(now);
		refuse_guest(peer, friend_refusal::password);
		return;
	}
	// The right answer to a game that filled meanwhile is no wrong answer.
	if (accepted_players().size() >= static_cast<size_t>(std::max(max_guests, 0))) {
		refuse_guest(peer, friend_refusal::game_full);
		return;
	}
	accept_guest(peer);
}

void Friend_session::accept_guest(Friend_peer& peer) {
	// The number is taken only here, so a guest that is refused uses none up.
	peer.player = next_player++;
	peer.accepted = true;
	uint8_t* r = new_record(friend_record::accepted);
	put_word(r + friend_packet::word2_offset, static_cast<uint32_t>(peer.player));
	flush_to(peer);
	send_own_name(peer);
	std::cout << "Friend Mode: guest accepted as player " << peer.player << std::endl;
}

void Friend_session::send_own_name(Friend_peer& peer) {
	send_text(static_cast<int>(Friend_text_kind::player_name), own_name, 20, 0, 0);
	flush_to(peer);
}

void Friend_session::answer_challenge(Friend_peer& peer, const Friend_packet& p) {
	std::array<uint8_t, 8> challenge{};
	// The challenge fills words 2 and 3 of the record, bytes 12 to 19, which is exactly its end.
	std::copy_n(p.bytes.begin() + friend_packet::word2_offset, challenge.size(), challenge.begin());
	const std::array<uint8_t, 8> answer = challenge_answer(challenge);
	uint8_t* r = new_record(friend_record::challenge_answer);
	std::copy(answer.begin(), answer.end(), r + friend_packet::word2_offset);
	flush_to(peer);
}

void Friend_session::apply_acceptance(Friend_peer& peer, const Friend_packet& p) {
	peer.accepted = true;
	own_player = static_cast<int32_t>(p.word2());
	send_own_name(peer);
	std::cout << "Friend Mode: session accepted by host as player " << own_player << std::endl;
}

void Friend_session::apply_refusal(Friend_peer& peer, const Friend_packet& p, bool current_version) {
	const uint32_t reason = p.word2();
	// The reason is believed only from a host of the current version; otherwise both flags become
	// false and the printed line gives no reason.
	refused_game_full = current_version && reason == friend_refusal::game_full;
	refused_password = current_version && reason == friend_refusal::password;
	std::cerr << "Friend Mode: the host refused us"
	          << (refused_game_full ? " (game full)" : refused_password ? " (password)" : "") << std::endl;
	close_peer(peer);
}

void Friend_session::apply_session_end(Friend_peer& peer, const Friend_packet& p) {
	host_stopped = p.word2() == friend_end::host_stopped;
	removed = !host_stopped;
	std::cout << "Friend Mode: " << (host_stopped ? "the host stopped hosting" : "the host removed us") << std::endl;
	close_peer(peer);
}

void Friend_session::apply_player_name(Friend_peer& peer, const std::string& text) {
	// The first accepted name stays; later name texts from the same peer are ignored.
	if (peer.named) {
		return;
	}
	peer.name = keep_printable(text);
	// The name is compared after keep_printable, in the same form in which it is kept and shown.
	if (role == 1 && removed_names.count(peer.name) != 0) {
		std::cout << "Friend Mode: " << peer.name << " was removed earlier; turned away" << std::endl;
		uint8_t* r = new_record(friend_record::removed);
		put_word(r + friend_packet::word2_offset, friend_end::removed);
		flush(peer.player, -1);
		peer.closing = true;
		// Unlike a refusal this does not close the peer here; it only marks it and sets a deadline
		// half a second ahead.
		peer.close_deadline = friend_session_now() + turn_away;
		return;
	}
	peer.named = true;
	// Beyond store_limit the peer still counts as named but is not entered in the list.
	if (named_players.size() < store_limit) {
		named_players.push_back(peer.player);
	}
	std::cout << "Friend Mode: connected player " << peer.name << std::endl;
}
