#ifndef LNTF_APP_DRAG_STATE_H
#define LNTF_APP_DRAG_STATE_H

#include <string>
#include <vector>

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

	// Taking and placing objects by mouse come with the dragging code: until
	// then the game window's start_drag finds nothing to drag, and each call
	// of start_drag, drag_move and end_drag is noted here with its point.
	static std::vector<std::string>& noted_calls() {
		static std::vector<std::string> calls;
		return calls;
	}

private:
	static inline Drag_state* current = nullptr;
	Gump* gump = nullptr;
	Game_object* object = nullptr;
};

#endif
