#include "app/crash_handler.h"

// Crashes end the program with the system's own report for now.
void install_crash_handler() {}
