#ifndef LNTF_GUMPS_INPUTOPTIONS_GUMP_H
#define LNTF_GUMPS_INPUTOPTIONS_GUMP_H

#include "gumps/settings_frame.h"

#include <array>

// Mouse, keyboard and touch input: how gumps close, right-click path
// finding, mouse scrolling, the middle button, the fast mouse, the touch
// item menu, d-pad and path finding, and WASD walking; and a button that
// shows the controls. Read when built, applied by OK or the check mark.
class InputOptions_gump : public Settings_dialog<14> {
public:
	enum Slot : std::size_t { ok_slot = 0, help_slot, cancel_slot, controls_slot, first_row_slot };
	static constexpr int row_count = 10;
	static constexpr int background_height = 163;
	static constexpr int button_row = 12;
	static constexpr int controls_row = 10;
	static constexpr int controls_text = 6273;

	// The rows, in order.
	enum Row : int {
		double_click_row = 0,
		right_click_row,
		right_pathfind_row,
		scroll_row,
		mouse3rd_row,
		fastmouse_row,
		item_menu_row,
		dpad_row,
		touch_pathfind_row,
		wasd_row,
	};

	InputOptions_gump();

	void load_settings();
	void build_rows();
	// False when the file could not be written (the values still apply).
	bool save_settings();
	void close() override;
	void cancel() { done = true; }
	void help();
	void show_controls();

	int get_value(int row) const { return values[static_cast<size_t>(row)]; }

private:
	void paint_labels() override;
	void set_value(int row, int value) { values[static_cast<size_t>(row)] = value; }
	template <int R> void set_row(int value) { set_value(R, value); }

	std::array<int, row_count> values{};
};

#endif
