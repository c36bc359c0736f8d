#ifndef LNTF_OBJS_EGG_KINDS_H
#define LNTF_OBJS_EGG_KINDS_H

#include "objs/egg_object.h"
#include "shapes/game_singletons.h"
#include "world/timer_queue.h"

#include <memory>
#include <string>

// The kinds of egg, each reading its own fields from the data words of its
// record. The actions of monster, usecode, missile, weather and button eggs
// are the host's on a Friend Mode guest, which only sees their results.

// Creates creatures (a creature shape) or one object of another shape.
class Monster_egg : public Egg_object {
public:
	Monster_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1, int d2,
	            int d3);
	void do_kind_action(Game_object* obj, bool must) override;
	int get_monster_shape() const { return monster_shape; }
	int get_monster_frame() const { return monster_frame; }
	int get_schedule() const { return schedule; }
	int get_alignment() const { return alignment; }
	int get_count() const { return count; }

private:
	uint16_t monster_shape;
	uint8_t monster_frame;
	uint8_t schedule;
	uint8_t alignment;
	uint8_t count;
};

// Starts a music track; continuous ones share the track through the music
// player's jukebox count.
class Jukebox_egg : public Egg_object, public Time_sensitive {
public:
	Jukebox_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1);
	~Jukebox_egg() override;
	bool has_running_effect() const override { return true; }
	void do_kind_action(Game_object* obj, bool must) override;
	bool stop_effect(Game_object* obj, bool must) override;
	void on_timer(uint64_t now, uintptr_t udata) override;
	int get_track() const { return track; }
	bool is_continuous() const { return continuous; }

protected:
	uint8_t track;
	bool continuous;
};

// Plays a sound effect at the egg; its sound is not stopped when the effect
// ends.
class Soundsfx_egg : public Jukebox_egg {
public:
	using Jukebox_egg::Jukebox_egg;
	void do_kind_action(Game_object* obj, bool must) override;
	bool stop_effect(Game_object*, bool) override { return false; }
};

// Speaks an entry of the voice archive.
class Voice_egg : public Egg_object {
public:
	Voice_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1);
	void do_kind_action(Game_object* obj, bool must) override;
};

// Runs a usecode function, by number or by name.
class Usecode_egg : public Egg_object {
public:
	Usecode_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1, int d2,
	            const std::string& name = {});
	void set_quality(int q) override;
	int get_usecode_id() const { return function; }
	bool set_usecode_function(int fun, const std::string& name);
	void set_usecode_name(const std::string& name) override;
	void do_kind_action(Game_object* obj, bool must) override;

private:
	uint16_t function;
};

class Missile_egg;

// Fires the missile egg's shots while its egg is in view.
class Missile_launcher : public Time_sensitive, public Game_singletons {
public:
	Missile_launcher(Missile_egg* egg, int weapon, int direction, int delay, bool check_range);
	void on_timer(uint64_t now, uintptr_t udata) override;
	int get_projectile_shape() const { return projectile_shape; }
	int get_range() const { return range; }
	int get_delay() const { return delay; }

private:
	Missile_egg* egg;
	int weapon;
	int projectile_shape;
	int direction;
	int delay;
	int range;
	bool check_range;
};

// Launches missiles in a compass direction (0-7) or at the party (8 or
// more).
class Missile_egg : public Egg_object {
public:
	Missile_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1, int d2);
	~Missile_egg() override;
	void paint() override;
	void remove_self(Game_object_shared* keep = nullptr) override;
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void set_criteria_distance(int c, int d) override;
	void do_kind_action(Game_object* obj, bool must) override;
	Missile_launcher* get_launcher() const { return launcher.get(); }
	int get_weapon() const { return weapon; }
	int get_direction() const { return direction; }
	int get_delay() const { return delay; }

private:
	void drop_launcher();

	int16_t weapon;
	uint8_t direction;
	uint8_t delay;
	std::unique_ptr<Missile_launcher> launcher;
};

// Moves the party (or a guest's actor alone) to a coded place or to a path
// egg of its quality.
class Teleport_egg : public Egg_object {
public:
	Teleport_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1, int d2,
	             int d3);
	void set_quality(int q) override;
	void do_kind_action(Game_object* obj, bool must) override;
	int get_destination_map() const { return destination_map; }
	const Tile_pos& get_destination() const { return destination; }

private:
	int16_t destination_map;
	Tile_pos destination;
};

class Weather_egg : public Egg_object {
public:
	Weather_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
	            int d2 = 0);
	void do_kind_action(Game_object* obj, bool must) override;
	int get_weather() const { return weather; }
	int get_weather_duration() const { return weather_duration; }

private:
	uint8_t weather;
	uint8_t weather_duration;
};

// A marker that teleport eggs of its quality lead to; it does nothing.
class Path_egg : public Egg_object {
public:
	Path_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
	         int d2 = 0);
	void set_quality(int q) override;
};

// Hatches the remote eggs near it.
class Button_egg : public Egg_object {
public:
	Button_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
	           int d2 = 0);
	void do_kind_action(Game_object* obj, bool must) override;
	int get_button_distance() const { return button_distance; }

private:
	uint8_t button_distance;
};

#endif
