#include "friend/state_relays.h"

bool relay_music(bool playing, int track, bool repeat, int mode, const std::string& file) {
	(void)playing;
	(void)track;
	(void)repeat;
	(void)mode;
	(void)file;
	// Friend Mode is never on yet, and then local music is always allowed.
	return true;
}

void relay_actor_state(Game_object* obj) {
	// Friend Mode is never on yet: no one else shares the state.
	(void)obj;
}
