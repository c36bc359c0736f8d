#include "shapes/shapeinf/armor_info.h"

#include "shapes/shapeinf/binary_record.h"

bool Armor_info::read(std::istream& in, int, int) {
	std::array<uint8_t, record_size> rec{};
	if (!read_record_rest(in, rec)) {
		return false;
	}
	if (rec[record_size - 1] == 0xFF) {
		set_removed(true);
		return true;
	}
	prot = rec[2];
	immune = rec[4];
	return true;
}
