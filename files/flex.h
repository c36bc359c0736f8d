#ifndef LNTF_FILES_FLEX_H
#define LNTF_FILES_FLEX_H

#include "files/u7file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct Flex_header {
	static constexpr uint32_t magic_value = 0xFFFF1A00u;
	static constexpr size_t title_size = 80;
	static constexpr size_t size = 128;  // bytes before the entry index

	char title[title_size] = {};
	uint32_t magic = 0;
	uint32_t count = 0;
	uint32_t version_word = 0;
	uint32_t reserved[9] = {};
};

// The archive kind of shape files, palettes, texts, fonts, saved games and the
// engine's own data: an 80-byte title, a magic word, a count, a version word
// and an index of (offset, size) pairs, all little-endian.
class Flex : public U7file {
public:
	static bool read_header(Flex_header& header, IDataSource& source);
	// Looks at byte 80 of the whole source, wherever it is positioned.
	static bool is_flex(IDataSource& source);
	static bool is_flex_file(const File_spec& spec);

	void index_file() override;
	Entry_location get_entry_location(uint32_t n) override {
		return n < object_list.size() ? object_list[n] : Entry_location{};
	}
	size_t entry_count() override { return object_list.size(); }
	const char* archive_type() override { return "FLEX"; }

	// Offset of entry n and its size (out); 0 and 0 for an unknown entry.
	uint64_t entry_offset_and_size(uint32_t n, uint64_t& size) const;
	// The record layout of the entries: the low byte of a version word
	// 0xCC00 + v, else 0.
	uint32_t get_version() const;

protected:
	Flex(const File_spec& spec, std::unique_ptr<IDataSource> source) : U7file(spec, std::move(source)) {}

	Flex_header hdr;
	std::vector<Entry_location> object_list;
	uint64_t start = 0;
};

// Writes a Flex whose entry count is known in advance: the caller writes each
// entry's bytes straight to the output and calls end_entry after each; the
// index is filled in on close (or destruction). The output position after
// close is just behind the index.
class Flex_writer {
public:
	Flex_writer(ODataSource& out, std::string_view title, size_t count, uint32_t version = 0);
	~Flex_writer();
	Flex_writer(const Flex_writer&) = delete;
	Flex_writer& operator=(const Flex_writer&) = delete;

	void end_entry();
	void close();

	static void write_header(ODataSource& out, std::string_view title, size_t count, uint32_t version = 0);

private:
	ODataSource& dout;
	uint64_t count;
	uint64_t start;
	uint64_t entry_start;
	std::vector<uint8_t> table;
	size_t table_cursor = 0;
	bool closed = false;
};

#endif
