#ifndef LNTF_TESTS_SUPPORT_HOSTILE_PEER_H
#define LNTF_TESTS_SUPPORT_HOSTILE_PEER_H

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace test_support {
// One Friend Mode record built byte by byte, independently of the engine's
// own writer: magic, version (big-endian), type, flag, three big-endian words.
std::vector<uint8_t> wire_record(int type, uint32_t word1, uint32_t word2 = 0, uint32_t word3 = 0, uint8_t flag = 0,
                                 uint16_t version = 45, const char* magic = "U7FM");
// A text as the wire carries it: a type-40 header of the kind and length,
// then pieces of 12 bytes.
std::vector<uint8_t> wire_text(uint32_t session, uint8_t kind, const std::string& text, uint32_t word2 = 0,
                               uint32_t word3 = 0);
void append_bytes(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes);

// A raw TCP client to a host on 127.0.0.1, from a source address of its own
// (127.0.0.2 stands for another machine). Nothing it does ever waits: sends
// hand over what the socket takes now, reads take what has arrived.
class Raw_link {
public:
	Raw_link(uint16_t port, const std::string& source = "127.0.0.2");
	// Takes over a connected socket.
	explicit Raw_link(int connected_socket) : socket_(connected_socket) {}
	~Raw_link();
	Raw_link(const Raw_link&) = delete;
	Raw_link& operator=(const Raw_link&) = delete;

	bool open() const { return socket_ >= 0 && !gone_; }
	// Bytes of the buffer still to go are kept and offered again by pump.
	void queue(const std::vector<uint8_t>& bytes);
	// Offers what is queued; false once the host ended the link.
	bool pump();
	size_t unsent() const { return out_.size() - sent_; }
	// What arrived since the last call (also notices the link's end).
	std::vector<uint8_t> take_arrived();
	// The host closed the link (a read saw its end or a send failed).
	bool ended_by_host();
	void close();

private:
	int socket_ = -1;
	bool gone_ = false;
	std::vector<uint8_t> out_;
	size_t sent_ = 0;
	std::vector<uint8_t> arrived_;
};

// A raw host for a guest session to join: listens on 127.0.0.1 at a port
// the system picks and takes one link, which then works as a Raw_link.
class Raw_host {
public:
	Raw_host();
	~Raw_host();
	Raw_host(const Raw_host&) = delete;
	Raw_host& operator=(const Raw_host&) = delete;
	uint16_t port() const { return port_; }
	// Takes the waiting link; none until a guest connected.
	Raw_link* take_link();
	Raw_link* link() { return link_.get(); }

private:
	int listener_ = -1;
	uint16_t port_ = 0;
	std::unique_ptr<Raw_link> link_;
};

// The ways a hostile client behaves, each stepped by the test's loop with the
// session's clock so that nothing sleeps.
enum class Hostile_act {
	random_bytes,    // a link that sends random bytes, reconnecting when cut
	crafted_records, // a link per crafted record list, each in turn
	byte_per_second, // a hello that trickles in one byte per second
	never_reads,     // joins properly, then reads nothing the host sends
	reconnect_storm, // opens links as fast as they are cut, sending nothing
};

// The crafted record lists, each sent on a link of its own: bad magic,
// version 44, types 0, 15, 45 and 255, records before acceptance, blob and
// text headers past every cap, 65 moves, counts of -1 and a second hello.
std::vector<std::vector<uint8_t>> crafted_record_lists(uint32_t session);

class Hostile_peer {
public:
	Hostile_peer(Hostile_act act, uint16_t port, uint32_t session, uint32_t seed = 1,
	             const std::string& source = "127.0.0.2");
	// One step at the session clock's time in milliseconds.
	void step(uint64_t now_ms);
	// Links opened, and of those the ones the host ended.
	int links_opened() const { return opened_; }
	int links_ended() const { return ended_; }

private:
	void open_link();
	Hostile_act act_;
	uint16_t port_;
	uint32_t session_;
	std::string source_;
	std::mt19937 random_;
	std::vector<std::unique_ptr<Raw_link>> links_;
	std::vector<std::vector<uint8_t>> lists_;
	size_t next_list_ = 0;
	std::vector<uint8_t> trickle_;
	size_t trickled_ = 0;
	uint64_t last_byte_ms_ = 0;
	int opened_ = 0;
	int ended_ = 0;
};
} // namespace test_support

#endif
