#ifndef LNTF_APP_TARGETING_SETTINGS_H
#define LNTF_APP_TARGETING_SETTINGS_H

#include <string>

// The switches of keyboard targeting and of container gumps, as the game
// runs with them; loaded at start-up and saved by the targeting options.
extern bool keyboard_targeting;     // the master switch
extern bool target_range_circle;    // kept and written back only
extern bool target_party;           // party members may become targets
extern bool target_loot;            // target cycling, object category 1
extern bool target_decor;           // 2
extern bool target_furniture;       // 3
extern bool target_doors_and_lamps; // 4
extern bool target_levers;          // 5
extern bool target_signs;           // 6
extern bool smart_placement;        // container gumps arrange what they show
extern bool sort_key;               // the container sort hotkey

// Reads the eleven keys (missing ones take their defaults; nothing is
// written) and copies the sort key to the gumps' copy.
void load_targeting_settings();
// Writes all eleven as "yes"/"no" and the file once; false when the file
// could not be written.
bool save_targeting_settings();

// Whether the system has Ctrl+Space: "config/friend/ctrl_space_taken" is
// exactly "yes", read once and kept for the program's life.
bool ctrl_space_taken();
// The Friend Mode code that finds the key taken records it here: the
// setting and the kept answer together.
void set_ctrl_space_taken(bool taken);
// The menu key as hints name it: "Alt+Space" while a game controller is
// in use, else "U" when Ctrl+Space is taken, else "Ctrl+Space".
std::string menu_key_label();
// The chat key as hints name it (the same key).
std::string chat_key_label();

#endif
