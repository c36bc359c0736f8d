/*
 * Builds the synthetic intro data from one table of frame sizes and a few formulas, so that tests
 * can work out the expected pixels from the same source. Each table row becomes a shape of
 * bordered boxes, encoded row by row and packed into a shape archive. Palettes, music tracks and a
 * speech sample are generated beside it and written to the static folder. The subtitle and timing
 * entries are only returned, because they share an archive with entries the caller supplies.
 */
#include "support/bg_intro_fixtures.h"

#include "support/game_data_fixtures.h"
#include "support/midi_fixtures.h"
#include "support/scene_fixtures.h"
#include "support/shape_fixtures.h"

#include <algorithm>

namespace test_support {

// Shapes 12, 15, 16, 19 and 27 have no row and end up as empty archive entries. The table is built
// on the first call and the reference stays valid afterwards.
const std::vector<Bg_intro_frame>& bg_intro_frames() {
	static const std::vector<Bg_intro_frame> frames{
	    // The closing scene: the figures, the ground, the captions.
	    {0, 1, 16, 30, 8, 0},
	    {1, 1, 16, 30, 8, 0},
	    {2, 1, 320, 100, 161, 0},
	    {3, 1, 60, 20, 30, 10},
	    {4, 1, 30, 30, 15, 40},
	    {5, 1, 10, 10, 5, 60},
	    // The desk scene's pieces.
	    {6, 1, 200, 200, 0, 0},
	    {7, 1, 320, 200, 160, 100},
	    {8, 1, 60, 40, 0, 60},
	    {9, 1, 100, 60, 100, 0},
	    {10, 1, 30, 30, 80, 80},
	    {11, 1, 100, 50, 99, 49},
	    // The flight: the tower, the sprite, the splash, the sky.
	    {13, 1, 60, 30, 30, 15},
	    {14, 5, 12, 8, 6, 4},
	    {17, 1, 320, 200, 0, 0},
	    {18, 1, 320, 200, 0, 0},
	    // The flash and the desk's shaking patch.
	    {20, 1, 16, 12, 8, 6},
	    {21, 1, 200, 16, 100, 8},
	    {22, 1, 200, 16, 100, 8},
	    {23, 1, 200, 16, 100, 0},
	    {24, 1, 200, 16, 100, 0},
	    {25, 1, 200, 16, 100, 8},
	    {26, 1, 200, 16, 100, 8},
	    {28, 1, 200, 16, 100, 8},
	    {29, 1, 40, 30, 20, 15},
	    // The Guardian: the face's bottom, top and middle, the forming shapes.
	    {30, 15, 40, 24, 20, 0},
	    {31, 1, 60, 30, 30, 15},
	    {32, 11, 50, 20, 25, 10},
	    {33, 10, 106, 120, 0, 0},
	    {34, 10, 80, 90, 40, 20},
	    {35, 16, 90, 110, 45, 70},
	};
	return frames;
}

// Results lie in 100 to 229, clear of the border colour: shape 14, frame 2 gives 100 + 76 = 176.
// The remainder makes some shapes share a colour, such as 0 and 26 with 100, so a colour alone
// does not prove which shape was painted.
int bg_intro_colour(int shape, int frame) {
	return 100 + (shape * 5 + frame * 3) % 130;
}

namespace {
constexpr int border_colour = 1;

// Encodes one frame as a record for each row, closed by an end word. Coordinates are relative to
// the frame's origin, so a box 30 high with yabove 15 has rows -15 to 14. Width and height must be
// at least 1.
Bytes box_frame(const Bg_intro_frame& f, int frame) {
	Bytes scanlines;
	const auto inside = static_cast<uint8_t>(bg_intro_colour(f.shape, frame));
	for (int row = 0; row < f.height; ++row) {
		Bytes colours(static_cast<size_t>(f.width), inside);
		if (row == 0 || row == f.height - 1) {
			colours.assign(colours.size(), border_colour);
		}
		colours.front() = border_colour;
		colours.back() = border_colour;
		const Bytes record = plain_record(-f.xleft, row - f.yabove, colours);
		scanlines.insert(scanlines.end(), record.begin(), record.end());
	}
	const Bytes end = end_word();
	scanlines.insert(scanlines.end(), end.begin(), end.end());
	// The origin's own column and row count in neither extent, hence the - 1: width 16 with xleft
	// 8 leaves 7 to the right.
	return rle_frame_raw(f.xleft, f.width - f.xleft - 1, f.yabove, f.height - f.yabove - 1, scanlines);
}

Bytes shifted_palette(int shift) {
	Bytes rgb(768);
	for (int c = 0; c < 256; c++) {
		// The index wraps at 256 and is divided down to the 0 to 63 range of the palette. With
		// shift 20, colour 0 gets v = 5 and so the triple 5, 58, 10; colour 236 wraps to v = 0.
		const auto v = static_cast<uint8_t>(((c + shift) & 255) / 4);
		rgb[3 * c] = v;
		rgb[3 * c + 1] = static_cast<uint8_t>(63 - v);
		rgb[3 * c + 2] = static_cast<uint8_t>((v * 2) % 64);
	}
	return rgb;
}
} // namespace

const std::vector<std::string>& bg_intro_subtitles() {
	static const std::vector<std::string> lines{"The lanterns fade", "Look to the stars", "Come to me"};
	return lines;
}

const std::vector<Bg_intro_record>& bg_intro_records() {
	// 100 ms apart: the middle moves, the mouth opens, a code 0 ends the
	// reading; the record after it is never applied.
	static const std::vector<Bg_intro_record> records{{6, 1},  {12, 6},  {18, 11}, {24, 7},
	                                                  {30, 22}, {36, 3}, {42, 0},  {48, 2}};
	return records;
}

// Three bytes a record, with no count or end mark: time 12 with code 6 becomes 0c 00 06.
Bytes bg_intro_timing_bytes(const std::vector<Bg_intro_record>& records) {
	Bytes out;
	for (const Bg_intro_record& r : records) {
		put_u16_le(out, static_cast<uint32_t>(r.sixtieths));
		out.push_back(static_cast<uint8_t>(r.code));
	}
	return out;
}

Bytes bg_intro_endshape(const std::vector<int>& without) {
	// One slot for each number from 0 to 35, the highest in the table; a higher shape number there
	// needs a larger archive. Shapes left out keep their empty slot, so the others keep their
	// numbers.
	std::vector<Bytes> shapes(36);
	for (const Bg_intro_frame& f : bg_intro_frames()) {
		if (std::find(without.begin(), without.end(), f.shape) != without.end()) {
			continue;
		}
		std::vector<Bytes> frames;
		for (int n = 0; n < f.frames; ++n) {
			frames.push_back(box_frame(f, n));
		}
		shapes[static_cast<size_t>(f.shape)] = rle_shape_entry(frames);
	}
	return shape_archive(shapes);
}

std::vector<Bytes> bg_intro_mainshp_entries(std::vector<Bytes> first) {
	// Only ever grows the list, so entries beyond 15 survive. Whatever the caller had in 13 and 15
	// is replaced below.
	if (first.size() < 16) {
		first.resize(16);
	}
	std::string text;
	for (const std::string& line : bg_intro_subtitles()) {
		text += line + "\r\n";
	}
	first[13] = bytes_of(text);
	first[15] = bg_intro_timing_bytes(bg_intro_records());
	return first;
}

void write_bg_intro_files(const Game_folders& folders) {
	folders.write_static("endshape.flx", bg_intro_endshape());
	std::vector<Bytes> palettes;
	for (int n = 0; n <= 6; ++n) {
		// Each step of 20 moves the ramp by 5 levels, so the seven palettes differ at every colour
		// index.
		palettes.push_back(shifted_palette(20 * n));
	}
	folders.write_static("intropal.dat", flex_file(palettes));
	std::vector<Bytes> tracks;
	for (int n = 0; n < 3; ++n) {
		Xmidi_track track;
		// Notes 60, 64 and 68 tell the three tracks apart. The delay matches the note's length, so
		// that the track's end does not come before the note's.
		track.program(0, 0).note(0, static_cast<uint8_t>(60 + 4 * n), 100, bg_intro_track_ticks).delay(
		    bg_intro_track_ticks);
		track.end();
		tracks.push_back(xmidi_form(track.bytes()));
	}
	folders.write_static("intrordm.dat", flex_file(tracks));
	folders.write_static("introsnd.dat", flex_file({scene_wav(bg_intro_speech_ms)}));
}

} // namespace test_support
