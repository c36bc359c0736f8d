#ifndef LNTF_TESTS_SUPPORT_ARCHIVE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_ARCHIVE_FIXTURES_H

#include "files/data_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Archive files written byte by byte, without the engine's own writers, so
// that a writer fault cannot hide a reader fault. Flex fixtures nest: an entry
// may itself be the bytes of another Flex.
namespace test_support {
using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text);
// A memory source owning a copy of the bytes.
std::unique_ptr<IDataSource> memory_source(const Bytes& bytes);

void put_u16_le(Bytes& out, uint32_t v);
void put_u32_le(Bytes& out, uint32_t v);
void put_u32_be(Bytes& out, uint32_t v);
// Overwrites 4 bytes at offset (little-endian), for damaging a fixture.
void poke_u32_le(Bytes& out, size_t offset, uint32_t v);

// A Flex: title padded to 80 bytes, magic, count, version word, nine zero
// words, the index, then the entries one after another in order.
Bytes flex_file(const std::vector<Bytes>& entries, const std::string& title = "test flex",
                uint32_t version_word = 0xCC);
// Byte offset of entry i's index record in a Flex fixture.
constexpr size_t flex_index_record(size_t i) { return 128 + 8 * i; }

struct Iff_chunk {
	std::string id;  // four characters
	Bytes data;
};
// A FORM of the given type with each chunk's big-endian length and a pad byte
// behind odd-sized data.
Bytes iff_file(const std::string& form_type, const std::vector<Iff_chunk>& chunks);

// A Table: (u16 size, u32 offset) records, the 0xFFFF marker, then the entries
// in order. An empty entry gets size 0 and the offset where it would lie.
Bytes table_file(const std::vector<Bytes>& entries);

// A text message file. A section with an empty name holds lines of the
// global part; an entry with number -1 is written unnumbered (":text").
struct Text_msg_entry {
	int64_t number;
	std::string text;
};
struct Text_msg_section {
	std::string name;
	std::vector<Text_msg_entry> entries;
};
std::string text_msg_file(const std::vector<Text_msg_section>& sections, const std::string& eol = "\n");
}  // namespace test_support

#endif
