/*
 * Moves what a container holds, item by item, into the controlled actor's backpack or the actor
 * itself, putting back the first item that does not go in and stopping there.
 */
#include "input/item_actions.h"

#include "actors/actor.h"
#include "app/party_queries.h"
#include "game/gamewin.h"
#include "objs/container_game_object.h"

#include <vector>

bool take_all_items(Game_object* container, Game_object* shown, const std::string& confirm_text) {
	(void)shown;
	(void)confirm_text;
	Game_window* gwin = Game_window::get_instance();
	Actor* actor = gwin != nullptr ? gwin->get_controlled_actor() : nullptr;
	if (actor == nullptr && gwin != nullptr) {
		actor = gwin->get_main_actor();
	}
	Container_game_object* box = container != nullptr ? container->to_container() : nullptr;
	if (actor == nullptr || box == nullptr) {
		return false;
	}
	Game_object* dest = backpack_or_self(actor);
	if (dest == nullptr || dest == container) {
		return false;
	}
	// Removing an item changes the list being walked, so the items are gathered first; the shared
	// pointers also keep each one alive between remove and add.
	std::vector<Game_object_shared> items;
	box->begin_walk();
	if (Game_object* const first = box->get_first_content()) {
		Game_object* obj = first;
		do {
			items.push_back(obj->shared_from_this());
			obj = obj->get_next();
		} while (obj != nullptr && obj != first);
	}
	box->end_walk();
	if (items.empty()) {
		return true;
	}
	int moved = 0;
	for (const Game_object_shared& item : items) {
		if (item->get_owner() != box) {
			continue;
		}
		const int gx = item->get_gx();
		const int gy = item->get_gy();
		box->remove(item.get());
		item->set_gump_place(255, 255);
		if (!dest->add(item.get(), false, true)) {
			// The old gump place is restored before the item returns to its box.
			item->set_gump_place(gx, gy);
			box->add(item.get(), true);
			break;
		}
		++moved;
	}
	if (moved > 0) {
		gwin->set_all_dirty();
	}
	return moved > 0;
}
