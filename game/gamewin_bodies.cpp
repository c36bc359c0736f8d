// The game window's table of dead bodies by NPC number.
#include "game/gamewin.h"

// Keeps a table of body pointers indexed by NPC number, which grows on demand with null in the
// gaps and ignores numbers of zero or less.
void Game_window::set_body(int npc_num, Dead_body* body) {
	if (npc_num <= 0) {
		return;
	}
	if (static_cast<size_t>(npc_num) >= bodies.size()) {
		bodies.resize(static_cast<size_t>(npc_num) + 1, nullptr);
	}
	bodies[static_cast<size_t>(npc_num)] = body;
}

void Game_window::forget_body(const Dead_body* body) {
	for (Dead_body*& entry : bodies) {
		// No early exit: one body may stand under several numbers.
		if (entry == body) {
			entry = nullptr;
		}
	}
}

Dead_body* Game_window::body_of(int npc_num) const {
	return npc_num > 0 && static_cast<size_t>(npc_num) < bodies.size() ? bodies[static_cast<size_t>(npc_num)]
	                                                                    : nullptr;
}
