#ifndef LNTF_ACTORS_NPC_ACTOR_H
#define LNTF_ACTORS_NPC_ACTOR_H

#include "actors/actor.h"

#include <vector>

// An NPC: numbered, with a schedule for each part of the day, and woken
// when it comes into view.
class Npc_actor : public Actor {
public:
	Npc_actor(const std::string& name, int shapenum, int num = -1, int uc = -1);
	// An unnamed, unnumbered NPC of that shape and frame.
	explicit Npc_actor(int shapenum = -1, int framenum = 0);
	~Npc_actor() override;

	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void activate(int event = 1) override;
	// Out of the world, its contents with it. A keeper gets the NPC; without
	// one a numbered NPC's slot becomes free.
	void remove_self(Game_object_shared* keep = nullptr) override;
	Npc_actor* to_npc() override { return this; }
	const Npc_actor* to_npc_const() const override { return this; }

	void update_schedule(int period, int delay = -1, const Tile_pos* dest = nullptr) override;
	void set_schedule_list(std::vector<Schedule_entry>& list) override { schedules.swap(list); }
	void set_schedule_type_at(int period, int type) override;
	void set_schedule_place_at(int period, const Tile_pos& place) override;
	void remove_schedule_at(int period) override;
	const std::vector<Schedule_entry>* schedule_list() const override { return &schedules; }
	const Schedule_entry* schedule_entry_for_period(int period) const override;
	void on_timer(uint64_t now, uintptr_t udata) override;
	// One step onto a neighbouring tile (or another lift); false when refused or blocked.
	bool step(Tile_pos dest, int frame, bool force = false) override;
	// Painted, then watched by the proximity checks.
	void paint() override;

	// Painting a dormant NPC wakes it; painting it puts it under watch.
	void mark_nearby();
	bool is_nearby() const { return nearby; }
	void set_nearby(bool on) { nearby = on; }

private:
	// The entry of that exact period, made (of the type, at the origin) when
	// missing.
	Schedule_entry& entry_at(int period, int type);

	bool nearby = false;
	std::vector<Schedule_entry> schedules;
};

#endif
