/*
 * Reads a font's glyph frames from an archive entry, then measures and paints text with them.
 * Every load ends in read_from_source, which keeps the frames in glyphs and derives two tables
 * from them by character code: raw frame pointers and advances. Those tables hold only for the
 * frames and horizontal lead they were built from, so a change to either must be followed by
 * index_glyphs. Widths come from the advances alone; painting moves a pen along through
 * draw_glyph, and the box painters first have the text broken into lines.
 */
#include "shapes/font.h"

#include "files/archive_registry.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_file.h"
#include "shapes/shape_frame.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

namespace {
// The character passes through a signed byte, so codes from 128 up print sign-extended: 0xE9 comes
// out as 0xffffffe9. Decimal is put back at the end because a stream keeps its number base.
void report_missing_glyph(char c) {
	std::cerr << " unable to find rle frame for character '" << c << "' 0x" << std::hex
	          << static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) << std::dec << " in font"
	          << std::endl;
}

// The two built-in pictures: a star and a plus.
const char* const star_picture[5] = {"X.X.X", ".XXX.", "XXXXX", ".XXX.", "X.X.X"};
const char* const plus_picture[5] = {"..X..", "..X..", "XXXXX", "..X..", "..X.."};

constexpr uint8_t builtin_ink = 51;
constexpr uint8_t builtin_outline = 0;
constexpr uint8_t transparent = 255;

// Narrows a buffer's clip to a box for as long as a painter runs.
class Clip_to_box {
public:
	// The new clip is the overlap of the old one and the box, so a box can never widen it. With a
	// clip of x 0 to 320 and a box at x 300 of width 50, left is 300 and right is 320, leaving a
	// width of 20. Where they do not meet the difference is negative and becomes 0. A null buffer
	// makes the object do nothing.
	Clip_to_box(Image_buffer8* buffer, int x, int y, int w, int h) : buffer_(buffer) {
		if (buffer_ == nullptr) {
			return;
		}
		cx_ = buffer_->get_clip_x();
		cy_ = buffer_->get_clip_y();
		cw_ = buffer_->get_clip_w();
		ch_ = buffer_->get_clip_h();
		const int left = std::max(cx_, x);
		const int top = std::max(cy_, y);
		const int right = std::min(cx_ + cw_, x + w);
		const int bottom = std::min(cy_ + ch_, y + h);
		buffer_->set_clip(left, top, std::max(0, right - left), std::max(0, bottom - top));
	}
	~Clip_to_box() {
		if (buffer_ != nullptr) {
			buffer_->set_clip(cx_, cy_, cw_, ch_);
		}
	}
	// A copy would restore the clip a second time, at the end of its own life.
	Clip_to_box(const Clip_to_box&) = delete;
	Clip_to_box& operator=(const Clip_to_box&) = delete;

private:
	Image_buffer8* buffer_;
	int cx_ = 0, cy_ = 0, cw_ = 0, ch_ = 0;
};
} // namespace

Font::Font() = default;

// The result of the load is dropped, so after construction has_glyphs() tells whether it worked.
Font::Font(const File_spec& spec, int entry, int hor_lead_, int ver_lead_) {
	load_from_entry(spec, entry, hor_lead_, ver_lead_);
}

Font::Font(const File_spec& spec, const File_spec& patch_spec, int entry, int hor_lead_, int ver_lead_) {
	load(spec, patch_spec, entry, hor_lead_, ver_lead_);
}

// Defined here because destroying the unique_ptr needs the whole Shape_file type, which the header
// only declares.
Font::~Font() = default;

void Font::empty() {
	glyphs.reset();
	hor_lead = 0;
	ver_lead = 0;
	index_glyphs();
}

int Font::load_from_entry(const File_spec& spec, int entry, int hor_lead_, int ver_lead_) {
	// The old frames go first and the tables are cleared at once, since they hold raw pointers
	// into those frames. A negative entry is not looked up and leaves the source without bytes.
	glyphs.reset();
	index_glyphs();
	size_t size = 0;
	std::unique_ptr<uint8_t[]> bytes;
	if (entry >= 0) {
		bytes = Archive_entry::read(Archive_entry{spec, static_cast<uint32_t>(entry)}, size, false);
	}
	IBufferDataSource source(std::move(bytes), size);
	return read_from_source(source, hor_lead_, ver_lead_);
}

int Font::load(const File_spec& spec, const File_spec& patch_spec, int entry, int hor_lead_, int ver_lead_) {
	glyphs.reset();
	index_glyphs();
	size_t size = 0;
	std::unique_ptr<uint8_t[]> bytes;
	if (entry >= 0) {
		const Entry_buffer found = Entry_buffer::from_file_and_patch(spec, patch_spec, static_cast<uint32_t>(entry));
		bytes = found.copy_bytes(size, false);
	}
	IBufferDataSource source(std::move(bytes), size);
	return read_from_source(source, hor_lead_, ver_lead_);
}

int Font::read_from_source(IDataSource& source, int hor_lead_, int ver_lead_) {
	if (!source.good()) {
		empty();
		return -1;
	}
	// An entry may carry an 8-byte header that begins "font".
	char magic[4] = {};
	// The array starts zeroed, so the comparison reads defined bytes even if fewer than four
	// arrive. Going back to 0 makes the skip count from the start of the entry, and an entry
	// without the header is parsed from its first byte.
	source.read_bytes(magic, sizeof magic);
	source.seek(0);
	if (std::memcmp(magic, "font", 4) == 0) {
		source.skip(8);
	}
	glyphs = std::make_unique<Shape_file>(&source);
	// The leads must be set before index_glyphs, which adds hor_lead into each advance.
	hor_lead = hor_lead_;
	ver_lead = ver_lead_;
	index_glyphs();
	compute_height();
	return 0;
}

void Font::index_glyphs() {
	glyph_frames.fill(nullptr);
	advances.fill(0);
	if (glyphs == nullptr) {
		return;
	}
	// Codes beyond the font's slots, and those whose frame is missing or not RLE, keep a null
	// frame and an advance of 0. Elsewhere the lead is part of the advance: xleft 0, xright 5 and
	// a lead of -1 give 0 + 5 + 1 - 1 = 5.
	const size_t slots = std::min<size_t>(glyphs->get_frame_slots(), 256);
	for (size_t c = 0; c < slots; ++c) {
		const Shape_frame* frame = glyphs->get_frame(static_cast<int>(c));
		if (frame != nullptr && frame->is_rle()) {
			glyph_frames[c] = frame;
			advances[c] = frame->get_xleft() + frame->get_xright() + 1 + hor_lead;
		}
	}
}

void Font::compute_height() {
	if (glyphs == nullptr) {
		return;
	}
	bool any = false;
	int above = 0;
	int below = 0;
	const int count = static_cast<int>(glyphs->get_num_frames());
	for (int i = 0; i < count; ++i) {
		const Shape_frame* frame = glyphs->get_frame(i);
		if (frame == nullptr || !frame->is_rle()) {
			continue;
		}
		// The first RLE frame seeds both values instead of a zero doing so, which lets them be
		// negative: glyphs with ybelow -2 and -1 give a lowest of -1, not 0.
		above = any ? std::max(above, frame->get_yabove()) : frame->get_yabove();
		below = any ? std::max(below, frame->get_ybelow()) : frame->get_ybelow();
		any = true;
	}
	if (any) {
		highest = above;
		lowest = below;
	}
}

void Font::add_builtin_glyphs() {
	add_builtin_glyph('*', star_picture, 1);
	add_builtin_glyph('+', plus_picture, 0);
}

void Font::add_builtin_glyph(unsigned char code, const char* const picture[5], int thickness) {
	if (glyphs == nullptr) {
		return;
	}
	const int count = static_cast<int>(glyphs->get_num_frames());
	const int slots = static_cast<int>(glyphs->get_frame_slots());
	// The frame of 'x' is code 120, so there must be more than 120 slots before it can be fetched
	// below.
	if (code >= count || code >= slots || slots <= 120) {
		return;
	}
	const Shape_frame* placeholder = glyphs->get_frame(code);
	const Shape_frame* x_glyph = glyphs->get_frame('x');
	// A placeholder is an RLE frame at most one pixel wide, as its width is xleft + xright + 1.
	// Anything wider is a real glyph and is kept.
	if (placeholder == nullptr || !placeholder->is_rle() || placeholder->get_xleft() + placeholder->get_xright() > 0 ||
	    x_glyph == nullptr || !x_glyph->is_rle()) {
		return;
	}
	const int above = x_glyph->get_yabove();
	// The height is that of 'x'. The 5 by 5 picture starts at row 3 and at column thickness + 1:
	// the star is 9 wide with ink in columns 2 to 6, the plus 7 wide with ink in columns 1 to 5.
	// That leaves room at the sides for the one-pixel outline.
	const int w = 2 * thickness + 7;
	const int h = above + x_glyph->get_ybelow() + 1;
	if (h <= 0) {
		return;
	}
	const auto ink_at = [&](int r, int c) { return r >= 0 && r < 5 && c >= 0 && c < 5 && picture[r][c] == 'X'; };
	std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), transparent);
	for (int row = 0; row < h; ++row) {
		for (int col = 0; col < w; ++col) {
			const int r = row - 3;
			const int c = col - thickness - 1;
			uint8_t& pixel = pixels[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)];
			if (ink_at(r, c)) {
				pixel = builtin_ink;
				continue;
			}
			// A pixel without ink becomes outline when one of its eight neighbours has ink; ink_at
			// answers false outside the picture, so the edges need no special case.
			for (int dr = -1; dr <= 1 && pixel == transparent; ++dr) {
				for (int dc = -1; dc <= 1; ++dc) {
					if (ink_at(r + dr, c + dc)) {
						pixel = builtin_outline;
						break;
					}
				}
			}
		}
	}
	glyphs->replace_frame(std::make_unique<Shape_frame>(pixels.data(), w, h, 0, above, true), code);
	// The cached pointer for this code still names the replaced frame until the tables are
	// rebuilt.
	index_glyphs();
}

Text_metrics Font::metrics() const {
	return Text_metrics{advances.data(), advances[' '], hor_lead};
}

Text_box Font::box(int x, int y, int w, int h, int extra_lead) const {
	return Text_box{x, y, w, h, text_height() + ver_lead + extra_lead};
}

int Font::text_width(const char* text) const {
	return text == nullptr ? 0 : span_width(text, std::strlen(text));
}

int Font::span_width(const char* text, size_t length) const {
	return metrics().span_width(text, length);
}

void Font::measure_text_block(const char* text, int& width, int& height, int extra_lead) const {
	width = 0;
	int lines = 1;
	int line_width = 0;
	// Each newline opens another line, even at the end of the text, and null or empty text counts
	// as one line. With advances of 5, 6 and 7 for A, B and C, "AB\nC" is 11 wide and two lines
	// high.
	for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
		if (*p == '\n') {
			++lines;
			line_width = 0;
			continue;
		}
		line_width += advances[static_cast<unsigned char>(*p)];
		width = std::max(width, line_width);
	}
	height = lines * (text_height() + ver_lead + extra_lead);
}

int Font::char_index_at(const char* text, size_t length, int x) const {
	return text_index_at(metrics(), text, length, x);
}

// A code without a frame advances by 0, matching its entry in advances, and is reported only when
// the font has glyphs, so an empty font stays silent. Without a paint buffer nothing is drawn but
// the advance is still given.
int Font::draw_glyph(unsigned char code, int x, int y, const uint8_t* table) const {
	const Shape_frame* frame = glyph_frames[code];
	if (frame == nullptr) {
		if (glyphs != nullptr) {
			report_missing_glyph(static_cast<char>(code));
		}
		return 0;
	}
	if (Image_buffer8* buffer = current_paint_buffer(); buffer != nullptr) {
		if (table != nullptr) {
			frame->draw_rle_remapped(buffer, x, y + highest, table);
		} else {
			frame->draw_rle(buffer, x, y + highest);
		}
	}
	return advances[code];
}

int Font::draw_text(Image_buffer8* buffer, const char* text, int x, int y, const uint8_t* table) const {
	return text == nullptr ? 0 : draw_text_span(buffer, text, std::strlen(text), x, y, table);
}

int Font::draw_text_span(Image_buffer8*, const char* text, size_t length, int x, int y,
                         const uint8_t* table) const {
	int pen = x;
	for (size_t i = 0; i < length; ++i) {
		pen += draw_glyph(static_cast<unsigned char>(text[i]), pen, y, table);
	}
	return pen - x;
}

int Font::draw_text_centred(Image_buffer8* buffer, int x, int y, const char* text, const uint8_t* table) const {
	return draw_text(buffer, text, x - text_width(text) / 2, y, table);
}

int Font::draw_text_fixed_pitch(Image_buffer8* buffer, const char* text, int x, int y, int cell_width,
                                const uint8_t* table) const {
	return text == nullptr ? 0 : draw_span_fixed_pitch(buffer, text, std::strlen(text), x, y, cell_width, table);
}

int Font::draw_span_fixed_pitch(Image_buffer8*, const char* text, size_t length, int x, int y, int cell_width,
                                const uint8_t* table) const {
	int pen = x;
	for (size_t i = 0; i < length; ++i) {
		const unsigned char code = static_cast<unsigned char>(text[i]);
		const Shape_frame* frame = glyph_frames[code];
		if (frame != nullptr) {
			// The spare width is halved towards zero: in a cell of 8, a glyph 5 wide starts 1
			// pixel in, and one 11 wide starts 1 pixel to the left of the cell. A missing glyph
			// still uses up its cell.
			draw_glyph(code, pen + (cell_width - frame->get_width()) / 2, y, table);
		} else if (glyphs != nullptr) {
			report_missing_glyph(static_cast<char>(code));
		}
		pen += cell_width;
	}
	return pen - x;
}

int Font::draw_text_box(Image_buffer8* buffer, const char* text, int x, int y, int w, int h, int extra_lead,
                        bool page_at_sentence, bool centre, Text_box_cursor* cursor, const uint8_t* table) const {
	const Text_box layout_box = box(x, y, w, h, extra_lead);
	Text_box_layout layout;
	lay_out_text_box(metrics(), text == nullptr ? "" : text, layout_box, page_at_sentence, cursor, layout);

	// Held in a named object so that the narrowed clip lasts until the function returns.
	const Clip_to_box clip(buffer != nullptr ? buffer : current_paint_buffer(), x, y, w, h);
	const int step = layout_box.step();
	for (size_t k = 0; k < layout.lines.size(); ++k) {
		const std::string& line = layout.lines[k];
		const int top = y + static_cast<int>(k) * step;
		if (centre) {
			draw_text_span(buffer, line.data(), line.size(), x + w / 2 - span_width(line.data(), line.size()) / 2, top,
			               table);
		} else {
			draw_text_span(buffer, line.data(), line.size(), x, top, table);
		}
	}
	return layout.result;
}

int Font::draw_text_box_fixed_pitch(Image_buffer8* buffer, const char* text, int x, int y, int w, int h, int cell_width,
                                    int extra_lead, bool page_at_sentence, const uint8_t* table) const {
	// Giving every code the cell width makes the line breaks agree with draw_span_fixed_pitch,
	// which moves by cell_width for each character. The metrics point into this array, so it must
	// outlive the layout call.
	std::array<int32_t, 256> cells;
	cells.fill(cell_width);
	const Text_metrics fixed{cells.data(), cell_width, 0};
	const Text_box layout_box = box(x, y, w, h, extra_lead);
	Text_box_layout layout;
	lay_out_text_box(fixed, text == nullptr ? "" : text, layout_box, page_at_sentence, nullptr, layout);

	const Clip_to_box clip(buffer != nullptr ? buffer : current_paint_buffer(), x, y, w, h);
	const int step = layout_box.step();
	for (size_t k = 0; k < layout.lines.size(); ++k) {
		const std::string& line = layout.lines[k];
		draw_span_fixed_pitch(buffer, line.data(), line.size(), x, y + static_cast<int>(k) * step, cell_width, table);
	}
	return layout.result;
}

int Font::char_index_in_box(const char* text, int x, int y, int w, int h, int px, int py, int extra_lead) const {
	return text_box_index_at(metrics(), text == nullptr ? "" : text, box(x, y, w, h, extra_lead), px, py);
}
