// The game window's mouse drag. Taking and placing objects by mouse come
// with the dragging code; until then nothing is found to drag at a press,
// and every call is noted for those who watch the input.
#include "app/drag_state.h"
#include "game/gamewin.h"

#include <string>

namespace {
void note(const char* name, int x, int y) {
	Drag_state::noted_calls().push_back(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
}
} // namespace

void Game_window::free_drag() {
	if (Drag_state* active = Drag_state::active()) {
		active->set_gump(nullptr);
		active->set_object(nullptr);
		Drag_state::set_active(nullptr);
	}
	drag.reset();
}

bool Game_window::start_drag(int x, int y) {
	note("start_drag", x, y);
	free_drag();
	return false;
}

bool Game_window::drag_move(int x, int y) {
	note("drag_move", x, y);
	return false;
}

bool Game_window::end_drag(int x, int y, bool moved) {
	note(moved ? "end_drag moved" : "end_drag", x, y);
	if (!drag) {
		return false;
	}
	free_drag();
	return false;
}
