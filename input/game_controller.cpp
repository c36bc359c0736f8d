#include "input/game_controller.h"

// No game controller is opened yet.
void close_controllers() {}
