// The IFIX record of a fixed object.
#include "files/data_source.h"
#include "objs/game_object.h"

void Ifix_game_object::write_ifix(ODataSource& out, bool v2) {
	write_ifix_record(out, v2, get_shapenum(), get_framenum(), get_tx(), get_ty(), get_lift());
}

void Ifix_game_object::write_ifix_record(ODataSource& out, bool v2, int shapenum, int framenum, int tx, int ty,
                                         int lift) {
	const unsigned shape = static_cast<uint16_t>(shapenum);
	const unsigned frame = static_cast<uint8_t>(framenum);
	// The tile takes one byte, tx in the high nibble and ty in the low one: 3 and 5 give 0x35.
	out.write_u8(static_cast<uint32_t>(tx * 16 + ty));
	out.write_u8(static_cast<uint32_t>(lift));
	if (v2) {
		out.write_u16(shape);
		out.write_u8(frame);
	} else {
		out.write_u8(shape & 0xff);
		// Ten bits hold the shape and six the frame: shape 0x2a5, frame 7 gives 0xa5, 0x1e.
		out.write_u8(((shape >> 8) & 3) | ((frame << 2) & 0xff));
	}
}
