// Any bytes as schedule.dat: read into the lists of the NPCs, reverted from
// for each of them, and written again. Sixty-four NPCs: lists past the last
// NPC are passed over unread, so the seeds' counts and more find theirs.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "game/gamewin.h"
#include "support/npc_fuzz.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Game_window& gwin = test_support::npc_fuzz_world(64);
	try {
		IBufferDataView source(data, size);
		gwin.read_schedules_from(source);
	} catch (const file_exception&) {
	}
	for (int i = 1; i < gwin.get_num_npcs(); ++i) {
		try {
			IBufferDataView source(data, size);
			gwin.revert_npc_schedule_from(source, gwin.npc_by_number(i));
		} catch (const file_exception&) {
		}
	}
	try {
		std::ostringstream bytes;
		OStreamDataSource out(&bytes);
		gwin.write_schedules_to(out);
	} catch (const file_exception&) {
	}
	return 0;
}
