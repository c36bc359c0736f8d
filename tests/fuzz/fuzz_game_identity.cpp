// Any bytes as initgame.dat, Flex or zip: the identity reader gives a text
// that stops at the first terminator, or raises the read error for a zip
// whose identity entry cannot be opened; it never reads past the bytes.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "gamemgr/game_identity.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	IBufferDataView source(data, size);
	try {
		const std::string identity = read_identity_from_source("initgame.dat", &source, "fallback");
		if (identity.find_first_of(std::string("\x1a\r\0", 3)) != std::string::npos) {
			__builtin_trap();
		}
	} catch (const file_read_exception&) {
	}
	return 0;
}
