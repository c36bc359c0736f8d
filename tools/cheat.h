#ifndef LNTF_TOOLS_CHEAT_H
#define LNTF_TOOLS_CHEAT_H

#include "audio/sound_tester.h"
#include "objs/game_object.h"

#include <cstdint>
#include <memory>
#include <utility>

class World_chunk;
#include <vector>

class Actor;
class CheatScreen;
class Shape_browser;
class World_chunk;

// What the cheat commands and the map-edit mode share; one program-wide
// object. Other subsystems read the flags directly.
class Cheat_state {
public:
	Cheat_state();
	~Cheat_state();
	Cheat_state(const Cheat_state&) = delete;
	Cheat_state& operator=(const Cheat_state&) = delete;
	// A fresh state moved in puts every setting back to its start.
	Cheat_state(Cheat_state&&) noexcept;
	Cheat_state& operator=(Cheat_state&&) noexcept;

	// The shape browser, the sound tester's choices and the cheat screen:
	// made by init and kept for the program's life.
	std::unique_ptr<Shape_browser> browser;
	std::unique_ptr<Sound_tester> sound_tester;
	std::unique_ptr<CheatScreen> cheat_screen;

	// The health of the Avatar and the party never falls.
	bool god_mode = false;
	// Spells cast at no circle cost and without reagents.
	bool wizard_mode = false;
	// Switched only by launch_map_editor. While on, only the Avatar's and
	// run-while-paused timers run, and the clock stops.
	bool map_edit_mode = false;
	// Map-edit overlays and tools: the tile grid (painted in map-edit mode
	// only), what a left click does (0 play, 1 paint the paint shape, 2 paint
	// the paint chunk, 3 select and send, 4 select chunks, 5 select), the
	// lift the painting and the grid work at, and what is painted (a
	// negative shape or chunk is none).
	bool tile_grid = false;
	uint32_t edit_mode = 0;
	int edit_lift = 0;
	int paint_shape = 0;
	int paint_frame = 0;
	int paint_chunk = 0;
	// The editor's selection, in the order of selecting (an object may be
	// in it twice). Entries are weak: an object that left the world meanwhile
	// is skipped and dropped by every operation.
	std::vector<Game_object_weak> selected;
	// Objects cut or copied, outside the world, in clipboard order; each with
	// the world position it had when it was cut or copied.
	struct Clip {
		Game_object_shared obj;
		Tile_pos pos;
	};
	std::vector<Clip> clipboard;
	// Counts as infravision for the palette choice.
	bool infravision = false;
	// Locked containers and other actors' packs open.
	bool pick_pocket = false;
	// Clicked actors are grabbed for the cheat screen.
	bool grab_actor = true;
	// Clicked actors show their NPC numbers.
	bool npc_numbers = false;
	// Objects move without the usual limits: containers skip the burning
	// and volume rules.
	bool hack_mover = false;
	bool enabled = false; // cheats on
	// The rectangle of the selected chunks (chunk coordinates 0-191); the
	// chunks carry their own marks. (192, -1, 192, -1) is none.
	int chunk_min_x = 192;
	int chunk_max_x = -1;
	int chunk_min_y = 192;
	int chunk_max_y = -1;
	// 0 the party eats as usual, 1 it feeds itself, 2 it never hungers.
	int feeding_mode = 0;

	// Reads "config/gameplay/cheat" (on only for the exact text "yes") and
	// "config/gameplay/feeding".
	void load_settings();
	// Once the game is set up: makes the owned objects (kept from an earlier
	// call); says "Cheats enabled." when they are.
	void init();
	// Saved at once unless the caller writes the file itself (a dialog's
	// one write of all its keys); a Friend Mode guest can change neither.
	void set_enabled(bool on, bool write_back = true);
	void set_feeding_mode(int mode, bool write_back);
	// A guest about to load the host's world: leaves map-edit mode and turns
	// every cheat switch off.
	void disable_all();
	// While cheats are on, switches map-edit mode over.
	void launch_map_editor();

	// The switches: while cheats are on, each flips its flag and says so.
	void toggle_god_mode();
	void toggle_wizard_mode();
	void toggle_infravision();
	void toggle_pick_pocket();
	void toggle_hack_mover();
	void toggle_grab_actor();
	void toggle_npc_numbers();
	// Eggs shown on the map; egg areas from none through all and each kind.
	void toggle_eggs();
	void cycle_egg_areas();
	// The Avatar's looks.
	void change_gender();
	void toggle_petra();
	void toggle_naked();
	void change_skin();
	// Map-edit settings.
	void toggle_tile_grid();
	void set_edit_mode(uint32_t mode);
	void set_edit_lift(int lift);
	void set_paint_shape_frame(int shape, int frame);
	// The owned tools.
	void open_shape_browser();
	bool get_browsed_shape(int& shape, int& frame) const;
	void open_sound_tester();
	void open_cheat_screen();
	void set_grabbed_actor(Actor* actor);

	// One-shot actions.
	void heal_party();
	void party_increase_level();
	void set_skip_lift(int lift);
	void decrement_skip_lift();
	void next_time_period();
	void teleport_to_cursor();
	void map_teleport();
	void teleport_next_map();
	void create_last_browsed_item();

	// The selection.
	bool is_selected(const Game_object* obj) const;
	// Its first live member (null when none).
	Game_object* first_selected() const;
	void append_selected(Game_object* obj);
	void toggle_selected(Game_object* obj);
	void clear_selected();
	void send_selection_status() const;
	void cycle_selected_frames(int step);
	void rotate_selected_frames();
	void delete_object_under_cursor();
	void delete_selected();
	void move_selected(int dx, int dy, int dz);
	void move_selected_objects(int dx, int dy, int dz);
	void move_selected_chunks(int dx, int dy);
	void move_chunk(World_chunk* chunk, int dx, int dy);
	void clear_chunk_selection();
	// copy false: a cut.
	void cut_or_copy_selected(bool copy);
	void paste_at_click();
	// At a game-window point.
	void paste_at(int x, int y);

private:
	// The live members, dropping the entries whose objects left the world.
	std::vector<Game_object_shared> live_selected();
};

// Marks the chunk selected and widens the rectangle of the selected chunks.
void widen_chunk_bounds(World_chunk* chunk);

extern Cheat_state cheat;

#endif
