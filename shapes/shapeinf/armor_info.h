#ifndef LNTF_SHAPES_SHAPEINF_ARMOR_INFO_H
#define LNTF_SHAPES_SHAPEINF_ARMOR_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <iosfwd>

// A shape's armour, from armor.dat (10-byte records).
class Armor_info : public Base_info {
public:
	static constexpr int record_size = 10;

	unsigned char prot = 0;
	unsigned char immune = 0;

	bool read(std::istream& in, int version, int game);
	// Protection, counted twice when the piece also makes immune to something.
	int effective_value() const { return immune != 0 ? 2 * prot : prot; }
};

#endif
