#ifndef LNTF_TOOLS_CHEAT_H
#define LNTF_TOOLS_CHEAT_H

// What the cheat commands and the map-edit mode share; one program-wide
// object. Other subsystems read the flags directly.
class Cheat_state {
public:
	bool map_edit_mode = false; // switched only by launch_map_editor
	bool enabled = false;       // cheats on

	// Reads "config/gameplay/cheat": cheats are on only for the exact text "yes".
	void load_settings();
	// Once the game is set up; says "Cheats enabled." when they are.
	void init();
	// While cheats are on, switches map-edit mode over.
	void launch_map_editor();
};

extern Cheat_state cheat;

#endif
