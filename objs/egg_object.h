#ifndef LNTF_OBJS_EGG_OBJECT_H
#define LNTF_OBJS_EGG_OBJECT_H

#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"

#include <cstdint>
#include <memory>
#include <string>

class Animator;

// An object drawn only while eggs are shown (a cheat's toggle).
class Egglike_game_object : public Ireg_game_object {
public:
	using Ireg_game_object::Ireg_game_object;
	bool is_shown() const override;
	// Plainly, without the invisibility shading.
	void paint() override;
};

// A trigger: it waits for something to happen in its area and then acts.
// It knows its kind, its criterion and its area, which the chunk caches mark
// tile by tile; the kinds' actions are the subclasses' own.
class Egg_object : public Egglike_game_object {
public:
	enum Egg_type {
		egg_monster = 1,
		egg_jukebox = 2,
		egg_soundsfx = 3,
		egg_voice = 4,
		egg_usecode = 5,
		egg_missile = 6,
		egg_teleport = 7,
		egg_weather = 8,
		egg_path = 9,
		egg_button = 10,
		egg_teleport_map = 11,
		// Fields and mirrors are typed from here on.
		egg_field_base = 128,
	};
	enum Criteria {
		crit_wide_area = 0, // the Avatar anywhere in a 64 x 64 area
		crit_party_enters = 1,
		crit_avatar_enters = 2,
		crit_avatar_leaves = 3,
		crit_avatar_on_pad = 4,
		crit_party_on_pad = 5,
		crit_item_placed = 6,
		crit_remote = 7,
	};

	// From the packed type word of the IREG records: bits 0-3 type, 4-6
	// criteria, 7 nocturnal, 8 once, 9 hatched, 10-14 distance, 15 auto-reset.
	Egg_object(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1, int d2,
	           int d3 = 0);
	// Fields and mirrors: probability 100, criteria 5 (on the pad),
	// distance 0, only auto-reset set.
	Egg_object(int shapenum, int framenum, int tilex, int tiley, int lft, int egg_type);
	~Egg_object() override;

	int get_type() const { return type; }
	int get_criteria() const { return criteria; }
	int get_distance() const { return distance; }
	int get_probability() const { return probability; }
	bool is_hatched() const { return (flags & hatched_bit) != 0; }
	bool is_nocturnal() const { return (flags & nocturnal_bit) != 0; }
	bool is_once() const { return (flags & once_bit) != 0; }
	bool is_auto_reset() const { return (flags & auto_reset_bit) != 0; }
	int get_data1() const { return data1; }
	int get_data2() const { return data2; }
	int get_data3() const { return data3; }
	// The packed type word of the IREG record; a distance above 31 is kept
	// as 31, the most its five bits hold.
	unsigned get_itype() const;
	// What the map editor and usecode set.
	void set_probability(int p) { probability = static_cast<uint8_t>(p); }
	void set_criteria(int c) { criteria = static_cast<uint8_t>(c & 7); }
	void set_distance(int d) { distance = static_cast<uint8_t>(d); }
	void set_egg_flags(bool nocturnal, bool once, bool hatched, bool auto_reset);
	// The rule of the constructor: a wide area, an item placed or a teleport
	// blocks its area.
	void update_solid_area();

	// The usecode function of a usecode egg; empty for other eggs.
	const std::string& get_usecode_name() const { return usecode_name; }
	virtual void set_usecode_name(const std::string& name) { usecode_name = name; }
	const Tile_rect& get_area() const { return area; }
	bool is_solid_area() const { return solid_area; }
	void set_hatched(bool on) { set_bit(hatched_bit, on); }
	void set_once(bool on) { set_bit(once_bit, on); }
	void set_auto_reset(bool on) { set_bit(auto_reset_bit, on); }
	// The hatch runs its action just now.
	bool is_hatching() const { return hatching; }
	// An egg of an animated shape, and a field, own one; it is always shown.
	void set_animator(std::unique_ptr<Animator> a);
	Animator* get_animator() const { return animator.get(); }
	bool is_shown() const override;
	// Whether (x, y) lies in the area, the world wrapping round.
	bool in_area(int x, int y) const;

	Egg_object* to_egg() override { return this; }
	const Egg_object* to_egg_const() const override { return this; }
	bool is_egg() const override { return true; }
	// Marks its screen area and takes its area out of the chunk caches.
	void remove_self(Game_object_shared* keep = nullptr) override;
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	// The egg record (12 bytes, 14 with data3), its usecode name and scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;

	// The map-editor exchange: sends the egg's record to the editor, and
	// applies one received from it.
	bool edit_in_studio() override;
	static void apply_studio_update(const unsigned char* data, int datalen);
	// Forgets the egg being edited after repainting its area.
	static void mark_edited_dirty();
	static std::shared_ptr<Egg_object>& get_studio_edit_egg() { return studio_edit_egg; }
	// A new egg like this one at the tile and lift.
	static std::shared_ptr<Egg_object> create_copy(const Egg_object& egg, int tx, int ty, int lift);
	void debug_print() const;

	// The activation area from the egg's tile, criterion and distance,
	// clipped to the world.
	virtual void init_area();
	// Out of its chunk's egg areas and back with the new criterion.
	virtual void set_criteria_distance(int c, int d);
	// Whether the object's move onto (x, y, lift) from (old x, old y) fires
	// the egg.
	virtual bool triggers_for(Game_object* obj, int x, int y, int lift, int old_x, int old_y);
	// Whether the Avatar's move ends the running effect of the egg.
	virtual bool left_area_of(Game_object* obj, int x, int y, int lift, int old_x, int old_y);
	virtual bool has_running_effect() const { return false; }
	virtual void do_kind_action(Game_object*, bool) {}
	virtual bool stop_effect(Game_object*, bool) { return false; }
	// The probability roll and the kind's action; must skips the roll.
	virtual void hatch(Game_object* obj, bool must);
	virtual void end_effect(Game_object* obj, bool must);
	// Once the view left the egg behind: ready to fire again.
	virtual bool reset();
	void activate(int event = 1) override;
	// The egg while eggs are shown, and its area outline when the area mode
	// asks for it.
	void paint() override;

	// Applies the weather for the duration in game minutes (0: 6000); the
	// egg gives the effects their position.
	static void apply_weather(int weather, int duration, Egg_object* egg);

protected:
	void set_area(const Tile_rect& r) { area = r; }
	void set_solid_area(bool on) { solid_area = on; }
	void set_data(int d1, int d2, int d3) {
		data1 = static_cast<int16_t>(d1);
		data2 = static_cast<int16_t>(d2);
		data3 = static_cast<int16_t>(d3);
	}
	void set_bit(uint8_t bit, bool on) {
		flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
	}
	// A once egg leaves the world after its action.
	void remove_once();
	void paint_area_outline();

private:
	static constexpr uint8_t nocturnal_bit = 1;
	static constexpr uint8_t once_bit = 2;
	static constexpr uint8_t hatched_bit = 4;
	static constexpr uint8_t auto_reset_bit = 8;

	uint8_t type;
	uint8_t probability;
	uint8_t criteria;
	uint8_t distance;
	uint8_t flags;
	int16_t data1;
	int16_t data2;
	int16_t data3;
	Tile_rect area;
	bool solid_area;
	bool hatching = false;
	std::string usecode_name;
	std::unique_ptr<Animator> animator;

	static std::shared_ptr<Egg_object> studio_edit_egg;
};

#endif
