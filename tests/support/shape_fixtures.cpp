/*
 * Turns character pictures into shape bytes, and drawn pixels back into pictures, so that tests
 * can state and compare shapes as text. A picture becomes scanline records, then a frame, then a
 * shape entry with an offset table, then an archive; flat tiles take a shorter path without
 * records or tables. Numbers wider than a byte are stored low byte first. On the way back a frame
 * is drawn into a buffer filled with a background colour, and that colour reads as '.'.
 */
#include "support/shape_fixtures.h"

#include "files/path_aliases.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <stdexcept>

namespace test_support {
int art_colour(char c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'z') {
		return 10 + c - 'a';
	}
	if (c >= 'V' && c <= 'Z') {
		return 251 + c - 'V';
	}
	// '.' lands here too, so code that allows uncovered pixels has to skip them before asking for
	// a colour.
	throw std::invalid_argument(std::string("no colour for art character ") + c);
}

// Inverse of art_colour. A colour without a character, such as 36 or 250, becomes '?', which
// art_colour rejects.
char colour_char(int colour) {
	if (colour >= 0 && colour <= 9) {
		return static_cast<char>('0' + colour);
	}
	if (colour >= 10 && colour <= 35) {
		return static_cast<char>('a' + colour - 10);
	}
	if (colour >= 251 && colour <= 255) {
		return static_cast<char>('V' + colour - 251);
	}
	return '?';
}

// Keeps the low 16 bits, so negative coordinates come out in two's complement: -3 is stored as FD
// FF.
void put_u16(Bytes& out, int value) {
	out.push_back(static_cast<uint8_t>(value & 0xff));
	out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void put_u32(Bytes& out, uint32_t value) {
	for (int i = 0; i < 4; i++) {
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
	}
}

Bytes plain_record(int x, int y, const Bytes& colours) {
	Bytes out;
	// The pixel count is doubled and the low bit left clear to mark an unencoded record: 5 pixels
	// give 10. An empty colour list would give 0, the same word that ends the scanlines.
	put_u16(out, static_cast<int>(colours.size()) * 2);
	put_u16(out, x);
	put_u16(out, y);
	out.insert(out.end(), colours.begin(), colours.end());
	return out;
}

Bytes encoded_record(int x, int y, int pixels, const std::vector<Run_spec>& runs) {
	Bytes out;
	// The set low bit marks an encoded record: 5 pixels give 11. The count is taken as given and
	// not summed from the runs, so the caller keeps the two in step.
	put_u16(out, pixels * 2 + 1);
	put_u16(out, x);
	put_u16(out, y);
	for (const Run_spec& run : runs) {
		// Length in the upper seven bits, repeat flag in bit 0: a repeat run of 5 is 11, a raw run
		// of 5 is 10. A length of 127 gives at most 255, the most a byte holds.
		out.push_back(static_cast<uint8_t>(run.length * 2 + (run.repeat ? 1 : 0)));
		out.insert(out.end(), run.colours.begin(), run.colours.end());
	}
	return out;
}

Bytes end_word() {
	return {0, 0};
}

namespace {
// Equal neighbours become repeat runs; lone pixels gather into raw runs; no
// run is longer than 127 pixels.
std::vector<Run_spec> runs_of(const Bytes& colours) {
	std::vector<Run_spec> runs;
	size_t i = 0;
	while (i < colours.size()) {
		size_t j = i + 1;
		while (j < colours.size() && colours[j] == colours[i]) {
			j++;
		}
		if (j - i >= 2) {
			// A long stretch is cut into full runs and a rest: 300 equal pixels become 127, 127
			// and 46.
			for (size_t left = j - i; left > 0;) {
				const size_t k = left > 127 ? 127 : left;
				runs.push_back({true, static_cast<int>(k), {colours[i]}});
				left -= k;
			}
		} else {
			// A lone pixel joins the last run if that is raw and not full, else it opens a new
			// one: "abcc" gives one raw run of a and b, then a repeat run of c.
			if (runs.empty() || runs.back().repeat || runs.back().length == 127) {
				runs.push_back({false, 0, {}});
			}
			runs.back().length++;
			runs.back().colours.push_back(colours[i]);
		}
		i = j;
	}
	return runs;
}
} // namespace

Bytes rle_scanlines(const Art& art, int xleft, int yabove, Scanlines kind) {
	Bytes out;
	for (size_t r = 0; r < art.size(); r++) {
		const std::string& row = art[r];
		size_t col = 0;
		while (col < row.size()) {
			// A '.' ends a stretch, so the row "ab..c" gives two records, starting at columns 0
			// and 4, and a row of dots gives none.
			if (row[col] == '.') {
				col++;
				continue;
			}
			Bytes colours;
			const size_t start = col;
			while (col < row.size() && row[col] != '.') {
				colours.push_back(static_cast<uint8_t>(art_colour(row[col])));
				col++;
			}
			// Positions are relative to the picture's origin: a stretch starting at column 2 with
			// xleft 5 gets x = -3.
			const int x = static_cast<int>(start) - xleft;
			const int y = static_cast<int>(r) - yabove;
			const Bytes record = kind == Scanlines::plain
			                         ? plain_record(x, y, colours)
			                         : encoded_record(x, y, static_cast<int>(colours.size()), runs_of(colours));
			out.insert(out.end(), record.begin(), record.end());
		}
	}
	put_u16(out, 0);
	return out;
}

Bytes rle_frame_raw(int xleft, int xright, int yabove, int ybelow, const Bytes& scanlines) {
	Bytes out;
	// The stored order starts with xright, while the parameters start with xleft.
	put_u16(out, xright);
	put_u16(out, xleft);
	put_u16(out, yabove);
	put_u16(out, ybelow);
	out.insert(out.end(), scanlines.begin(), scanlines.end());
	return out;
}

Bytes rle_frame(const Art& art, int xleft, int yabove, Scanlines kind) {
	const int w = art.empty() ? 0 : static_cast<int>(art[0].size());
	const int h = static_cast<int>(art.size());
	// The extents leave out the origin's own column and row: a picture 8 wide with xleft 3 gets
	// xright 4, as 3 + 1 + 4 = 8. The width comes from the first row alone, so the rows should be
	// equally long.
	return rle_frame_raw(xleft, w - xleft - 1, yabove, h - yabove - 1, rle_scanlines(art, xleft, yabove, kind));
}

Bytes flat_tile(const Art& art) {
	if (art.size() != 8) {
		throw std::invalid_argument("a flat tile has 8 rows");
	}
	Bytes out;
	for (const std::string& row : art) {
		if (row.size() != 8) {
			throw std::invalid_argument("a flat tile has 8 columns");
		}
		for (char c : row) {
			out.push_back(static_cast<uint8_t>(art_colour(c)));
		}
	}
	return out;
}

Bytes rle_shape_entry(const std::vector<Bytes>& frames) {
	// Offsets count from the start of the entry, past the total and the table. Frames of 20 and 30
	// bytes get offsets 12 and 32, and the total is 62.
	uint32_t offset = 4 + 4 * static_cast<uint32_t>(frames.size());
	uint32_t total = offset;
	for (const Bytes& f : frames) {
		total += static_cast<uint32_t>(f.size());
	}
	Bytes out;
	put_u32(out, total);
	for (const Bytes& f : frames) {
		put_u32(out, offset);
		offset += static_cast<uint32_t>(f.size());
	}
	for (const Bytes& f : frames) {
		out.insert(out.end(), f.begin(), f.end());
	}
	return out;
}

Bytes flat_shape_entry(const std::vector<Bytes>& tiles) {
	Bytes out;
	for (const Bytes& t : tiles) {
		out.insert(out.end(), t.begin(), t.end());
	}
	return out;
}
Bytes shape_archive(const std::vector<Bytes>& shape_entries) {
	return flex_file(shape_entries, "shape archive");
}

Shape_archive_set write_shape_archives(const Temp_dir& dir, const std::vector<Bytes>& statics,
                                       const std::vector<Bytes>& patches, const std::vector<Bytes>& imports) {
	Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
	Path_aliases::set_alias("<PATCH>", dir.str() + "/patch");
	if (!statics.empty()) {
		dir.write("static/shapes.vga", shape_archive(statics));
	}
	if (!patches.empty()) {
		dir.write("patch/shapes.vga", shape_archive(patches));
	}
	if (!imports.empty()) {
		dir.write("static/import.vga", shape_archive(imports));
	}
	// The three names are returned even for lists that were empty, so a name may have no file
	// behind it.
	return {"<STATIC>/shapes.vga", "<PATCH>/shapes.vga", "<STATIC>/import.vga"};
}
Art art_of_buffer(const Image_buffer8& buf, uint8_t background) {
	Art rows;
	for (int y = 0; y < buf.get_height(); y++) {
		std::string row;
		for (int x = 0; x < buf.get_width(); x++) {
			const int c = buf.get_pixel8(x - buf.get_offset_x(), y - buf.get_offset_y());
			// A pixel painted in the background colour also reads as '.', so choose a background
			// the picture does not use.
			row += c == background ? '.' : colour_char(c);
		}
		rows.push_back(row);
	}
	return rows;
}

Art painted_frame(const Shape_frame* frame, uint8_t background) {
	if (frame == nullptr) {
		return {"<none>"};
	}
	Image_buffer8 buf(frame->get_width(), frame->get_height());
	buf.fill8(background);
	// Drawing at the frame's own left and upper extents puts its leftmost column and top row at 0.
	frame->draw(&buf, frame->get_xleft(), frame->get_yabove());
	return art_of_buffer(buf, background);
}
} // namespace test_support
