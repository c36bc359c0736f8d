/*
 * Saves the usecode scripts of an object, one special entry per script, in the layout that
 * read_special_ireg_entry takes apart: type 1, a 16-bit length and the bytes.
 */
#include "files/data_source.h"
#include "objs/ireg_write.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <iostream>
#include <sstream>

void World_map::write_ireg_scripts(ODataSource& out, const Game_object* obj, bool end_mark) {
	for (const Usecode_script* script = Usecode_script::find_for_object(obj); script;
	     script = Usecode_script::find_for_object(obj, script)) {
		// The length precedes the bytes, so the script is first saved to memory; one that is
		// refused leaves nothing in the stream.
		std::ostringstream bytes;
		OStreamDataSource memory(&bytes);
		const int length = script->save(memory);
		if (length < 0) {
			std::cerr << "Error saving Usecode script" << std::endl;
			continue;
		}
		if (length == 0) {
			continue;
		}
		// A longer entry could not say its length: it would break the stream.
		if (length > Ireg_bytes::max_special_length) {
			std::cerr << "Special IREG entry of " << length << " bytes is too long to be saved; it is left out"
			          << std::endl;
			continue;
		}
		const std::string data = bytes.str();
		out.write_u8(255);
		out.write_u8(1);
		out.write_u16(static_cast<uint32_t>(length));
		out.write_bytes(data.data(), data.size());
	}
	if (end_mark) {
		out.write_u8(255);
		out.write_u8(2);
	}
}
