#ifndef LNTF_TOOLS_CHEAT_H
#define LNTF_TOOLS_CHEAT_H

// What the cheat commands and the map-edit mode share; one program-wide
// object. Other subsystems read the flags directly.
class Cheat_state {
public:
	// Switched only by launch_map_editor. While on, only the Avatar's and
	// run-while-paused timers run, and the clock stops.
	bool map_edit_mode = false;
	bool enabled = false;       // cheats on
	// Counts as infravision for the palette choice.
	bool infravision = false;
	// Spells cast at no circle cost and without reagents.
	bool wizard_mode = false;
	// Locked containers open.
	bool pick_pocket = false;
	// Objects move without the usual limits: containers skip the burning
	// and volume rules.
	bool hack_mover = false;
	// The chunk pattern chosen in the map editor; -1 while none is.
	int selected_pattern = -1;

	// Reads "config/gameplay/cheat": cheats are on only for the exact text "yes".
	void load_settings();
	// Once the game is set up; says "Cheats enabled." when they are.
	void init();
	// While cheats are on, switches map-edit mode over.
	void launch_map_editor();
};

extern Cheat_state cheat;

#endif
