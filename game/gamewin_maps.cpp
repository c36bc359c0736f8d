// Handing out NPC numbers, and the map editor's locators.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/itemmenu_gump.h"
#include "gumps/notebook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "tools/cheat.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "schedules/combat_schedule.h"
#include "world/world_map.h"

#include <cstdio>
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
constexpr int hidden_name_message = 752;

std::string message(int num) {
	return Message_table::message_text(static_cast<uint32_t>(num));
}
} // namespace

// Returns the first slot that is empty or unused, passing over 356 to 359 even when they look
// free. With no such slot it returns the size of the list, one past the end, and adds no entry for
// that number itself. A list that ends inside the reserved range is padded first: with 357
// entries, slots 357, 358 and 359 are filled and 360 comes back.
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
		// A placeholder counts as unused, yet the search above still skips its number.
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
	// An NPC without a chunk has no place to centre on, so this test must come before the tile is
	// read.
	if (actor->get_chunk() == nullptr) {
		effects->center_text(label + message(npc_off_map_message));
		return;
	}
	const Tile_pos t = actor->get_tile_pos();
	center_view_on(t.x, t.y, t.z);
	set_all_dirty();
	cheat.clear_selected();
	cheat.append_selected(actor);
	effects->center_text(label + ": '" + actor->display_name() + "'.");
	// Lowers the roof to the NPC's topmost level so that what lies above does not cover it. At z 5
	// with height 4 the top is 8, and a roof_lift of 10 becomes 8; a lower roof is left alone.
	const int top = t.z + ShapeID(actor->get_shapenum(), 0).get_info().get_3d_height() - 1;
	if (top < roof_lift) {
		roof_lift = top;
	}
}

// The search starts from the first selected object, and a find becomes the new first selection, so
// a repeated call goes on from the last result.
bool Game_window::locate_shape(int shape, bool upward, int frame, int quality) {
	Game_object* start = cheat.first_selected();
	effects->center_text(message(seeking_shape_message) + std::to_string(shape));
	// The search runs within this call, so the seeking text is painted and shown now; left to the
	// next frame it would come too late.
	paint_all();
	if (painted && win) {
		const Image_buffer8* ib = win->get_ib8();
		win->show(-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height());
		painted = false;
	}
	Game_object* found = map->seek_shape(shape, upward, start, frame, quality);
	if (found == nullptr) {
		effects->center_text(message(shape_not_found_message));
		return false;
	}
	effects->remove_texts();
	cheat.clear_selected();
	cheat.append_selected(found);
	// An object inside a container is located through its outermost owner: both are selected and
	// the view centres on the owner.
	Game_object* owner = found->get_top_owner();
	if (owner != found) {
		cheat.append_selected(owner);
	}
	const Tile_pos t = owner->get_tile_pos();
	center_view_on(t.x, t.y, t.z);
	set_all_dirty();
	return true;
}

// No gump picks objects yet (the gump framework answers none): the click
// looks at the map.
void Game_window::show_item_names_at(int x, int y, bool ctrl) {
	if (item_menu && Notebook_gump::get_instance() == nullptr) {
		Itemmenu_gump::Object_list near;
		objects_near_point_ordered(near, x, y);
		// With nothing near the point, the click falls through to the single pick below.
		if (!near.empty()) {
			Itemmenu_gump::run_for(near, x, y);
			cheat.clear_selected();
			return;
		}
	}
	Game_object* obj = object_at_screen_point(x, y);
	if (obj == nullptr) {
		cheat.clear_selected();
		if (cheat.map_edit_mode && skip_lift > 0) {
			const ShapeID flat = flat_shape_at(x, y);
			char text[20];
			std::snprintf(text, sizeof text, "Flat %d:%d", flat.get_shapenum(), flat.get_framenum());
			effects->add_text_at(text, x, y);
		}
		return;
	}
	if (cheat.map_edit_mode) {
		if (ctrl) {
			cheat.toggle_selected(obj);
		} else {
			// A plain click replaces the selection, but picks the new object only in edit mode 0.
			cheat.clear_selected();
			if (cheat.edit_mode == 0) {
				cheat.append_selected(obj);
			}
		}
	} else {
		cheat.clear_selected();
	}
	Actor* actor = obj->to_actor();
	std::string text;
	// Number 0 is shown only for the main actor; another actor numbered 0 gets the plain name.
	if (actor != nullptr && cheat.npc_numbers && (actor->get_npc_num() > 0 || actor == main_actor)) {
		char numbered[64];
		std::snprintf(numbered, sizeof numbered, "(%i) %s", actor->get_npc_num(), display_name(actor).c_str());
		text = numbered;
	} else {
		text = actor != nullptr ? display_name(actor) : obj->get_name();
		if (stats_hidden() && (actor == nullptr || actor == main_actor)) {
			text = message(hidden_name_message);
		}
		if (actor != nullptr && combat && combat_mode != 0) {
			text += " (" + std::to_string(actor->property_value(Actor::health)) + ")";
		}
	}
	effects->add_text(text, obj);
	if (cheat.grab_actor && actor != nullptr && (actor->get_npc_num() != 0 || actor == main_actor)) {
		cheat.set_grabbed_actor(actor);
	}
}
