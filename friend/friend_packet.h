#ifndef LNTF_FRIEND_FRIEND_PACKET_H
#define LNTF_FRIEND_FRIEND_PACKET_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The Friend Mode wire record: 20 bytes, big-endian, written back to back.
// Bytes 0-3 "U7FM", 4-5 the protocol version, 6 the type, 7 the flag (the
// text kind of a text header), then three 32-bit words.
namespace friend_packet {
constexpr size_t size = 20;
constexpr uint16_t protocol_version = 45;
constexpr std::array<uint8_t, 4> magic = {0x55, 0x37, 0x46, 0x4d};
constexpr size_t type_offset = 6;
constexpr size_t flag_offset = 7;
constexpr size_t word1_offset = 8;
constexpr size_t word2_offset = 12;
constexpr size_t word3_offset = 16;
// A text piece carries this many text bytes in record bytes 8-19.
constexpr size_t text_piece_bytes = 12;
// The largest blob a sender puts on the wire; blob payloads travel in
// pieces of piece_bytes so that no queue needs one allocation of the whole.
constexpr size_t blob_limit = size_t{16} * 1024 * 1024;
constexpr size_t blob_piece_bytes = 16384;
} // namespace friend_packet

// The record types.
namespace friend_record {
constexpr int hello = 1;
constexpr int accepted = 2;
constexpr int refused = 3;
constexpr int offers_begin = 4;
constexpr int offer = 5;
constexpr int offers_end = 6;
constexpr int companion_pick = 7;
constexpr int companion_assignment = 8;
constexpr int companion_unavailable = 9;
constexpr int position = 10;
constexpr int companion_position = 11;
constexpr int host_avatar_position = 12;
constexpr int npc_position = 13;
constexpr int object_position = 14;
constexpr int conversation_begin = 17;
constexpr int conversation_end = 18;
constexpr int face_shown = 19;
constexpr int face_change = 20;
constexpr int face_removal = 21;
constexpr int answers_begin = 24;
constexpr int answers_end = 26;
constexpr int conversation_cleared = 27;
constexpr int number_prompt = 28;
constexpr int int_list = 32;
constexpr int int_list_entry = 33;
constexpr int int_list_end = 34;
constexpr int blob_header = 35;
constexpr int world_request = 36;
constexpr int shape_change = 37;
constexpr int activate_request = 38;
constexpr int host_paused = 39;
constexpr int text_header = 40;
constexpr int text_piece = 41;
constexpr int challenge = 42;
constexpr int challenge_answer = 43;
constexpr int removed = 44;
} // namespace friend_record

// Word 2 of a refusal (type 3) and of the end of a session (type 44).
namespace friend_refusal {
constexpr int mismatch = 1;
constexpr int game_full = 2;
constexpr int password = 3;
} // namespace friend_refusal
namespace friend_end {
constexpr int removed = 0;
constexpr int host_stopped = 1;
} // namespace friend_end

// The text kinds (flag byte of a text header) and the most bytes each
// carries; a receiver caps at the same number.
enum class Friend_text_kind : uint8_t {
	bark = 1,
	chat = 2,
	player_name = 3,
	conversation = 4,
	answer = 5,
	whisper = 6,
	answer_choice = 7,
};
struct Friend_text_rule {
	Friend_text_kind kind;
	uint32_t limit;
	// Receivers keep only the bytes 0x20-0x7E of these.
	bool printable_only;
};
inline constexpr std::array<Friend_text_rule, 7> friend_text_rules = {{
    {Friend_text_kind::bark, 1024, false},
    {Friend_text_kind::chat, 80, true},
    {Friend_text_kind::player_name, 20, true},
    {Friend_text_kind::conversation, 4096, false},
    {Friend_text_kind::answer, 1024, false},
    {Friend_text_kind::whisper, 80, true},
    {Friend_text_kind::answer_choice, 80, true},
}};
// The cap of a kind byte; kinds outside the table get 1024.
uint32_t friend_text_limit(uint8_t kind);

// Tile positions travel in one word: x in bits 0-11, y in bits 12-23 and
// the lift in bits 24-28; what the fields cannot hold is cut.
uint32_t pack_tile_position(int x, int y, int lift);
void unpack_tile_position(uint32_t word, int& x, int& y, int& lift);

// Big-endian words of a record (or any byte string) at an offset.
void put_word(uint8_t* at, uint32_t value);
uint32_t get_word(const uint8_t* at);

// A record held in wire order, with its fields readable by name.
struct Friend_packet {
	std::array<uint8_t, friend_packet::size> bytes{};

	// Magic, version 45, the type, flag 0, word 1 = the session number.
	static Friend_packet make(int type, uint32_t session_number);
	bool good_magic() const;
	uint16_t version() const;
	int type() const { return bytes[friend_packet::type_offset]; }
	uint8_t flag() const { return bytes[friend_packet::flag_offset]; }
	uint32_t word1() const { return get_word(&bytes[friend_packet::word1_offset]); }
	uint32_t word2() const { return get_word(&bytes[friend_packet::word2_offset]); }
	uint32_t word3() const { return get_word(&bytes[friend_packet::word3_offset]); }
};

// A blob header (type 35): word 1 the payload length, word 2 the kind;
// the payload's bytes follow at once on the stream, not in records.
struct Friend_blob_header {
	uint32_t length = 0;
	int32_t kind = 0;
};
Friend_blob_header read_blob_header(const Friend_packet& packet);

// A payload of a kind, as one peer sent it (the host is player 0).
struct Friend_blob {
	int kind = 0;
	int sender = 0;
	std::vector<uint8_t> payload;
};

// A blob larger than this is neither sent nor taken in.
constexpr size_t friend_blob_limit = friend_packet::blob_limit;

#endif
