#ifndef LNTF_IMAGEWIN_SCALER_LINES_H
#define LNTF_IMAGEWIN_SCALER_LINES_H

#include <array>
#include <cstddef>
#include <memory>

// Rolling line buffers of a scale function, kept for the life of the
// process and grown, never shrunk. Growth allocates the new lines before
// letting the old ones go, so an allocation that throws leaves the old lines
// and their capacity as they were.
template <typename T, size_t N> struct Scaler_lines {
	std::array<std::unique_ptr<T[]>, N> line;
	int capacity = 0; // the line width the lines were made for
	// Every line holds `capacity + extra` entries.
	int extra = 0;

	// Lines for a line width of `width`, with room for `slack` entries more.
	void make(int width, int slack) {
		std::array<std::unique_ptr<T[]>, N> fresh;
		for (auto& l : fresh) {
			l = std::make_unique<T[]>(static_cast<size_t>(width) + static_cast<size_t>(slack));
		}
		line = std::move(fresh);
		capacity = width;
		extra = slack;
	}
};

#endif
