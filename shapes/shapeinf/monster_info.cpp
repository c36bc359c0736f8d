/*
 * Unpacks a monster's packed table record into separate fields, supplies a default monster, and
 * scores a monster from its equipment, flags and reach. Edits through set_stats mark the record as
 * modified only when a stored value really changes.
 */
#include "shapes/shapeinf/monster_info.h"

#include "shapes/shapeinf/binary_record.h"

bool Monster_info::read(std::istream& in, int, int game) {
	std::array<uint8_t, record_size> rec{};
	// Without fields to unpack the members below stay untouched; a removal still counts as a
	// successful read.
	if (const Record_read got = read_table_record(in, rec, *this); got != Record_read::fields) {
		return got == Record_read::removed;
	}
	auto bit = [&rec](int byte, int n) { return ((rec[byte] >> n) & 1) != 0; };
	// The low two bits of bytes 2 to 4 are separate flags, leaving six bits per stat: 0x2B gives
	// strength 10 with flag_2_0 and flag_2_1 set.
	strength = rec[2] >> 2;
	dexterity = rec[3] >> 2;
	intelligence = rec[4] >> 2;
	alignment = rec[5] & 3;
	combat = rec[5] >> 2;
	armor = rec[6] >> 4;
	weapon = rec[8] >> 4;
	reach = rec[8] & 15;
	flags = le16_at(rec, 9);
	byte_11 = rec[11];
	equip_record = rec[14];
	// Black Gate's sound numbers count from 1.
	sfx = static_cast<int16_t>(static_cast<int8_t>(rec[17]) - (game == 1 ? 1 : 0));
	flag_6_0 = bit(6, 0);
	flag_6_1 = bit(6, 1);
	cannot_talk = bit(12, 5);
	flag_12_6 = bit(12, 6);
	flag_4_0 = bit(4, 0);
	flag_2_1 = bit(2, 1);
	flag_2_0 = bit(2, 0);
	flag_3_1 = bit(3, 1);
	flag_3_0 = bit(3, 0);
	flag_6_2 = bit(6, 2);
	flag_6_3 = bit(6, 3);
	flag_4_1 = bit(4, 1);
	const int mode = rec[13] & 7;
	// Stored 1 to 7 become 0 to 6, while 0 becomes 2, just as a stored 3 does.
	attack_mode = mode == 0 ? 2 : static_cast<unsigned char>(mode - 1);
	byte_13_high = rec[13] & ~7;
	can_teleport = bit(15, 0);
	can_summon = bit(15, 1);
	can_be_invisible = bit(15, 2);
	return true;
}

const Monster_info& Monster_info::get_default() {
	static const Monster_info dflt = [] {
		Monster_info m;
		m.strength = 10;
		m.dexterity = 10;
		m.intelligence = 10;
		m.combat = 10;
		m.reach = 3;
		m.flags = 4;
		m.attack_mode = 2;
		return m;
	}();
	return dflt;
}

// With no other flags set, weapon 2, armor 3, low flags 0x41 and reach 4 give 5 + 1 + 8 + 1 = 15.
// Bits 0x04 and 0x10 add nothing.
int Monster_info::compute_base_value() const {
	int value = weapon + armor;
	for (bool f : {flag_2_0, flag_2_1, flag_3_0, flag_3_1, flag_4_0, flag_4_1, flag_6_3}) {
		value += f ? 1 : 0;
	}
	value += flag_6_2 ? 8 : 0;
	const unsigned low = flags & 0xFF;
	value += (low & 0x01) != 0 ? 1 : 0;
	value += (low & 0x02) != 0 ? 1 : 0;
	value += (low & 0x08) != 0 ? 2 : 0;
	value += (low & 0x20) != 0 ? 2 : 0;
	value += (low & 0x40) != 0 ? 8 : 0;
	value += (low & 0x80) != 0 ? 2 : 0;
	value += flag_6_0 ? 2 : 0;
	value += reach > 5 ? 2 : (reach >= 4 ? 1 : 0);
	return value;
}

void Monster_info::set_stats(int str, int dex, int intel, int cmb, int armour, int wpn, int rch) {
	const Monster_info before = *this;
	strength = static_cast<unsigned char>(str);
	dexterity = static_cast<unsigned char>(dex);
	intelligence = static_cast<unsigned char>(intel);
	combat = static_cast<unsigned char>(cmb);
	armor = static_cast<unsigned char>(armour);
	weapon = static_cast<unsigned char>(wpn);
	reach = static_cast<unsigned char>(rch);
	// Compares after the narrowing to a byte, so 256 is stored, and compared, as 0.
	if (before.strength != strength || before.dexterity != dexterity || before.intelligence != intelligence ||
	    before.combat != combat || before.armor != armor || before.weapon != weapon || before.reach != reach) {
		set_modified(true);
	}
}
