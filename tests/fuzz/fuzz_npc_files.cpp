// Any bytes as npc.dat and monsnpcs.dat (the first two bytes say how many
// belong to npc.dat; no bytes left means no monster file), read into the
// game window and written again.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "support/npc_fuzz.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 2) {
		return 0;
	}
	Game_window& gwin = test_support::npc_fuzz_world();
	const size_t npc_size = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
	IBufferDataView npcs(data + 2, npc_size);
	IBufferDataView monsters(data + 2 + npc_size, size - 2 - npc_size);
	try {
		gwin.read_npcs_from(&npcs, size - 2 - npc_size > 0 ? &monsters : nullptr);
		std::ostringstream bytes;
		OStreamDataSource out(&bytes);
		gwin.write_npc_file(out);
		gwin.write_monster_file(out);
	} catch (const file_exception&) {
	}
	test_support::npc_fuzz_reset();
	return 0;
}
