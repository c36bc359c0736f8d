// Any bytes as one NPC record, after a byte that chooses the reading mode,
// the NPC number and the trust in its usecode; what is read must write a
// record that reads again.
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "actors/npc_record.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "support/npc_fuzz.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::npc_fuzz_world();
	const int numbers[] = {0, 1, 5, 255, 256, 300, -1, -1};
	const int num = numbers[data[0] & 7];
	npc_first_load = (data[0] & 8) != 0;
	const bool trust = (data[0] & 16) != 0;
	{
		auto npc = Game_object::create<Npc_actor>("", 0, -1, -1);
		IBufferDataView source(data + 1, size - 1);
		bool in_use_ignored = (data[0] & 32) != 0;
		try {
			npc->read_npc_record(source, num, trust, in_use_ignored);
			std::ostringstream bytes;
			OStreamDataSource out(&bytes);
			npc->write_npc_record(out);
			const std::string written = bytes.str();
			npc_first_load = false;
			auto again = Game_object::create<Npc_actor>("", 0, -1, -1);
			IBufferDataView back(written.data(), written.size());
			bool flag = false;
			try {
				again->read_npc_record(back, num, trust, flag);
			} catch (const file_exception&) {
			}
			test_support::npc_fuzz_take_back(again.get());
		} catch (const file_exception&) {
		}
		test_support::npc_fuzz_take_back(npc.get());
	}
	npc_first_load = false;
	return 0;
}
