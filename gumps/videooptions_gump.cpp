/*
 * Builds the video dialog's rows from the stored settings of one mode, windowed or fullscreen, and
 * applies the player's choices to the game window. The constructor publishes the dialog in
 * instance, loads the mode, then builds the rows. Each toggle's callback changes a field, and
 * those that affect which rows exist rebuild them. apply resizes the window from these fields,
 * then saves them or goes back to the revert values, as the countdown question decides. Scaling is
 * held as the factor less one, sizes as packed values.
 */
#include "gumps/videooptions_gump.h"

#include "app/video_settings.h"
#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/countdown_gump.h"
#include "gumps/text_button.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font.h"
#include "shapes/palette.h"
#include "world/game_clock.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <memory>
#include <utility>

namespace {
using Video_toggle = CallbackToggleTextButton<VideoOptions_gump>;
using Video_button = CallbackButtonBase<VideoOptions_gump, Text_button>;

constexpr int video_value_width = 74;
constexpr int aspect_width = 62;
constexpr int share_width = 40;
constexpr int video_button_width = 50;
// The group of layers the modal gumps are drawn in.
constexpr int modal_gumps_group = 6;

namespace video_text {
constexpr int derived_size = 640;
constexpr int fill = 643;
constexpr int fit = 644;
constexpr int centre = 645;
constexpr int opening_mode = 646;
constexpr int small_area_1 = 647;
constexpr int small_area_2 = 648;
constexpr int small_area_3 = 649;
constexpr int keep_1 = 650;
constexpr int keep_2 = 651;
constexpr int fullscreen = 652;
constexpr int display_resolution = 653;
constexpr int window_size = 654;
constexpr int resolution_spare = 655;
constexpr int scaler = 656;
constexpr int scaling = 657;
constexpr int game_area = 658;
constexpr int fill_scaler = 659;
constexpr int fill_mode = 660;
constexpr int aspect = 661;
constexpr int fill_heading = 662;
constexpr int share = 663;
constexpr int display_size = 664;
constexpr int window_now = 665;
constexpr int disabled = 410;
constexpr int enabled = 411;
} // namespace video_text

// Fills the table exactly: 7 bases, 5 multiples and 3 shapes make 105 candidates, and two drop out
// because 360 and 600 have no whole 16:9 height (360 * 9 / 16 is 202.5). If a base or multiple
// changes, the array length must follow, or entries would stay 0 or be written past the end.
constexpr std::array<uint32_t, 103> make_window_resolution_table() {
	std::array<uint32_t, 103> table{};
	std::size_t n = 0;
	for (const int base : {320, 360, 400, 480, 512, 576, 600}) {
		for (const int times : {1, 2, 4, 8, 16}) {
			const int w = base * times;
			if (w * 9 % 16 == 0) {
				table[n++] = pack_resolution(w, w * 9 / 16);
			}
			if (w * 10 % 16 == 0) {
				table[n++] = pack_resolution(w, w * 10 / 16);
			}
			if (w * 3 % 4 == 0) {
				table[n++] = pack_resolution(w, w * 3 / 4);
			}
		}
	}
	// Numeric order is by width, then height, because the width sits in the high 16 bits.
	std::sort(table.begin(), table.end());
	return table;
}

// Sorted, each size once.
void sort_unique(std::vector<uint32_t>& list) {
	std::sort(list.begin(), list.end());
	list.erase(std::unique(list.begin(), list.end()), list.end());
}

int position_in(const std::vector<uint32_t>& list, uint32_t value) {
	const auto found = std::find(list.begin(), list.end(), value);
	return found != list.end() ? static_cast<int>(found - list.begin()) : -1;
}

Image_window8* video_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

bool scaler_takes_any_factor(int scaler) {
	return scaler == Scalers::point || scaler == Scalers::interlaced || scaler == Scalers::bilinear ||
	       scaler == Scalers::sdl_scaler;
}

// The factor a fixed scaler enlarges by, less one.
int forced_scaling(int scaler) {
	if (scaler == Scalers::hq3x || scaler == Scalers::xbr_3x) {
		return 2;
	}
	if (scaler == Scalers::hq4x || scaler == Scalers::xbr_4x) {
		return 3;
	}
	// Scalers not named above count as doubling ones: factor 2, returned as 1.
	return 1;
}

// Turns the row's choice into a registry index. The dialog and its revert values hold the choice,
// so apply converts before each resize_window; an unexpected choice becomes point.
int fill_scaler_index(int choice) {
	switch (choice) {
	case 1:
		return Scalers::bilinear;
	case 2:
		return Scalers::sdl_scaler;
	default:
		return Scalers::point;
	}
}

// Runs after a mode is tried and again after it is taken back, since each changes the window the
// dialog is centred in.
void after_mode_change(VideoOptions_gump& dialog) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_clock() != nullptr) {
		gwin->get_clock()->refresh_palette_faded();
	}
	dialog.recenter();
	if (gwin != nullptr) {
		gwin->set_all_dirty();
	}
}

void select_game_palette(int n, bool repaint) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_pal() != nullptr) {
		gwin->get_pal()->select_palette(n, -1, repaint);
	}
}
} // namespace

const std::array<uint32_t, 103> window_resolution_table = make_window_resolution_table();

VideoOptions_gump* VideoOptions_gump::instance = nullptr;

std::string format_resolution(uint32_t packed) {
	if (packed == 0) {
		return settings_dialog_text(video_text::derived_size);
	}
	return std::to_string(resolution_width(packed)) + "x" + std::to_string(resolution_height(packed));
}

VideoOptions_gump::VideoOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	// Must come before load_mode_settings, because the video settings hand the loaded values to
	// the dialog through this pointer.
	instance = this;
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = video_window();
	// Kind 0 is the window's own palette, so the dialog switches the game to palette 0 while open
	// and the destructor restores the number saved here. A non-null win implies a non-null gwin,
	// which is why gwin is not tested.
	if (win != nullptr && win->get_group_palette_kind(modal_gumps_group) == 0 && gwin->get_pal() != nullptr) {
		palette_switched = true;
		saved_palette = gwin->get_pal()->get_palette_number();
	}
	fullscreen = win != nullptr && win->is_fullscreen() ? 1 : 0;
	put(fullscreen_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_fullscreen, nullptr, this,
	                                              settings_dialog_texts({video_text::disabled, video_text::enabled}), fullscreen,
	                                              padded_text_width(settings_dialog_text(video_text::fullscreen)),
	                                              settings_row_y(0), video_value_width, 0));
	share_settings = false;
	if (config != nullptr) {
		config->get_bool("config/video/share_video_settings", share_settings, false);
	}
	put(share_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_share, nullptr, this, off_on_choices(),
	                                         share_settings ? 1 : 0,
	                                         padded_text_width(settings_dialog_text(video_text::share)), settings_row_y(11),
	                                         share_width, 0));
	const int y = settings_row_y(button_row);
	put(apply_slot, std::make_unique<Video_button>(this, &VideoOptions_gump::apply, nullptr, this,
	                                         settings_dialog_text(settings_text::apply), 0, y, video_button_width, 0));
	put(help_slot, std::make_unique<Video_button>(this, &VideoOptions_gump::help, nullptr, this,
	                                        settings_dialog_text(settings_text::help), 0, y, video_button_width, 0));
	put(cancel_slot, std::make_unique<Video_button>(this, &VideoOptions_gump::cancel, nullptr, this,
	                                          settings_dialog_text(settings_text::cancel), 0, y, video_button_width, 0));
	load_mode_settings(fullscreen != 0);
	rebuild_rows();
}

// Puts back the palette that load_mode_settings and apply replaced. instance is cleared only if it
// still points here, so a dialog created later stays registered.
VideoOptions_gump::~VideoOptions_gump() {
	if (palette_switched) {
		select_game_palette(saved_palette, true);
	}
	if (instance == this) {
		instance = nullptr;
	}
	clear_slots();
}

// loaded_scaling is the factor less one, and loaded_fill_scaler is the row's choice from 0 to 2,
// not a registry index.
void VideoOptions_gump::take_mode_settings(uint32_t loaded_resolution, int loaded_scaling, int loaded_scaler,
                                           uint32_t loaded_game_resolution, int loaded_fill_scaler,
                                           int loaded_fill_mode) {
	resolution = loaded_resolution;
	scaling = loaded_scaling;
	scaler = loaded_scaler;
	game_resolution = loaded_game_resolution;
	fill_scaler = loaded_fill_scaler;
	fill_mode = loaded_fill_mode;
}

// Replaces the fields with one mode's stored values and makes those the values to revert to, so
// unapplied edits are lost. The size lists are built on the first call and reused afterwards.
void VideoOptions_gump::load_mode_settings(bool fullscreen_mode) {
	fullscreen = fullscreen_mode ? 1 : 0;
	apply_video_settings(fullscreen_mode, video_fill_dialog, 0, 0, 0, 0, 0, 0, 1, 0);
	if (fullscreen_resolutions.empty()) {
		const Image_window8* win = video_window();
		fullscreen = win != nullptr && win->is_fullscreen() ? 1 : 0;
		if (!Image_window::display_data().probed) {
			Image_window::probe_display_modes();
		}
		for (const auto& entry : Image_window::display_data().fullscreen_sizes) {
			fullscreen_resolutions.push_back(pack_resolution(entry.second.first, entry.second.second));
		}
		// The loaded size is added whether or not the display reports it, so it stays selectable.
		// It also keeps this list from being empty, which is what makes the whole block run only
		// once.
		fullscreen_resolutions.push_back(resolution);
		sort_unique(fullscreen_resolutions);
		std::vector<uint32_t> sizes(window_resolution_table.begin(), window_resolution_table.end());
		sizes.push_back(resolution);
		for (const uint32_t size : sizes) {
			if (Image_window::video_mode_ok(resolution_width(size), resolution_height(size), false, 0) != 0) {
				window_resolutions.push_back(size);
			}
		}
		sort_unique(window_resolutions);
	}
	// 0 stands for not yet taken. The first fill mode loaded is kept while the dialog lives, so a
	// mode above 5 can be chosen again after another was tried.
	if (opening_fill_mode == 0) {
		opening_fill_mode = fill_mode;
	}
	aspect_correction = false;
	if (game_resolutions.empty()) {
		game_resolutions = {0, pack_resolution(320, 200)};
		if (position_in(game_resolutions, game_resolution) < 0) {
			game_resolutions.push_back(game_resolution);
		}
	}
	if (palette_switched) {
		select_game_palette(0, false);
	}
	keep_as_revert();
}

// The fullscreen flag is not among these values; apply takes the mode to go back to from the
// configuration.
void VideoOptions_gump::keep_as_revert() {
	revert_resolution = resolution;
	revert_scaling = scaling;
	revert_scaler = scaler;
	revert_game_resolution = game_resolution;
	revert_fill_scaler = fill_scaler;
	revert_fill_mode = fill_mode;
}

// Replaces the rows that depend on loaded values. The fullscreen toggle is left out because its
// own callback leads here, and it must not be removed while that runs.
void VideoOptions_gump::rebuild_rows() {
	for (const std::size_t s : {resolution_slot, scaler_slot, scaling_slot, game_area_slot, fill_scaler_slot,
	                            fill_mode_slot, aspect_slot}) {
		clear_slot(s);
	}
	std::vector<std::string> scalers;
	// The list follows registry order from 0, so a choice number is the scaler's index. The loop
	// stops before sdl_scaler, which this row therefore does not offer.
	for (int i = 0; i < Scalers::sdl_scaler; ++i) {
		scalers.push_back(Scaler_registry::display_name(i));
	}
	put(scaler_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_scaler, nullptr, this, scalers, scaler,
	                                          padded_text_width(settings_dialog_text(video_text::scaler)),
	                                          settings_row_y(3), video_value_width, 0));
	std::vector<std::string> areas;
	for (const uint32_t area : game_resolutions) {
		areas.push_back(format_resolution(area));
	}
	put(game_area_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_game_resolution, nullptr, this, areas,
	                                             std::max(0, position_in(game_resolutions, game_resolution)),
	                                             padded_text_width(settings_dialog_text(video_text::game_area)),
	                                             settings_row_y(6), video_value_width, 0));
	std::vector<std::string> fill_scalers{Scaler_registry::display_name(Scalers::point),
	                                      Scaler_registry::display_name(Scalers::bilinear)};
	// The third choice bears the renderer's name and exists only if SDL has a renderer for the
	// window. Its number, 2, is what fill_scaler_index maps to sdl_scaler.
	if (Image_window8* win = video_window()) {
		if (const char* name = SDL_GetRendererName(SDL_GetRenderer(win->get_window()))) {
			fill_scalers.emplace_back(name);
		}
	}
	put(fill_scaler_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_fill_scaler, nullptr, this,
	                                               fill_scalers, fill_scaler,
	                                               padded_text_width(settings_dialog_text(video_text::fill_scaler)),
	                                               settings_row_y(7), video_value_width, 0));
	// Has to come first: it derives aspect_correction, which the aspect row built next shows.
	build_fill_mode_row();
	rebuild_mode_rows();
}

// Splits fill_mode into a choice and the aspect flag, which set_fill_mode joins again. Modes 2 and
// 3 are fit, 4 and 5 are centre, and the odd one of each pair has the correction: 5 gives choice 2
// with aspect_correction true.
void VideoOptions_gump::build_fill_mode_row() {
	int choice = 3;
	switch (fill_mode) {
	case 1:
		choice = 0;
		break;
	case 2:
	case 3:
		choice = 1;
		aspect_correction = fill_mode == 3;
		break;
	case 4:
	case 5:
		choice = 2;
		aspect_correction = fill_mode == 5;
		break;
	default:
		break;
	}
	std::vector<std::string> modes = settings_dialog_texts({video_text::fill, video_text::fit, video_text::centre});
	// A fourth choice appears only when the first loaded mode was above 5; set_fill_mode then
	// returns to that mode.
	if (opening_fill_mode > 5) {
		modes.push_back(settings_dialog_text(video_text::opening_mode));
	}
	put(fill_mode_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_fill_mode, nullptr, this, modes, choice,
	                                             padded_text_width(settings_dialog_text(video_text::fill_mode)),
	                                             settings_row_y(8), video_value_width, 0));
}

std::string VideoOptions_gump::resolution_label() const {
	return settings_dialog_text(fullscreen != 0 ? video_text::display_resolution : video_text::window_size);
}

std::string VideoOptions_gump::size_label() const {
	return settings_dialog_text(fullscreen != 0 ? video_text::display_size : video_text::window_now);
}

// Measures the resolution labels of both modes, so that switching between them does not by itself
// shift the column. Row 2's label counts too, since its value is drawn in the same column.
int VideoOptions_gump::resolution_row_x() const {
	int x = 0;
	for (const int n : {video_text::display_resolution, video_text::window_size, video_text::resolution_spare}) {
		x = std::max(x, padded_text_width(settings_dialog_text(n)));
	}
	return std::max(x, padded_text_width(size_label()));
}

// Rebuilds the rows that vary with the mode, scaler or fill mode. None of the three cleared here
// has a callback that rebuilds rows, so no toggle is removed while it handles a click.
void VideoOptions_gump::rebuild_mode_rows() {
	clear_slot(resolution_slot);
	clear_slot(scaling_slot);
	clear_slot(aspect_slot);
	const std::vector<uint32_t>& list = fullscreen != 0 ? fullscreen_resolutions : window_resolutions;
	int choice = position_in(list, resolution);
	// A size missing from this mode's list is replaced by the first listed one, which apply will
	// then use. This can happen when shared settings carry a size over to the other mode. With an
	// empty list the size stays and the choice is -1.
	if (choice < 0 && !list.empty()) {
		resolution = list.front();
		choice = 0;
	}
	std::vector<std::string> sizes;
	for (const uint32_t size : list) {
		sizes.push_back(format_resolution(size));
	}
	put(resolution_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_resolution, nullptr, this, sizes,
	                                              choice, resolution_row_x(), settings_row_y(1), video_value_width, 0));
	if (scaler_takes_any_factor(scaler)) {
		std::vector<std::string> factors;
		// A stored factor above 8 extends the list so that it can be shown: scaling 11 means x12,
		// giving x1 to x12. The choice number is the scaling itself.
		const int largest = std::max(offered_factors, scaling + 1);
		for (int f = 1; f <= largest; ++f) {
			factors.push_back("x" + std::to_string(f));
		}
		put(scaling_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_scaling, nullptr, this, factors,
		                                           scaling, padded_text_width(settings_dialog_text(video_text::scaling)),
		                                           settings_row_y(4), video_value_width, 0));
	} else {
		// A fixed scaler has no scaling row, so the field is set here for apply to pass on the
		// matching factor.
		scaling = forced_scaling(scaler);
	}
	if (fill_mode >= 2 && fill_mode <= 5) {
		put(aspect_slot, std::make_unique<Video_toggle>(this, &VideoOptions_gump::set_aspect, nullptr, this,
		                                          settings_dialog_texts({video_text::disabled, video_text::enabled}),
		                                          aspect_correction ? 1 : 0,
		                                          padded_text_width(settings_dialog_text(video_text::aspect)),
		                                          settings_row_y(9), aspect_width, 0));
	}
	// The dialog's width must be settled before anything is laid out, so widening comes first. The
	// ranges depend on the order of Slot: apply, help and cancel, ahead of fullscreen_slot, are
	// the buttons, and everything from there on is a row.
	widen_for_widgets(*this, slot_range(0, slot_count));
	widen_for_text(settings_dialog_text(video_text::fill_heading));
	widen_for_text(size_label());
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(apply_slot, fullscreen_slot),
	                        slot_range(fullscreen_slot, slot_count));
}

std::string VideoOptions_gump::current_window_size() const {
	const Image_window8* win = video_window();
	return win != nullptr ? format_resolution(pack_resolution(win->get_width(), win->get_height()))
	                      : format_resolution(0);
}

void VideoOptions_gump::set_fullscreen(int i) {
	// Shared settings serve both modes, so the current choices are kept and only the rows that
	// differ by mode change. Otherwise the other mode's stored values replace them.
	if (share_settings) {
		fullscreen = i != 0 ? 1 : 0;
		rebuild_mode_rows();
		return;
	}
	load_mode_settings(i != 0);
	fullscreen = i != 0 ? 1 : 0;
	rebuild_rows();
}

void VideoOptions_gump::set_resolution(int i) {
	const std::vector<uint32_t>& list = fullscreen != 0 ? fullscreen_resolutions : window_resolutions;
	if (i >= 0 && i < static_cast<int>(list.size())) {
		resolution = list[static_cast<size_t>(i)];
	}
}

void VideoOptions_gump::set_scaler(int i) {
	scaler = i;
	rebuild_mode_rows();
}

void VideoOptions_gump::set_game_resolution(int i) {
	if (i >= 0 && i < static_cast<int>(game_resolutions.size())) {
		game_resolution = game_resolutions[static_cast<size_t>(i)];
	}
}

// Reverses build_fill_mode_row: choice 1 gives 2, or 3 with aspect correction. The flag survives a
// change to fill and back. The rows are rebuilt because the aspect row exists only for modes 2 to
// 5.
void VideoOptions_gump::set_fill_mode(int i) {
	switch (i) {
	case 0:
		fill_mode = 1;
		break;
	case 1:
		fill_mode = 2 + (aspect_correction ? 1 : 0);
		break;
	case 2:
		fill_mode = 4 + (aspect_correction ? 1 : 0);
		break;
	default:
		fill_mode = opening_fill_mode;
		break;
	}
	rebuild_mode_rows();
}

// The lowest bit of modes 2 to 5 is the correction, so 4 becomes 5 and back without leaving its
// pair. Other modes have no aspect row and do not get here from one.
void VideoOptions_gump::set_aspect(int i) {
	aspect_correction = i != 0;
	fill_mode = (fill_mode & ~1) | (aspect_correction ? 1 : 0);
}

// The configuration is written only after a yes, so a mode the player cannot see is gone again
// when the countdown ends, with nothing saved.
void VideoOptions_gump::apply() {
	const int w = resolution_width(resolution);
	const int h = resolution_height(resolution);
	const int factor = scaling + 1;
	const int gw = resolution_width(game_resolution);
	const int gh = resolution_height(game_resolution);
	const int fill_index = fill_scaler_index(fill_scaler);
	// Separate copies for the calculation; gw and gh, where 0 has a meaning of its own, go on
	// unchanged to resize_window and the saved settings.
	int area_w = gw;
	int area_h = gh;
	int scaled_w = 0;
	int scaled_h = 0;
	Image_window::compute_game_size(w, h, factor, fill_mode, area_w, area_h, scaled_w, scaled_h);
	// Tests the picture before scaling. A scaled 640x360 at factor 2 gives 320x180, so the player
	// is asked first, and a no leaves window and configuration alone; 640x400 gives 320x200 and
	// passes.
	if (scaled_w / factor < 320 || scaled_h / factor < 200) {
		const std::string question = settings_dialog_text(video_text::small_area_1) + "\n" +
		                             settings_dialog_text(video_text::small_area_2) + "\n" +
		                             settings_dialog_text(video_text::small_area_3);
		if (!Yesno_gump::ask(question.c_str(), nullptr, "TINY_BLACK_FONT")) {
			return;
		}
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr) {
		gwin->resize_window(w, h, fullscreen != 0, gw, gh, factor, scaler, fill_mode, fill_index);
	}
	after_mode_change(*this);
	const std::string keep = settings_dialog_text(video_text::keep_1) + "\n" + settings_dialog_text(video_text::keep_2);
	if (Countdown_gump::ask(keep.c_str(), confirm_seconds, "SMALL_BLACK_FONT")) {
		if (config != nullptr) {
			config->set_string("config/video/fullscreen", fullscreen != 0 ? "yes" : "no", false);
			config->set_string("config/video/share_video_settings", share_settings ? "yes" : "no", false);
			apply_video_settings(fullscreen != 0, video_save, w, h, gw, gh, factor, scaler, fill_mode, fill_index);
			// Written once, after all the keys are set. On failure the player is told, but the
			// mode stays in use and still becomes the one to revert to.
			if (!config->write_back()) {
				show_not_saved();
			}
		}
		keep_as_revert();
	} else {
		// As the start reads it: a file without the key is windowed, so an
		// unconfirmed mode never turns a windowed player's screen over.
		bool configured = false;
		if (config != nullptr) {
			std::string text;
			config->get_string("config/video/fullscreen", text, "no");
			configured = text == "yes";
		}
		// The revert values belong to the mode last loaded or confirmed. They are used when the
		// configured mode is the one just tried; otherwise the window has to return to the other
		// mode, whose values come from the stored settings.
		if (configured == (fullscreen != 0)) {
			if (gwin != nullptr) {
				// The revert values are in the dialog's form, hence the 1 added to the scaling and
				// the conversion of the fill scaler.
				gwin->resize_window(resolution_width(revert_resolution), resolution_height(revert_resolution),
				                    configured, resolution_width(revert_game_resolution),
				                    resolution_height(revert_game_resolution), revert_scaling + 1, revert_scaler,
				                    revert_fill_mode, fill_scaler_index(revert_fill_scaler));
			}
		} else {
			apply_video_settings(configured, video_apply, 0, 0, 0, 0, 0, 0, 1, 0);
		}
		after_mode_change(*this);
	}
	// after_mode_change has the clock refresh the palette, so palette 0 is selected once more for
	// the dialog, which stays open.
	if (palette_switched) {
		select_game_palette(0, true);
	}
}

void VideoOptions_gump::close() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
	done = true;
}

void VideoOptions_gump::help() {
	open_help_page("video_gump");
}

void VideoOptions_gump::paint_labels() {
	paint_settings_label(*this, 0, settings_dialog_text(video_text::fullscreen));
	paint_settings_label(*this, 1, resolution_label());
	paint_settings_label(*this, 2, size_label());
	paint_settings_label(*this, 3, settings_dialog_text(video_text::scaler));
	if (slot(scaling_slot) != nullptr) {
		paint_settings_label(*this, 4, settings_dialog_text(video_text::scaling));
	}
	paint_settings_label(*this, 6, settings_dialog_text(video_text::game_area));
	paint_settings_label(*this, 7, settings_dialog_text(video_text::fill_scaler));
	paint_settings_label(*this, 8, settings_dialog_text(video_text::fill_mode));
	if (slot(aspect_slot) != nullptr) {
		paint_settings_label(*this, 9, settings_dialog_text(video_text::aspect));
	}
	paint_settings_label(*this, 10, settings_dialog_text(video_text::fill_heading));
	paint_settings_label(*this, 11, settings_dialog_text(video_text::share));
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font>& font = get_font();
	if (buffer == nullptr || !font) {
		return;
	}
	const std::string size = current_window_size();
	int left = get_x() + resolution_row_x();
	int width = video_value_width;
	if (const Gump_widget* row = slot(resolution_slot)) {
		left = row->get_rect().x;
		width = row->get_rect().w;
	}
	// Centres the text in the field: a width of 74 and a text 40 wide leave (74 - 3 - 40) / 2 =
	// 15, so it starts at left + 17. A text too wide for the field starts at left + 2 instead of
	// further left.
	const int x = left + 2 + std::max(0, (width - 3 - font->text_width(size.c_str())) / 2);
	font->draw_text(buffer, size.c_str(), x, get_y() + settings_row_y(2) + 1);
}
