/*
 * Gives a test the far end of a loopback TCP link and turns the bytes arriving there back into
 * records. Constructing a link connects a socket pair, hands one end to a new peer in the session
 * and keeps the other. Its take() alternates between letting the session write and feeding
 * received bytes to the reader, which carries unfinished records, blobs and texts over between
 * calls. The destructor reaches into the session, so the session must outlive the link.
 */
#include "support/friend_wire.h"

#include "friend/tcp_transport.h"
#include "platform/local_socket.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test_support {
namespace {
int32_t word_at(const uint8_t* p) {
	return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

// Bits 0 to 11, 12 to 23 and 24 to 28 come out in that order, so 0x05002001 gives 1, 2, 5; the top
// three bits are dropped.
void unpack(int32_t word, std::vector<int>& out) {
	const auto w = static_cast<uint32_t>(word);
	out.push_back(static_cast<int>(w & 0xfff));
	out.push_back(static_cast<int>((w >> 12) & 0xfff));
	out.push_back(static_cast<int>((w >> 24) & 0x1f));
}
} // namespace

std::vector<int> Wire_record::fields() const {
	std::vector<int> out;
	switch (type) {
	case 10:
	case 11:
		unpack(word1, out);
		out.push_back(word2);
		out.push_back(word3);
		break;
	case 12:
		unpack(word1, out);
		out.push_back(word2);
		break;
	case 13:
	case 14:
		out.push_back(word1);
		unpack(word2, out);
		out.push_back(word3);
		break;
	case 39:
		out.push_back(bytes[11]);
		break;
	default:
		out = {word1, word2, word3};
	}
	return out;
}

void Wire_reader::feed(const uint8_t* data, size_t size) {
	partial.insert(partial.end(), data, data + size);
	size_t at = 0;
	for (;;) {
		// An open blob takes its payload before anything else, so payload bytes are not mistaken
		// for a record header; a payload split over several feeds grows until word 1 bytes are
		// there.
		if (in_blob) {
			const size_t want = static_cast<uint32_t>(blob.word1) - blob.payload.size();
			const size_t n = std::min(want, partial.size() - at);
			blob.payload.insert(blob.payload.end(), partial.begin() + static_cast<long>(at),
			                    partial.begin() + static_cast<long>(at + n));
			at += n;
			if (blob.payload.size() < static_cast<uint32_t>(blob.word1)) {
				break;
			}
			done.push_back(std::move(blob));
			blob = Wire_record{};
			in_blob = false;
			continue;
		}
		if (partial.size() - at < 20) {
			break;
		}
		Wire_record r;
		std::copy_n(partial.begin() + static_cast<long>(at), 20, r.bytes.begin());
		at += 20;
		r.type = r.bytes[6];
		r.flag = r.bytes[7];
		r.word1 = word_at(&r.bytes[8]);
		r.word2 = word_at(&r.bytes[12]);
		r.word3 = word_at(&r.bytes[16]);
		// A blob of length 0 has no payload to wait for and is listed at once, like a plain
		// record.
		if (r.type == 35 && r.word1 != 0) {
			blob = r;
			in_blob = true;
			continue;
		}
		// A piece carries up to 12 bytes, so a text of 30 arrives as 12, 12 and 6. The header is
		// kept as an index because push_back may move the records.
		if (r.type == 41 && text_index >= 0) {
			std::string& text = done[static_cast<size_t>(text_index)].text;
			const size_t n = std::min<size_t>(12, text_wanted - text.size());
			text.append(reinterpret_cast<const char*>(&r.bytes[8]), n);
			if (text.size() >= text_wanted) {
				text_index = -1;
			}
		}
		done.push_back(r);
		if (r.type == 40) {
			text_wanted = static_cast<uint32_t>(r.word1);
			text_index = text_wanted > 0 ? static_cast<int>(done.size() - 1) : -1;
		}
	}
	partial.erase(partial.begin(), partial.begin() + static_cast<long>(at));
}

std::vector<Wire_record> Wire_reader::take() {
	// A text still waiting for pieces stays until they come.
	if (text_index >= 0) {
		// Records behind the open header are held back with it, which keeps the order; the header
		// then comes first, hence index 0.
		std::vector<Wire_record> ready(done.begin(), done.begin() + text_index);
		done.erase(done.begin(), done.begin() + text_index);
		text_index = 0;
		return ready;
	}
	std::vector<Wire_record> ready;
	ready.swap(done);
	return ready;
}

Tcp_pair make_tcp_pair(bool ipv6) {
	std::unique_ptr<Tcp_listener> listener = tcp_listen(0);
	if (!listener) {
		throw std::runtime_error("no listener for a test link");
	}
	Tcp_pair pair;
	// The system completes the connection from the listener's backlog, so one thread can connect
	// first and accept afterwards.
	pair.near = tcp_connect(ipv6 ? "::1" : "127.0.0.1", listener->port(), 2000);
	if (!pair.near) {
		throw std::runtime_error("no test link");
	}
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!pair.far && std::chrono::steady_clock::now() < end) {
		pair.far = listener->accept();
		if (!pair.far) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	if (!pair.far) {
		throw std::runtime_error("the test link was never taken");
	}
	return pair;
}

int free_tcp_port() {
	std::unique_ptr<Tcp_listener> listener = tcp_listen(0);
	return listener ? listener->port() : 0;
}

Friend_wire_link::Friend_wire_link(Friend_session& s, int player, bool accepted) : session(s) {
	Tcp_pair pair = make_tcp_pair();
	auto peer = std::make_unique<Friend_peer>();
	peer->player = player;
	peer->accepted = accepted;
	peer->connection = std::move(pair.near);
	own = peer.get();
	session.peers.push_back(std::move(peer));
	far = std::move(pair.far);
}

// The peer goes with the link, so that a test leaves the session as it found it.
Friend_wire_link::~Friend_wire_link() {
	auto& peers = session.peers;
	// The session may have dropped the peer already, so it is looked for by address, and nothing
	// happens when it is gone.
	for (auto it = peers.begin(); it != peers.end(); ++it) {
		if (it->get() == own) {
			session.close_peer(**it);
			peers.erase(it);
			break;
		}
	}
}

Friend_peer* Friend_wire_link::peer() const {
	for (const auto& p : session.peers) {
		if (p.get() == own) {
			return own;
		}
	}
	return nullptr;
}

std::vector<Wire_record> Friend_wire_link::take() {
	uint8_t buffer[65536];
	int quiet = 0;
	// Loopback delivers at once; a few empty polls in a row mean done.
	while (quiet < 3) {
		Friend_peer* p = peer();
		if (p != nullptr) {
			session.write_peer(*p);
		}
		const int32_t got = far->receive(buffer, sizeof buffer);
		if (got > 0) {
			reader.feed(buffer, static_cast<size_t>(got));
			quiet = 0;
			continue;
		}
		if (got < 0) {
			break;
		}
		// An empty pass does not count as quiet while the session still has queued or held records
		// for an open connection.
		const bool more = p != nullptr && p->connection && (!p->send_queue.empty() || !p->held_records.empty());
		if (!more) {
			++quiet;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	return reader.take();
}

// Records of other types are taken out too and dropped, so a later call for another type does not
// find them.
std::vector<Wire_record> Friend_wire_link::take_type(int type) {
	std::vector<Wire_record> out;
	for (Wire_record& r : take()) {
		if (r.type == type) {
			out.push_back(std::move(r));
		}
	}
	return out;
}

} // namespace test_support
