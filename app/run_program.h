#ifndef LNTF_APP_RUN_PROGRAM_H
#define LNTF_APP_RUN_PROGRAM_H

#include <cstdint>
#include <functional>

// The program-wide quit state: 0 keep running, 2 reload the game from the
// gamedat folder and go on; anything else ends the program.
extern int32_t quit_state;
// "config/debug/trace/combat", for the combat code.
extern bool combat_trace_flag;
// "config/disk/save_compression_level", 0 to 2 (1 unless set).
extern int32_t save_compression_level;

// The start-up driver: loads the configuration, applies the options that
// concern settings, sets the basic path aliases, checks the engine archives,
// runs Init and then the main loop until the program is to end, and shuts
// down in order. The exit code: 0, or 1 when the engine archives fail their
// check. program_path is where the data folder is also looked for.
int run_program(const char* program_path);

// The run loop: passes until quit_state leaves 0; a 2 hides the pointer,
// reloads, and starts over while it is still 2.
void run_game_loop(const std::function<void()>& pass, const std::function<void()>& reload);

#endif
