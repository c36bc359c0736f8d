// Handing out NPC numbers, and the map editor's locators.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <memory>
#include <string>

namespace {
// NPC numbers the games keep for themselves: never handed out as free.
constexpr int first_reserved_npc = 356;
constexpr int last_reserved_npc = 359;

constexpr int npc_not_found_message = 848;
constexpr int npc_off_map_message = 849;
constexpr int seeking_shape_message = 850;
constexpr int shape_not_found_message = 851;

std::string message(int num) {
	return Message_table::message_text(static_cast<uint32_t>(num));
}
} // namespace

int Game_window::find_unused_npc_number() {
	const int size = static_cast<int>(npcs.size());
	for (int n = 0; n < size; ++n) {
		if (n >= first_reserved_npc && n <= last_reserved_npc) {
			continue;
		}
		const auto& entry = npcs[static_cast<size_t>(n)];
		if (!entry || entry->is_unused()) {
			return n;
		}
	}
	if (size < first_reserved_npc || size > last_reserved_npc) {
		return size;
	}
	for (int n = size; n <= last_reserved_npc; ++n) {
		auto placeholder = std::make_shared<Npc_actor>("Reserved", 0);
		placeholder->set_schedule_type(Actor::wait_schedule);
		placeholder->set_unused(true);
		npcs.push_back(std::move(placeholder));
	}
	return last_reserved_npc + 1;
}

void Game_window::locate_npc(int npc_number) {
	Actor* actor = npc_by_number(npc_number);
	const std::string label = "NPC " + std::to_string(npc_number);
	if (actor == nullptr) {
		effects->center_text(label + message(npc_not_found_message));
		return;
	}
	if (actor->get_chunk() == nullptr) {
		effects->center_text(label + message(npc_off_map_message));
		return;
	}
	const Tile_pos t = actor->get_tile_pos();
	center_view_on(t.x, t.y, t.z);
	set_all_dirty();
	effects->center_text(label + ": '" + actor->display_name() + "'.");
	const int top = t.z + ShapeID(actor->get_shapenum(), 0).get_info().get_3d_height() - 1;
	if (top < roof_lift) {
		roof_lift = top;
	}
}

bool Game_window::locate_shape(int shape, bool upward, int frame, int quality) {
	effects->center_text(message(seeking_shape_message) + std::to_string(shape));
	Game_object* found = map->seek_shape(shape, upward, nullptr, frame, quality);
	if (found == nullptr) {
		effects->center_text(message(shape_not_found_message));
		return false;
	}
	effects->remove_texts();
	const Game_object* owner = found->get_top_owner();
	const Tile_pos t = owner->get_tile_pos();
	center_view_on(t.x, t.y, t.z);
	set_all_dirty();
	return true;
}
