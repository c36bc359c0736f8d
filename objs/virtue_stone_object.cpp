#include "objs/virtue_stone_object.h"

void Virtue_stone_object::set_target(unsigned char xlow, unsigned char ylow, unsigned char schunk,
                                     unsigned char lift) {
	target_x = static_cast<int16_t>((schunk % c_num_schunks) * 256 + xlow);
	target_y = static_cast<int16_t>((schunk / c_num_schunks) * 256 + ylow);
	target_lift = lift;
}
