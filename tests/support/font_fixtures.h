#ifndef LNTF_TESTS_SUPPORT_FONT_FIXTURES_H
#define LNTF_TESTS_SUPPORT_FONT_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

// Synthetic fonts: shapes whose frame N is a solid block standing for the
// glyph of code N, written byte by byte with the shape fixture builders.
namespace test_support {
using Bytes = std::vector<uint8_t>;

struct Glyph_spec {
	int code;
	int width;
	int above;  // rows above the base line
	int below;  // rows below it
	int colour; // 0-35, in the shape fixtures' art colours; -1 covers nothing
};

// A font shape of `slots` frames. Codes without a spec get a one-pixel
// placeholder that covers nothing; codes from `slots` up have no frame.
// With a header, the shape follows 8 bytes beginning "font".
Bytes font_shape(const std::vector<Glyph_spec>& glyphs, int slots, bool with_header = false);

// Printable ASCII (32-126) in glyphs of width 3 + code % 4, 7 rows above the
// base line and 2 below; blank 4 wide and clear.
std::vector<Glyph_spec> ascii_glyphs();

// Writes the font of ascii_glyphs as entry 0 of folder/NAME.flx and
// registers it under the name, for the buttons and dialogs that draw in a
// named font ("SMALL_BLACK_FONT").
void register_ascii_font(const char* name, const std::string& folder);
} // namespace test_support

#endif
