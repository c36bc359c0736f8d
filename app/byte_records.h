#ifndef LNTF_APP_BYTE_RECORDS_H
#define LNTF_APP_BYTE_RECORDS_H

// The byte records Friend Mode payloads are built of and read from: values
// little-endian, a read position that a short payload puts one past its end
// (the overrun marker, tested once after a series of reads), the five-byte
// object reference, the tile record, the world-sync object record and the
// journal-note record.

#include "app/click_helpers.h"
#include "objs/tile_pos.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Game_object;
struct Journal_note;

using Byte_record = std::vector<uint8_t>;

void push_byte(Byte_record& record, uint8_t byte);
// The low 16 bits of value, low byte first.
void push_u16le(Byte_record& record, int value);
void insert_bytes(Byte_record& record, size_t position, const uint8_t* first, const uint8_t* last);
Byte_record make_byte_vector(const uint8_t* bytes, size_t length);
void assign_bytes(Byte_record& target, const Byte_record& source);
// Kind 1 and the NPC number for an NPC or the Avatar (0), kind 2 and the
// creature number for a numbered creature, else kind 0 and zeros.
void push_actor_ref(Byte_record& record, const Game_object* object);
// A note's text travels cut to its first journal_text_limit bytes.
constexpr size_t journal_text_limit = 4000;
void push_journal_record(Byte_record& record, const Journal_note& note);

// The position past which a payload of size bytes was read too far.
inline bool read_past_end(uint64_t pos, size_t size) {
	return pos > size;
}
uint16_t read_u16le(const uint8_t* data, size_t size, uint64_t& pos);
// The object a five-byte reference names, or none (also for an NPC number
// without NPC and a creature no longer alive).
Game_object* read_object_ref5(const uint8_t* data, size_t size, uint64_t& pos);
// x and y, and the lift when a byte follows them (a record may end after y).
Tile_pos read_tile_pos(const uint8_t* data, size_t size, uint64_t& pos);
// Records nest at most this deep below the top one.
constexpr int sync_record_deepest = 8;
// One world-sync object with its nested ones into an empty record; false for
// a payload too short or nesting too deep (what was read stays in record).
bool read_sync_object(const uint8_t* data, size_t size, uint64_t& pos, bool with_position, int depth,
                      Sync_object_record& record);
// Object flags 11 (okay to take) and 0 (invisible) as bits 0 and 1; a
// fixed object has none.
uint32_t sync_flag_bits(const Game_object& object);
// The object's shape, frame, quality and flag bits (and its place, when
// asked) equal the record's.
bool matches_sync_record(const Game_object& object, const Sync_object_record& record, bool compare_position);

#endif
