// Pictures and shapes as the data builder holds them before encoding: plain
// 8-bit pixels with 255 for transparent, and an origin (hot spot) inside.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Data_build {

inline constexpr std::uint8_t transparent = 255;

struct Picture {
	int width = 0;
	int height = 0;
	int origin_x = 0;
	int origin_y = 0;
	std::vector<std::uint8_t> pixels; // row by row, transparent where unpainted

	Picture() = default;
	Picture(int w, int h, std::uint8_t fill = transparent)
	    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

	bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
	std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
	void set(int x, int y, std::uint8_t c) {
		if (inside(x, y))
			pixels[static_cast<std::size_t>(y) * width + x] = c;
	}
	// Copies the painted pixels of src with its top left corner at (x, y).
	void paste(const Picture& src, int x, int y) {
		for (int r = 0; r < src.height; ++r)
			for (int c = 0; c < src.width; ++c)
				if (src.at(c, r) != transparent)
					set(x + c, y + r, src.at(c, r));
	}
};

// The frames of one shape, in frame order.
using Shape_pictures = std::vector<Picture>;

// Shapes of one text shape file: keyed by their "shape N" section, or -1 for
// a file without sections.
using Shape_sections = std::map<int, Shape_pictures>;

// A source error, reported as "file:line: message" and failing the build.
class Source_error : public std::runtime_error {
public:
	Source_error(const std::string& file, int line, const std::string& what)
	    : std::runtime_error(file + ":" + std::to_string(line) + ": " + what) {}
};

} // namespace Data_build
