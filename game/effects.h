#ifndef LNTF_GAME_EFFECTS_H
#define LNTF_GAME_EFFECTS_H

#include "objs/tile_pos.h"
#include "shapes/game_singletons.h"
#include "world/timer_queue.h"

#include <list>
#include <memory>
#include <string>

class Game_object;

// A short-lived animated thing that is not a game object: a missile, an
// explosion, weather. The effect list owns it; it drives itself through the
// timer queue.
class Special_effect : public Time_sensitive, public Game_singletons {
public:
	// Leaves no timer entry pointing at it.
	~Special_effect() override;
	virtual void paint() {}
	virtual bool is_weather() const { return false; }
	virtual bool is_usecode_lightning() const { return false; }
	virtual bool is_sprites() const { return false; }
};

// The one flash flag of all lightning effects: set while a flash shows the
// bright palette, which the lighting engine leaves unlit.
bool lightning_flash_showing();
void set_lightning_flash_showing(bool on);

// A sprite animation of the sprites file, at a place or following an
// object. Its ticks and painting come with the effects; until then it keeps
// what it was made with.
class Sprites_effect : public Special_effect {
public:
	Sprites_effect(int num, Game_object* item, int xoff, int yoff, int deltax, int deltay, int frame = 0,
	               int repeat = -1);

	void on_timer(uint64_t, uintptr_t) override {}
	bool is_sprites() const override { return true; }

	int get_sprite() const { return sprite; }
	int get_frame() const { return frame; }
	// Null once the object is gone, or when it follows none.
	Game_object* get_item() const;
	const Tile_pos& get_pos() const { return pos; }
	int get_xoff() const { return xoff; }
	int get_yoff() const { return yoff; }
	int get_deltax() const { return deltax; }
	int get_deltay() const { return deltay; }
	int get_repeat() const { return repeat; }

private:
	int sprite;
	int frame;
	std::weak_ptr<Game_object> item;
	Tile_pos pos;
	int xoff;
	int yoff;
	int deltax;
	int deltay;
	int repeat;
};

// A text floating above an object, which it follows.
class Text_effect : public Time_sensitive, public Game_singletons {
public:
	Text_effect(std::string text, Game_object* item);
	~Text_effect() override;

	void on_timer(uint64_t, uintptr_t) override {}
	const std::string& get_text() const { return text; }
	// Null once the object is gone.
	Game_object* get_item() const;
	// A centred text stands in the middle of the view, over no object.
	bool is_centered() const { return centered; }
	void set_centered() { centered = true; }

private:
	std::string text;
	std::weak_ptr<Game_object> item;
	bool centered = false;
};

// An explosion's sprite at a place. Once a quarter of its frames have played
// it hits the objects of its area with the weapon; its animation and the hits
// come with the effects, and until then it keeps what it was made with.
class Explosion_effect : public Special_effect {
public:
	Explosion_effect(const Tile_pos& pos, Game_object* exploder, int delay, int weapon, int projectile,
	                 Game_object* attacker);

	void on_timer(uint64_t, uintptr_t) override {}
	bool is_sprites() const override { return true; }

	const Tile_pos& get_pos() const { return pos; }
	Game_object* get_exploder() const;
	Game_object* get_attacker() const;
	int get_delay() const { return delay; }
	int get_weapon() const { return weapon; }
	int get_projectile() const { return projectile; }

private:
	Tile_pos pos;
	std::weak_ptr<Game_object> exploder;
	std::weak_ptr<Game_object> attacker;
	int delay;
	int weapon;
	int projectile;
};

// A missile flying from its start to its target, to hit there with the
// weapon. Its flight comes with the effects; until then it keeps what it was
// launched with.
class Projectile_effect : public Special_effect {
public:
	Projectile_effect(Game_object* from, const Tile_pos& to, int weapon, int projectile, int sprite, int speed = 60,
	                  int attval = -1, int autohit = 0);
	Projectile_effect(const Tile_pos& from, Game_object* to, int weapon, int projectile, int sprite, int speed = 60,
	                  int attval = -1, int autohit = 0);

	void on_timer(uint64_t, uintptr_t) override {}
	bool is_sprites() const override { return true; }

	Game_object* get_attacker() const { return attacker.lock().get(); }
	Game_object* get_target() const { return target.lock().get(); }
	// The start without an attacker, the target tile without a target.
	const Tile_pos& get_from() const { return from_pos; }
	const Tile_pos& get_to() const { return to_pos; }
	int get_weapon() const { return weapon; }
	int get_projectile() const { return projectile; }
	int get_sprite() const { return sprite; }
	int get_speed() const { return speed; }
	int get_attval() const { return attval; }
	int get_autohit() const { return autohit; }

private:
	std::weak_ptr<Game_object> attacker;
	std::weak_ptr<Game_object> target;
	Tile_pos from_pos{-1, -1, -1};
	Tile_pos to_pos{-1, -1, -1};
	int weapon;
	int projectile;
	int sprite;
	int speed;
	int attval;
	int autohit;
};

// Weather: it queues itself at now + delay and ends, taking itself off the
// effect list, duration x 25 game ticks after that. It remembers where the
// egg that made it stood (-1 without one). Its drawing comes with the
// effects.
class Weather_effect : public Special_effect {
public:
	Weather_effect(int weather, int duration, int delay, Game_object* egg);
	void on_timer(uint64_t now, uintptr_t udata) override;
	bool is_weather() const override { return true; }
	int get_weather() const { return weather; }
	uint64_t get_stop_time() const { return stop_time; }
	const Tile_pos& get_egg_pos() const { return egg_pos; }

private:
	int weather;
	uint64_t stop_time;
	Tile_pos egg_pos{-1, -1, -1};
};

class Snowstorm_effect : public Weather_effect {
public:
	Snowstorm_effect(int duration, int delay, Game_object* egg) : Weather_effect(1, duration, delay, egg) {}
};
class Storm_effect : public Weather_effect {
public:
	Storm_effect(int duration, int delay, Game_object* egg) : Weather_effect(2, duration, delay, egg) {}
};
class Sparkle_effect : public Weather_effect {
public:
	Sparkle_effect(int duration, int delay, Game_object* egg) : Weather_effect(3, duration, delay, egg) {}
};
class Fog_effect : public Weather_effect {
public:
	Fog_effect(int duration, int delay, Game_object* egg) : Weather_effect(4, duration, delay, egg) {}
};

// The game window's running effects and floating texts; new ones go in
// front.
class Effect_list {
public:
	Effect_list() = default;
	~Effect_list();
	Effect_list(const Effect_list&) = delete;
	Effect_list& operator=(const Effect_list&) = delete;

	void add_effect(std::unique_ptr<Special_effect> effect);
	// Unlinks the effect and hands it over; empty when it is not listed.
	std::unique_ptr<Special_effect> take_effect(Special_effect* effect);
	const std::list<std::unique_ptr<Special_effect>>& get_effects() const { return effects; }
	// The weather number of the first weather effect, 0 without one.
	int current_weather() const;
	// Distance 0 removes every weather effect; another distance only those
	// whose egg stood at least that many tiles from the Avatar.
	void remove_weather(int dist);

	// Nothing for an empty text, or when the object shows a text already.
	void add_text(const std::string& text, Game_object* item);
	// The first text over the object goes, and the window is repainted.
	void remove_text(const Game_object* item);
	void remove_texts();
	// Removes all texts, then shows this one centred horizontally at
	// mid-height of the view.
	void center_text(const std::string& text);
	// The text shown centred; empty when none is.
	std::string get_center_text() const;
	// The text over the object, null when it shows none.
	const Text_effect* text_over(const Game_object* item) const;
	const std::list<std::unique_ptr<Text_effect>>& get_texts() const { return texts; }

	// The paint path's calls: every effect paints itself; texts follow their
	// objects and paint over the gumps. Texts have no pictures yet, so the
	// text calls have nothing to move or draw.
	void paint_effects();
	void track_texts() {}
	void paint_texts() {}

private:
	std::list<std::unique_ptr<Special_effect>> effects;
	std::list<std::unique_ptr<Text_effect>> texts;
};

#endif
