/*
 * Stores a stone's target as tile coordinates, rebuilt from superchunk bytes.
 */
#include "objs/virtue_stone_object.h"

#include "objs/ireg_write.h"

void Virtue_stone_object::set_target(unsigned char xlow, unsigned char ylow, unsigned char schunk,
                                     unsigned char lift) {
	// Superchunks count row by row, 12 to a row: 14 is column 2, row 1, so xlow 5 gives 517.
	target_x = static_cast<int16_t>((schunk % c_num_schunks) * 256 + xlow);
	target_y = static_cast<int16_t>((schunk / c_num_schunks) * 256 + ylow);
	target_lift = lift;
}

void Virtue_stone_object::write_ireg(ODataSource& out) {
	write_virtue_stone_ireg(out, *this, get_target_pos(), target_map);
}

int Virtue_stone_object::ireg_size() {
	return virtue_stone_ireg_size(*this);
}
