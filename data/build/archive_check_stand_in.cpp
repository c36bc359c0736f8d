#include "app/engine_archives.h"

// The builder never starts the program; should the start-up ever reach this
// stand-in, it refuses as a failed check does.
bool check_engine_archives(bool) {
	return false;
}
