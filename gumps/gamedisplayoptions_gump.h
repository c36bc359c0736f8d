#ifndef LNTF_GUMPS_GAMEDISPLAYOPTIONS_GUMP_H
#define LNTF_GUMPS_GAMEDISPLAYOPTIONS_GUMP_H

#include "gumps/settings_frame.h"

#include <array>
#include <string>
#include <vector>

// The display of play: the portrait bar, the shortcut bar and its outline,
// the texts' background, smooth scrolling and walking, the splash and
// intros, the Black Gate paperdolls, language, fonts, health bars, shields
// and the corner minimap. Read when built; OK or the check mark writes and
// applies everything, Cancel and Escape nothing.
class GameDisplayOptions_gump : public Settings_dialog<21> {
public:
	enum Slot : std::size_t {
		ok_slot = 0,
		help_slot,
		cancel_slot,
		first_row_slot, // rows 0-7 are slots 3-10
		skip_intro_slot = 11,
		extended_intro_slot = 12,
		paperdolls_slot = 13,
		language_slot = 15,
		fonts_slot,
		health_bars_slot,
		shields_slot,
		minimap_slot,
		minimap_size_slot,
	};
	static constexpr int background_height = 219;
	static constexpr int button_row = 16;
	// The key words of the outline colours, by index; start-up reads them.
	static constexpr std::array<const char*, 8> outline_color_words{"black", "green",  "white", "yellow",
	                                                                 "blue",  "red",    "purple", "no"};

	GameDisplayOptions_gump();

	void load_settings();
	void build_rows();
	void update_minimap_size_row();
	// False when the file could not be written (the values apply).
	bool apply();
	void close() override;
	void cancel() { done = true; }
	void help();

	int get_minimap_row() const { return minimap_row; }
	int get_facestats() const { return facestats; }
	int get_language() const { return language; }
	int get_fonts() const { return fonts; }
	int get_smooth_scrolling() const { return smooth_scrolling; }
	// Where the bottom buttons lie: one row lower while the minimap-size
	// row would take theirs.
	int get_button_row() const { return buttons_row; }

private:
	struct Row_place {
		std::size_t slot;
		int row;
		int label;
	};
	void paint_labels() override;
	void place_buttons(int row);
	bool paperdolls_offered() const;

	void set_facestats(int i) { facestats = i; }
	void set_shortcutbar(int i) { use_shortcutbar = i; }
	void set_outline(int i) { use_outline_color = i; }
	void set_hide_missing(int i) { hide_missing_items = i != 0; }
	void set_textbackground(int i) { textbackground = i; }
	void set_smooth_scrolling(int i) { smooth_scrolling = i; }
	void set_smooth_walking(int i) { smooth_walking = i; }
	void set_skip_splash(int i) { skip_splash = i != 0; }
	void set_skip_intro(int i) { skip_intro = i != 0; }
	void set_extended_intro(int i) { extended_intro = i != 0; }
	void set_paperdolls(int i) { bg_paperdolls = i; }
	void set_language(int i) { language = i; }
	void set_fonts(int i) { fonts = i; }
	void set_health_bars(int i) { health_bars = i; }
	void set_shields(int i) { show_shields = i; }
	void set_minimap(int i);
	void set_minimap_size(int i) { minimap_size = i; }

	std::vector<std::string> outline_color_choices;
	std::vector<Row_place> rows_shown;
	int facestats = 0;
	int use_shortcutbar = 0;
	int use_outline_color = 0;
	bool hide_missing_items = false;
	int textbackground = 0;
	int smooth_scrolling = 0;
	int smooth_walking = 0;
	bool skip_intro = false;
	bool extended_intro = false;
	bool skip_splash = false;
	int bg_paperdolls = 0;
	int language = 0;
	int fonts = 0;
	int health_bars = 0;
	int show_shields = 0;
	int minimap = 0;
	int minimap_size = 0;
	int minimap_row = 0;
	int buttons_row = button_row;
};

#endif
