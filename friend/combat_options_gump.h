#ifndef LNTF_FRIEND_COMBAT_OPTIONS_GUMP_H
#define LNTF_FRIEND_COMBAT_OPTIONS_GUMP_H

#include "gumps/settings_frame.h"

#include <array>

// The six combat options, switched on or off and saved (OK) or left as
// they were (Cancel). A guest sees and saves only the walking pace: the
// other options act on its host.
class Combat_options_gump : public Settings_dialog<8> {
public:
	static constexpr int rows = 6;
	static constexpr int first_label = 3088;
	static constexpr int guest_note = 3094;

	Combat_options_gump();
	// OK: the switches take the rows and are saved.
	void close() override;
	// Cancel: nothing is applied.
	void cancel();
	// A row's value (0 off, 1 on), as its toggle set it.
	int row_value(int row) const { return values[static_cast<size_t>(row)]; }
	void set_row(int row, int value);

private:
	bool slot_shown(std::size_t i) const override;
	void paint_labels() override;
	void set_orders(int v) { set_row(0, v); }
	void set_enemy_tactics(int v) { set_row(1, v); }
	void set_positional_damage(int v) { set_row(2, v); }
	void set_friendly_fire(int v) { set_row(3, v); }
	void set_shield_blocking(int v) { set_row(4, v); }
	void set_walk_pace(int v) { set_row(5, v); }

	std::array<int, rows> values{};
};

// Writes the switches to config/friend/combat/ (a guest only walk_pace) and
// saves the file.
void write_combat_options();

#endif
