#include "app/main_loop.h"

uint32_t main_loop_ticks = 0;
