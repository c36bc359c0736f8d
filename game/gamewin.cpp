#include "game/gamewin.h"

bool gameplay_enhancements = false;
