#include "support/npc_fuzz.h"

#include "actors/main_actor.h"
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
std::vector<std::shared_ptr<Actor>>& fuzz_npcs() {
	static std::vector<std::shared_ptr<Actor>> npcs;
	return npcs;
}
} // namespace

Game_window& npc_fuzz_world(int npcs) {
	Game_window& gwin = fuzz_world().window();
	auto& held = fuzz_npcs();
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
