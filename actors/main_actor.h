#ifndef LNTF_ACTORS_MAIN_ACTOR_H
#define LNTF_ACTORS_MAIN_ACTOR_H

#include "actors/actor.h"

// The Avatar, NPC 0. Its moves keep the game window's idea of where the
// Avatar stands current.
class Main_actor : public Actor {
public:
	Main_actor(const std::string& name, int shapenum, int num = 0, int uc = -1);
	~Main_actor() override = default;

	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void switched_chunks(World_chunk* old_chunk, World_chunk* new_chunk) override;
	void die(Game_object* attacker) override;
	void on_timer(uint64_t now, uintptr_t udata) override;
	bool step(Tile_pos dest, int frame, bool force = false) override;
};

#endif
