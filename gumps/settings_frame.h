#ifndef LNTF_GUMPS_SETTINGS_FRAME_H
#define LNTF_GUMPS_SETTINGS_FRAME_H

// The top of row i (from 0) of a settings dialog, relative to the gump.
// Rows are 12 pixels apart up to the thirteenth and 14 apart after it; the
// game menu's rows and most dialogs' bottom button row follow the same rule.
constexpr int settings_row_y(int i) {
	return i <= 12 ? 12 * i + 5 : 14 * i - 19;
}

#endif
