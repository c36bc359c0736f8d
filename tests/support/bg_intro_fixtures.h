#ifndef LNTF_TESTS_SUPPORT_BG_INTRO_FIXTURES_H
#define LNTF_TESTS_SUPPORT_BG_INTRO_FIXTURES_H

#include "support/archive_fixtures.h"

#include <string>
#include <vector>

// The Black Gate intro's files for the synthetic game, byte by byte:
//   endshape.flx  every frame the five scenes paint, each a box of its
//                 extents filled with its own colour and framed in colour 1
//                 (bg_intro_frame gives the sizes and colours);
//   intropal.dat  entries 0-6, palette n a ramp shifted by 20 n;
//   intrordm.dat  tracks 0-2, each one note of bg_intro_track_ticks (at
//                 120 a second);
//   introsnd.dat  entry 0: a speech sample of bg_intro_speech_ms;
//   mainshp.flx   entries 13 (subtitle lines ended by CR LF) and 15 (the
//                 face's timing records), given to the caller that writes
//                 the file (bg_intro_mainshp_entries).
namespace test_support {
class Game_folders;

struct Bg_intro_frame {
	int shape;
	int frames;
	int width;
	int height;
	int xleft;
	int yabove;
};
// The frames of the intro's shapes; frame f of shape s is coloured
// bg_intro_colour(s, f).
const std::vector<Bg_intro_frame>& bg_intro_frames();
int bg_intro_colour(int shape, int frame);

constexpr int bg_intro_speech_ms = 300;
constexpr int bg_intro_track_ticks = 12;
// The subtitles, one text per line.
const std::vector<std::string>& bg_intro_subtitles();
// The timing records (time in 1/60 s, code) of mainshp.flx entry 15.
struct Bg_intro_record {
	int sixtieths;
	int code;
};
const std::vector<Bg_intro_record>& bg_intro_records();
Bytes bg_intro_timing_bytes(const std::vector<Bg_intro_record>& records);

// Without the shapes named.
Bytes bg_intro_endshape(const std::vector<int>& without = {});
// Entries 13 and 15 of mainshp.flx, to put after what the file holds
// (entries 0 and 1); entries between stay empty.
std::vector<Bytes> bg_intro_mainshp_entries(std::vector<Bytes> first);
// endshape.flx, intropal.dat, intrordm.dat and introsnd.dat in <STATIC>.
void write_bg_intro_files(const Game_folders& folders);
} // namespace test_support

#endif
