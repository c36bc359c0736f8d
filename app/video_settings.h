#ifndef LNTF_APP_VIDEO_SETTINGS_H
#define LNTF_APP_VIDEO_SETTINGS_H

#include <string>

// The window and its render-layer groups from the video settings of the
// configuration, and the player's commands on them: window scale, gamma.
// Settings that are missing or do not check are replaced by their defaults
// and written back in the checked form.

// What apply_video_settings does with the settings.
enum Video_settings_mode {
	video_start_up = 0,   // read, store, write the file, make the game window
	video_apply = 1,      // read and resize the window
	video_fill_dialog = 2, // read into the video options dialog
	video_save = 3,       // store the given values
};

// The values are used only by video_save; the other modes read the
// configuration. fullscreen chooses where windowed settings live.
void apply_video_settings(bool fullscreen, int mode, int display_width = 0, int display_height = 0,
                          int game_width = 0, int game_height = 0, int scale = 0, int scaler = 0, int fill_mode = 0,
                          int fill_scaler = 0);

// The view of a group of UI render layers: its virtual size (0 x 0 follows
// the window), scaler, fill mode, fill scaler (registry indices) and which
// palette it shows (0 the window's own).
struct Ui_layer_settings {
	int width = 420;
	int height = 263;
	int scale_method = 0;
	int fill_mode = 2;
	int fill_scaler = 0;
	int palette_kind = 0;
};
using UI_layer_settings = Ui_layer_settings;

// 420 x 263, Point, Fit, Point, the window's own palette.
Ui_layer_settings default_ui_layer_settings();
// One record under the base key ("config/video/ui" or that + "/" + layer
// name), each missing or unknown value taken from the defaults; a size
// pair that is neither 0 x 0 nor both at least 1 reads as 420 x 263. The
// start and the UI options read the keys through this alone.
Ui_layer_settings load_layer_settings(const std::string& base, const Ui_layer_settings& defaults);

// The group's own keys under "config/video/ui/" + layer name (unless
// universal), checked against the universal record, set on the window, then
// written: every key without universal, the missing ones with it.
void apply_ui_layer_settings(bool universal, const Ui_layer_settings& universal_record, int group,
                             const std::string& layer_name);
// The six keys under the prefix, without writing the file; without
// overwrite only those missing. The only writer of these keys.
void save_layer_settings(const std::string& prefix, const Ui_layer_settings& record, bool overwrite = true);
// "disabled", "day" ... "many_lights" (exactly) as kinds 0 to 11; any other
// text gives the default.
int parse_palette_name(const std::string& text, int default_kind);
// The UI layer groups 1 to 8 with the names of their keys.
const char* ui_layer_name(int group);

// The window scale keys (cheats only) step the factor 1 to 8 round; the
// window follows only windowed, with the Point scaler, in map-edit mode.
extern int window_scale_step;
void scale_up();
void scale_down();
void set_window_scale(int factor);

// Gamma of all three colours up or down by 0.05 (never below 0.001), shown
// and stored.
void step_gamma(bool brighter);

#endif
