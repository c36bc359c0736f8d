/*
 * Turns numbers into record bytes and back by shifts alone, so the result does not depend on the
 * byte order of the machine. A record from make has words 2 and 3 at zero for the sender to fill.
 * Reading checks nothing, so a receiver has to test magic and version itself.
 */
#include "friend/friend_packet.h"

#include <algorithm>

uint32_t friend_text_limit(uint8_t kind) {
	for (const Friend_text_rule& rule : friend_text_rules) {
		if (static_cast<uint8_t>(rule.kind) == kind) {
			return rule.limit;
		}
	}
	return 1024;
}

// x = 1, y = 2, lift = 3 gives 0x03002001; an x of 4096 is cut to 0.
uint32_t pack_tile_position(int x, int y, int lift) {
	return (static_cast<uint32_t>(x) & 0xfffu) | ((static_cast<uint32_t>(y) & 0xfffu) << 12) |
	       ((static_cast<uint32_t>(lift) & 0x1fu) << 24);
}

void unpack_tile_position(uint32_t word, int& x, int& y, int& lift) {
	x = static_cast<int>(word & 0xfffu);
	y = static_cast<int>((word >> 12) & 0xfffu);
	lift = static_cast<int>((word >> 24) & 0x1fu);
}

void put_word(uint8_t* at, uint32_t value) {
	at[0] = static_cast<uint8_t>(value >> 24);
	at[1] = static_cast<uint8_t>(value >> 16);
	at[2] = static_cast<uint8_t>(value >> 8);
	at[3] = static_cast<uint8_t>(value);
}

uint32_t get_word(const uint8_t* at) {
	// Each byte is widened to unsigned 32 bits first; promoted to int, a byte of 0x80 or more
	// would not fit after a shift by 24.
	return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

Friend_packet Friend_packet::make(int type, uint32_t session_number) {
	Friend_packet packet;
	std::copy(friend_packet::magic.begin(), friend_packet::magic.end(), packet.bytes.begin());
	packet.bytes[4] = static_cast<uint8_t>(friend_packet::protocol_version >> 8);
	packet.bytes[5] = static_cast<uint8_t>(friend_packet::protocol_version & 0xff);
	packet.bytes[friend_packet::type_offset] = static_cast<uint8_t>(type);
	packet.bytes[friend_packet::flag_offset] = 0;
	put_word(&packet.bytes[friend_packet::word1_offset], session_number);
	return packet;
}

bool Friend_packet::good_magic() const {
	return std::equal(friend_packet::magic.begin(), friend_packet::magic.end(), bytes.begin());
}

uint16_t Friend_packet::version() const {
	return static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
}

Friend_blob_header read_blob_header(const Friend_packet& packet) {
	return Friend_blob_header{packet.word1(), static_cast<int32_t>(packet.word2())};
}
