#ifndef LNTF_ACTORS_DEAD_BODY_H
#define LNTF_ACTORS_DEAD_BODY_H

#include "objs/container_game_object.h"

#include <cstdint>

// What is left of a dead NPC or monster: a container of its belongings that
// remembers whose body it is (-1: nobody's).
class Dead_body : public Container_game_object {
public:
	Dead_body(int shapenum, int framenum, int tilex, int tiley, int lft, int npc_num)
	    : Container_game_object(shapenum, framenum, tilex, tiley, lft), npc_num(static_cast<int16_t>(npc_num)) {}
	// The game window's table of bodies keeps no pointer to it.
	~Dead_body() override;

	int get_body_npc_num() const override { return npc_num; }
	Dead_body* to_dead_body() override { return this; }
	const Dead_body* to_dead_body_const() const override { return this; }
	// The 13-byte body record, its contents and scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;

private:
	int16_t npc_num;
};

#endif
