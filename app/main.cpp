#include "files/sdlrwops_stream.h"
#include "files/utils.h"

// The program entry. Start-up, the main loop and the command line come with
// the start-up work; until then the program only links the engine.
int main() {
	// Before anything is opened: files that standard streams cannot open are
	// tried once more through SDL.
	istream_factory = entry_istream_factory;
	ostream_factory = entry_ostream_factory;
	return 0;
}
