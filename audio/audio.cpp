#include "audio/audio.h"

// No mixer is started yet, so there is nothing to stop.
void Audio::shut_down() {}

// No sound-effect pack sets up a table yet.
int Audio::game_sfx(int sfx) {
	return sfx;
}
