// Animations of the engine's own: frames composed from text pictures that
// move, encoded as Autodesk Animator FLC files.
#pragma once

#include "picture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Data_build {

// One frame to encode: width x height colour indices, row by row.
using Flic_frame = std::vector<std::uint8_t>;

// An FLC (magic 0xAF12, 8 bits a pixel) of the frames, speed ms a frame,
// colours the 768 bytes of 6-bit red, green and blue. The first frame holds
// the colours and a run-length picture; each later one the lines that
// changed, or nothing when it is the same.
std::vector<std::uint8_t> encode_flc(const std::vector<Flic_frame>& frames, int width, int height, int speed,
                                     const std::vector<std::uint8_t>& colours);

// The frames of a scene file (data/scenes/*.flic.txt). Pieces name a
// shape file (FILE or FILE:S) and a frame; the finder reads the file.
using Shape_finder = std::function<const Shape_pictures&(const std::string& source, const std::string& file,
                                                         int line)>;
struct Flic_scene {
	int width = 0;
	int height = 0;
	int speed = 0;
	std::filesystem::path palette;
	std::vector<Flic_frame> frames;
};
Flic_scene load_flic_scene(const std::filesystem::path& file, const Shape_finder& find_shape);

} // namespace Data_build
