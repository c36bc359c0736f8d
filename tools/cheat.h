#ifndef LNTF_TOOLS_CHEAT_H
#define LNTF_TOOLS_CHEAT_H

#include "audio/sound_tester.h"
#include "objs/game_object.h"

#include <memory>
#include <vector>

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
	// The health of the Avatar and the party never falls.
	bool god_mode = false;
	// 0 the party eats as usual, 1 it feeds itself, 2 it never hungers.
	int feeding_mode = 0;
	// Objects move without the usual limits: containers skip the burning
	// and volume rules.
	bool hack_mover = false;
	// Clicked actors show their NPC numbers; a clicked actor is grabbed for
	// the cheat screen.
	bool npc_numbers = false;
	bool grab_actor = false;
	Game_object_weak grabbed_actor;
	// The chunk pattern chosen in the map editor; -1 while none is.
	int selected_pattern = -1;

	// Map-edit overlays: the tile grid, the editor's edit mode (4 chunk
	// selection) and edit lift, the objects selected in the editor, and the
	// painted roof level the roof keys step.
	bool tile_grid = false;
	int edit_mode = 0;
	int edit_lift = 0;
	std::vector<Game_object_weak> selected;
	// The editor's selection: emptied, grown at its end (an object at most
	// once), an object put in or taken out, and its first live member (null
	// when none).
	void clear_selected() { selected.clear(); }
	void append_selected(Game_object* obj);
	void toggle_selected(Game_object* obj);
	bool is_selected(const Game_object* obj) const;
	Game_object* first_selected() const;
	void set_skip_lift(int lift);
	void decrement_skip_lift();

	// Reads "config/gameplay/cheat": cheats are on only for the exact text "yes".
	void load_settings();
	// Once the game is set up: makes the sound tester's record (kept from
	// an earlier call); says "Cheats enabled." when they are.
	void init();
	// While cheats are on, switches map-edit mode over.
	void launch_map_editor();

	// The sound tester's choices, made by init and kept for the program's
	// life.
	std::unique_ptr<Sound_tester> sound_tester;
	// While cheats are on, runs the sound tester, then repaints the window.
	void open_sound_tester();
};

extern Cheat_state cheat;

#endif
