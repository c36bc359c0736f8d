// Any bytes as a font_map.txt, and the same bytes as a text mapped through it.
#include "files/data_source.h"
#include "files/text_msg_file.h"
#include "shapes/font_map.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::cerr.setstate(std::ios::badbit);
	IBufferDataView source(data, size);
	Font_map map;
	map.add_file(Text_msg_file::read(source));
	for (const bool builtin : {true, false}) {
		std::string text(reinterpret_cast<const char*>(data), size);
		map.map_text(text, builtin);
		// The builtin map only ever shortens a text.
		if (builtin && text.size() > size) {
			__builtin_trap();
		}
	}
	for (int code = 0; code < 256; ++code) {
		if (map.code_text(static_cast<unsigned char>(code)).size() > 4) {
			__builtin_trap();
		}
	}
	return 0;
}
