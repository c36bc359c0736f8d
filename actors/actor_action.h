#ifndef LNTF_ACTORS_ACTOR_ACTION_H
#define LNTF_ACTORS_ACTOR_ACTION_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Actor;
class If_else_path_actor_action;

// Something an actor does over more than one moment: its timer steps the
// action again and again, each step doing one visible thing and answering
// the ms until the next, 0 once finished. Objects are held weakly and locked
// for one step: an object gone meanwhile makes the step do nothing and end.
class Actor_action {
public:
	Actor_action();
	virtual ~Actor_action() = default;
	Actor_action(const Actor_action&) = delete;
	Actor_action& operator=(const Actor_action&) = delete;

	virtual int step(Actor* actor) = 0;
	virtual void stop(Actor*) {}
	// The walk from src to dest; null when none is made. An action that is
	// no walk makes a straight one (and loses its formation-walk mark).
	virtual Actor_action* route_to_tile(Actor* npc, const Tile_pos& src, const Tile_pos& dest, int dist = 0,
	                                    bool ignore_npcs = false);
	virtual bool get_destination(Tile_pos&) const { return false; }
	virtual bool uses_smart_path() const { return false; }
	virtual If_else_path_actor_action* as_if_else_path() { return nullptr; }
	virtual int get_speed() const { return 0; }
	// Called when the actor replaces this action. Null: it deleted itself;
	// otherwise the actor keeps what is handed back until its next timer
	// call. An action is replaced mostly from inside a step (its own, or a
	// member's that runs usecode), so by default it stays alive until that
	// step has returned.
	virtual Actor_action* retire() { return this; }

	// Steps act and tells whether the actor's current action was replaced
	// meanwhile: then changed is set and 0 is answered without touching act,
	// which may be gone with the action that held it.
	static int step_checked(Actor_action* act, Actor* actor, bool& changed);

	// The walk to dest (a move there when no walk is found), a move onto
	// it so that the actor ends exactly there, then the then-action; the
	// then-action alone when the actor already stands there.
	static Actor_action* walk_then_do(Actor* actor, const Tile_pos& dest, Actor_action* then,
	                                  bool from_off_screen = false, bool persistent = false);

	int32_t get_serial() const { return serial; }
	bool get_formation_walk() const { return formation_walk; }
	void set_formation_walk(bool on) { formation_walk = on; }

private:
	bool formation_walk = false;
	// Unique among living actions, and new for an action made where a freed
	// one was.
	int32_t serial;
};

// Does nothing and ends.
class Null_action : public Actor_action {
public:
	int step(Actor*) override { return 0; }
};

// Puts the actor at a tile at once.
class Move_actor_action : public Actor_action {
public:
	explicit Move_actor_action(const Tile_pos& d) : dest(d) {}
	int step(Actor* actor) override;

private:
	Tile_pos dest; // x -1 once moved
};

// Turns the actor to stand facing a tile.
class Face_pos_actor_action : public Actor_action {
public:
	Face_pos_actor_action(const Tile_pos& p, int spd) : speed(spd), pos(p) {}
	Face_pos_actor_action(Game_object* obj, int spd) : speed(spd), pos(obj->get_tile_pos()) {}
	int step(Actor* actor) override;
	int get_speed() const override { return speed; }

private:
	int speed;
	Tile_pos pos;
};

// Runs actions one after another; it owns them.
class Sequence_actor_action : public Actor_action {
public:
	Sequence_actor_action(Actor_action* a0, Actor_action* a1 = nullptr, Actor_action* a2 = nullptr,
	                      Actor_action* a3 = nullptr);
	// Any number of steps; null entries are left out.
	explicit Sequence_actor_action(const std::vector<Actor_action*>& steps);
	~Sequence_actor_action() override;
	int step(Actor* actor) override;
	int get_speed() const override { return speed; }
	// 0 starts each next action in the same step as the one before ends.
	void set_speed(int spd) { speed = spd; }

private:
	std::vector<Actor_action*> actions;
	size_t index = 0;
	int speed = 100;
};

// Steps its actions side by side; it owns them.
class Group_actor_action : public Actor_action {
public:
	Group_actor_action(Actor_action* a0, Actor_action* a1);
	// Any number of members; null entries are left out.
	explicit Group_actor_action(const std::vector<Actor_action*>& members);
	~Group_actor_action() override;
	int step(Actor* actor) override;
	void stop(Actor* actor) override;
	int get_speed() const override { return max_delay; }

private:
	std::vector<Actor_action*> actions;
	std::vector<bool> finished;
	int max_delay = 0;
};

// Double-clicks an object.
class Activate_actor_action : public Actor_action {
public:
	explicit Activate_actor_action(Game_object* o);
	int step(Actor* actor) override;

private:
	Game_object_weak obj;
};

// Runs a usecode function for an object, on behalf of an acting actor when
// one is given.
class Usecode_actor_action : public Actor_action {
public:
	Usecode_actor_action(int f, Game_object* i, int ev, Game_object* acting = nullptr);
	int step(Actor* actor) override;

private:
	int fun;
	Game_object_weak item;
	int eventid;
	Game_object_weak acting_actor;
};

// Shows a list of frames on an object (or on the actor), a negative entry
// pausing; then plays its sound once.
class Frames_actor_action : public Actor_action {
public:
	Frames_actor_action(int8_t frame, int spd, Game_object* o = nullptr, int sfx = -1, int vol = 256, int rep = 0,
	                    Game_object* sfx_obj = nullptr);
	Frames_actor_action(const int8_t* frs, int cnt, int spd, Game_object* o = nullptr, int sfx = -1, int vol = 256,
	                    int rep = 0, Game_object* sfx_obj = nullptr);
	int step(Actor* actor) override;
	int get_speed() const override { return speed; }
	bool sound_was_played() const { return sfx_played; }

private:
	std::vector<int8_t> frames;
	size_t index = 0;
	int speed;
	Game_object_weak obj;
	bool use_actor;
	int sfxnum;
	int volume;
	int repeat;
	Game_object_weak sfx_obj;
	bool sfx_played = false;
};

// Cycles an object through the frames of its shape.
class Object_animate_actor_action : public Actor_action {
public:
	Object_animate_actor_action(Game_object* o, int n, int c, int spd);
	Object_animate_actor_action(Game_object* o, int c, int spd);
	int step(Actor* actor) override;
	int get_speed() const override { return speed; }

private:
	Game_object_weak obj;
	int nframes;
	int cycles;
	int speed;
};

// Bends to pick an object up, or to put it down at a tile.
class Pickup_actor_action : public Actor_action {
public:
	// Putting down; mark sets object flag 18 on the placed object.
	Pickup_actor_action(Game_object* o, const Tile_pos& opos, int spd, bool mark = false, int sfx = -1,
	                    int vol = 256, int rep = 0);
	// Picking up; del deletes the object instead of taking it.
	Pickup_actor_action(Game_object* o, int spd, bool del = false, int sfx = -1, int vol = 256, int rep = 0);
	int step(Actor* actor) override;
	void stop(Actor*) override {}
	int get_speed() const override { return speed; }
	bool sound_was_played() const { return sfx_played; }

private:
	void play_sound();

	Game_object_weak obj;
	bool pickup;
	int speed;
	int cnt = 0;
	Tile_pos objpos;
	int dir = 0;
	bool temp;
	bool to_del;
	int sfxnum;
	int volume;
	int repeat;
	bool has_sfx;
	bool sfx_played = false;
};

// Gives an object another shape, frame and quality at once.
class Change_actor_action : public Actor_action {
public:
	Change_actor_action(Game_object* o, int sh, int fr, int ql);
	int step(Actor* actor) override;

private:
	Game_object_weak obj;
	uint16_t shnum;
	int frnum;
	int qual;
};

// Plays a sound effect at an object.
class Play_sfx_actor_action : public Actor_action {
public:
	Play_sfx_actor_action(int s, Game_object* o, int vol = 256, int rep = 0);
	int step(Actor* actor) override;
	void stop(Actor*) override {}
	int get_speed() const override { return 0; }

private:
	int sfxnum;
	Game_object_weak obj;
	int volume;
	int repeat;
};

// Starts a sprite animation that follows an object.
class Effect_actor_action : public Actor_action {
public:
	Effect_actor_action(int s, Game_object* o, int xf, int yf, int dx, int dy, int f = 0);
	int step(Actor* actor) override;
	void stop(Actor*) override {}
	int get_speed() const override { return 0; }

private:
	int sprite;
	Game_object_weak obj;
	int xoff;
	int yoff;
	int deltax;
	int deltay;
	int frame;
};

// The standing frame facing an 8-way direction (north-east faces north).
int standing_frame_for(int dir);
// What turns an actor frame (0 .. 15) toward the 8-way direction.
inline int direction_frame_offset(int dir) {
	return standing_frame_for(dir);
}

#endif
