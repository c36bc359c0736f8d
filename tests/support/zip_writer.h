#ifndef LNTF_TESTS_SUPPORT_ZIP_WRITER_H
#define LNTF_TESTS_SUPPORT_ZIP_WRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {
// One entry of a zip archive written byte by byte. What the headers claim
// (sizes, CRC) can be made to differ from the data, to build hostile archives.
struct Zip_entry {
	std::string name; // a name ending in '/' is a folder
	std::vector<uint8_t> data;
	bool deflate = false;                           // else stored
	std::optional<uint32_t> stated_size;            // uncompressed size in the headers
	std::optional<uint32_t> stated_compressed_size; // compressed size in the headers
	std::optional<uint32_t> stated_crc;             // CRC-32 in the headers

	static Zip_entry file(std::string name, const std::string& text, bool deflate = false);
	static Zip_entry folder(std::string name);
};

// Local headers with their data, the central directory and its end record.
std::vector<uint8_t> build_zip(const std::vector<Zip_entry>& entries);
} // namespace test_support

#endif
