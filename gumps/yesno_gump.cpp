#include "gumps/yesno_gump.h"

// There is no gump framework yet to show the box in: the question goes
// unanswered, which counts as no, so nothing is done on the player's behalf.
bool Yesno_gump::ask(const char*, Paintable*, const char*) {
	return false;
}
