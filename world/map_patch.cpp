/*
 * Finds objects on a map by place, shape, frame and quality, and removes them or changes and moves
 * them. The list files a patch under the superchunk of its position, and applying a superchunk
 * runs its patches in order, so a later one sees what earlier ones changed.
 */
#include "world/map_patch.h"

#include "game/gamewin.h"
#include "objs/nearby_search.h"
#include "world/world_map.h"

namespace {
// Eggs, barges, invisible and transparent objects can be named too.
constexpr int patch_search_mask = 176;
} // namespace

Game_object* Map_patch::find_object(World_map& map) const {
	Game_object_vector found;
	search_map_at(map, found, position, shape, 0, patch_search_mask, quality, frame);
	return found.empty() ? nullptr : found.front();
}

bool Map_patch::apply() {
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin ? gwin->get_map() : nullptr;
	return map ? apply(*map) : false;
}

int Map_patch::superchunk() const {
	return position.x / c_tiles_per_schunk + c_num_schunks * (position.y / c_tiles_per_schunk);
}

bool Map_patch_remove::apply(World_map& map) {
	bool removed = false;
	// The search starts afresh after a removal, so no pointer from an older search is used.
	while (Game_object* obj = find_object(map)) {
		obj->remove_self();
		removed = true;
		if (!all) {
			break;
		}
	}
	return removed;
}

bool Map_patch_modify::apply(World_map& map) {
	Game_object* obj = find_object(map);
	if (!obj) {
		return false;
	}
	// It stays on the map being read.
	const int map_num = map.get_num();
	// Holds a reference to the object while it is off the map, until move_to_tile places it again.
	Game_object_shared keep;
	obj->remove_self(&keep);
	if (new_shape != c_any_shapenum) {
		obj->set_shape(new_shape);
	}
	if (new_frame != c_any_framenum) {
		obj->change_frame(new_frame);
	}
	if (new_quality != c_any_qual) {
		obj->set_quality(new_quality);
	}
	obj->move_to_tile(new_position, map_num);
	return true;
}

void Map_patch_list::add(std::unique_ptr<Map_patch> patch) {
	if (patch) {
		// The number must be taken before the move below empties the pointer.
		const int s = patch->superchunk();
		patches[s].push_back(std::move(patch));
	}
}

void Map_patch_list::apply(World_map& map, int superchunk) {
	const auto found = patches.find(superchunk);
	if (found == patches.end()) {
		return;
	}
	for (const std::unique_ptr<Map_patch>& patch : found->second) {
		patch->apply(map);
	}
}

size_t Map_patch_list::count(int superchunk) const {
	const auto found = patches.find(superchunk);
	return found == patches.end() ? 0 : found->second.size();
}
