#ifndef LNTF_SHAPES_SHAPEINF_MONSTER_INFO_H
#define LNTF_SHAPES_SHAPEINF_MONSTER_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>

// A creature shape's monster data, from monsters.dat (25-byte records).
class Monster_info : public Base_info {
public:
	static constexpr int record_size = 25;

	unsigned char strength = 0;
	unsigned char dexterity = 0;
	unsigned char intelligence = 0;
	unsigned char alignment = 0;
	unsigned char combat = 0;
	unsigned char armor = 0;
	unsigned char weapon = 0;
	unsigned char reach = 0;
	uint16_t flags = 0;
	unsigned char byte_11 = 0;
	unsigned char equip_record = 0;
	int16_t sfx = 0;
	bool flag_6_0 = false;
	bool flag_6_1 = false;
	bool cannot_talk = false;
	bool flag_12_6 = false;
	bool flag_4_0 = false;
	bool flag_2_1 = false;
	bool flag_2_0 = false;
	bool flag_3_1 = false;
	bool flag_3_0 = false;
	bool flag_6_2 = false;
	bool flag_6_3 = false;
	bool flag_4_1 = false;
	unsigned char attack_mode = 0;
	unsigned char byte_13_high = 0;
	bool can_teleport = false;
	bool can_summon = false;
	bool can_be_invisible = false;
	// What hits on the creature answer to: damage-type masks (bit n: type n)
	// and four marks. the layout of monsters.dat names no byte for them, so
	// the table reader leaves them clear.
	unsigned char immune = 0;
	unsigned char vulnerable = 0;
	bool cant_be_hurt = false;
	bool splits = false;
	bool no_body = false;
	bool no_blood = false;

	// The six resistances to powers that the flag rules of actors read;
	// power-safe covers every power but poison.
	bool poison_safe() const { return flag_4_0; }
	bool charm_safe() const { return flag_2_1; }
	bool sleep_safe() const { return flag_2_0; }
	bool paralysis_safe() const { return flag_3_1; }
	bool curse_safe() const { return flag_3_0; }
	bool power_safe() const { return flag_4_1; }

	bool read(std::istream& in, int version, int game);
	// For shapes without monster data; shared, owned by no shape.
	static const Monster_info& get_default();
	// The experience a kill is worth before what the monster wears.
	int compute_base_value() const;
	// For data editing; marks the record modified when anything changed.
	void set_stats(int str, int dex, int intel, int cmb, int armour, int wpn, int rch);
};

#endif
