#include "game/emergency_save.h"

// Saved games are not written yet, so there is no save to make.
void write_emergency_save(Game_window&, const char*) {}
