#ifndef LNTF_TESTS_SUPPORT_ENDING_FIXTURES_H
#define LNTF_TESTS_SUPPORT_ENDING_FIXTURES_H

#include "files/ticks.h"
#include "support/archive_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Serpent Isle intro's and ending's files and the Black Gate ending's,
// byte by byte, for the synthetic games:
//   Serpent Isle <STATIC>/intro.dat
//     0-8    the intro's FLICs (si_intro_flics: frames, period), 32 x 20,
//            the pictures of the FLIC writer from seed 10 x entry
//     9-13   the ending's FLICs (si_end_flics), the same
//     14     SIINTRO_FONT: the ASCII test font
//     15     the effect: 8 header bytes, then a wave sample
//     16-21  the intro's speech, 8 header bytes, then a wave sample
//     22-29  the ending's voices; the even entries begin "win" and 5 more
//            bytes, the odd ones are a wave sample alone
//     30     the 8-byte name si_intro_shape_name, then a shape of
//            si_intro_shape_frames frames, frame f a 6 x 4 box of colour
//            si_intro_shape_colour + f
//   r_sintro.xmi, r_send.xmi  one-note XMIDI songs
//   Black Gate <STATIC>/endgame.dat
//     0-2    the ending's FLICs (bg_end_flics), 32 x 20
//     4, 5   END2_FONT and END3_FONT: the ASCII test font
//     7, 8   speech, "voc" and 5 bytes before a wave sample; 9 without
//   endscore.xmi  two tracks of one note.
class Image_buffer8;

namespace test_support {
class Game_folders;
class Synthetic_game;

struct Ending_flic {
	int entry;
	int frames;
	int period;
};
constexpr int ending_flic_width = 32;
constexpr int ending_flic_height = 20;
const std::vector<Ending_flic>& si_intro_flics();
const std::vector<Ending_flic>& si_end_flics();
const std::vector<Ending_flic>& bg_end_flics();
// The FLIC of a row: the writer's pictures from seed 10 x entry.
Bytes ending_flic(const Ending_flic& flic);
int ending_flic_seed(int entry);

constexpr const char* si_intro_shape_name = "SERPENT";
constexpr int si_intro_shape_frames = 7;
constexpr int si_intro_shape_colour = 20;
constexpr int ending_sample_ms = 50;

// The entries of intro.dat, in order; a caller may change some.
std::vector<Bytes> si_intro_entries();
std::vector<Bytes> bg_endgame_entries();
// intro.dat, r_sintro.xmi and r_send.xmi in <STATIC>.
void write_si_intro_files(const Game_folders& folders);
// endgame.dat and endscore.xmi in <STATIC>.
void write_bg_endgame_files(const Game_folders& folders);
// A speech entry: the prefix (when not empty) padded to 8 bytes, then a
// wave sample.
Bytes prefixed_sample(const std::string& prefix);

// The scenes are watched at every sleep, so these read whole rows at once
// rather than a pixel at a time. Columns 0 to the width and rows top to
// bottom, as get_pixel8 sees them (nothing outside the area):
// whether any is not colour 0 (false without a buffer), and the leftmost
// column that is not (-1 when none).
bool drawn_in_rows(const Image_buffer8* buffer, int top, int bottom);
int leftmost_in_rows(const Image_buffer8* buffer, int top, int bottom);

// A synthetic Black Gate or Serpent Isle game shown in its window, with its
// intro's and endings' files, fades off, on the manual clock and with the
// audio of the configured driver started.
class Ending_scene_test : public testing::Test {
protected:
	Ending_scene_test();
	~Ending_scene_test() override;
	// The fonts named become the ASCII test font.
	void start(int which, const std::vector<const char*>& fonts);
	void TearDown() override;
	static void restart_audio();
	// The audio started anew from these speech settings.
	static void speech_settings(bool speech, bool subs);

	std::unique_ptr<Synthetic_game> game;
	std::optional<Ticks::Manual_clock> clock;
};
} // namespace test_support

#endif
