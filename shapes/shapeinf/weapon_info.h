#ifndef LNTF_SHAPES_SHAPEINF_WEAPON_INFO_H
#define LNTF_SHAPES_SHAPEINF_WEAPON_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>

// A shape's weapon data, from weapons.dat (21-byte records).
class Weapon_info : public Base_info {
public:
	static constexpr int record_size = 21;

	int8_t damage = 0;
	unsigned char powers = 0;
	unsigned char damage_type = 0;
	unsigned char attack_frames = 0;
	int16_t ammo = 0;
	int16_t projectile = 0;
	bool flag_8_0 = false;
	bool flag_7_0 = false;
	bool flag_7_1 = false;
	bool flag_7_2 = false;
	bool flag_7_3 = false;
	bool flag_9_0 = false;
	bool flag_9_1 = false;
	int16_t missile_speed = 0;
	uint16_t rotation = 0;
	int32_t usecode = 0;
	unsigned char uses = 0;
	unsigned char range = 0;
	int16_t sfx = 0;
	int16_t hit_sfx = 0;

	bool read(std::istream& in, int version, int game);
	// For shapes without weapon data; shared, owned by no shape.
	static const Weapon_info& get_default();
	// How strongly an actor prefers this weapon when choosing its best one.
	int compute_base_value() const;
	// What the weapon adds to the experience for killing its wielder.
	int compute_xp_value() const;
};

#endif
