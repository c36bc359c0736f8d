/*
 * Encodes pixels as RLE scanline records, reads and writes frames of shape entries, and makes
 * transposed copies of them. encode_row cuts a row into opaque spans, encode_span writes each as
 * one record, and finish closes the data with a zero word. The walkers in Rle_scanlines do no
 * checks, so read_rle_data keeps data from a source only once rle_data_is_valid has passed it.
 * After a read, null data means that there is no frame, whatever count read_frame returned. A
 * frame that is not RLE is one raw tile of c_tilesize by c_tilesize pixels.
 */
#include "shapes/shape_frame.h"

#include "files/data_source.h"
#include "shapes/rle_scanlines.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

using Rle_scanlines::get_s16;
using Rle_scanlines::get_u16;

namespace {
// Low byte first. A negative value keeps its two's complement bits: -3 goes out as fd ff, which
// get_s16 reads back as -3.
void put_u16(std::vector<uint8_t>& out, int value) {
	out.push_back(static_cast<uint8_t>(value & 0xff));
	out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

// The scanline word keeps 15 bits of pixel count.
constexpr int max_scanline = 0x7fff;
// A run's first byte holds its length times two plus the repeat flag, so 127 is the longest that
// fits.
constexpr int max_run = 127;

struct Run {
	int start;
	int length;
	bool repeat;
};

// Writes one span of m opaque pixels at (x, y) relative to the origin.
void encode_span(std::vector<uint8_t>& out, std::vector<Run>& runs, const uint8_t* p, int m, int x, int y) {
	runs.clear();
	// Pixels 5 5 5 7 8 9 9 become a repeat of 3, a literal run of 2 and a repeat of 2, and the
	// record's body is then 7 5, 4 7 8, 5 9.
	for (int i = 0; i < m;) {
		if (i + 1 < m && p[i + 1] == p[i]) {
			int j = i + 1;
			while (j < m && p[j] == p[i]) {
				j++;
			}
			runs.push_back({i, j - i, true});
			i = j;
		} else {
			int j = i + 1;
			// A pixel that starts a pair of equal pixels begins a repeat run.
			while (j < m && (j == m - 1 || p[j] != p[j + 1])) {
				j++;
			}
			runs.push_back({i, j - i, false});
			i = j;
		}
	}
	// A span without equal neighbours goes out unencoded: the word is even and no run bytes are
	// needed, however long it is.
	if (runs.size() == 1 && !runs[0].repeat) {
		put_u16(out, m * 2);
		put_u16(out, x);
		put_u16(out, y);
		out.insert(out.end(), p, p + m);
		return;
	}
	put_u16(out, m * 2 + 1);
	put_u16(out, x);
	put_u16(out, y);
	for (const Run& run : runs) {
		// A run of 300 equal pixels is split into 127, 127 and 46, with run bytes 255, 255 and 93.
		for (int done = 0; done < run.length;) {
			const int k = std::min(max_run, run.length - done);
			if (run.repeat) {
				out.push_back(static_cast<uint8_t>(k * 2 + 1));
				out.push_back(p[run.start]);
			} else {
				out.push_back(static_cast<uint8_t>(k * 2));
				out.insert(out.end(), p + run.start + done, p + run.start + done + k);
			}
			done += k;
		}
	}
}

// Writes the opaque pixels of one row of m pixels whose first column lies at
// x relative to the origin.
void encode_row(std::vector<uint8_t>& out, std::vector<Run>& runs, const uint8_t* row, int m, int x, int y) {
	for (int col = 0; col < m;) {
		// Colour 255 is transparent and gets no bytes; a gap shows only in the x of the next
		// record.
		if (row[col] == 255) {
			col++;
			continue;
		}
		int end = col;
		while (end < m && row[end] != 255 && end - col < max_scanline) {
			end++;
		}
		encode_span(out, runs, row + col, end - col, x + col, y);
		col = end;
	}
}

// The zero word stops the walkers, so even a frame with no opaque pixel has two bytes of data. A
// record's word cannot be zero, since a span has at least one pixel.
Rle_data finish(std::vector<uint8_t>& out) {
	put_u16(out, 0);
	Rle_data result;
	result.length = static_cast<int>(out.size());
	result.data = std::make_unique<uint8_t[]>(out.size());
	std::memcpy(result.data.get(), out.data(), out.size());
	return result;
}

} // namespace

// The origin is column xleft of row yabove: with w 10 and xleft 7, columns run from -7 to 2.
Rle_data encode_rle_frame(const uint8_t* pixels, int w, int h, int xleft, int yabove) {
	std::vector<uint8_t> out;
	std::vector<Run> runs;
	if (w > 0 && h > 0) {
		for (int r = 0; r < h; r++) {
			encode_row(out, runs, pixels + static_cast<size_t>(r) * w, w, -xleft, r - yabove);
		}
	}
	return finish(out);
}

// Each step is checked before pos moves, so pos stays within len and len - pos cannot wrap. Bytes
// after the end word are accepted.
bool rle_data_is_valid(const uint8_t* data, size_t len, int xleft, int xright, int yabove, int ybelow) {
	if (data == nullptr) {
		return false;
	}
	size_t pos = 0;
	for (;;) {
		if (len - pos < 2) {
			return false;
		}
		const uint16_t word = get_u16(data + pos);
		if (word == 0) {
			return true;
		}
		if (len - pos < 6) {
			return false;
		}
		const int n = word >> 1;
		const int x = get_s16(data + pos + 2);
		const int y = get_s16(data + pos + 4);
		pos += 6;
		// With xleft 4 and xright 3, a record at -4 may hold 8 pixels, the last at column 3; a
		// ninth is refused.
		if (y < -yabove || y > ybelow || (n > 0 && (x < -xleft || x + n - 1 > xright))) {
			return false;
		}
		if (!(word & 1)) {
			if (len - pos < static_cast<size_t>(n)) {
				return false;
			}
			pos += static_cast<size_t>(n);
			continue;
		}
		for (int covered = 0; covered < n;) {
			if (len - pos < 1) {
				return false;
			}
			const int k = data[pos] >> 1;
			const size_t run_bytes = (data[pos] & 1) ? 2 : 1 + static_cast<size_t>(k);
			// A run of no pixels would never end the record; one that runs
			// past the record's count paints outside its extents.
			if (k == 0 || covered + k > n || len - pos < run_bytes) {
				return false;
			}
			pos += run_bytes;
			covered += k;
		}
	}
}

Shape_frame::Shape_frame(const uint8_t* pixels, int w, int h, int left, int above, bool is_rle) : rle(is_rle) {
	set_extents(left, w - left - 1, above, h - above - 1);
	if (rle) {
		Rle_data encoded = encode_rle_frame(pixels, w, h, left, above);
		data = std::move(encoded.data);
		datalen = encoded.length;
	} else {
		assert(w == c_tilesize && h == c_tilesize);
		datalen = c_tilesize * c_tilesize;
		data = std::make_unique<uint8_t[]>(static_cast<size_t>(datalen));
		std::memcpy(data.get(), pixels, static_cast<size_t>(datalen));
	}
}

// For a flat tile the buffer itself is taken and the caller's pointer becomes null; for RLE the
// pixels are only read and stay with the caller.
Shape_frame::Shape_frame(std::unique_ptr<uint8_t[]>& pixels, int w, int h, int left, int above, bool is_rle)
    : rle(is_rle) {
	set_extents(left, w - left - 1, above, h - above - 1);
	if (rle) {
		Rle_data encoded = encode_rle_frame(pixels.get(), w, h, left, above);
		data = std::move(encoded.data);
		datalen = encoded.length;
	} else {
		assert(w == c_tilesize && h == c_tilesize);
		datalen = c_tilesize * c_tilesize;
		data = std::move(pixels);
	}
}

void Shape_frame::set_extents(int new_xleft, int new_xright, int new_yabove, int new_ybelow) {
	xleft = static_cast<int16_t>(new_xleft);
	xright = static_cast<int16_t>(new_xright);
	yabove = static_cast<int16_t>(new_yabove);
	ybelow = static_cast<int16_t>(new_ybelow);
}

// A tile lies wholly left of and above its origin, in columns and rows -c_tilesize to -1, which is
// where make_reflected places its pixels.
void Shape_frame::make_flat_extents() {
	set_extents(c_tilesize, -1, c_tilesize, -1);
}

std::unique_ptr<Shape_frame> Shape_frame::make_reflected() const {
	if (!data) {
		return nullptr;
	}
	auto reflected = std::make_unique<Shape_frame>();
	reflected->rle = true;
	// The axes swap, so the extents above and below become those to the left and right. The copy
	// is RLE even when made from a flat tile.
	reflected->set_extents(yabove, ybelow, xleft, xright);
	// Old pixel (x, y) becomes new (y, x). Only the covered pixels are
	// gathered, so a frame whose extents are large but sparse costs no more
	// than its data; a later record over the same pixel wins, as it would
	// when painted.
	struct Pixel {
		int row;
		int col;
		uint32_t order;
		uint8_t colour;
	};
	std::vector<Pixel> gathered;
	const auto add = [&](int x, int y, uint8_t colour) {
		gathered.push_back({x, y, static_cast<uint32_t>(gathered.size()), colour});
	};
	if (rle) {
		Rle_scanlines::for_each_span(data.get(), 0, 0,
		                             [&](int x, int y, const uint8_t* colours, uint8_t fill, int count) {
			                             for (int i = 0; i < count; i++) {
				                             add(x + i, y, colours ? colours[i] : fill);
			                             }
		                             });
	} else {
		for (int r = 0; r < c_tilesize; r++) {
			for (int c = 0; c < c_tilesize; c++) {
				add(c - c_tilesize, r - c_tilesize, data[static_cast<size_t>(r) * c_tilesize + c]);
			}
		}
	}
	// std::sort may reorder equal elements, so order breaks the tie and leaves the latest of
	// several pixels at one place at the end of its group.
	std::sort(gathered.begin(), gathered.end(), [](const Pixel& a, const Pixel& b) {
		if (a.row != b.row) {
			return a.row < b.row;
		}
		if (a.col != b.col) {
			return a.col < b.col;
		}
		return a.order < b.order;
	});
	std::vector<uint8_t> out;
	std::vector<Run> runs;
	std::vector<uint8_t> span;
	for (size_t i = 0; i < gathered.size();) {
		// Collect one stretch of consecutive opaque pixels on a row.
		const int row = gathered[i].row;
		span.clear();
		int first_col = 0;
		int next_col = 0;
		for (; i < gathered.size() && gathered[i].row == row; i++) {
			size_t last = i;
			while (last + 1 < gathered.size() && gathered[last + 1].row == row &&
			       gathered[last + 1].col == gathered[i].col) {
				last++;
			}
			const Pixel& px = gathered[last];
			// Columns 2, 3, 4 and 7 give two records, 3 pixels at column 2 and 1 at column 7. A
			// gap, a transparent pixel or a full span ends the record.
			const bool continues =
			    !span.empty() && px.col == next_col && px.colour != 255 && static_cast<int>(span.size()) < max_scanline;
			if (!continues && !span.empty()) {
				encode_span(out, runs, span.data(), static_cast<int>(span.size()), first_col, row);
				span.clear();
			}
			if (px.colour != 255) {
				if (span.empty()) {
					first_col = px.col;
				}
				span.push_back(px.colour);
				next_col = px.col + 1;
			}
			// The loop's own i++ then steps past the duplicates.
			i = last;
		}
		if (!span.empty()) {
			encode_span(out, runs, span.data(), static_cast<int>(span.size()), first_col, row);
		}
	}
	Rle_data encoded = finish(out);
	reflected->data = std::move(encoded.data);
	reflected->datalen = encoded.length;
	return reflected;
}

bool Shape_frame::contains_point(int x, int y) const {
	if (!data) {
		return false;
	}
	if (!rle) {
		return x >= -xleft && x < xright && y >= -yabove && y < ybelow;
	}
	bool hit = false;
	Rle_scanlines::for_each_record(data.get(), 0, 0, [&](int sx, int sy, int n, bool encoded, const uint8_t* body) {
		// A hit reaches one column past either end of a record: 3 pixels at column 5 answer for
		// columns 4 to 8.
		hit = hit || (sy == y && x >= sx - 1 && x <= sx + n);
		if (!encoded) {
			return body + n;
		}
		// The runs are walked only to find where the encoded record ends.
		return Rle_scanlines::for_each_run(body, sx, n, [](int, const uint8_t*, uint8_t, int) {});
	});
	return hit;
}

namespace {
void report_damage(uint64_t where, const char* why) {
	std::cerr << "Damaged shape frame at byte " << where << ": " << why << "; the frame is left out." << std::endl;
}
} // namespace

// Returns the entry's frame count even when frame frnum is absent or damaged, so the caller can
// size its shape. An entry that cannot be read at all gives 0.
int Shape_frame::read_frame(IDataSource* shapes, uint32_t shapeoff, uint32_t shapelen, int frnum) {
	data.reset();
	datalen = 0;
	rle = false;
	if (shapeoff == 0 && shapelen == 0) {
		return 0;
	}
	const uint64_t entry_end = static_cast<uint64_t>(shapeoff) + shapelen;
	if (entry_end > shapes->get_size()) {
		report_damage(shapeoff, "the shape entry runs past the end of its file");
		return 0;
	}
	uint32_t first_word = 0;
	if (shapelen >= 4) {
		shapes->seek(shapeoff);
		first_word = shapes->read_u32();
	}
	// An RLE entry opens with its own length. An even length one above that word also counts, such
	// as 58 bytes with a first word of 57; otherwise the entry is taken as flat tiles.
	const bool is_rle_entry =
	    shapelen >= 4 && (shapelen == first_word || (shapelen % 2 == 0 && shapelen - 1 == first_word));
	if (is_rle_entry) {
		rle = true;
		if (shapelen < 8) {
			// A shape without frames: the length word alone.
			return 0;
		}
		const uint32_t first_offset = shapes->read_u32();
		if (first_offset < 4 || first_offset > shapelen) {
			report_damage(shapeoff, "the frame table does not fit in the shape entry");
			return 0;
		}
		// The first frame starts where the table ends, so a first offset of 12 means (12 - 4) / 4
		// = 2 frames.
		const int count = static_cast<int>((first_offset - 4) >> 2);
		if (frnum < 0 || frnum >= count) {
			return count;
		}
		uint32_t start = first_offset;
		if (frnum > 0) {
			// The source stands at byte 8 of the entry, after the first offset. Frame 3 has its
			// offset at byte 16, hence a skip of 8.
			shapes->skip(4 * static_cast<int64_t>(frnum) - 4);
			start = shapes->read_u32();
		}
		// A frame ends where the next one starts. The last ends at first_word, not shapelen, which
		// leaves out the extra byte of an even entry.
		const uint32_t end = frnum == count - 1 ? first_word : shapes->read_u32();
		const uint32_t table_end = 4 + 4 * static_cast<uint32_t>(count);
		if (start < table_end || end > shapelen || end < start || end - start < 8) {
			report_damage(shapeoff, "a frame offset lies outside the shape entry");
			return count;
		}
		read_rle_data(shapes, static_cast<size_t>(shapeoff) + start, end - start);
		return count;
	}
	make_flat_extents();
	const int count = static_cast<int>(shapelen / (c_tilesize * c_tilesize));
	// Frame 33 reads tile 1, in line with load_frame, which stores it under framenum & 31.
	const uint32_t tile = static_cast<uint32_t>(frnum) & 31;
	if (frnum < 0 || (tile + 1) * (c_tilesize * c_tilesize) > shapelen) {
		// No such tile in this entry.
		return count;
	}
	shapes->seek(static_cast<uint64_t>(shapeoff) + tile * c_tilesize * c_tilesize);
	datalen = c_tilesize * c_tilesize;
	data = std::make_unique<uint8_t[]>(static_cast<size_t>(datalen));
	shapes->read_bytes(data.get(), static_cast<size_t>(datalen));
	return count;
}

bool Shape_frame::read_rle_data(IDataSource* shapes, size_t frameoff, size_t framelen) {
	data.reset();
	datalen = 0;
	rle = true;
	// The extents alone take 8 bytes; the last test catches a sum that has wrapped round.
	if (framelen < 8 || frameoff + framelen > shapes->get_size() || frameoff + framelen < frameoff) {
		report_damage(frameoff, "the frame is cut short");
		return false;
	}
	shapes->seek(frameoff);
	// The order is xright, xleft, yabove, ybelow, and write_rle_entry must keep to it. The cast
	// restores the sign: 65535 becomes -1.
	const int new_xright = static_cast<int16_t>(shapes->read_u16());
	const int new_xleft = static_cast<int16_t>(shapes->read_u16());
	const int new_yabove = static_cast<int16_t>(shapes->read_u16());
	const int new_ybelow = static_cast<int16_t>(shapes->read_u16());
	set_extents(new_xleft, new_xright, new_yabove, new_ybelow);
	if (get_width() < 0 || get_height() < 0) {
		report_damage(frameoff, "its extents are negative");
		return false;
	}
	if (framelen == 8) {
		// With extents alone, make_unique zeroes the two bytes, and they form the end word the
		// walkers need.
		datalen = 2;
		data = std::make_unique<uint8_t[]>(2);
		return true;
	}
	if (framelen - 8 > static_cast<size_t>(INT32_MAX)) {
		report_damage(frameoff, "the frame is too large");
		return false;
	}
	// The bytes are checked in a block of their own, so data stays null when they are refused.
	auto block = std::make_unique<uint8_t[]>(framelen - 8);
	shapes->read_bytes(block.get(), framelen - 8);
	if (!rle_data_is_valid(block.get(), framelen - 8, xleft, xright, yabove, ybelow)) {
		report_damage(frameoff, "its scanlines are damaged or lie outside its extents");
		return false;
	}
	data = std::move(block);
	datalen = static_cast<int>(framelen - 8);
	return true;
}

void Shape_frame::write(ODataSource& out) const {
	if (rle) {
		write_rle_entry(out);
	} else if (data) {
		out.write_bytes(data.get(), static_cast<size_t>(datalen));
	}
}

// datalen takes in the end word, so the walkers can still find the end once the frame is read
// back.
void Shape_frame::write_rle_entry(ODataSource& out) const {
	out.write_u16(static_cast<uint16_t>(xright));
	out.write_u16(static_cast<uint16_t>(xleft));
	out.write_u16(static_cast<uint16_t>(yabove));
	out.write_u16(static_cast<uint16_t>(ybelow));
	if (data) {
		out.write_bytes(data.get(), static_cast<size_t>(datalen));
	}
}
