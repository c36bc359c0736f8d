#ifndef LNTF_TESTS_SUPPORT_FRIEND_WIRE_H
#define LNTF_TESTS_SUPPORT_FRIEND_WIRE_H

// A session's peer on a real loopback TCP link whose far end the test holds,
// and a reader of the Friend Mode stream written here byte by byte (not
// with the engine's receive side), so that what a sender built is seen as
// another program would see it.
#include "friend/friend_session.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// One record as it came off the wire. A blob header carries its payload, a
// text header the text its pieces carried (the pieces are listed too).
struct Wire_record {
	std::array<uint8_t, 20> bytes{};
	int type = 0;
	uint8_t flag = 0;
	int32_t word1 = 0;
	int32_t word2 = 0;
	int32_t word3 = 0;
	std::vector<uint8_t> payload;
	std::string text;
	// The record's fields in the order the typed senders take them, tiles
	// unpacked: 10 and 11 x, y, lift, frame, sequence; 12 x, y, lift,
	// frame; 13 and 14 number, x, y, lift, word 3; 39 the paused byte;
	// every other type words 1 to 3.
	std::vector<int> fields() const;
};

// Cuts a byte stream into records and blob payloads; incomplete bytes at the
// end stay for the next feed.
class Wire_reader {
public:
	void feed(const uint8_t* data, size_t size);
	std::vector<Wire_record> take();
	size_t waiting_bytes() const { return partial.size(); }

private:
	std::vector<uint8_t> partial;
	std::vector<Wire_record> done;
	// A blob header waiting for its payload, and a text header for pieces.
	bool in_blob = false;
	Wire_record blob;
	int text_index = -1;
	size_t text_wanted = 0;
};

// A peer of the session (player 0 on a guest) whose link's far end lies
// here. The session owns its end; a reset of the session closes it, and the
// link's end takes the peer out of the session. A guest
// sends to its host whether accepted or not; an unaccepted peer leaves
// connected() as it was.
class Friend_wire_link {
public:
	Friend_wire_link(Friend_session& session, int player, bool accepted = true);
	~Friend_wire_link();
	Friend_wire_link(const Friend_wire_link&) = delete;
	Friend_wire_link& operator=(const Friend_wire_link&) = delete;

	// Writes the session's queue for this peer and reads what arrived until
	// both sides are quiet; the records since the last call.
	std::vector<Wire_record> take();
	// The records of one type from take().
	std::vector<Wire_record> take_type(int type);
	// The session's peer (none once the session dropped it).
	Friend_peer* peer() const;
	// The far end, for tests that read or stop reading by hand.
	Friend_connection& far_end() { return *far; }

private:
	Friend_session& session;
	Friend_peer* own = nullptr;
	std::unique_ptr<Friend_connection> far;
	Wire_reader reader;
};

// A connected pair of TCP links on 127.0.0.1 (or ::1 when ipv6).
struct Tcp_pair {
	std::unique_ptr<Friend_connection> near;
	std::unique_ptr<Friend_connection> far;
};
Tcp_pair make_tcp_pair(bool ipv6 = false);

// A port on this machine that nothing listens on right now.
int free_tcp_port();

} // namespace test_support

#endif
