#ifndef LNTF_GUMPS_VIDEO_OPTIONS_RECORD_H
#define LNTF_GUMPS_VIDEO_OPTIONS_RECORD_H

#include <cstdint>

// The values the video options dialog shows for its fields. The dialog comes
// with the settings dialogs; until then the video settings fill this record
// in its stead.
struct Video_options_record {
	int scaler = 0;              // registry index
	int scale_choice = 0;        // the scale minus 1
	uint32_t display_size = 0;   // width x 65536 + height
	uint32_t game_size = 0;      // width x 65536 + height
	int fill_mode = 0;
	int fill_scaler_choice = 0;  // 0 point, 1 Bilinear, 2 the SDL scaler
	bool filled = false;
};

extern Video_options_record video_options_record;

#endif
