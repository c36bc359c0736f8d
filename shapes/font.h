#ifndef LNTF_SHAPES_FONT_H
#define LNTF_SHAPES_FONT_H

#include "files/file_spec.h"
#include "shapes/text_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class IDataSource;
class Image_buffer8;
class Shape_file;
class Shape_frame;

// A shape whose frame N is the glyph of character code N, each an RLE frame
// with its origin on the base line. Painters paint into the current paint
// buffer, putting a glyph's origin at (pen, y + highest), so y is the top of
// the line, and give the total advance. The buffer the box painters are given
// (the current one when none is) lends its clip rectangle, narrowed to the box
// while they paint; the other painters ignore theirs. An optional 256-byte
// table recolours every glyph.
class Font {
public:
	Font();
	Font(const File_spec& spec, int entry, int hor_lead, int ver_lead);
	Font(const File_spec& spec, const File_spec& patch_spec, int entry, int hor_lead, int ver_lead);
	~Font();
	Font(const Font&) = delete;
	Font& operator=(const Font&) = delete;

	// 0, or -1 with an empty font when no glyphs could be read.
	int load_from_entry(const File_spec& spec, int entry, int hor_lead, int ver_lead);
	// The entry comes from the patch file when that holds it.
	int load(const File_spec& spec, const File_spec& patch_spec, int entry, int hor_lead, int ver_lead);
	int read_from_source(IDataSource& source, int hor_lead, int ver_lead);
	void compute_height();
	// Pictures for '*' and '+' where the font has only placeholders.
	void add_builtin_glyphs();

	bool has_glyphs() const { return glyphs != nullptr; }
	int get_hor_lead() const { return hor_lead; }
	int get_ver_lead() const { return ver_lead; }
	int get_text_baseline() const { return highest; }
	int get_text_descent() const { return lowest; }

	int text_width(const char* text) const;
	// A NUL among the bytes counts like any other character.
	int span_width(const char* text, size_t length) const;
	int text_height() const { return highest + lowest + 1; }
	void measure_text_block(const char* text, int& width, int& height, int extra_lead) const;
	int char_index_at(const char* text, size_t length, int x) const;

	int draw_text(Image_buffer8* buffer, const char* text, int x, int y, const uint8_t* table = nullptr) const;
	int draw_text_span(Image_buffer8* buffer, const char* text, size_t length, int x, int y,
	                   const uint8_t* table = nullptr) const;
	int draw_text_centred(Image_buffer8* buffer, int x, int y, const char* text, const uint8_t* table = nullptr) const;
	// Each glyph centred in a cell of the given width; the lead is not used.
	int draw_text_fixed_pitch(Image_buffer8* buffer, const char* text, int x, int y, int cell_width,
	                          const uint8_t* table = nullptr) const;
	int draw_span_fixed_pitch(Image_buffer8* buffer, const char* text, size_t length, int x, int y, int cell_width,
	                          const uint8_t* table = nullptr) const;
	// The height used when the whole text fitted, else minus the offset at
	// which the next page begins. Painting is clipped to the box.
	int draw_text_box(Image_buffer8* buffer, const char* text, int x, int y, int w, int h, int extra_lead,
	                  bool page_at_sentence, bool centre, Text_box_cursor* cursor = nullptr,
	                  const uint8_t* table = nullptr) const;
	int draw_text_box_fixed_pitch(Image_buffer8* buffer, const char* text, int x, int y, int w, int h, int cell_width,
	                              int extra_lead, bool page_at_sentence, const uint8_t* table = nullptr) const;
	int char_index_in_box(const char* text, int x, int y, int w, int h, int px, int py, int extra_lead) const;

private:
	void empty();
	void add_builtin_glyph(unsigned char code, const char* const picture[5], int thickness);
	// Caches each code's frame and advance, so measuring is a table look-up.
	void index_glyphs();
	int draw_glyph(unsigned char code, int x, int y, const uint8_t* table) const;
	Text_metrics metrics() const;
	Text_box box(int x, int y, int w, int h, int extra_lead) const;

	int hor_lead = 0;
	int ver_lead = 0;
	std::unique_ptr<Shape_file> glyphs;
	int highest = 0;
	int lowest = 0;

	std::array<const Shape_frame*, 256> glyph_frames{};
	std::array<int32_t, 256> advances{};
};

#endif
