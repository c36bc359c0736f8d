#ifndef LNTF_GUMPS_VIDEOOPTIONS_GUMP_H
#define LNTF_GUMPS_VIDEOOPTIONS_GUMP_H

#include "gumps/settings_frame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Every window size the windowed list can offer: the widths 320, 360, 400,
// 480, 512, 576 and 600 times 1, 2, 4, 8 and 16, each with those of its
// 16:9, 16:10 and 4:3 heights that are whole; packed as width << 16 | height
// and in that order.
extern const std::array<uint32_t, 103> window_resolution_table;

constexpr uint32_t pack_resolution(int width, int height) {
	return (static_cast<uint32_t>(width) << 16) | (static_cast<uint32_t>(height) & 0xffffu);
}
constexpr int resolution_width(uint32_t packed) {
	return static_cast<int>(packed >> 16);
}
constexpr int resolution_height(uint32_t packed) {
	return static_cast<int>(packed & 0xffffu);
}
// "640x480"; 0 stands for the size the window gives and reads as text 640.
std::string format_resolution(uint32_t packed);

// The video window: windowed or fullscreen, its size, the scaler and its
// factor, the game area and how it fills the window. Apply shows a mode at
// once and keeps it only when the player confirms it within 20 seconds;
// the dialog stays open until Cancel, Escape or the check mark.
class VideoOptions_gump : public Settings_dialog<12> {
public:
	enum Slot : std::size_t {
		apply_slot = 0,
		help_slot,
		cancel_slot,
		fullscreen_slot,
		share_slot,
		resolution_slot,
		scaler_slot,
		scaling_slot,
		game_area_slot,
		fill_scaler_slot,
		fill_mode_slot,
		aspect_slot,
	};
	static constexpr int background_height = 163;
	static constexpr int button_row = 12;
	static constexpr int confirm_seconds = 20;
	// The factors every free scaler offers; a configured larger one adds
	// the choices up to it.
	static constexpr int offered_factors = 8;

	// The dialog being built or shown; filled by the video settings.
	static VideoOptions_gump* instance;

	VideoOptions_gump();
	~VideoOptions_gump() override;

	// The settings stored for that mode, and the lists on the first call.
	void load_mode_settings(bool fullscreen_mode);
	// What the video settings read for the mode being loaded.
	void take_mode_settings(uint32_t resolution, int scaling, int scaler, uint32_t game_resolution, int fill_scaler,
	                        int fill_mode);
	void rebuild_rows();
	void rebuild_mode_rows();
	// Shows the chosen mode and keeps it only when confirmed in time.
	void apply();
	void close() override;
	void cancel() { done = true; }
	void help();

	uint32_t get_resolution() const { return resolution; }
	int get_scaling() const { return scaling; }
	int get_scaler() const { return scaler; }
	bool get_fullscreen() const { return fullscreen != 0; }
	uint32_t get_game_resolution() const { return game_resolution; }
	int get_fill_scaler() const { return fill_scaler; }
	int get_fill_mode() const { return fill_mode; }
	bool get_aspect_correction() const { return aspect_correction; }
	bool get_share_settings() const { return share_settings; }
	bool is_palette_switched() const { return palette_switched; }
	const std::vector<uint32_t>& get_fullscreen_resolutions() const { return fullscreen_resolutions; }
	const std::vector<uint32_t>& get_window_resolutions() const { return window_resolutions; }
	const std::vector<uint32_t>& get_game_resolutions() const { return game_resolutions; }
	// Row 2: the size of the video window as shown.
	std::string current_window_size() const;

private:
	void paint_labels() override;
	int resolution_row_x() const;
	std::string resolution_label() const;
	std::string size_label() const;

	void set_fullscreen(int i);
	void set_resolution(int i);
	void set_scaler(int i);
	void set_scaling(int i) { scaling = i; }
	void set_game_resolution(int i);
	void set_fill_scaler(int i) { fill_scaler = i; }
	void set_fill_mode(int i);
	void set_aspect(int i);
	void set_share(int i) { share_settings = i != 0; }
	void keep_as_revert();
	void build_fill_mode_row();

	uint32_t resolution = 0;
	int scaling = 0;
	int scaler = 0;
	int fullscreen = 0;
	uint32_t game_resolution = 0;
	std::vector<uint32_t> fullscreen_resolutions;
	std::vector<uint32_t> window_resolutions;
	std::vector<uint32_t> game_resolutions;
	int fill_scaler = 0;
	int fill_mode = 1;
	bool aspect_correction = false;
	bool share_settings = false;
	uint32_t revert_resolution = 0;
	int revert_scaling = 0;
	int revert_scaler = 0;
	uint32_t revert_game_resolution = 0;
	int revert_fill_scaler = 0;
	int revert_fill_mode = 1;
	int opening_fill_mode = 0;
	bool palette_switched = false;
	int saved_palette = -1;
};

#endif
