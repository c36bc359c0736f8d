/*
 * Unpacks an ammunition record into fields and rates it. A cut record makes read return false,
 * while a removal marker returns true with the data fields untouched.
 */
#include "shapes/shapeinf/ammo_info.h"

#include "shapes/shapeinf/binary_record.h"

bool Ammo_info::read(std::istream& in, int, int) {
	std::array<uint8_t, record_size> rec{};
	if (const Record_read got = read_table_record(in, rec, *this); got != Record_read::fields) {
		return got == Record_read::removed;
	}
	family_shape = le16_at(rec, 2);
	sprite_shape = le16_at(rec, 4);
	damage = rec[6];
	powers = rec[10];
	damage_type = rec[9] >> 4;
	flag_7_3 = (rec[7] & 0x08) != 0;
	// Bits 4-5 of byte 7: 0x20 gives drop kind 2, and 0x30 gives homing with drop kind 0.
	const int drop = (rec[7] >> 4) & 3;
	// Both drop bits together mean a homing missile, not a fourth drop kind.
	homing = drop == 3;
	drop_kind = homing ? 0 : static_cast<unsigned char>(drop);
	flag_7_1 = (rec[7] & 0x02) != 0;
	flag_7_0 = (rec[7] & 0x01) != 0;
	flag_7_2 = (rec[7] & 0x04) != 0;
	flag_7_6 = (rec[7] & 0x40) != 0;
	return true;
}

const Ammo_info& Ammo_info::get_default() {
	static const Ammo_info dflt = [] {
		Ammo_info a;
		a.family_shape = -1;
		a.sprite_shape = -1;
		return a;
	}();
	return dflt;
}

// The bonuses are added before the doublings, so the order matters: damage 10 with powers 0x81
// gives 30, then 60 with one doubling flag and 120 with both.
int Ammo_info::compute_base_value() const {
	int value = damage;
	value += (powers & 0x80) != 0 ? 10 : 0;
	value += (powers & 0x01) != 0 ? 10 : 0;
	value += (powers & 0x10) != 0 ? 10 : 0;
	value += (powers & 0x02) != 0 ? 10 : 0;
	value += (powers & 0x08) != 0 ? 5 : 0;
	value += (powers & 0x04) != 0 ? 5 : 0;
	value += (powers & 0x20) != 0 ? 5 : 0;
	value += flag_7_0 ? 5 : 0;
	value += damage_type != 0 ? 5 : 0;
	if (flag_7_1) {
		value *= 2;
	}
	if (flag_7_3) {
		value *= 2;
	}
	return value;
}
