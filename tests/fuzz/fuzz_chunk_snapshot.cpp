// Any bytes as a chunk snapshot (first byte even) or an inventory snapshot
// (odd) applied to a world that holds a few objects of its own: the guest
// stays within the bytes, a chunk ends up holding no more sync objects than
// the snapshot listed, and an inventory no more items.
#include "actors/actor.h"
#include "friend/replication.h"
#include "friend/sync_records.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "support/npc_fuzz.h"
#include "support/world_shapes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace ws = test_support::world_shape;

namespace {
// The world before each input: a stone, a bag with a coin in chunk (0, 0)
// and a stone carried by NPC 1.
void furnish(Game_window& gwin) {
	auto stone = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
	stone->move(3, 4, 0);
	auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0, 0);
	bag->move(5, 5, 0);
	bag->add(Game_object::create<Ireg_game_object>(ws::coins, 0, 0, 0, 0).get(), true);
	if (Actor* npc = gwin.npc_by_number(1)) {
		npc->remove_all_contents();
		npc->add(Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0).get(), true);
	}
}

size_t sync_objects_in(World_chunk& chunk) {
	size_t n = 0;
	chunk.walk_objects([&n](Game_object* obj) {
		n += is_sync_object(obj) ? 1 : 0;
	});
	return n;
}

size_t items_of(const Actor& npc) {
	return inventory_entries(npc).size();
}

uint16_t u16_at(const uint8_t* data, size_t at) {
	return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::npc_fuzz_reset();
	Game_window& gwin = test_support::npc_fuzz_world(3);
	gwin.get_map()->read_superchunk(0);
	furnish(gwin);
	const Byte_record payload(data + 1, data + size);
	if ((data[0] & 1) == 0) {
		apply_chunk_snapshot(payload);
		if (payload.size() >= 6) {
			const int cx = u16_at(payload.data(), 0);
			const int cy = u16_at(payload.data(), 2);
			if (cx < c_num_chunks && cy < c_num_chunks) {
				if (World_chunk* chunk = gwin.get_map()->find_chunk(cx, cy);
				    chunk != nullptr && cx + cy > 0 && sync_objects_in(*chunk) > u16_at(payload.data(), 4)) {
					std::abort();
				}
			}
		}
	} else {
		apply_inventory_snapshot(payload);
		if (payload.size() >= 4 && u16_at(payload.data(), 0) == 1) {
			const Actor* npc = gwin.npc_by_number(1);
			if (npc != nullptr && items_of(*npc) > std::max<size_t>(u16_at(payload.data(), 2), 1)) {
				std::abort();
			}
		}
	}
	return 0;
}
