// The IFIX record of a fixed object.
#include "files/data_source.h"
#include "objs/game_object.h"

void Ifix_game_object::write_ifix(ODataSource& out, bool v2) {
	const unsigned shape = static_cast<uint16_t>(get_shapenum());
	const unsigned frame = static_cast<uint8_t>(get_framenum());
	out.write_u8(static_cast<uint32_t>(get_tx() * 16 + get_ty()));
	out.write_u8(static_cast<uint32_t>(get_lift()));
	if (v2) {
		out.write_u16(shape);
		out.write_u8(frame);
	} else {
		out.write_u8(shape & 0xff);
		out.write_u8(((shape >> 8) & 3) | ((frame << 2) & 0xff));
	}
}
