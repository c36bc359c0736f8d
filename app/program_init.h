#ifndef LNTF_APP_PROGRAM_INIT_H
#define LNTF_APP_PROGRAM_INIT_H

// Between the configuration and the run loop: prepares the game to play. The
// command-line modes that play no game (--installdata, --verify-files) end
// the process from here with their result as the exit code.
void init_program();

#endif
