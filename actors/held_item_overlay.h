#ifndef LNTF_ACTORS_HELD_ITEM_OVERLAY_H
#define LNTF_ACTORS_HELD_ITEM_OVERLAY_H

class Actor;
class Shape_frame;

// A frame drawn over an actor's sprite for an item it holds (a readied
// shield), at an offset from the actor's screen position.
struct Held_item_frame {
	Shape_frame* frame = nullptr; // the shape library's
	int x = 0;
	int y = 0;
	bool present = false;
	// Drawn before the actor's own frame rather than after it.
	bool behind = false;
};

// True, with the overlay filled in, when one is to be drawn for the actor's
// current frame: a readied shield of the Avatar or a party member.
bool compose_held_item_frame(const Actor* actor, Held_item_frame& out);

#endif
