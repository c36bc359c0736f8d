#include "actors/monster_actor.h"

#include "game/gamewin.h"
#include "objs/chunks.h"
#include "shapes/shapeinf/shape_info.h"
#include "objs/ireg_game_object.h"
#include "usecode/ucmachine.h"

#include <algorithm>

std::shared_ptr<Monster_actor> Monster_actor::create_and_place(int shapenum, const Tile_pos& pos, int sched,
                                                               int align, bool temporary, bool) {
	auto monster = Game_object::create<Monster_actor>(shapenum, 0);
	monster->schedule = sched;
	monster->alignment = align;
	if (temporary) {
		monster->set_flag(Ireg_game_object::is_temporary);
	}
	monster->move(pos.x, pos.y, pos.z);
	return monster;
}

std::shared_ptr<Monster_actor> Monster_actor::clone_beside(Actor* source) {
	if (source == nullptr) {
		return nullptr;
	}
	const Shape_info& info = source->get_info();
	const int radius = std::max(info.get_3d_xtiles(0), info.get_3d_ytiles(0));
	const Tile_pos spot = World_chunk::find_free_spot(source->get_tile_pos(), radius, source->get_shapenum(), 0);
	if (spot.x == -1) {
		return nullptr;
	}
	return create_and_place(source->get_shapenum(), spot, source->Actor::get_schedule_type(),
	                        source->effective_alignment(), true, true);
}

std::shared_ptr<Monster_actor> Monster_actor::monster_list_head;

std::shared_ptr<Monster_actor> Monster_actor::make_monster(int shapenum) {
	auto monster = Game_object::create<Monster_actor>(shapenum, 0);
	const Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	const int function = usecode != nullptr ? usecode->shape_function_id(shapenum) : -1;
	if (function >= 0) {
		monster->set_usecode_function(function, "");
	}
	return monster;
}

void Monster_actor::link_into_list() {
	if (monster_list_head.get() == this || prev_monster != nullptr) {
		return;
	}
	auto self = std::static_pointer_cast<Monster_actor>(shared_from_this());
	if (monster_list_head) {
		monster_list_head->prev_monster = this;
	}
	next_monster = std::move(monster_list_head);
	monster_list_head = std::move(self);
}

void Monster_actor::unlink_from_list() {
	// The list may hold the last reference: keep the monster while it leaves.
	const Game_object_shared keep = shared_from_this();
	if (next_monster) {
		next_monster->prev_monster = prev_monster;
	}
	if (prev_monster != nullptr) {
		prev_monster->next_monster = std::move(next_monster);
	} else if (monster_list_head.get() == this) {
		monster_list_head = std::move(next_monster);
	}
	next_monster.reset();
	prev_monster = nullptr;
}

void Monster_actor::clear_monster_list() {
	// Released one by one, so that a long list does not recurse through
	// its links.
	std::shared_ptr<Monster_actor> monster = std::move(monster_list_head);
	while (monster) {
		std::shared_ptr<Monster_actor> next = std::move(monster->next_monster);
		if (next) {
			next->prev_monster = nullptr;
		}
		monster = std::move(next);
	}
}

void Monster_actor::move(int newtx, int newty, int newlift, int newmap) {
	Actor::move(newtx, newty, newlift, newmap);
	if (get_chunk() != nullptr) {
		link_into_list();
	}
}

void Monster_actor::remove_self(Game_object_shared* keep) {
	const Game_object_shared self = shared_from_this();
	Actor::remove_self(keep);
	if (keep == nullptr) {
		unlink_from_list();
	}
}
