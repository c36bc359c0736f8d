#ifndef LNTF_SHAPES_FONTS_VGA_FILE_H
#define LNTF_SHAPES_FONTS_VGA_FILE_H

#include "files/file_spec.h"
#include "shapes/vga_file.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Font;

// "config/gameplay/fonts" lower-cased ("original" when it is not set), as
// the font files can serve it: a setting whose replacement file in the patch
// folder is there but no font archive reads "disabled", so that the game's
// static fonts serve, and the damaged file is named once on standard error.
std::string font_setting_in_use();

// The numbered fonts of the game's interface: entry N of a font archive (and
// of its patch archive) is font N. The glyphs live in the fonts; the shape
// file part holds no shapes.
class Fonts_vga_file : public Vga_file {
public:
	Fonts_vga_file() = default;
	~Fonts_vga_file() override;

	// Replaces every font. ver_leads (count entries, or none) overrides the
	// built-in vertical leads of the first fonts.
	void load_fonts(const File_spec& spec, const File_spec& patch_spec, const int* ver_leads, int count);

	size_t font_count() const { return fonts.size(); }
	// Empty for a number outside the fonts.
	std::shared_ptr<Font> get_font(int n) const;

private:
	std::vector<std::shared_ptr<Font>> fonts;
};

#endif
