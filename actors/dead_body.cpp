/*
 * Saves a body as a fixed record followed by its contents and scripts, and has the game window
 * forget the body when it is destroyed.
 */
#include "actors/dead_body.h"

#include "files/data_source.h"
#include "game/gamewin.h"
#include "objs/ireg_write.h"
#include "world/world_map.h"

Dead_body::~Dead_body() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->forget_body(this);
	}
}

void Dead_body::write_ireg(ODataSource& out) {
	uint8_t bytes[32] = {};
	uint8_t* body = write_ireg_header(13, bytes);
	const unsigned marker = static_cast<unsigned>(contents_marker());
	// Goes through uint16_t so that nobody's -1 is written as the bytes 0xff 0xff.
	const unsigned npc = static_cast<uint16_t>(npc_num);
	body[0] = static_cast<uint8_t>(marker & 0xff);
	body[1] = static_cast<uint8_t>(marker >> 8);
	// Bit 1 tells the reader that this engine wrote the body.
	body[2] = static_cast<uint8_t>(2 + (get_flag(is_temporary) ? 1 : 0));
	body[3] = static_cast<uint8_t>(get_quality() & 0xff);
	body[4] = static_cast<uint8_t>(npc & 0xff);
	body[5] = static_cast<uint8_t>(npc >> 8);
	body[6] = Ireg_bytes::lift_byte(get_lift());
	body[7] = static_cast<uint8_t>(get_durability());
	body[8] = Ireg_bytes::flag_byte(*this);
	out.write_bytes(bytes, static_cast<size_t>(body - bytes) + 9);
	write_contents(out);
	World_map::write_ireg_scripts(out, this);
}

int Dead_body::ireg_size() {
	// The record is one byte longer than the base class's. A -1 is passed on as it is, since
	// adding 1 would turn it into a size of 0.
	const int size = Container_game_object::ireg_size();
	return size < 0 ? -1 : size + 1;
}
