#ifndef LNTF_TESTS_SUPPORT_SHAPE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_SHAPE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

class Image_buffer8;
class Shape_frame;

// Builders of shape data written byte by byte, apart from the engine's own
// encoder and writers.
namespace test_support {
using Bytes = std::vector<uint8_t>;
using Art = std::vector<std::string>;

// Picture characters: '.' is a pixel no scanline covers; '0'-'9' are colours
// 0-9, 'a'-'z' colours 10-35, 'V'-'Z' colours 251-255 (the translucent end of
// the palette and 255 itself, painted when covered).
int art_colour(char c);
char colour_char(int colour);

enum class Scanlines {
	plain,   // every stretch of covered pixels as one unencoded record
	encoded, // every stretch as an encoded record: equal neighbours as repeat runs
};

// Scanline records (and the end word) of a picture whose origin is at column
// xleft, row yabove of the art.
Bytes rle_scanlines(const Art& art, int xleft, int yabove, Scanlines kind);

// A frame as stored inside a shape entry: xright, xleft, yabove, ybelow, then
// the scanlines.
Bytes rle_frame(const Art& art, int xleft, int yabove, Scanlines kind);
// The same extents with scanline bytes of the caller's choosing.
Bytes rle_frame_raw(int xleft, int xright, int yabove, int ybelow, const Bytes& scanlines);

// One scanline record by hand: plain colours, or encoded runs given as
// (repeat, length, colours) triples.
struct Run_spec {
	bool repeat;
	int length;
	Bytes colours; // one colour for a repeat run
};
Bytes plain_record(int x, int y, const Bytes& colours);
Bytes encoded_record(int x, int y, int pixels, const std::vector<Run_spec>& runs);
Bytes end_word();

// A flat 8x8 tile from 8 rows of 8 characters.
Bytes flat_tile(const Art& art);

// A whole shape entry: the RLE kind with its length and offset table over the
// given frames (each from rle_frame), or the flat kind (tiles one after another).
Bytes rle_shape_entry(const std::vector<Bytes>& frames);
Bytes flat_shape_entry(const std::vector<Bytes>& tiles);

// A shape archive: a Flex whose entry N is shape N (an empty entry: no shape).
Bytes shape_archive(const std::vector<Bytes>& shape_entries);

class Temp_dir;

// Reading pixels back as art: the background colour becomes '.'.
Art art_of_buffer(const Image_buffer8& buf, uint8_t background);
// The frame drawn alone into a buffer of its own size; {"<none>"} for null.
Art painted_frame(const Shape_frame* frame, uint8_t background);
// A static shape archive, a patch archive over it and a third archive to
// import shapes from, written below the folder; sets <STATIC> and <PATCH> to
// its "static" and "patch" folders. An empty list writes no file.
struct Shape_archive_set {
	std::string static_spec; // "<STATIC>/shapes.vga"
	std::string patch_spec;  // "<PATCH>/shapes.vga"
	std::string import_spec; // "<STATIC>/import.vga"
};
Shape_archive_set write_shape_archives(const Temp_dir& dir, const std::vector<Bytes>& statics,
                                       const std::vector<Bytes>& patches, const std::vector<Bytes>& imports);

void put_u16(Bytes& out, int value);
void put_u32(Bytes& out, uint32_t value);
} // namespace test_support

#endif
