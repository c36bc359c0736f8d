#ifndef LNTF_GAME_EMERGENCY_SAVE_H
#define LNTF_GAME_EMERGENCY_SAVE_H

class Game_window;

// Saves the current game under the first free save number, named "Crash
// Save" unless a name is given; for the program's last moments after a fatal
// error.
void write_emergency_save(Game_window& gwin, const char* name = nullptr);

#endif
