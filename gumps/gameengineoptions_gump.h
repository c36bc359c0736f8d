#ifndef LNTF_GUMPS_GAMEENGINEOPTIONS_GUMP_H
#define LNTF_GUMPS_GAMEENGINEOPTIONS_GUMP_H

#include "gumps/settings_frame.h"

#include <array>
#include <string>
#include <vector>

// How the game plays: automatic notes, gumps pausing the game, the other
// way of dropping, the frame rate, combat, enhancements and the cheats.
// Everything is read when the dialog is built and applied, live and in the
// configuration, by OK or the check mark.
class GameEngineOptions_gump : public Settings_dialog<14> {
public:
	// The slots, in paint and focus order.
	enum Slot : std::size_t {
		ok_slot = 0,
		help_slot,
		cancel_slot,
		first_row_slot, // rows 0 to 7 follow
		cheats_slot = first_row_slot + 8,
		feeding_slot,
		enhancements_slot,
	};
	static constexpr std::array<int, 8> frame_rates{2, 4, 5, 6, 8, 10, 15, 20};
	static constexpr int background_height = 177;
	static constexpr int button_row = 13;
	static constexpr int friend_mode_pause_label = 6420;

	GameEngineOptions_gump();

	void load_settings();
	void build_rows();
	// The feeding row comes and goes with the cheats row's choice.
	void update_feeding_row();
	// False when the file could not be written (the values still apply).
	bool save_settings();
	void close() override;
	void cancel() { done = true; }
	void help();

	// The row the feeding row sits on: below the last row shown.
	int get_row_count() const { return row_count; }
	int get_fps_choice() const { return fps_choice; }
	bool get_cheats() const { return cheats; }
	int get_feeding_mode() const { return feeding_mode; }

private:
	bool slot_shown(std::size_t) const override { return true; }
	void paint_labels() override;
	std::string row_label(int row) const;

	void set_autonotes(int i) { autonotes = i != 0; }
	void set_gumps_pause(int i) { gumps_pause = i != 0; }
	void set_alternate_drop(int i) { alternate_drop = i != 0; }
	void set_fps(int i) { fps_choice = i; }
	void set_show_hits(int i) { show_hits = i != 0; }
	void set_keypause(int i) { keypause_combat = i != 0; }
	void set_charm(int i) { hard_charm = i != 0; }
	void set_difficulty(int i) { difficulty_choice = i; }
	void set_enhancements(int i) { enhancements = i != 0; }
	void set_cheats(int i);
	void set_feeding(int i) { feeding_mode = i; }

	bool autonotes = false;
	bool gumps_pause = true;
	bool alternate_drop = false;
	int fps_choice = -1;
	std::vector<std::string> frame_rate_texts;
	int difficulty_choice = 3;
	bool show_hits = false;
	bool keypause_combat = false;
	bool hard_charm = false;
	bool cheats = false;
	int feeding_mode = 0;
	bool enhancements = false;
	int row_count = 0;
};

#endif
