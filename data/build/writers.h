// The output side of the data builder: everything that produces archive bytes
// goes through the engine's own writers (the RLE frame encoder, the shape
// entry writer, Flex_writer) and the engine's CRC, so the archives are exactly
// what the engine itself would write and read back.
#pragma once

#include "picture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Data_build {

using Bytes = std::vector<std::uint8_t>;

// One shape entry (RLE kind) holding the pictures as frames, in order.
Bytes encode_shape(const Shape_pictures& frames);

// A Flex archive of the given entries (an empty entry is an empty slot).
Bytes flex_archive(const std::string& title, const std::vector<Bytes>& entries);

// Replaces the file by the bytes, through a temporary file, unless it already
// holds exactly them (so an unchanged archive keeps its time stamp).
void write_file_if_changed(const std::filesystem::path& file, const Bytes& bytes);

// The engine's checksum of a whole file.
std::uint32_t file_checksum(const std::filesystem::path& file);

} // namespace Data_build
