#include "support/hostile_peer.h"

#include "platform/local_socket.h"
#include "platform/source_address.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace test_support {
namespace {
void put_word(std::vector<uint8_t>& r, size_t at, uint32_t w) {
	r[at] = static_cast<uint8_t>(w >> 24);
	r[at + 1] = static_cast<uint8_t>(w >> 16);
	r[at + 2] = static_cast<uint8_t>(w >> 8);
	r[at + 3] = static_cast<uint8_t>(w);
}

// Links of the storm kept open at once: more than a host's validation
// places, so the storm always presses against them.
constexpr size_t storm_links = 6;
} // namespace

std::vector<uint8_t> wire_record(int type, uint32_t word1, uint32_t word2, uint32_t word3, uint8_t flag,
                                 uint16_t version, const char* magic) {
	std::vector<uint8_t> r(20, 0);
	std::memcpy(r.data(), magic, 4);
	r[4] = static_cast<uint8_t>(version >> 8);
	r[5] = static_cast<uint8_t>(version);
	r[6] = static_cast<uint8_t>(type);
	r[7] = flag;
	put_word(r, 8, word1);
	put_word(r, 12, word2);
	put_word(r, 16, word3);
	return r;
}

std::vector<uint8_t> wire_text(uint32_t session, uint8_t kind, const std::string& text, uint32_t word2,
                               uint32_t word3) {
	std::vector<uint8_t> out = wire_record(40, static_cast<uint32_t>(text.size()), word2, word3, kind);
	for (size_t at = 0; at < text.size(); at += 12) {
		std::vector<uint8_t> piece = wire_record(41, session);
		const size_t n = std::min<size_t>(12, text.size() - at);
		std::memcpy(piece.data() + 8, text.data() + at, n);
		append_bytes(out, piece);
	}
	return out;
}

void append_bytes(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
	to.insert(to.end(), bytes.begin(), bytes.end());
}

Raw_link::Raw_link(uint16_t port, const std::string& source) {
	socket_ = platform::tcp_socket();
	if (socket_ < 0) {
		return;
	}
	// Never waits, not even for a host whose backlog is full: a link still
	// connecting takes nothing until it is up.
	// Small records go out at once, as the engine's own links send them.
	if (!platform::socket_bind_ipv4(socket_, source, 0) || !platform::socket_set_nonblocking(socket_, true) ||
	    !platform::socket_set_nodelay(socket_) ||
	    (!platform::socket_connect_loopback(socket_, port) && platform::socket_error() != EINPROGRESS)) {
		close();
	}
}

Raw_link::~Raw_link() {
	close();
}

void Raw_link::queue(const std::vector<uint8_t>& bytes) {
	append_bytes(out_, bytes);
}

bool Raw_link::pump() {
	while (open() && sent_ < out_.size()) {
		const int w = platform::socket_writable(socket_);
		if (w < 0) {
			gone_ = true;
			break;
		}
		if (w == 0) {
			break;
		}
		// Small pieces: a socket that reads as writable takes at least this
		// much without blocking.
		const size_t n = std::min<size_t>(4096, out_.size() - sent_);
		const long r = platform::socket_send(socket_, out_.data() + sent_, n);
		if (r <= 0) {
			gone_ = true;
			break;
		}
		sent_ += static_cast<size_t>(r);
	}
	if (sent_ == out_.size()) {
		out_.clear();
		sent_ = 0;
	}
	return open();
}

std::vector<uint8_t> Raw_link::take_arrived() {
	std::vector<uint8_t> got = std::move(arrived_);
	arrived_.clear();
	uint8_t buffer[4096];
	while (open() && platform::socket_wait_readable(socket_, 0) == 1) {
		const long r = platform::socket_receive(socket_, buffer, sizeof buffer);
		if (r <= 0) {
			gone_ = true;
			break;
		}
		got.insert(got.end(), buffer, buffer + r);
	}
	return got;
}

bool Raw_link::ended_by_host() {
	// What arrived meanwhile is kept for take_arrived: the end lies behind it.
	append_bytes(arrived_, take_arrived());
	return gone_;
}

void Raw_link::close() {
	if (socket_ >= 0) {
		platform::socket_close(socket_);
	}
	socket_ = -1;
	gone_ = true;
}

Raw_host::Raw_host() {
	listener_ = platform::tcp_socket();
	if (listener_ >= 0 && platform::socket_bind_loopback(listener_, 0) && platform::socket_listen(listener_, 4)) {
		port_ = platform::socket_local_port(listener_);
	}
}

Raw_host::~Raw_host() {
	link_.reset();
	platform::socket_close(listener_);
}

Raw_link* Raw_host::take_link() {
	if (!link_ && listener_ >= 0 && platform::socket_wait_readable(listener_, 0) == 1) {
		const int s = platform::socket_accept(listener_);
		if (s >= 0) {
			platform::socket_set_nonblocking(s, true);
			platform::socket_set_nodelay(s);
			link_ = std::make_unique<Raw_link>(s);
		}
	}
	return link_.get();
}

std::vector<std::vector<uint8_t>> crafted_record_lists(uint32_t session) {
	const std::vector<uint8_t> hello = wire_record(1, session);
	std::vector<std::vector<uint8_t>> lists;
	lists.push_back(wire_record(1, session, 0, 0, 0, 45, "XXXX"));
	lists.push_back(wire_record(36, session, 0, 0, 0, 44));
	for (const int type : {0, 15, 45, 255}) {
		std::vector<uint8_t> l = hello;
		append_bytes(l, wire_record(type, session));
		lists.push_back(l);
	}
	// Before acceptance: a world request, a move, a chat line.
	lists.push_back(wire_record(36, session));
	lists.push_back(wire_record(10, 0x00010001));
	lists.push_back(wire_text(session, 2, "before anyone let me in"));
	// Past the caps: a blob of 1 MiB + 1, one of -1 bytes, a text of -1 bytes.
	for (const uint32_t size : {0x100001u, 0xFFFFFFFFu}) {
		std::vector<uint8_t> l = hello;
		append_bytes(l, wire_record(35, size, 2));
		lists.push_back(l);
	}
	{
		std::vector<uint8_t> l = hello;
		append_bytes(l, wire_record(40, 0xFFFFFFFFu, 0, 0, 2));
		for (int i = 0; i < 50; i++) {
			append_bytes(l, wire_record(41, 0x41414141u, 0x42424242u, 0x43434343u));
		}
		lists.push_back(l);
	}
	// 65 moves, each a count of -1 where a count could be, a second hello.
	{
		std::vector<uint8_t> l = hello;
		for (int i = 0; i < 65; i++) {
			append_bytes(l, wire_record(10, 0xFFFFFFFFu, 0xFFFFFFFFu, static_cast<uint32_t>(i)));
		}
		append_bytes(l, wire_record(24, 0xFFFFFFFFu));
		lists.push_back(l);
	}
	{
		std::vector<uint8_t> l = hello;
		append_bytes(l, wire_record(1, session));
		append_bytes(l, wire_record(1, session + 1));
		lists.push_back(l);
	}
	return lists;
}

Hostile_peer::Hostile_peer(Hostile_act act, uint16_t port, uint32_t session, uint32_t seed, const std::string& source)
    : act_(act), port_(port), session_(session), source_(source), random_(seed) {
	lists_ = crafted_record_lists(session);
	trickle_ = wire_record(1, session);
}

void Hostile_peer::open_link() {
	auto link = std::make_unique<Raw_link>(port_, source_);
	opened_++;
	links_.push_back(std::move(link));
}

void Hostile_peer::step(uint64_t now_ms) {
	// Links the host ended are counted and dropped.
	for (auto it = links_.begin(); it != links_.end();) {
		(*it)->pump();
		// The one that never reads learns of its end only when a send fails.
		const bool ended = act_ == Hostile_act::never_reads ? !(*it)->open() : (*it)->ended_by_host();
		if (act_ != Hostile_act::never_reads) {
			(*it)->take_arrived();
		}
		if (ended) {
			ended_++;
			it = links_.erase(it);
		} else {
			++it;
		}
	}
	switch (act_) {
	case Hostile_act::random_bytes: {
		if (links_.empty()) {
			open_link();
		}
		std::vector<uint8_t> noise(1 + random_() % 512);
		for (uint8_t& b : noise) {
			b = static_cast<uint8_t>(random_());
		}
		// Now and then the noise starts like a record, to get past the magic.
		if (random_() % 4 == 0 && noise.size() >= 6) {
			std::memcpy(noise.data(), "U7FM\0\x2d", 6);
		}
		links_.front()->queue(noise);
		break;
	}
	case Hostile_act::crafted_records:
		if (links_.empty()) {
			open_link();
			links_.back()->queue(lists_[next_list_ % lists_.size()]);
			next_list_++;
		}
		break;
	case Hostile_act::byte_per_second:
		if (links_.empty()) {
			open_link();
			trickled_ = 0;
			last_byte_ms_ = now_ms;
		}
		if (trickled_ < trickle_.size() && now_ms >= last_byte_ms_ + 1000) {
			links_.front()->queue({trickle_[trickled_++]});
			last_byte_ms_ = now_ms;
		}
		break;
	case Hostile_act::never_reads:
		if (links_.empty()) {
			open_link();
			links_.back()->queue(trickle_);
			last_byte_ms_ = now_ms;
		}
		// It still asks for the world now and then, so that a send finds
		// the link's end.
		if (now_ms >= last_byte_ms_ + 1000) {
			links_.front()->queue(wire_record(36, session_));
			last_byte_ms_ = now_ms;
		}
		break;
	case Hostile_act::reconnect_storm:
		while (links_.size() < storm_links) {
			open_link();
		}
		break;
	}
	for (auto& link : links_) {
		link->pump();
	}
}
} // namespace test_support
