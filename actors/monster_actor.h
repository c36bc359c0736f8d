#ifndef LNTF_ACTORS_MONSTER_ACTOR_H
#define LNTF_ACTORS_MONSTER_ACTOR_H

#include "actors/npc_actor.h"
#include "objs/tile_pos.h"

#include <cstdint>
#include <memory>
#include <string>

class Animator;
class Monster_info;

// A creature that is not one of the numbered NPCs: what monster eggs,
// spells, guards and the monster file bring into the world. Every monster
// in the world is on the live list, which owns it.
class Monster_actor : public Npc_actor {
public:
	Monster_actor(const std::string& name, int shapenum, int num = -1, int uc = -1);
	// Releases the monsters after it one by one: a long chain must not
	// unwind through nested destructors.
	~Monster_actor() override;

	// A new unplaced monster of the shape (a slime for shape 529), with the
	// usecode machine's function for the shape; not on the live list until
	// its first move.
	static std::shared_ptr<Monster_actor> make_monster(int shapenum);
	// A monster of the shape with rolled properties and attack mode, placed
	// at the tile (none when x is negative), in the schedule (loiter when
	// negative). Alignment 0 keeps the shape's own; temporary sets object
	// flag 18; equip gives it its table's equipment (and, for combat, its
	// best weapon in hand).
	static std::shared_ptr<Monster_actor> create_and_place(int shapenum, const Tile_pos& pos, int schedule,
	                                                       int alignment, bool temporary = true, bool equip = true);
	// A copy of the monster's kind on a free spot beside it, within its own
	// size; none when there is no room.
	static std::shared_ptr<Monster_actor> clone_beside(Actor* monster);
	// Rolls the objects of the record's equipment and puts the loose ones
	// into a loot container.
	void equip_from_table(const Monster_info& info, bool temporary);

	// The live monsters, newest first.
	static Monster_actor* first_live_monster() { return monster_list_head.get(); }
	Monster_actor* next_live_monster() const { return next_monster.get(); }
	bool is_listed() const { return monster_list_head.get() == this || prev_monster != nullptr; }
	// Needs the monster to be owned by a shared reference.
	void link_into_list();
	void unlink_from_list();

	// The number the host's creature replication gives the creature for its
	// guests; 0 until then.
	uint32_t get_creature_number() const { return creature_number; }
	void set_creature_number(uint32_t n) { creature_number = n; }
	static void clear_monster_list();

	// Joins the live list once placed; leaves it when removed without a
	// keeper.
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void paint() override;
	void remove_self(Game_object_shared* keep = nullptr) override;
	// Monsters carry whatever they are given: no volume check.
	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	// Monsters never make room for a walker.
	bool step_aside(Actor*, int) override { return false; }
	bool step(Tile_pos dest, int frame, bool force = false) override;
	bool is_monster() const override { return true; }
	int armor_points() const override;
	const Weapon_info* weapon_info(int& points, int& shape, Game_object** weapon = nullptr) const override;
	Animator* get_animator() const { return animator.get(); }

protected:
	// The step of a monster without the slime's frame upkeep.
	bool monster_step(Tile_pos dest, int frame, bool force);

private:
	uint32_t creature_number = 0;
	static std::shared_ptr<Monster_actor> monster_list_head;
	std::shared_ptr<Monster_actor> next_monster;
	Monster_actor* prev_monster = nullptr;
	std::unique_ptr<Animator> animator;
};

#endif
