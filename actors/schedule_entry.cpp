/*
 * Converts an entry of an NPC's daily list between its stored bytes and its fields, and fills one
 * in at run time. Reading and writing the long form must keep the same byte order.
 */
#include "actors/schedule_entry.h"

#include "files/data_source.h"
#include "objs/tile_pos.h"

void Schedule_entry::read_old(IDataSource& in) {
	const uint32_t when = in.read_u8();
	const uint32_t tx = in.read_u8();
	const uint32_t ty = in.read_u8();
	const uint32_t schunk = in.read_u8();
	// The first byte holds the period in its low 3 bits and the type in the 5 above: 90 gives
	// period 2 and type 11. A type above 31 does not fit.
	time = static_cast<uint8_t>(when & 7);
	type = static_cast<uint8_t>(when >> 3);
	// A superchunk byte beyond the 144 of the world still names a tile of
	// it: the rows wrap as all tile arithmetic does.
	x = static_cast<int16_t>(wrap_tile(static_cast<int>((schunk % 12) * 256 + tx)));
	// Twelve superchunks of 256 tiles make a row: byte 13 is column 1, row 1, so tx 5 and ty 9
	// give tile 261, 265.
	y = static_cast<int16_t>(wrap_tile(static_cast<int>((schunk / 12) * 256 + ty)));
	z = 0;
	file_byte = made_at_run_time;
}

void Schedule_entry::read_new(IDataSource& in) {
	x = static_cast<int16_t>(in.read_u16());
	y = static_cast<int16_t>(in.read_u16());
	z = static_cast<int16_t>(in.read_u8());
	time = static_cast<uint8_t>(in.read_u8());
	type = static_cast<uint8_t>(in.read_u8());
	file_byte = static_cast<uint8_t>(in.read_u8());
}

void Schedule_entry::write_new(ODataSource& out) const {
	out.write_u16(static_cast<uint16_t>(x));
	out.write_u16(static_cast<uint16_t>(y));
	out.write_u8(static_cast<uint8_t>(z));
	out.write_u8(time);
	out.write_u8(type);
	out.write_u8(file_byte);
}

void Schedule_entry::set(int tx, int ty, int tz, int stype, int stime) {
	x = static_cast<int16_t>(tx);
	y = static_cast<int16_t>(ty);
	z = static_cast<int16_t>(tz);
	type = static_cast<uint8_t>(stype);
	time = static_cast<uint8_t>(stime & 7);
}
