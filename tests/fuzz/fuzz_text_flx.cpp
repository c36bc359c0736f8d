// Any bytes as the game's text.flx: the message table must read no more than
// the file holds and keep its lists within the sizes the game's layout allows.
#include "files/path_aliases.h"
#include "shapes/message_table.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static test_support::Temp_dir dir;
	std::cerr.setstate(std::ios::badbit);
	{
		std::ofstream out(dir.path() / "text.flx", std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	Path_aliases::set_alias("<STATIC>", dir.str());
	Path_aliases::remove_alias("<PATCH>");
	const uint8_t flags = size > 0 ? data[size - 1] : 0;
	Message_table::load((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, flags % 5, false);
	if (Message_table::item_name_count() > 1024 || Message_table::message_count() > 257 ||
	    Message_table::misc_name_count() > 390) {
		__builtin_trap();
	}
	return 0;
}
