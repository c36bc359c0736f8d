#ifndef LNTF_TESTS_SUPPORT_DEV_GAME_FONT_H
#define LNTF_TESTS_SUPPORT_DEV_GAME_FONT_H

#include <string>
#include <vector>

// The development game's letters: printable ASCII as small bitmaps, from
// which its fonts are drawn (dev_game_art.h) so that its conversations,
// books and menus can be read.
namespace test_support {

struct Dev_glyph {
	char code;
	// Top to bottom, all of one width: '#' is ink, '.' clear. The first
	// seven rows stand on the base line; any further rows hang below it.
	std::vector<std::string> rows;
};
constexpr int dev_glyph_cap = 7;

const std::vector<Dev_glyph>& dev_glyphs();

} // namespace test_support

#endif
