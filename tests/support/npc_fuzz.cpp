/*
 * Grows the fuzz world's NPC table on demand, clears what an input left behind, and runs single
 * blobs through the host or guest duties. The window, monster list, friend session and player
 * records are process-wide, so state from one input would otherwise reach the next. A full reset
 * clears the maps too, while the take-back for a single NPC leaves them loaded.
 */
#include "support/npc_fuzz.h"

#include "actors/main_actor.h"
#include "app/friend_duties.h"
#include "app/run_program.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "actors/script_schedule_names.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "world/world_map.h"

#include <memory>
#include <vector>

namespace test_support {

namespace {
// Keeps the created NPCs alive between inputs, since the window is handed bare pointers.
std::vector<std::shared_ptr<Actor>>& fuzz_npcs() {
	static std::vector<std::shared_ptr<Actor>> npcs;
	return npcs;
}
} // namespace

Game_window& npc_fuzz_world(int npcs) {
	Game_window& gwin = fuzz_world().window();
	auto& held = fuzz_npcs();
	// The table only grows here: with two NPCs present, asking for 4 adds numbers 2 and 3, and
	// asking for 1 adds none.
	while (gwin.get_num_npcs() < npcs) {
		const int num = gwin.get_num_npcs();
		std::shared_ptr<Actor> npc;
		if (num == 0) {
			npc = Game_object::create<Main_actor>("", world_shape::person, 0, -1);
		} else {
			npc = Game_object::create<Npc_actor>("", world_shape::person, num, -1);
		}
		held.push_back(npc);
		gwin.set_npc(npc.get(), num);
	}
	return gwin;
}

void npc_fuzz_reset() {
	Game_window& gwin = fuzz_world().window();
	Monster_actor::clear_monster_list();
	clear_script_schedule_names();
	for (const int num : gwin.list_map_numbers()) {
		if (World_map* map = gwin.get_map(num)) {
			map->clear();
		}
	}
	gwin.use_map(0);
	gwin.set_main_actor(nullptr);
	gwin.set_camera_actor(nullptr);
	fuzz_reset_world();
}

void npc_fuzz_take_back(Game_object* npc) {
	if (World_chunk* chunk = npc->get_chunk()) {
		chunk->remove(npc);
	}
	Game_window& gwin = fuzz_world().window();
	Monster_actor::clear_monster_list();
	clear_script_schedule_names();
	gwin.set_main_actor(nullptr);
	gwin.set_camera_actor(nullptr);
}

} // namespace test_support

namespace test_support {
bool npc_fuzz_blob_pass(bool host, const uint8_t* data, size_t size) {
	// The first byte is the blob's kind, so an empty input has nothing to send; a single byte
	// sends an empty payload.
	if (size < 1) {
		return true;
	}
	npc_fuzz_world(4);
	Friend_session& session = friend_session();
	session.reset();
	session.set_role(host ? 1 : 2);
	session.set_connected(true);
	friend_player_records().clear();
	if (host) {
		friend_player_records()[1] = Friend_player_record{"Guest", 1, 0};
	}
	session.queue_blob(Friend_blob{data[0], host ? 1 : 0, std::vector<uint8_t>(data + 1, data + size)});
	// Zeroed first, so that a nonzero value after the duties comes from this pass.
	quit_state = 0;
	if (host) {
		run_host_duties(true);
	} else {
		run_guest_duties(true);
	}
	Friend_blob left;
	const bool whole = !session.take_blob(left) && quit_state == 0;
	friend_player_records().clear();
	session.reset();
	session.set_role(0);
	return whole;
}
} // namespace test_support
