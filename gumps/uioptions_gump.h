#ifndef LNTF_GUMPS_UIOPTIONS_GUMP_H
#define LNTF_GUMPS_UIOPTIONS_GUMP_H

#include "app/video_settings.h"
#include "gumps/settings_frame.h"

#include <array>
#include <string>
#include <vector>

// The seven UI layers the dialog offers, in the order they are read,
// written, applied and listed.
struct Ui_layer_row {
	const char* key_name;
	int group;
	int label; // message number
};
extern const std::array<Ui_layer_row, 7> ui_layer_table;
// The layer's label; "" outside 0-6.
std::string ui_layer_label(int index);

// The palettes a layer group can show: 0 the window's own, 1-11 the game's.
struct Palette_kind_row {
	int value;
	const char* key_name;
	int label_id; // message number + 1024
};
extern const std::array<Palette_kind_row, 12> palette_kind_table;
std::vector<std::string> palette_kind_texts();

// The size, scaling, fill and palette of the UI layer groups, for all of
// them at once (universal) or one by one. Apply writes the configuration
// once and sets the window's groups; the dialog stays open.
class UIOptions_gump : public Settings_dialog<16> {
public:
	enum Slot : std::size_t {
		apply_slot = 0,
		help_slot,
		cancel_slot,
		size_slot,
		scaling_slot,
		fill_mode_slot,
		fill_scaler_slot,
		palette_slot,
		universal_slot,
		first_layer_slot, // seven follow
	};
	static constexpr int background_height = 191;
	static constexpr int button_row = 14;

	UIOptions_gump();

	void load_settings();
	void build_rows();
	// False when the file could not be written (the window has the values).
	bool apply();
	void edit_layer(int index);
	void close() override { done = true; }
	void help();

	bool get_universal() const { return universal; }
	const Ui_layer_settings& get_universal_settings() const { return universal_settings; }
	const Ui_layer_settings& get_layer_settings(int i) const { return layer_settings[static_cast<size_t>(i)]; }
	// A layer dialog about to run, for the test's hand on it.
	static inline void (*layer_dialog_hook)(Modal_gump& layer_dialog) = nullptr;

private:
	void paint_labels() override;
	void on_apply();
	void set_universal(int i);

	Ui_layer_settings universal_settings;
	std::array<Ui_layer_settings, 7> layer_settings{};
	bool universal = true;
};

// One layer's own settings; OK hands them to the owning dialog's record.
class UIOptionsLayerSettings_gump : public Settings_dialog<8> {
public:
	enum Slot : std::size_t {
		ok_slot = 0,
		help_slot,
		cancel_slot,
		size_slot,
		scaling_slot,
		fill_mode_slot,
		fill_scaler_slot,
		palette_slot,
	};
	static constexpr int background_height = 101;
	static constexpr int button_row = 7;

	UIOptionsLayerSettings_gump(int layer, Ui_layer_settings* edited);

	void ok();
	void close() override { done = true; }
	void help();
	const Ui_layer_settings& get_working_settings() const { return working_settings; }

private:
	void paint_labels() override;

	std::string layer_title;
	Ui_layer_settings working_settings;
	Ui_layer_settings* edited_settings;
};

#endif
