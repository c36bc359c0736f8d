#include "tools/cheat.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "world/world_map.h"

#include <algorithm>

#include <iostream>
#include <string>

Cheat_state cheat;

void Cheat_state::load_settings() {
	std::string text;
	if (config != nullptr) {
		config->get_string("config/gameplay/cheat", text, "no");
	}
	enabled = text == "yes";
}

void Cheat_state::init() {
	if (!sound_tester) {
		sound_tester = std::make_unique<Sound_tester>();
	}
	if (enabled) {
		std::cout << "Cheats enabled." << std::endl;
	}
}

void Cheat_state::launch_map_editor() {
	if (enabled) {
		map_edit_mode = !map_edit_mode;
	}
}

void Cheat_state::open_sound_tester() {
	if (!enabled) {
		return;
	}
	if (!sound_tester) {
		sound_tester = std::make_unique<Sound_tester>();
	}
	run_sound_tester(*sound_tester);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
	}
}

void Cheat_state::set_skip_lift(int lift) {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_skip_lift(lift);
		gwin->paint_all();
	}
}

// From no limit down through 11 to 1, then no limit again.
void Cheat_state::decrement_skip_lift() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	const int lift = gwin->get_skip_lift();
	set_skip_lift(lift > 11 ? 11 : lift <= 1 ? 16 : lift - 1);
}

void Cheat_state::append_selected(Game_object* obj) {
	if (obj != nullptr && !is_selected(obj)) {
		selected.push_back(obj->weak_from_this());
	}
}

void Cheat_state::toggle_selected(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	const auto before = selected.size();
	std::erase_if(selected, [obj](const Game_object_weak& w) { return w.lock().get() == obj; });
	if (selected.size() == before) {
		selected.push_back(obj->weak_from_this());
	}
}

bool Cheat_state::is_selected(const Game_object* obj) const {
	for (const Game_object_weak& w : selected) {
		if (w.lock().get() == obj) {
			return true;
		}
	}
	return false;
}

Game_object* Cheat_state::first_selected() const {
	for (const Game_object_weak& w : selected) {
		if (const auto held = w.lock()) {
			return held.get();
		}
	}
	return nullptr;
}

void Cheat_state::toggle_eggs() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_eggs_shown(!gwin->eggs_shown());
		gwin->paint_all();
	}
}

void Cheat_state::cycle_egg_areas() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_egg_area_mode(gwin->get_egg_area_mode() == 0 ? -1 : 0);
		gwin->paint_all();
	}
}

void Cheat_state::add_chunk_selection(World_chunk* chunk) {
	if (chunk == nullptr) {
		return;
	}
	chunk->set_selected(true);
	const std::pair<int, int> at{chunk->get_cx(), chunk->get_cy()};
	if (std::find(selected_chunks.begin(), selected_chunks.end(), at) != selected_chunks.end()) {
		return;
	}
	selected_chunks.push_back(at);
	if (chunk_box_x1 < chunk_box_x0) {
		chunk_box_x0 = chunk_box_x1 = at.first;
		chunk_box_y0 = chunk_box_y1 = at.second;
		return;
	}
	chunk_box_x0 = std::min(chunk_box_x0, at.first);
	chunk_box_y0 = std::min(chunk_box_y0, at.second);
	chunk_box_x1 = std::max(chunk_box_x1, at.first);
	chunk_box_y1 = std::max(chunk_box_y1, at.second);
}

void Cheat_state::clear_chunk_selection() {
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (map != nullptr) {
		for (const auto& [cx, cy] : selected_chunks) {
			if (World_chunk* chunk = map->find_chunk(cx, cy)) {
				chunk->set_selected(false);
			}
		}
	}
	selected_chunks.clear();
	chunk_box_x0 = chunk_box_y0 = 0;
	chunk_box_x1 = chunk_box_y1 = -1;
}
