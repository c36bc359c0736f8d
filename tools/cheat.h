#ifndef LNTF_TOOLS_CHEAT_H
#define LNTF_TOOLS_CHEAT_H

// The cheat switches and the map-edit state the rest of the engine reads.
// They are plain fields: other subsystems read them directly.
class Cheat_state {
public:
	// Only the Avatar's and run-while-paused timers run, and the clock stops.
	bool map_edit_mode = false;
	// Counts as infravision for the palette choice.
	bool infravision = false;
};

extern Cheat_state cheat;

#endif
