#ifndef LNTF_SHAPES_SHAPEINF_AMMO_INFO_H
#define LNTF_SHAPES_SHAPEINF_AMMO_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>

// A shape's ammunition data, from ammo.dat (13-byte records).
class Ammo_info : public Base_info {
public:
	static constexpr int record_size = 13;

	int32_t family_shape = 0;
	int32_t sprite_shape = 0;
	unsigned char damage = 0;
	unsigned char powers = 0;
	unsigned char damage_type = 0;
	bool flag_7_3 = false;
	unsigned char drop_kind = 0;
	bool flag_7_1 = false;
	bool flag_7_0 = false;
	bool flag_7_2 = false;
	bool homing = false;
	bool flag_7_6 = false;

	bool read(std::istream& in, int version, int game);
	// For shapes without ammunition data; shared, owned by no shape.
	static const Ammo_info& get_default();
	// How strongly an actor prefers this ammunition when choosing its best.
	int compute_base_value() const;
};

#endif
