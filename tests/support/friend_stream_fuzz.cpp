/*
 * Runs arbitrary bytes through a real friend session and checks that its stores stay bounded. The
 * session holds one end of a local socket pair; the same thread writes the input at the other end
 * and polls the session in turn. The seed streams open with records that fit the role and carry
 * the session number the pump sets.
 */
#include "support/friend_stream_fuzz.h"

#include "friend/friend_session.h"
#include "friend/tcp_transport.h"
#include "platform/local_socket.h"
#include "support/hostile_peer.h"

#include <algorithm>

namespace test_support {
namespace {
constexpr uint32_t fuzz_session = 0x2D2D2D2D;

bool within_limits(const Friend_session& s) {
	const size_t most = Friend_session::store_limit;
	return s.chat_lines.size() <= most && s.barks.size() <= most && s.answer_texts.size() <= most &&
	       s.conversation_events.size() <= most && s.shape_changes.size() <= most && s.companion_offers.size() <= most &&
	       s.named_players.size() <= most && s.departed_players.size() <= most &&
	       s.npc_positions.size() <= Friend_session::position_limit &&
	       s.object_positions.size() <= Friend_session::position_limit && s.activate_requests.size() <= 32 &&
	       s.int_list.size() <= 16 && s.pending_answers.size() <= 64 &&
	       std::all_of(s.peers.begin(), s.peers.end(), [](const auto& p) { return p->move_requests.size() <= 64; });
}
} // namespace

bool pump_friend_stream(int role, const uint8_t* data, size_t size) {
	int ends[2] = {-1, -1};
	// Without sockets nothing was tried, so this does not count against the session.
	if (!platform::socket_pair(ends)) {
		return true;
	}
	// One thread serves both ends: a blocking send into a full socket would wait for a poll that
	// could never come.
	platform::socket_set_nonblocking(ends[1], true);
	Friend_session s;
	s.session_number = fuzz_session;
	s.own_name = "Fuzz";
	// A stream of one byte more than whole records asks a host for the
	// password (a guest answers with it); the rest get past admission.
	s.password = size % friend_packet::size == 1 ? "pw" : "";
	s.role = role;
	auto peer = std::make_unique<Friend_peer>();
	peer->player = role == 1 ? -2 : 0;
	peer->connection = std::make_unique<Tcp_connection>(ends[0]);
	peer->connect_time = friend_session_now();
	s.peers.push_back(std::move(peer));
	size_t sent = 0;
	bool ok = true;
	uint8_t sink[4096];
	// Every pass either hands over bytes or the session reads some; a pass
	// bound keeps a stalled session from hanging the run.
	for (int pass = 0; pass < 100000 && ok; pass++) {
		if (sent < size) {
			// A send may take only part of the bytes. What is left, or a send that took none, is
			// tried again on the next pass, after the session has read.
			const long n = platform::socket_send(ends[1], data + sent, std::min<size_t>(size - sent, 65536));
			if (n > 0) {
				sent += static_cast<size_t>(n);
			}
		}
		s.poll();
		// Empties the replies so that they do not pile up in the socket and hold the session back.
		while (platform::socket_receive(ends[1], sink, sizeof sink) > 0) {
		}
		// Checked on every pass, so a store that overflows and is emptied later is still caught.
		ok = within_limits(s);
		const bool linked = !s.peers.empty() && s.peers.front()->connection != nullptr;
		// Dropping the link is a proper answer to bad bytes, so the result stays as the limits
		// left it.
		if (!linked) {
			break;
		}
		// Drained: all handed over and nothing left in the socket.
		if (sent == size && platform::socket_wait_readable(ends[0], 0) == 0) {
			s.poll();
			break;
		}
		// The last pass was reached without the stream draining or the link ending, which counts
		// as a stall.
		if (pass == 99999) {
			ok = false;
		}
	}
	s.reset();
	// The other end was handed to the Tcp_connection, so only this one is closed here.
	platform::socket_close(ends[1]);
	return ok && within_limits(s);
}

std::vector<std::vector<uint8_t>> friend_stream_seeds(int role) {
	const uint32_t n = fuzz_session;
	std::vector<std::vector<uint8_t>> seeds;
	std::vector<uint8_t> admitted;
	if (role == 1) {
		admitted = wire_record(1, n);
		append_bytes(admitted, wire_text(n, 3, "Guest"));
		std::vector<uint8_t> all = admitted;
		for (const int type : {7, 10, 36, 38}) {
			append_bytes(all, wire_record(type, pack_tile_position(1, 2, 3), 4, 5));
		}
		append_bytes(all, wire_text(n, 2, "a chat line", 1, 2));
		append_bytes(all, wire_text(n, 6, "a whisper", 0, 2));
		append_bytes(all, wire_text(n, 7, "an answer", 0, 2));
		append_bytes(all, wire_record(35, 3, 12));
		// Raw bytes, as many as the first value of the record just before them. Keep the two
		// equal, or the records after them no longer start where they should.
		append_bytes(all, {1, 2, 3});
		append_bytes(all, wire_record(36, n));
		seeds.push_back(all);
		std::vector<uint8_t> answer = wire_record(1, n);
		append_bytes(answer, wire_record(43, n, 0x01020304, 0x05060708));
		seeds.push_back(answer);
	} else {
		admitted = wire_record(2, n, 1);
		append_bytes(admitted, wire_text(n, 3, "Host"));
		std::vector<uint8_t> all = admitted;
		append_bytes(all, wire_record(42, n, 1, 2));
		for (const int type : {4, 5, 6, 8, 9, 11, 12, 13, 14, 17, 18, 19, 20, 21, 27, 28, 32, 33, 34, 37, 39}) {
			append_bytes(all, wire_record(type, pack_tile_position(1, 2, 3), 0x01F501F4, 0x0403));
		}
		append_bytes(all, wire_record(24, 3));
		append_bytes(all, wire_text(n, 5, "Name", 0));
		append_bytes(all, wire_record(26, n));
		append_bytes(all, wire_text(n, 1, "a bark", 0x80000005u));
		append_bytes(all, wire_text(n, 4, "a conversation text"));
		append_bytes(all, wire_record(35, 4, 1));
		append_bytes(all, {1, 2, 3, 4});
		append_bytes(all, wire_record(44, n, 1));
		seeds.push_back(all);
		std::vector<uint8_t> refused = wire_record(3, n, 3);
		seeds.push_back(refused);
	}
	// A good admission comes first, so that the odd type 255 meets a session already past it.
	std::vector<uint8_t> bad = admitted;
	append_bytes(bad, wire_record(255, n));
	seeds.push_back(bad);
	seeds.push_back(admitted);
	return seeds;
}
} // namespace test_support
