/*
 * Builds fonts whose glyphs are solid blocks and registers one for drawing tests. Glyph specs
 * become frames, the frames a shape, and the shape the single entry of a file that the registry is
 * pointed to.
 */
#include "support/font_fixtures.h"

#include "files/file_spec.h"
#include "shapes/font_registry.h"
#include "support/archive_fixtures.h"
#include "support/shape_fixtures.h"

#include <fstream>
#include <string>

namespace test_support {
Bytes font_shape(const std::vector<Glyph_spec>& glyphs, int slots, bool with_header) {
	std::vector<Bytes> frames(static_cast<size_t>(slots), rle_frame({"."}, 0, 0, Scanlines::plain));
	for (const Glyph_spec& g : glyphs) {
		if (g.code < 0 || g.code >= slots) {
			continue;
		}
		const std::string row(static_cast<size_t>(g.width), g.colour < 0 ? '.' : colour_char(g.colour));
		// The base line has a row of its own: 7 above and 2 below make 10 rows.
		const Art art(static_cast<size_t>(g.above + g.below + 1), row);
		frames[static_cast<size_t>(g.code)] = rle_frame(art, 0, g.above, Scanlines::plain);
	}
	Bytes out;
	if (with_header) {
		out = {'f', 'o', 'n', 't', 0, 0, 0, 0};
	}
	const Bytes shape = rle_shape_entry(frames);
	out.insert(out.end(), shape.begin(), shape.end());
	return out;
}

std::vector<Glyph_spec> ascii_glyphs() {
	std::vector<Glyph_spec> glyphs;
	for (int c = 33; c < 127; ++c) {
		// Code 65 gets width 3 + 1 = 4 and colour 1 + 2 = 3.
		glyphs.push_back({c, 3 + c % 4, 7, 2, 1 + c % 9});
	}
	glyphs.push_back({' ', 4, 0, 0, -1});
	return glyphs;
}
void register_ascii_font(const char* name, const std::string& folder) {
	const std::string path = folder + "/" + name + ".flx";
	const Bytes flex = flex_file({font_shape(ascii_glyphs(), 128)});
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(flex.data()), static_cast<std::streamsize>(flex.size()));
	// Closing flushes the bytes to disk before the registry is given the path.
	out.close();
	Font_registry::add_font_from_entry(name, File_spec(path), 0, 0, 0);
}
} // namespace test_support
