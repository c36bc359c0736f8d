#ifndef LNTF_TOOLS_CHEAT_H
#define LNTF_TOOLS_CHEAT_H

#include "audio/sound_tester.h"
#include "objs/game_object.h"

#include <memory>
#include <utility>

class World_chunk;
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

	// The Avatar's look in Serpent Isle: undressed, and Petra's body.
	bool naked = false;
	bool petra = false;

	// The cheat keys' switches: each turns its flag over.
	void toggle_god_mode() { god_mode = !god_mode; }
	void toggle_infravision() { infravision = !infravision; }
	void toggle_hack_mover() { hack_mover = !hack_mover; }
	void toggle_wizard_mode() { wizard_mode = !wizard_mode; }
	void toggle_pick_pocket() { pick_pocket = !pick_pocket; }
	void toggle_npc_numbers() { npc_numbers = !npc_numbers; }
	void toggle_grab_actor() { grab_actor = !grab_actor; }
	void toggle_naked() { naked = !naked; }
	void toggle_petra() { petra = !petra; }
	// Eggs shown on the map; egg areas from none to all and back.
	void toggle_eggs();
	void cycle_egg_areas();

	// The cheat commands whose tools (the map and shape browsers, the cheat
	// screen, the teleports, the editor's selection work) are still to come:
	// each only notes that it was asked, by its name, in called_operations.
	void map_teleport() { note("map_teleport"); }
	void teleport_to_cursor() { note("teleport_to_cursor"); }
	void teleport_next_map() { note("teleport_next_map"); }
	void next_time_period() { note("next_time_period"); }
	void heal_party() { note("heal_party"); }
	void party_increase_level() { note("party_increase_level"); }
	void open_cheat_screen() { note("open_cheat_screen"); }
	void change_skin() { note("change_skin"); }
	void change_gender() { note("change_gender"); }
	void open_shape_browser() { note("open_shape_browser"); }
	void create_last_browsed_item() { note("create_last_browsed_item"); }
	void delete_object_under_cursor() { note("delete_object_under_cursor"); }
	void cut_or_copy_selected(bool cut) { note(cut ? "cut_selected" : "copy_selected"); }
	void paste_at_click() { note("paste_at_click"); }
	void delete_selected() { note("delete_selected"); }
	void move_selected(int dx, int dy, int dz) {
		static_cast<void>(dx);
		static_cast<void>(dy);
		static_cast<void>(dz);
		note("move_selected");
	}
	void cycle_selected_frames(int step) {
		static_cast<void>(step);
		note("cycle_selected_frames");
	}
	void rotate_selected_frames() { note("rotate_selected_frames"); }
	std::vector<const char*> called_operations;

	// The shape and frame chosen in the map editor for painting (-1: none).
	int edit_shape = -1;
	int edit_frame = 0;
	// The chunks selected by mouse in map-edit mode and the chunk-grid box
	// around them (empty while none is), by chunk column and row: chunks
	// leave memory and come back, the list stays.
	std::vector<std::pair<int, int>> selected_chunks;
	int chunk_box_x0 = 0, chunk_box_y0 = 0, chunk_box_x1 = -1, chunk_box_y1 = -1;
	// Marks the chunk selected and grows the box; a chunk is listed once.
	void add_chunk_selection(World_chunk* chunk);
	// Forgets the selection (the marks of the chunks in memory too).
	void clear_chunk_selection();

private:
	void note(const char* operation) { called_operations.push_back(operation); }
};

extern Cheat_state cheat;

#endif
