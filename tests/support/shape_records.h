#ifndef LNTF_TESTS_SUPPORT_SHAPE_RECORDS_H
#define LNTF_TESTS_SUPPORT_SHAPE_RECORDS_H

#include <cstdint>
#include <initializer_list>
#include <utility>

class Shape_library;

// Gives a loaded shape library's shape a weapon (21-byte) or ammunition
// (13-byte) record: the record is written byte by byte (bytes at their
// offsets from 2, the rest 0) and read through the engine's table reader,
// and the shape's other information stays.
namespace test_support {

using Record_bytes = std::initializer_list<std::pair<int, uint8_t>>;

void add_weapon_record(Shape_library& library, int shape, Record_bytes bytes, int game = 2);
void add_ammo_record(Shape_library& library, int shape, Record_bytes bytes, int game = 2);
// Armour (10-byte) and monster (25-byte) records the same way.
void add_armor_record(Shape_library& library, int shape, int protection, int immunities = 0);
void add_monster_record(Shape_library& library, int shape, Record_bytes bytes, int game = 2);
// A body record (the "bodylist" entry "shape/body shape/body frame"), read
// through the engine's data-file reader.
void add_body_record(Shape_library& library, int shape, int body_shape, int body_frame);
// The "on_hit_usecode" entry "shape/function" the same way.
void add_on_hit_usecode(Shape_library& library, int shape, int function);
// The "barge_type" entry "shape/kind" the same way (kind 2: a barge part
// that turns with its barge, such as a seat).
void add_barge_type(Shape_library& library, int shape, int kind);

// The bytes of a weapon record's fields, for add_weapon_record.
struct Weapon_fields {
	int damage = 0;         // byte 6, signed
	int damage_type = 0;    // byte 7, high nibble
	bool explodes = false;  // byte 7, bit 1
	int powers = 0;         // byte 11
	int usecode = 0;        // bytes 13-14
	int uses = 0;           // byte 8, bits 1-2
	int range = 0;          // byte 8, bits 3-7
	int ammo = 0;           // bytes 2-3, signed
	int projectile = 0;     // bytes 4-5, signed
};
void add_weapon_record(Shape_library& library, int shape, const Weapon_fields& w);

} // namespace test_support

#endif
