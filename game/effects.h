#ifndef LNTF_GAME_EFFECTS_H
#define LNTF_GAME_EFFECTS_H

#include "game/gamewin.h"
#include "objs/tile_pos.h"
#include "shapes/game_singletons.h"
#include "shapes/shapeid.h"
#include "world/timer_queue.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class Game_object;
class Actor;
class Zombie;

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

protected:
	// Takes the effect out of the effect list and deletes it (only deletes
	// it when it is not listed). Nothing of the effect may be touched after.
	void end_effect();
};

// A sprite animation of the sprites file, at a place or following an object.
// Repeat: frames still to show (above 0), or -1 once, -2 while on screen,
// -3 backward.
class Sprites_effect : public Special_effect {
public:
	Sprites_effect(int num, const Tile_pos& pos, int deltax = 0, int deltay = 0, int delay = 0, int frame = 0,
	               int repeat = -1);
	Sprites_effect(int num, Game_object* item, int xoff, int yoff, int deltax, int deltay, int frame = 0,
	               int repeat = -1);
	~Sprites_effect() override;

	void on_timer(uint64_t now, uintptr_t udata) override;
	void paint() override;
	bool is_sprites() const override { return true; }
	// The sprite's screen area (grown by 12 and 13 pixels) joins the dirty
	// rectangle; nothing without a position or for frame -1.
	void add_dirty(int frame);

	int get_sprite() const { return sprite.get_shapenum(); }
	int get_frame() const { return sprite.get_framenum(); }
	int get_frame_count() const { return frames; }
	// Null once the object is gone, or when it follows none.
	Game_object* get_item() const;
	const Tile_pos& get_pos() const { return pos; }
	int get_xoff() const { return xoff; }
	int get_yoff() const { return yoff; }
	int get_deltax() const { return deltax; }
	int get_deltay() const { return deltay; }
	int get_repeat() const { return repeat; }

protected:
	// One animation step; false once the effect ended (it is then deleted).
	bool sprite_step(uint64_t now);

	ShapeID sprite;
	int frames = 0;
	std::weak_ptr<Game_object> item;
	Tile_pos pos;
	int xoff = 0;
	int yoff = 0;
	int deltax = 0;
	int deltay = 0;
	int repeat = -1;
};

// An explosion's sprite at a place. On the frame a quarter into its frames it
// hits everything of its area with the weapon.
class Explosion_effect : public Sprites_effect {
public:
	Explosion_effect(const Tile_pos& pos, Game_object* exploder, int delay, int weapon, int projectile,
	                 Game_object* attacker);
	~Explosion_effect() override;

	void on_timer(uint64_t now, uintptr_t udata) override;

	Game_object* get_exploder() const;
	Game_object* get_attacker() const;
	int get_delay() const { return delay; }
	// As made: the weapon and projectile shapes given.
	int get_weapon() const { return given_weapon; }
	int get_projectile() const { return projectile; }
	// The shape whose weapon data does the damage, and the sound.
	int get_damage_weapon() const { return weapon; }
	int get_sound() const { return sound; }
	bool spares_party() const { return spare_party; }

private:
	std::weak_ptr<Game_object> exploder;
	std::weak_ptr<Game_object> attacker;
	int delay;
	int given_weapon;
	int weapon;
	int projectile;
	int sound;
	bool spare_party = false;
};

// A missile flying along a straight path to its target, to hit, explode,
// return or drop there.
class Projectile_effect : public Special_effect {
public:
	// Purely visual: no attacker, no target, no attack.
	Projectile_effect(const Tile_pos& from, const Tile_pos& to, int weapon, int sprite, int speed);
	Projectile_effect(Game_object* attacker, Game_object* target, int weapon, int projectile, int sprite,
	                  int attval = 60, int speed = -1);
	Projectile_effect(Game_object* attacker, const Tile_pos& to, int weapon, int projectile, int sprite,
	                  int attval = 60, int speed = -1, bool return_leg = false);
	Projectile_effect(const Tile_pos& from, Game_object* target, int weapon, int projectile, int sprite,
	                  int attval = 60, int speed = -1, bool return_leg = false);
	~Projectile_effect() override;

	void on_timer(uint64_t now, uintptr_t udata) override;
	void paint() override;
	// The sprite's screen area (grown by 4 and 5 pixels) joins the dirty
	// rectangle; nothing once the missile is done.
	void add_dirty();

	Game_object* get_attacker() const;
	Game_object* get_target() const;
	// The start without an attacker, the target tile without a target.
	const Tile_pos& get_from() const { return from_pos; }
	const Tile_pos& get_to() const { return to_pos; }
	const Tile_pos& get_pos() const { return pos; }
	int get_weapon() const { return weapon; }
	int get_projectile() const { return projectile; }
	int get_sprite() const { return sprite.get_shapenum(); }
	int get_frame() const { return sprite.get_framenum(); }
	int get_speed() const { return speed; }
	int get_attval() const { return attval; }
	bool is_hidden() const { return hidden; }
	bool is_return_leg() const { return return_leg; }

private:
	void init(Game_object* att, Game_object* to, const Tile_pos& from, const Tile_pos& tile);
	void arrive(Game_object* met);
	bool fly_blocked(Tile_pos& tile) const;

	std::weak_ptr<Game_object> attacker;
	std::weak_ptr<Game_object> target;
	Tile_pos from_pos{-1, -1, -1};
	Tile_pos to_pos{-1, -1, -1};
	int weapon;
	int projectile;
	ShapeID sprite;
	int frames = 0;
	std::unique_ptr<Zombie> path;
	Tile_pos pos{-1, -1, -1};
	bool return_leg = false;
	bool no_blocking = false;
	bool hidden = false;
	bool no_attack = false;
	bool autohit = false;
	bool done = false;
	int speed = 4;
	int attval = 60;
};

// The explosion sprite of a weapon chasing the nearest foe for 20 seconds,
// hurting whoever is not of the party around it once a second.
class Homing_projectile : public Special_effect {
public:
	Homing_projectile(int weapon, Game_object* attacker, Game_object* target, const Tile_pos& pos,
	                  const Tile_pos& dest);
	~Homing_projectile() override;

	void on_timer(uint64_t now, uintptr_t udata) override;
	void paint() override;
	void add_dirty();

	const Tile_pos& get_pos() const { return pos; }
	Actor* get_target() const;
	uint64_t get_stop_time() const { return stop_time; }

private:
	ShapeID sprite;
	std::weak_ptr<Game_object> attacker;
	std::weak_ptr<Game_object> target;
	Tile_pos pos;
	Tile_pos dest;
	bool no_actor_target = false;
	int frames = 0;
	uint64_t stop_time = 0;
	uint64_t next_damage = 0;
	int weapon;
	int sound;
	int channel = -1;
};

// A burning field: a field object with flames around it, which goes when its
// ticks run out.
class Fire_field_effect : public Special_effect {
public:
	Fire_field_effect(const Tile_pos& pos, int duration, bool fixed_length = false);
	~Fire_field_effect() override;

	void on_timer(uint64_t now, uintptr_t udata) override;
	Game_object* get_field() const;
	int get_ticks_left() const { return ticks_left; }

private:
	std::weak_ptr<Game_object> field;
	int ticks_left = 0;
};

// Shakes the view every 100 ms for its length; not in the effect list, it
// queues and deletes itself.
class Earthquake : public Time_sensitive {
public:
	// Queued at now + 10 ms; the caller gives up the object to its ticks.
	explicit Earthquake(int length);
	~Earthquake() override;
	void on_timer(uint64_t now, uintptr_t udata) override;
	// Whether an earthquake's sound plays (one for all earthquakes).
	static bool sound_playing();

private:
	int length;
	int done = 0;
};

// Weather: it queues itself at now + delay and lasts duration game minutes
// from then. It remembers where the egg that made it stood (-1 without one).
// Number: 1 snow, 2 storm, 3 sparkle, 4 fog, 5 and 6 clouds, -1 a part.
class Weather_effect : public Special_effect {
public:
	Weather_effect(int duration, int delay, int weather, Game_object* egg = nullptr);
	bool is_weather() const override { return true; }
	int get_weather() const { return weather; }
	uint64_t get_stop_time() const { return stop_time; }
	const Tile_pos& get_egg_pos() const { return egg_pos; }
	void set_egg_pos(const Tile_pos& pos) { egg_pos = pos; }
	// Whether the egg's tile lies at least dist from the position (largest
	// of the folded axis distances and the lift difference); false without
	// an egg.
	bool out_of_range(const Tile_pos& avpos, int dist) const;

protected:
	uint64_t stop_time;
	int weather;
	Tile_pos egg_pos{-1, -1, -1};
	bool first_tick = true;
};

// The holder kinds: they carry the weather number for their time and start
// their parts beside themselves.
class Holder_weather : public Weather_effect {
public:
	using Weather_effect::Weather_effect;
	void on_timer(uint64_t now, uintptr_t udata) override;
};

class Snowstorm_effect : public Holder_weather {
public:
	Snowstorm_effect(int duration, int delay, Game_object* egg);
};
class Storm_effect : public Holder_weather {
public:
	Storm_effect(int duration, int delay, Game_object* egg);
};
class Sparkle_effect : public Holder_weather {
public:
	Sparkle_effect(int duration, int delay, Game_object* egg);
};
// Also sets the clock's fog for its time.
class Fog_effect : public Holder_weather {
public:
	Fog_effect(int duration, int delay, Game_object* egg);
	~Fog_effect() override;
	void on_timer(uint64_t now, uintptr_t udata) override;

private:
	bool fog_on = false;
};

// Flashes of the sky with thunder, one at a time over all lightning.
class Lightning_effect : public Weather_effect {
public:
	Lightning_effect(int duration, int delay, bool from_usecode = false);
	~Lightning_effect() override;
	void on_timer(uint64_t now, uintptr_t udata) override;
	bool is_usecode_lightning() const override { return from_usecode; }
	bool is_flashing() const { return flashing; }
	// Whether any lightning flashes now.
	static bool any_flashing();

private:
	bool flashing = false;
	bool from_usecode;
};

// The one flash flag of all lightning effects: set while a flash shows the
// bright palette, which the lighting engine leaves unlit.
bool lightning_flash_showing();
void set_lightning_flash_showing(bool on);

// Lightning by usecode: earlier usecode lightning goes first; it flashes in
// dungeons too.
void start_usecode_lightning();

// A text floating over an object, which it follows, or over a tile of the
// world; plain, or a speech bubble of wrapped lines. It ages by the standard
// delay, also while the game is paused.
class Text_effect : public Time_sensitive, public Game_singletons {
public:
	// Queues its first tick at once.
	Text_effect(const std::string& text, Game_object* item, const Tile_pos& pos, bool bubble);
	~Text_effect() override;

	void on_timer(uint64_t now, uintptr_t udata) override;
	void paint();
	// Recomputes its place; a change dirties the old and the new area.
	void track_position();
	// Into its render layer; nothing when none can be made.
	void paint_layer();
	// The screen rectangle and the dirty area around it.
	Game_window::Rect area() const;
	void add_area_dirty() const;
	void set_stack_offset(int off) { stack_offset = off; }
	void recompute_rect();

	const std::string& get_text() const { return text; }
	// Null once the object is gone (or for a text at a place).
	Game_object* get_item() const;
	bool follows_object() const { return following; }
	bool is_bubble() const { return bubble; }
	const std::vector<std::string>& get_lines() const { return lines; }
	const Tile_pos& get_pos() const { return pos; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	int get_x() const { return rect_x; }
	int get_y() const { return rect_y; }
	int get_age() const { return age; }
	int get_lifetime() const { return lifetime; }
	int get_stack_offset() const { return stack_offset; }
	int get_layer() const { return layer; }

	// The words cut into lines of at most max_width pixels (measured in font
	// 0 unless a measure is given); a word wider alone is cut into pieces of
	// at least one character each.
	using Measure = std::function<int(const std::string&)>;
	static std::vector<std::string> wrap(const std::string& text, int max_width, const Measure& measure = {});

private:
	void compute_rect(int& x, int& y) const;
	void draw_content(int x, int y) const;

	std::string text;
	std::weak_ptr<Game_object> item;
	bool following = false;
	Tile_pos pos{0, 0, 0};
	bool bubble = false;
	std::vector<std::string> lines;
	int16_t width = 0;
	int16_t height = 0;
	int rect_x = 0;
	int rect_y = 0;
	int age = 0;
	int lifetime = 10;
	int stack_offset = 0;
	int layer = -1;
	int layer_w = 0;
	int layer_h = 0;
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
	// Front to back.
	void paint_effects();
	// The weather number of the first weather effect numbered 0 or more; 0
	// without one.
	int current_weather() const;
	bool sprites_running() const;
	void set_sprites_run_while_paused(bool on);
	// Distance 0 removes every weather effect; another distance only those
	// whose egg stood at least that many tiles from the Avatar.
	void remove_weather(int dist);
	void remove_usecode_lightning();
	// Every effect, then every text; nothing at all (no repaint either) when
	// both lists are empty.
	void remove_all(bool repaint);

	// Nothing for an empty text, or when the object shows a text already.
	void add_text(const std::string& text, Game_object* item);
	// A text over the tile under the screen point: it stays on that tile.
	void add_text_at(const std::string& text, int x, int y);
	// Removes all texts, then shows this one centred horizontally at
	// mid-height of the view.
	void center_text(const std::string& text);
	// A speech bubble over the speaker (the middle of the view without one);
	// a speaker keeps at most three.
	void replace_text(const std::string& text, Game_object* speaker);
	// The first text over the object goes, and the window is repainted.
	void remove_text(const Game_object* item);
	void remove_texts();
	void track_texts();
	void paint_texts();
	// The text over the object, null when it shows none.
	const Text_effect* text_over(const Game_object* item) const;
	const std::list<std::unique_ptr<Text_effect>>& get_texts() const { return texts; }
	// Destroys the text (it must be listed).
	void remove_text_effect(const Text_effect* text);

private:
	std::list<std::unique_ptr<Special_effect>> effects;
	std::list<std::unique_ptr<Text_effect>> texts;
};

#endif
