#include "input/hint_line.h"

Hint_line& hint_line() {
	static Hint_line line;
	return line;
}

void update_gump_close_hint() {}
void update_pointer_hint() {}
