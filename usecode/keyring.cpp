/*
 * Saves the ring as bare 16-bit numbers and loads it back; with no count or header, the file's
 * length alone tells how many keys there are.
 */
#include "usecode/keyring.h"

#include "files/commit_file.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/utils.h"

namespace {
constexpr const char* keyring_file = "<GAMEDAT>/keyring.dat";
}

void Key_ring::read() {
	keys.clear();
	try {
		if (!file_exists(keyring_file)) {
			return;
		}
		IFileDataSource in{File_spec(keyring_file)};
		// A lone byte left at the end is ignored: 5 bytes give two keys.
		while (in.remaining() >= 2) {
			const uint32_t key = in.read_u16();
			if (in.has_failed()) {
				break;
			}
			keys.insert(static_cast<int32_t>(key));
		}
	} catch (const file_exception&) {
		// An unreadable ring is an empty one.
	}
}

void Key_ring::write() const {
	OCommitFileDataSource out(keyring_file);
	for (const int32_t key : keys) {
		out.write_u16(static_cast<uint32_t>(key) & 0xffffu);
	}
	out.commit();
}
