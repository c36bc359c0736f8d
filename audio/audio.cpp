#include "audio/audio.h"

// No mixer is started yet, so there is nothing to stop.
void Audio::shut_down() {}
