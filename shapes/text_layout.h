#ifndef LNTF_SHAPES_TEXT_LAYOUT_H
#define LNTF_SHAPES_TEXT_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The walk that lays text out in a box: wrapping at blanks, page breaks at an
// asterisk that begins a word, a caret that capitalises the next word, and
// paging at sentence ends. It only needs each character's advance, so fonts of
// either pitch share it.

// Where the character at `offset` was placed: the pen and the top of its line
// (x = -1 when the walk never got there), and how many lines were laid out.
struct Text_box_cursor {
	int32_t offset = 0;
	int32_t x = -1;
	int32_t y = 0;
	int32_t line = 0;
	int32_t line_count = 0;
};

struct Text_metrics {
	const int32_t* advance; // 256 entries, 0 for a code without glyph
	int32_t space;          // the width one laid-out blank takes
	int32_t hor_lead;       // forgiven by the wrap test at a word's end

	int32_t width_of(unsigned char c) const { return advance[c]; }
	int32_t span_width(const char* text, size_t length) const {
		int32_t w = 0;
		for (size_t i = 0; i < length; ++i) {
			w += advance[static_cast<unsigned char>(text[i])];
		}
		return w;
	}
};

struct Text_box {
	int32_t x, y, w, h;
	int32_t line_height; // as the font works it out; taken as at least 1

	int32_t step() const { return line_height > 0 ? line_height : 1; }
	int32_t line_count() const { return h > 0 ? h / step() : 0; }
};

struct Text_box_layout {
	// The lines to paint, top to bottom; a line cut at a sentence end holds
	// only the part up to it.
	std::vector<std::string> lines;
	// The height used when the whole text was laid out, else minus the offset
	// at which the rest of the text begins.
	int32_t result = 0;
};

void lay_out_text_box(const Text_metrics& metrics, const char* text, const Text_box& box, bool page_at_sentence,
                      Text_box_cursor* cursor, Text_box_layout& out);

// The offset in the text of what lies at (px, py) in the box's layout; minus
// the offset where the walk stopped when the point lies beyond the text.
int32_t text_box_index_at(const Text_metrics& metrics, const char* text, const Text_box& box, int32_t px, int32_t py);

// The first of `length` characters whose cell [pen, pen + advance) holds x,
// the pen starting at 0; -1 when none does.
int32_t text_index_at(const Text_metrics& metrics, const char* text, size_t length, int32_t x);

#endif
