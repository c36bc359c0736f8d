#ifndef LNTF_APP_DRAG_STATE_H
#define LNTF_APP_DRAG_STATE_H

class Game_object;
class Gump;

// The mouse drag in progress: the object or the gump being dragged. The
// input layer starts and ends drags; the paint path draws it.
class Drag_state {
public:
	// The drag in progress, or null.
	static Drag_state* active() { return current; }
	static void set_active(Drag_state* drag) { current = drag; }

	Gump* get_gump() const { return gump; }
	void set_gump(Gump* g) { gump = g; }
	Game_object* get_object() const { return object; }
	void set_object(Game_object* obj) { object = obj; }
	// Dragged pictures come with the gumps' painting; until then the drag
	// leaves the frame as it is.
	void paint() {}

private:
	static inline Drag_state* current = nullptr;
	Gump* gump = nullptr;
	Game_object* object = nullptr;
};

#endif
