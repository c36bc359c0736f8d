#include "friend/friend_session.h"

#include "files/ticks.h"
#include "friend/tcp_transport.h"
#include "platform/source_address.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

namespace {
constexpr size_t validation_places = 4;
// One source address may not fill every place: a storm from one machine
// leaves room for the others.
constexpr size_t places_per_source = 3;
constexpr auto joining_limit = std::chrono::seconds(15);
// New links taken from one listener in one pass; the rest wait in the
// system's backlog for the next pass, so a storm cannot hold the pass.
constexpr int accepts_per_pass = 64;

template <class Queue, class Pred>
void drop_entries(Queue& queue, Pred pred) {
	queue.erase(std::remove_if(queue.begin(), queue.end(), pred), queue.end());
}
} // namespace

size_t Friend_session::validating_peers(const std::string* source) const {
	size_t n = 0;
	for (const auto& p : peers) {
		if (p->connection && !p->accepted && (source == nullptr || p->source == *source)) {
			n++;
		}
	}
	return n;
}

void Friend_session::take_new_links(Friend_listener* listener, bool by_address) {
	if (listener == nullptr) {
		return;
	}
	for (int i = 0; i < accepts_per_pass; i++) {
		std::unique_ptr<Friend_connection> c = listener->accept();
		if (!c) {
			return;
		}
		// Only a TCP link tells where it comes from; the lobby's links all come
		// through the lobby.
		std::string source;
		if (by_address) {
			if (const auto* tcp = dynamic_cast<const Tcp_connection*>(c.get())) {
				source = platform::socket_peer_address(tcp->socket());
			}
		}
		if (validating_peers(nullptr) >= validation_places ||
		    (by_address && !source.empty() && validating_peers(&source) >= places_per_source)) {
			c->close();
			continue;
		}
		auto peer = std::make_unique<Friend_peer>();
		peer->player = -2;
		peer->connection = std::move(c);
		peer->connect_time = friend_session_now();
		peer->source = source;
		std::cout << "Friend Mode: guest connected; validating session" << std::endl;
		peers.push_back(std::move(peer));
	}
}

std::chrono::steady_clock::time_point friend_session_now() {
	return std::chrono::steady_clock::time_point(std::chrono::milliseconds(Ticks::now_ms()));
}

void Friend_session::poll() {
	if (role == 0 && peers.empty()) {
		return;
	}
	if (role == 1) {
		take_new_links(tcp_listener.get(), true);
		take_new_links(lobby_host.get(), false);
	}
	const auto now = friend_session_now();
	for (size_t i = 0; i < peers.size(); i++) {
		Friend_peer& peer = *peers[i];
		write_peer(peer);
		if (peer.closing) {
			if (peer.connection && (peer.send_queue.empty() || now > peer.close_deadline)) {
				close_peer(peer);
			}
			continue;
		}
		if (role == 1 && peer.connection && !peer.accepted && now > peer.connect_time + joining_limit) {
			std::cerr << "Friend Mode: closed a connection that never finished joining" << std::endl;
			close_peer(peer);
			continue;
		}
		read_peer(peer);
	}
	for (size_t i = 0; i < peers.size();) {
		Friend_peer& peer = *peers[i];
		if (peer.connection) {
			i++;
			continue;
		}
		if (role != 1) {
			if (peer.accepted) {
				host_lost = true;
			}
			peer.accepted = false;
			i++;
			continue;
		}
		forget_player(peer);
		peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
	}
}

void Friend_session::forget_player(Friend_peer& peer) {
	const int player = peer.player;
	if (peer.named && departed_players.size() < store_limit) {
		departed_players.push_back({player, peer.name});
	}
	// A guest still validating has no number yet: it left nothing behind.
	if (player < 0) {
		return;
	}
	drop_entries(blobs, [player](const Friend_blob& b) { return b.sender == player; });
	drop_entries(chat_lines, [player](const Friend_chat_line& c) { return c.from == player; });
	drop_entries(activate_requests, [player](const auto& a) { return a.player == player; });
	drop_entries(named_players, [player](int n) { return n == player; });
}
