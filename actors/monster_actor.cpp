#include "actors/monster_actor.h"

#include "objs/ireg_game_object.h"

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
