/*
 * Decodes a weapon's packed 21-byte record into plain fields and derives two scores from them, one
 * for choosing a weapon and one for experience. Several bytes hold more than one value, so read
 * takes them apart with shifts and masks.
 */
#include "shapes/shapeinf/weapon_info.h"

#include "shapes/shapeinf/binary_record.h"

#include <bit>

namespace {
// The sound numbers of Black Gate's tables count from 1.
int16_t game_sound(uint16_t stored, int game) {
	// In game 1 a stored 5 becomes 4 and a stored 0 becomes -1; other games keep the number.
	return static_cast<int16_t>(static_cast<int16_t>(stored) - (game == 1 ? 1 : 0));
}
}  // namespace

bool Weapon_info::read(std::istream& in, int, int game) {
	std::array<uint8_t, record_size> rec{};
	if (const Record_read got = read_table_record(in, rec, *this); got != Record_read::fields) {
		return got == Record_read::removed;
	}
	damage = static_cast<int8_t>(rec[6]);
	powers = rec[11];
	damage_type = rec[7] >> 4;
	attack_frames = rec[10] & 15;
	ammo = static_cast<int16_t>(le16_at(rec, 2));
	projectile = static_cast<int16_t>(le16_at(rec, 4));
	flag_8_0 = (rec[8] & 1) != 0;
	flag_7_0 = (rec[7] & 1) != 0;
	flag_7_1 = (rec[7] & 2) != 0;
	flag_7_2 = (rec[7] & 4) != 0;
	flag_7_3 = (rec[7] & 8) != 0;
	flag_9_0 = (rec[9] & 1) != 0;
	flag_9_1 = (rec[9] & 2) != 0;
	if ((rec[9] & 0x0C) != 0) {
		missile_speed = 4;
	} else {
		// The top three bits of byte 10 run backwards: 0 gives speed 3, 1 and 2 give 2, and 3 to 7
		// give 1.
		const int n = rec[10] >> 5;
		missile_speed = n == 0 ? 3 : (n <= 2 ? 2 : 1);
	}
	rotation = rec[9] >> 4;
	usecode = le16_at(rec, 13);
	// Byte 8 packs three values: 0x25 sets flag_8_0 and gives 2 uses and range 4.
	uses = (rec[8] >> 1) & 3;
	range = rec[8] >> 3;
	sfx = game_sound(le16_at(rec, 15), game);
	hit_sfx = game_sound(le16_at(rec, 17), game);
	return true;
}

const Weapon_info& Weapon_info::get_default() {
	static const Weapon_info dflt = [] {
		Weapon_info w;
		w.damage = 1;
		w.attack_frames = 3;
		w.ammo = -1;
		w.projectile = -3;
		w.missile_speed = 1;
		w.uses = 2;
		w.range = 4;
		w.sfx = -1;
		w.hit_sfx = -1;
		return w;
	}();
	return dflt;
}

int Weapon_info::compute_base_value() const {
	constexpr int special_usecode = 1673;
	if (flag_7_1) {
		if (uses == 0) {
			return -50;
		}
		return usecode == special_usecode ? 5000 : 3000;
	}
	if (usecode == special_usecode) {
		return 5000;
	}
	// Power bit 0x80 drops the damage but not the bonuses. Damage 10 with powers 0x03 gives 10 +
	// 25 + 20 = 55, or 110 with flag_8_0.
	int value = (powers & 0x80) != 0 ? 0 : damage;
	value += (powers & 0x01) != 0 ? 25 : 0;
	value += (powers & 0x10) != 0 ? 25 : 0;
	value += (powers & 0x02) != 0 ? 20 : 0;
	value += (powers & 0x08) != 0 ? 10 : 0;
	value += (powers & 0x04) != 0 ? 5 : 0;
	value += flag_7_0 ? 5 : 0;
	value += damage_type != 0 ? 10 : 0;
	return flag_8_0 ? 2 * value : value;
}

int Weapon_info::compute_xp_value() const {
	return damage + 2 * std::popcount(static_cast<unsigned>(powers)) + (flag_7_1 ? 1 : 0) + (flag_8_0 ? 10 : 0) +
	       (flag_7_2 ? 1 : 0);
}
