#include "game/relight.h"

namespace {
int suspended = 0;
} // namespace

namespace Relight {
void suspend() {
	++suspended;
}

void resume() {
	--suspended;
}

int suspension_count() {
	return suspended;
}
} // namespace Relight
