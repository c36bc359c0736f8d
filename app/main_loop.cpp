#include "app/main_loop.h"

#include "app/run_program.h"

uint32_t main_loop_ticks = 0;

// Without a game to play there is nothing to run: the first pass ends the
// program in order.
void main_loop_pass(bool) {
	quit_state = 1;
}
