// Any bytes as one blob from a guest (the first byte its kind), then a host
// pass over it: whatever the guest sends, the pass takes it, stays within
// the payload and leaves the program running.
#include "app/friend_duties.h"
#include "app/run_program.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "support/npc_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::npc_fuzz_world(4);
	Friend_session& session = friend_session();
	session.reset();
	session.set_role(1);
	session.set_connected(true);
	friend_player_records().clear();
	friend_player_records()[1] = Friend_player_record{"Guest", 1, 0};
	session.queue_blob(Friend_blob{data[0], 1, std::vector<uint8_t>(data + 1, data + size)});
	quit_state = 0;
	run_host_duties(true);
	Friend_blob left;
	if (session.take_blob(left) || quit_state != 0) {
		std::abort();
	}
	friend_player_records().clear();
	session.reset();
	session.set_role(0);
	return 0;
}
