/*
 * Turns the video keys of the configuration into checked values and passes them to the game
 * window, its UI layer groups or the options dialog. apply_video_settings picks the key prefix,
 * takes the values from the configuration or its caller, stores them where the mode asks for it
 * and then acts. The UI layers come after the window is made or resized, since their views are set
 * on it. The scale and gamma commands change the running window directly.
 */
#include "app/video_settings.h"

#include "conf/config_store.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/videooptions_gump.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "tools/cheat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

int window_scale_step = 1;

namespace {
constexpr int gamma_text = 835;
// The largest side of a surface the renderer is asked to hold; a size or a
// scale beyond it comes from a hand-edited file and would stop the start.
constexpr int largest_side = 16384;

constexpr int default_game_width = 320;
constexpr int default_game_height = 200;
constexpr int default_scale = 2;
constexpr int default_ui_width = 420;
constexpr int default_ui_height = 263;

// The position is the palette kind that is read and stored, so the order is fixed: "dusk" is 2,
// "many_lights" is 11.
const char* const palette_names[] = {"disabled", "day",    "dusk",      "invisible", "overcast",     "fog",
                                     "spell",    "candle", "red",       "lightning", "single_light", "many_lights"};
constexpr int palette_kinds = 12;

// A group number is one more than its index here. The names are part of the configuration keys, so
// a changed name would lose that layer's stored settings.
const char* const ui_layers[] = {"conversations", "mouse_pointer", "gumps",       "hud_gumps",
                                 "text_gumps",    "modal_gumps",   "display_map", "text_effects"};

// video_save fills this by position from its arguments, so the members must stay in this order.
struct Video_values {
	int display_width = 0;
	int display_height = 0;
	int game_width = default_game_width;
	int game_height = default_game_height;
	int scale = default_scale;
	int scaler = 0;
	int fill_mode = 2;
	int fill_scaler = 0;
};

bool share_video_settings() {
	bool share = true;
	config->get_bool("config/video/share_video_settings", share, true);
	return share;
}

// Fullscreen uses the plain prefix whatever the sharing says; only windowed mode with sharing
// turned off has keys of its own. A missing sharing key counts as shared.
std::string video_prefix(bool fullscreen) {
	return !fullscreen && !share_video_settings() ? "config/video/window" : "config/video";
}

int read_int(const std::string& key, int fallback) {
	int32_t value = fallback;
	config->get_int(key, value, fallback);
	return value;
}

std::string read_text(const std::string& key, const std::string& fallback) {
	std::string text;
	config->get_string(key, text, fallback);
	return text;
}

bool side_fits(int side) {
	return side >= 1 && side <= largest_side;
}

// The size of the display the window opens on, when it tells one that a
// window can have; otherwise the given size.
std::pair<int, int> own_display_size(int width, int height) {
	Image_window::probe_display_modes();
	const SDL_DisplayMode& desktop = Image_window::display_data().desktop_mode;
	if (side_fits(desktop.w) && side_fits(desktop.h)) {
		return {desktop.w, desktop.h};
	}
	return {width, height};
}

// A display size no window can have (a side below 1 or past the largest)
// gives way to the display's own.
void check_display_size(int& width, int& height, int default_width, int default_height) {
	// One bad side replaces both, so that the pair comes from one source: 0 x 768 becomes the
	// desktop's size, or the defaults if that does not fit either.
	if (!side_fits(width) || !side_fits(height)) {
		std::tie(width, height) = own_display_size(default_width, default_height);
	}
}

std::string scaler_name(int index) {
	const Scaler_entry* entry = Scaler_registry::entry(index);
	return entry != nullptr ? entry->name : "point";
}

// A fill mode that has no text is stored as "Fit".
std::string fill_mode_text(int fill_mode) {
	std::string text;
	if (!Image_window::fill_mode_to_text(fill_mode, text)) {
		text = "Fit";
	}
	return text;
}

// Fixed-factor scalers enlarge by their own factor; the ones that take any
// factor keep the configured scale.
int scale_of_scaler(int scaler, int scale) {
	if (scaler == Scalers::hq3x || scaler == Scalers::xbr_3x) {
		return 3;
	}
	if (scaler == Scalers::hq4x || scaler == Scalers::xbr_4x) {
		return 4;
	}
	if (scaler == Scalers::point || scaler == Scalers::interlaced || scaler == Scalers::bilinear ||
	    scaler == Scalers::sdl_scaler) {
		return scale;
	}
	return 2;
}

// The order of the steps matters: the game size bounds the scale, the scaler can replace the
// scale, and the scale gives the default display size.
Video_values read_video_settings(const std::string& prefix, bool start_up) {
	Video_values v;
	// Serves only to work out a default display size. At scale 2 it gives 640 x 480, which is
	// raised to 1024 x 768; at scale 4 it gives 1280 x 960, which stands.
	int base_width = 320;
	int base_height = 240;
	if (start_up) {
		// Files of older versions kept the base size here; it is read once.
		if (config->has_key("config/video/width")) {
			base_width = read_int("config/video/width", base_width);
			config->remove_key("config/video/width", false);
		}
		if (config->has_key("config/video/height")) {
			base_height = read_int("config/video/height", base_height);
			config->remove_key("config/video/height", false);
		}
	}
	v.scaler = Scaler_registry::index_of(read_text(prefix + "/scale_method", "point").c_str());
	// The SDL scaler is turned away here but accepted as a fill scaler below. An unknown name has
	// a negative index and becomes Point too.
	if (v.scaler < 0 || v.scaler == Scalers::sdl_scaler) {
		v.scaler = Scalers::point;
	}
	v.game_width = read_int(prefix + "/game/width", default_game_width);
	v.game_height = read_int(prefix + "/game/height", default_game_height);
	if (!side_fits(v.game_width) || !side_fits(v.game_height)) {
		v.game_width = default_game_width;
		v.game_height = default_game_height;
	}
	// The largest scale at which the game view stays within the renderer's
	// bound; the default scale too must be checked against it.
	const int fitting_scale = std::max(1, largest_side / std::max(v.game_width, v.game_height));
	v.scale = read_int(prefix + "/scale", default_scale);
	// For 320 x 200 the fitting scale is 16384 / 320 = 51, so a configured 60 falls back to 2.
	// With a side of 10000 it is 1, and the default is cut to 1 as well.
	if (v.scale < 1 || v.scale > fitting_scale) {
		v.scale = std::min(default_scale, fitting_scale);
	}
	// With 6000 as the larger side only a scale up to 2 fits, so a tripling scaler is replaced
	// while a configured scale of 1 or 2 is kept.
	if (scale_of_scaler(v.scaler, v.scale) > fitting_scale) {
		// A scaler of a fixed factor that the view cannot take gives way to
		// Point at the scale that fits.
		v.scaler = Scalers::point;
	}
	v.scale = scale_of_scaler(v.scaler, v.scale);
	const int default_display_width = std::max(1024, base_width * v.scale);
	const int default_display_height = std::max(768, base_height * v.scale);
	v.display_width = read_int(prefix + "/display/width", default_display_width);
	v.display_height = read_int(prefix + "/display/height", default_display_height);
	check_display_size(v.display_width, v.display_height, default_display_width, default_display_height);
	v.fill_mode = Image_window::text_to_fill_mode(read_text(prefix + "/fill_mode", "Fit").c_str());
	// 0 means the text names no mode. A missing key does not come here, since it reads as "Fit".
	if (v.fill_mode == 0) {
		v.fill_mode = 3;
	}
	v.fill_scaler = Scaler_registry::index_of(read_text(prefix + "/fill_scaler", "point").c_str());
	if (v.fill_scaler < 0) {
		v.fill_scaler = Scalers::bilinear;
	}
	return v;
}

// Scalers and fill modes go out as names, not indices, because read_video_settings looks them up
// by name. The file itself is written by the start alone, with write_back; video_save stops at the
// stored keys.
void store_video_settings(const std::string& prefix, const Video_values& v) {
	config->set_int_for_key(prefix + "/display/width", v.display_width, false);
	config->set_int_for_key(prefix + "/display/height", v.display_height, false);
	config->set_int_for_key(prefix + "/game/width", v.game_width, false);
	config->set_int_for_key(prefix + "/game/height", v.game_height, false);
	config->set_int_for_key(prefix + "/scale", v.scale, false);
	config->set_string_for_key(prefix + "/scale_method", scaler_name(v.scaler), false);
	config->set_string_for_key(prefix + "/fill_mode", fill_mode_text(v.fill_mode), false);
	config->set_string_for_key(prefix + "/fill_scaler", scaler_name(v.fill_scaler), false);
}

// A size of 0 x 0 follows the window; any other size must fit on both sides.
void check_ui_size(int& width, int& height, int default_width, int default_height) {
	if (width == 0 && height == 0) {
		return;
	}
	if (!side_fits(width) || !side_fits(height)) {
		width = default_width;
		height = default_height;
	}
}

// The record under config/video/ui is read first, because it is the setting of every layer when
// universal is on and the source of each layer's defaults when it is off. Without a window the
// keys are still completed.
void apply_ui_layers(Image_window8* win) {
	bool universal = true;
	config->get_bool("config/video/ui/universal", universal, true);
	const Ui_layer_settings record = load_layer_settings("config/video/ui", default_ui_layer_settings());
	config->set_string("config/video/ui/universal", universal ? "yes" : "no", false);
	save_layer_settings("config/video/ui", record);
	if (win != nullptr) {
		win->set_all_group_views(record.width, record.height, record.scale_method, record.fill_mode,
		                         record.fill_scaler);
	}
	for (int group = 1; group <= 8; ++group) {
		apply_ui_layer_settings(universal, record, group, ui_layer_name(group));
	}
}

Image_window8* game_image_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}
} // namespace

const char* ui_layer_name(int group) {
	return group >= 1 && group <= 8 ? ui_layers[group - 1] : "";
}

int parse_palette_name(const std::string& text, int default_kind) {
	for (int kind = 0; kind < palette_kinds; ++kind) {
		if (text == palette_names[kind]) {
			return kind;
		}
	}
	return default_kind;
}

Ui_layer_settings default_ui_layer_settings() {
	Ui_layer_settings record;
	record.width = default_ui_width;
	record.height = default_ui_height;
	record.scale_method = Scalers::point;
	record.fill_mode = 2;
	record.fill_scaler = Scalers::point;
	record.palette_kind = 0;
	return record;
}

// Scaler, fill mode and palette defaults are turned into their configuration text and go through
// the same look-up as a stored value. A layer lacking a key thus takes the setting of the record
// passed as defaults.
Ui_layer_settings load_layer_settings(const std::string& base, const Ui_layer_settings& defaults) {
	const std::string prefix = base + "/";
	Ui_layer_settings r = defaults;
	r.width = read_int(prefix + "width", defaults.width);
	r.height = read_int(prefix + "height", defaults.height);
	// Checked after both reads, since one side may come from a key and the other from the
	// defaults: a stored width of 0 with a default height of 263 becomes 420 x 263.
	check_ui_size(r.width, r.height, default_ui_width, default_ui_height);
	const int own_scaler = std::max(0, defaults.scale_method);
	const int scaler = Scaler_registry::index_of(read_text(prefix + "scale_method", scaler_name(own_scaler)).c_str());
	r.scale_method = scaler >= 0 ? scaler : own_scaler;
	const int fill_mode =
	    Image_window::text_to_fill_mode(read_text(prefix + "fill_mode", fill_mode_text(defaults.fill_mode)).c_str());
	if (fill_mode != 0) {
		r.fill_mode = fill_mode;
	}
	const int own_fill_scaler = std::max(0, defaults.fill_scaler);
	const int fill_scaler =
	    Scaler_registry::index_of(read_text(prefix + "fill_scaler", scaler_name(own_fill_scaler)).c_str());
	r.fill_scaler = fill_scaler >= 0 ? fill_scaler : own_fill_scaler;
	// Kept in range because it indexes palette_names on the next line.
	const int kind = defaults.palette_kind >= 1 && defaults.palette_kind < palette_kinds ? defaults.palette_kind : 0;
	r.palette_kind = parse_palette_name(read_text(prefix + "palette", palette_names[kind]), defaults.palette_kind);
	return r;
}

void save_layer_settings(const std::string& prefix, const Ui_layer_settings& record, bool overwrite) {
	const auto put = [&](const char* key, const std::string& value) {
		const std::string path = prefix + "/" + key;
		if (overwrite || !config->has_key(path)) {
			config->set_string_for_key(path, value, false);
		}
	};
	put("width", std::to_string(record.width));
	put("height", std::to_string(record.height));
	put("scale_method", scaler_name(record.scale_method));
	put("fill_mode", fill_mode_text(record.fill_mode));
	put("fill_scaler", scaler_name(record.fill_scaler));
	const bool named = record.palette_kind >= 1 && record.palette_kind < palette_kinds;
	put("palette", palette_names[named ? record.palette_kind : 0]);
}

// With universal on, the layer's own keys are not read: the common record goes to the window, and
// only keys that do not exist yet are written. What was chosen for this layer thus survives until
// universal is turned off again.
void apply_ui_layer_settings(bool universal, const Ui_layer_settings& universal_record, int group,
                             const std::string& layer_name) {
	const std::string prefix = "config/video/ui/" + layer_name;
	const Ui_layer_settings record = universal ? universal_record : load_layer_settings(prefix, universal_record);
	if (Image_window8* win = game_image_window()) {
		win->set_group_view(group, record.width, record.height, record.scale_method, record.fill_mode,
		                    record.fill_scaler, false);
		win->set_group_palette_kind(group, record.palette_kind);
	}
	save_layer_settings(prefix, record, !universal);
}

void apply_video_settings(bool fullscreen, int mode, int display_width, int display_height, int game_width,
                          int game_height, int scale, int scaler, int fill_mode, int fill_scaler) {
	if (config == nullptr) {
		return;
	}
	const std::string prefix = video_prefix(fullscreen);
	Video_values v;
	// The caller's values are stored as they come; the checks are made when another mode reads
	// them back.
	if (mode == video_save) {
		v = Video_values{display_width, display_height, game_width, game_height, scale, scaler, fill_mode, fill_scaler};
	} else {
		v = read_video_settings(prefix, mode == video_start_up);
	}
	if (mode == video_start_up || mode == video_save) {
		store_video_settings(prefix, v);
	}
	switch (mode) {
	case video_start_up:
		config->set_string("config/video/share_video_settings", share_video_settings() ? "yes" : "no", false);
		// The file is written before the window is made, so the checked settings are kept even if
		// making it fails.
		config->write_back();
		// Owned by the program from here; the shut-down deletes it.
		new Game_window(v.display_width, v.display_height, fullscreen, v.game_width, v.game_height, v.scale, v.scaler,
		                v.fill_mode, v.fill_scaler);
		// Finds the window through Game_window::get_instance, so it has to follow the construction
		// above.
		apply_ui_layers(game_image_window());
		break;
	case video_apply:
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->resize_window(v.display_width, v.display_height, fullscreen, v.game_width, v.game_height, v.scale,
			                    v.scaler, v.fill_mode, v.fill_scaler);
			apply_ui_layers(gwin->get_win());
		}
		break;
	case video_fill_dialog:
		// The dialog counts scales from 0, so scale 2 is handed over as 1. Its fill scaler choice
		// is 1 for bilinear, 2 for the SDL scaler and 0 for the rest.
		if (VideoOptions_gump* dialog = VideoOptions_gump::instance) {
			dialog->take_mode_settings(pack_resolution(v.display_width, v.display_height), v.scale - 1, v.scaler,
			                           pack_resolution(v.game_width, v.game_height),
			                           v.fill_scaler == Scalers::sdl_scaler ? 2
			                                                                : (v.fill_scaler == Scalers::bilinear ? 1 : 0),
			                           v.fill_mode);
		}
		break;
	default:
		break;
	}
}

// All conditions are tested before anything changes, so a refused call has no effect. The factor
// is not put into the scale key here, which keeps the configured scale for a later video_apply.
void set_window_scale(int factor) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr || win->is_fullscreen() || factor < 1 || win->get_scaler() != Scalers::point ||
	    !cheat.map_edit_mode || config == nullptr) {
		return;
	}
	window_scale_step = factor;
	const std::string prefix = share_video_settings() ? "config/video" : "config/video/window";
	// 0 stands for a key that does not exist; it fails the size check below and so brings in the
	// display's size or, failing that, the window's present one.
	int width = read_int(prefix + "/display/width", 0);
	int height = read_int(prefix + "/display/height", 0);
	// After a fullscreen start with the windowed settings apart, the
	// windowed keys were never written.
	check_display_size(width, height, win->get_width(), win->get_height());
	gwin->resize_window(width, height, false, 0, 0, factor, win->get_scaler(), 1, Scalers::point);
}

void scale_up() {
	if (!cheat.enabled) {
		return;
	}
	// Steps round: after 8 comes 1. The new factor is kept even when set_window_scale turns it
	// down, so the next press goes on from there.
	window_scale_step = window_scale_step >= 8 ? 1 : window_scale_step + 1;
	set_window_scale(window_scale_step);
}

void scale_down() {
	if (!cheat.enabled) {
		return;
	}
	window_scale_step = window_scale_step <= 1 ? 8 : window_scale_step - 1;
	set_window_scale(window_scale_step);
}

// The gamma is read back after it is set, because set_gamma may hold a value at its floor; the
// values shown and stored are then the ones in force. A step down from 0.03 asks for -0.02, which
// must not be stored.
void step_gamma(bool brighter) {
	const double step = brighter ? 0.05 : -0.05;
	double red = 0;
	double green = 0;
	double blue = 0;
	Image_window8::get_gamma(red, green, blue);
	Image_window8::set_gamma(red + step, green + step, blue + step);
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_pal() != nullptr) {
		gwin->get_pal()->apply(true);
	}
	Image_window8::get_gamma(red, green, blue);
	char shown[128];
	std::snprintf(shown, sizeof shown, "%s R: %.2f G: %.2f B: %.2f", Message_table::message_text(gamma_text), red,
	              green, blue);
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->center_text(shown);
	}
	if (config == nullptr) {
		return;
	}
	// Built from whole numbers, so the text has a point whatever the locale. 1.05 becomes 10500
	// and then "1.0500"; 0.001 becomes 10 and then "0.0010", which would read 0.10 without the
	// zero padding. The value must not be negative, as the remainder would carry the sign.
	const auto store = [](const char* key, double value) {
		const long n = std::lround(value * 10000);
		char text[32];
		std::snprintf(text, sizeof text, "%ld.%04ld", n / 10000, n % 10000);
		config->set_string(key, text, true);
	};
	store("config/video/gamma/red", red);
	store("config/video/gamma/green", green);
	store("config/video/gamma/blue", blue);
}
