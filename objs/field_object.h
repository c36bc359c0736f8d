#ifndef LNTF_OBJS_FIELD_OBJECT_H
#define LNTF_OBJS_FIELD_OBJECT_H

#include "objs/egg_object.h"

class Actor;

// Fire, sleep, poison, caltrops and campfires: they act on the actors that
// stand in them. They reuse the egg machinery so that an arrival on their
// footprint calls their hatch.
class Field_object : public Egg_object {
public:
	enum Field_type {
		field_fire = egg_field_base,
		field_sleep = 129,
		field_poison = 130,
		field_caltrops = 131,
		field_campfire = 132,
	};

	// The type is 128 + the shape's field type.
	// An animated shape gets its field animator, active.
	Field_object(int shapenum, int framenum, int tilex, int tiley, int lft, int egg_type);

	bool is_shown() const override { return true; }
	void paint() override;
	// Event 0 is the periodic check of who stands in the field.
	void activate(int event = 1) override;
	bool edit_in_studio() override { return Game_object::edit_in_studio(); }
	void hatch(Game_object* obj, bool must) override;
	bool reset() override { return false; }
	// The field's effect on one actor; true when the field must go.
	bool field_effect(Actor* actor);

private:
	void activate_animator();
};

// A mirror: frame % 3 is 0 without a reflection, 1 with one, 2 broken.
class Mirror_object : public Egg_object {
public:
	static constexpr int mirror_type = 133;

	Mirror_object(int shapenum, int framenum, int tilex, int tiley, int lft)
	    : Egg_object(shapenum, framenum, tilex, tiley, lft, mirror_type) {
		set_solid_area(true);
	}

	bool is_shown() const override { return true; }
	void paint() override { Ireg_game_object::paint(); }
	void activate(int event = 1) override { Game_object::activate(event); }
	bool edit_in_studio() override { return Game_object::edit_in_studio(); }
	// A fixed 6 x 6 area in front of the glass, not clipped to the world.
	void init_area() override;
	bool triggers_for(Game_object* obj, int x, int y, int lift, int old_x, int old_y) override;
	// Reflects when the place in front of the glass is taken.
	void hatch(Game_object* obj, bool must) override;
	bool reset() override { return false; }
};

#endif
