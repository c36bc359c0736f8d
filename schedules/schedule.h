#ifndef LNTF_SCHEDULES_SCHEDULE_H
#define LNTF_SCHEDULES_SCHEDULE_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <memory>
#include <vector>

class Actor;
class Actor_action;
class Game_object;

// What an NPC does through a part of its day. The actor owns it and asks it
// what to do whenever it has no action left; the schedule either gives the
// actor an action and starts its stepping, or leaves it idle until the view
// comes near or the schedule changes.
class Schedule {
public:
	// The actor may be null (a schedule made for no one steers nothing).
	explicit Schedule(Actor* n);
	virtual ~Schedule() = default;
	Schedule(const Schedule&) = delete;
	Schedule& operator=(const Schedule&) = delete;

	// Walks to a rung service bell when this actor is the nearest eligible
	// one by path; whether it went.
	virtual bool answer_call(int radius);
	// Called when the actor has nothing to do.
	virtual void now_what() = 0;
	// The actor is no longer stepped: what it was doing stops.
	virtual void im_dormant();
	// The actor changes to the schedule of that type.
	virtual void ending(int) {}
	// The weapon hand got a new weapon, or lost it (removed).
	virtual void set_weapon(bool) {}
	// The bed that usecode hands a sleeper.
	virtual void set_bed(Game_object*) {}
	virtual bool keeps_working() { return false; }
	// The type usecode and the friends' relay see for the actor.
	virtual int reported_type(const Actor* actor) const;
	// A combat schedule whose fight has begun (and asked for the music).
	virtual bool started_battle() const { return false; }

	// Going back to the post left for a service call; whether the actor is
	// on its way (the caller then stops).
	bool return_to_post();
	// With chance 1 in n the actor's own usecode runs as an idle script.
	bool idle_usecode_chance(int n);
	// An errand about the streets (lamps, shutters) by the hour; true when
	// the actor was switched to it (this schedule is then gone).
	bool try_street_maintenance();

	static void set_action_sequence(Actor* actor, const Tile_pos& dest, Actor_action* action,
	                                bool from_off_screen = false, int delay = 0);
	static bool walk_and_pick_up(Actor* actor, Game_object* obj, int speed);
	static Game_object* closest_object(const Actor* actor, const std::vector<Game_object*>& list);
	// A tool or piece of work of the shape (frame -359: any): the remembered
	// one when the actor holds it or can walk to it and pick it up, else one
	// of its contents, else the nearest within dist tiles that it walks to
	// and picks up, else a new one in its contents. Never null.
	static Game_object* find_or_create_work_object(Actor* actor, Game_object* remembered, int dist, int shape,
	                                               int frame);
	// The sound of setting something down, in the running game's numbering.
	static int put_down_sfx();
	// The standard step delay of the running game window (200 without one).
	static int standard_delay();

	int get_prev_type() const { return prev_type; }
	void set_prev_type(int type) { prev_type = type; }
	const Tile_pos& get_blocked() const { return blocked; }
	void set_blocked(const Tile_pos& tile) { blocked = tile; }
	// The noted obstacle itself, for the stepping routines that clear it.
	Tile_pos& blocked_tile() { return blocked; }
	const Tile_pos& get_start_pos() const { return start_pos; }
	bool is_answering_call() const { return answering_call; }
	const Tile_pos& get_post() const { return post; }
	int get_street_maintenance_failures() const { return street_maintenance_failures; }
	int32_t get_street_maintenance_time() const { return street_maintenance_time; }

	// Looks out for a hostile actor in sight within 20 tiles; on finding
	// one the actor fights it (this schedule is then gone). Whether it did.
	bool seek_foes();
	// The next street errand may be looked for at once.
	void reset_street_maintenance_time() { street_maintenance_time = 0; }

protected:
	Actor* npc;

private:
	void give_up_post();

	Tile_pos blocked{-1, -1, -1};
	Tile_pos start_pos{0, 0, 0};
	int16_t prev_type = -1;
	int32_t street_maintenance_failures = 0;
	int32_t street_maintenance_time = 0;
	bool answering_call = false;
	Tile_pos post{0, 0, 0};
};

// A schedule that keeps track of objects of the world: those it made (taken
// away again when it ends) and the one it works with.
class Schedule_with_objects : public Schedule {
public:
	explicit Schedule_with_objects(Actor* n) : Schedule(n) {}
	~Schedule_with_objects() override;

	void set_current_item(Game_object* obj);
	Game_object* get_current_item() const;
	// Takes away the made objects that the actor still owns.
	void cleanup();
	// Puts an item the actor carries onto the table; whether it will.
	bool drop_item(Game_object* item, Game_object* table);
	void add_created(Game_object* obj);
	// Walks to a free spot by one of the work objects; whether it started.
	bool walk_to_random_item(int dist = 32);
	virtual void find_work_objects(std::vector<Game_object*>& list, int dist) = 0;

	int get_items_in_hand() const { return items_in_hand; }
	void set_items_in_hand(int n) { items_in_hand = n; }
	size_t created_count() const { return created.size(); }

private:
	std::vector<std::weak_ptr<Game_object>> created;
	std::weak_ptr<Game_object> current_item;
	int32_t items_in_hand = 0;
};

#endif
