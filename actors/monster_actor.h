#ifndef LNTF_ACTORS_MONSTER_ACTOR_H
#define LNTF_ACTORS_MONSTER_ACTOR_H

#include "actors/actor.h"
#include "objs/tile_pos.h"

#include <memory>

// A creature that is not one of the numbered NPCs: what monster eggs and
// spells bring into the world.
class Monster_actor : public Actor {
public:
	explicit Monster_actor(int shapenum, int framenum = 0) : Actor(shapenum, framenum) {}

	// A monster of the shape placed at the position with the schedule;
	// alignment 0 keeps the shape's own. temporary sets object flag 18.
	// Monster records and their equipment are not read yet, so equip gives
	// nothing and the shape's own alignment is 0.
	static std::shared_ptr<Monster_actor> create_and_place(int shapenum, const Tile_pos& pos, int schedule,
	                                                       int alignment, bool temporary = true, bool equip = true);

	// A new monster like the source on a free spot beside it; null when
	// there is none.
	static std::shared_ptr<Monster_actor> clone_beside(Actor* source);

	int get_schedule_type() const { return schedule; }
	int get_alignment() const { return alignment; }

	// A new unplaced monster of the shape, with the usecode machine's
	// function for the shape; not on the live list until its first move.
	static std::shared_ptr<Monster_actor> make_monster(int shapenum);
	// The live monsters: the list keeps them alive, newest first.
	static Monster_actor* first_live_monster() { return monster_list_head.get(); }
	Monster_actor* next_live_monster() const { return next_monster.get(); }
	void link_into_list();
	void unlink_from_list();
	static void clear_monster_list();

	// Joins the live list once placed; leaves it when removed without a
	// keeper.
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void remove_self(Game_object_shared* keep = nullptr) override;

private:
	static std::shared_ptr<Monster_actor> monster_list_head;
	std::shared_ptr<Monster_actor> next_monster;
	Monster_actor* prev_monster = nullptr;
	int schedule = 0;
	int alignment = 0;
};

#endif
