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
	// The compression method in both headers, the data written as it is
	// (deflated first when `deflate` is set): bzip2 (12), LZMA (14), ...
	std::optional<uint16_t> stated_method;
	// A Unix mode in the high half of the external attributes, the archive
	// then saying it was made on Unix: 0120777 makes a symbolic link whose
	// target is the data, 0100644 a plain file.
	std::optional<uint32_t> unix_mode;

	static Zip_entry file(std::string name, const std::string& text, bool deflate = false);
	static Zip_entry folder(std::string name);
	static Zip_entry symlink(std::string name, const std::string& target);
};

// What the archive as a whole says.
struct Zip_options {
	std::string comment; // the archive's global comment
	// Bytes that will stand before the archive in its file: offsets count
	// from the file's start, as zip writers that append to a file make them.
	uint32_t base_offset = 0;
};

// Local headers with their data, the central directory and its end record.
std::vector<uint8_t> build_zip(const std::vector<Zip_entry>& entries, const Zip_options& options = {});

// A zip read back without minizip: the entries of its central directory in
// order, their data inflated with zlib. ok is false when the archive does not
// hold together (no end record, a header or size that runs past the bytes, a
// CRC or size that does not match the data).
struct Zip_contents {
	struct Entry {
		std::string name;
		std::vector<uint8_t> data;
		uint16_t method = 0;
	};
	bool ok = false;
	std::vector<Entry> entries;
	std::string comment;
};
Zip_contents read_zip(const std::vector<uint8_t>& file);
} // namespace test_support

#endif
