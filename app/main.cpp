#define SDL_MAIN_HANDLED
#include "app/program_entry.h"

#include <SDL3/SDL_main.h>

// SDL fills in the command line itself only where the system does not hand
// it to main; here it is passed on as the system gave it.
int main(int argc, char* argv[]) {
	return SDL_RunApp(argc, argv, SDL_main, nullptr);
}
