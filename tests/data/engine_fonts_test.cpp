// The engine's fonts as the engine loads and draws them: a sample line in the
// main font of each set, compared with a picture drawn from the glyph sources.
#include "engine_data_paths.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/fonts_vga_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string engine_fonts_built(const char* name) {
	return std::string(Engine_data::built_data_dir) + "/" + name;
}

// Accented letters by their glyph codes, as the font map leaves them.
const char sample[] = "Lanterfel 2.10: \xC4gypten, \xBFqu\xE9? Se\xF1or & Stra\xDF"
                      "e!";

std::vector<std::string> golden(const char* name) {
	std::ifstream in(std::string(Engine_data::source_root) + "/tests/data/golden/" + name);
	std::vector<std::string> rows;
	for (std::string row; std::getline(in, row);)
		rows.push_back(row);
	return rows;
}

// '.' untouched, '#' the light text colour, 'o' black.
std::vector<std::string> picture(const Image_buffer8& buffer, int w, int h) {
	std::vector<std::string> rows;
	for (int y = 0; y < h; ++y) {
		std::string row;
		for (int x = 0; x < w; ++x) {
			const uint8_t p = buffer.get_pixels()[y * buffer.get_line_width() + x];
			row += p == 255 ? '.' : p == 51 ? '#' : p == 0 ? 'o' : '?';
		}
		rows.push_back(row);
	}
	return rows;
}

void expect_sample(int set, int font, int hor_lead, const char* golden_name) {
	Font f(File_spec(engine_fonts_built("orvan.flx"), set), font, hor_lead, 0);
	ASSERT_TRUE(f.has_glyphs());
	const auto want = golden(golden_name);
	ASSERT_FALSE(want.empty()) << golden_name;
	const int w = static_cast<int>(want[0].size());
	const int h = static_cast<int>(want.size());
	EXPECT_EQ(f.text_width(sample) + 2, w);
	EXPECT_EQ(f.text_height() + 2, h);
	Image_buffer8 buffer(w, h);
	buffer.fill8(255);
	Game_window gwin;
	gwin.set_paint_buffer(&buffer);
	EXPECT_EQ(f.draw_text(&buffer, sample, 1, 1), w - 2);
	gwin.set_paint_buffer(nullptr);
	const auto got = picture(buffer, w, h);
	std::string shown;
	for (const auto& row : got)
		shown += row + "\n";
	EXPECT_EQ(got, want) << "drawn:\n" << shown;
}

TEST(Engine_fonts, TheMainFontDrawsTheSampleLine) {
	expect_sample(29, 0, -2, "original_font0.txt");
}

TEST(Engine_fonts, TheSerifBlackFontDrawsTheSampleLine) {
	expect_sample(30, 2, 0, "serif_font2.txt");
}

TEST(Engine_fonts, BothSetsLoadAsTheShapeLibraryLoadsThem) {
	for (int set : {29, 30}) {
		Fonts_vga_file fonts;
		fonts.load_fonts(File_spec(engine_fonts_built("orvan.flx"), set),
		                 File_spec(engine_fonts_built("no_such_patch.vga")), nullptr, 0);
		// As many slots as the engine archive has entries, covering fonts 0-21.
		EXPECT_EQ(fonts.font_count(), 33u) << set;
		for (int n = 0; n < 22; ++n) {
			auto font = fonts.get_font(n);
			const bool unused = n == 1 || n == 3 || n == 6 || n == 9;
			ASSERT_TRUE(font) << set << " " << n;
			EXPECT_EQ(font->has_glyphs(), !unused) << set << " font " << n;
			if (!unused) {
				EXPECT_GT(font->text_width("Britain"), 0) << set << " font " << n;
				EXPECT_GT(font->text_height(), 8) << set << " font " << n;
			}
		}
		// Font 14 also stands for the '@' font.
		EXPECT_GT(fonts.get_font(14)->text_width("@"), 0);
	}
}

} // namespace
