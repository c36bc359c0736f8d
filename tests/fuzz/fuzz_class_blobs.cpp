// Any bytes as one class blob (the first byte its kind): offered to the host
// as a guest's request and to a guest as the host's. Neither may read past
// the payload, crash or stall, whatever the peer claims.
#include "friend/bar_entries.h"
#include "friend/class_settings.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "gamemgr/game.h"
#include "support/npc_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::npc_fuzz_world(12);
	game_type = BLACK_GATE;
	const std::vector<uint8_t> payload(data + 1, data + size);
	Friend_session& session = friend_session();
	session.reset();
	session.set_role(1);
	session.set_connected(true);
	const bool request = check_guest_skill(data[0], payload, 1);
	if (request != (data[0] == 31)) {
		std::abort();
	}
	session.set_role(2);
	const bool class_blob = apply_class_blob(data[0], payload);
	if (class_blob != (data[0] >= 32 && data[0] <= 35)) {
		std::abort();
	}
	if (received_actor_marks.size() > 255 || skill_cooldowns.size() > 255) {
		std::abort();
	}
	clear_class_state();
	companion_class_options = Companion_class_options{};
	session.reset();
	session.set_role(0);
	return 0;
}
