#ifndef LNTF_GUMPS_ACTOR_GUMP_H
#define LNTF_GUMPS_ACTOR_GUMP_H

#include "gumps/gump.h"

class Actor;

// The inventory of an actor without the paper doll: twelve fixed places for
// what ready spots 0-11 hold, the rest of its contents in the object area,
// its buttons and the weight it carries.
class Actor_gump : public Gump {
public:
	static constexpr int num_places = 12;

	Actor_gump(Actor* actor, int px, int py, int shapenum);

	Actor* find_actor(int, int) override;
	bool add(Game_object* obj, int mx = -1, int my = -1, int sx = -1, int sy = -1, bool dont_check = false,
	         bool combine = false) override;
	void paint() override;

	// Where a spot's object is centred, from the gump's position.
	static void spot_place(int spot, int& px, int& py);
	// The empty spot nearest to the screen point; -1 when all are full.
	int find_closest(int mx, int my) const;
	// Gives the object in each of spots 0-11 its place.
	void place_readied();
	// Centres the frame on the spot's place, pulled back into the area.
	void place_in_spot(Game_object* obj, int spot) const;

private:
	Actor* actor() const;
};

#endif
