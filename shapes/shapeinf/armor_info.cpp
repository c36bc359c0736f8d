/*
 * Takes protection and immunities from an armour record; a cut one returns false and changes
 * nothing.
 */
#include "shapes/shapeinf/armor_info.h"

#include "shapes/shapeinf/binary_record.h"

bool Armor_info::read(std::istream& in, int, int) {
	std::array<uint8_t, record_size> rec{};
	if (const Record_read got = read_table_record(in, rec, *this); got != Record_read::fields) {
		return got == Record_read::removed;
	}
	prot = rec[2];
	immune = rec[4];
	return true;
}
