#ifndef LNTF_APP_PROGRAM_ENTRY_H
#define LNTF_APP_PROGRAM_ENTRY_H

#include <string>
#include <vector>

class orvan_exception;
class quit_exception;

// Every argument the program was started with, its own path first (made
// absolute when it was given with a '/').
extern std::vector<std::string> saved_arguments;
// The player confirmed a restart: the program starts again as it ends.
extern bool relaunch_pending;

// The program's entry behind SDL: parses and checks the command line, sets up
// the home folders and the console, answers --help and --version, and
// otherwise runs the program. The exit code: 1 for --help and refused
// options, 0 for --version, else the start-up driver's result or that of the
// handler that caught what ended it.
extern "C" int SDL_main(int argc, char* argv[]);

// The outermost handlers. An orderly quit frees what the game had made and
// shuts SDL down; the exit code is the exception's own (0 for a quit, not 0
// for a fatal error).
int handle_quit_exception(const quit_exception& e);
// Reports a file or data error, checks the data files and makes an emergency
// save when a game runs; the exit code is the error number it saved, or 1
// when that is 0, so that the failure is never taken for success.
int handle_orvan_exception(const orvan_exception& e);

// Starts the program again with relaunch_arguments of saved_arguments, after
// closing the co-op session, the controllers and SDL; does not wait for it.
void relaunch_program();

#endif
