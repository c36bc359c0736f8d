#ifndef LNTF_GUMPS_GAMEMENU_GUMP_H
#define LNTF_GUMPS_GAMEMENU_GUMP_H

#include "gumps/settings_frame.h"

#include <cstddef>
#include <vector>

// The game menu: a column of buttons leading to saving and loading, every
// settings dialog, the update check, restart and quit. Which entries it
// offers depends on whether a game is loaded, the co-op role and the update
// checker, all read again at each build.
class Gamemenu_gump : public Settings_dialog<16> {
public:
	enum Entry : std::size_t {
		save_load = 0,
		video,
		ui,
		audio,
		display,
		engine,
		lighting,
		input,
		targeting,
		class_options,
		combat_options,
		controller,
		coop,
		updates,
		restart,
		quit,
	};
	static constexpr int button_width = 108;
	static constexpr int button_height = 11;
	static constexpr int restart_question = 5640;

	Gamemenu_gump();
	// Makes the menu, runs it modally and destroys it.
	static void run_menu();

	// Empties the slots and lays the menu out anew.
	void build_buttons();
	void close() override { done = true; }

	// The entries' actions.
	void save_load_menu();
	void video_options();
	void ui_options();
	void audio_options();
	void display_options();
	void engine_options();
	void lighting_options();
	void input_options();
	void targeting_options();
	void class_options_menu();
	void combat_options_menu();
	void controller_options();
	void coop_options();
	void check_updates();
	void restart_game();
	void quit_game();

	// What decides which entries the menu offers.
	struct Menu_state {
		bool game_loaded = true; // not in the start menu
		bool guest = false;      // a Friend Mode guest
		bool updates = false;    // the update checker is active
	};
	static Menu_state current_state();
	// The entries offered in that state, top to bottom.
	static std::vector<std::size_t> entries_shown(const Menu_state& state);
	static int entry_text(std::size_t entry);

	// Menus made so far, for the callers' tests.
	static int get_runs() { return runs; }

private:
	static inline int runs = 0;
};

#endif
