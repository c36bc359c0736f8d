// Any bytes as one blob from the host (the first byte its kind), then a
// guest pass over it: whatever the host claims, the pass stays within the
// payload, names only NPCs the game has and leaves the program running.
#include "app/friend_duties.h"
#include "app/run_program.h"
#include "friend/friend_session.h"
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
	session.set_role(2);
	session.set_connected(true);
	session.queue_blob(Friend_blob{data[0], 0, std::vector<uint8_t>(data + 1, data + size)});
	quit_state = 0;
	run_guest_duties(true);
	Friend_blob left;
	if (session.take_blob(left) || quit_state != 0) {
		std::abort();
	}
	session.reset();
	session.set_role(0);
	return 0;
}
