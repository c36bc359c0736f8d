#include "tools/cheat.h"

Cheat_state cheat;
