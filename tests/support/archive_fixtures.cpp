/*
 * Assembles small archive and text files in memory, so tests need no game data. The put helpers
 * append integers in a fixed byte order whatever the host's, and the file builders use them for
 * headers and indexes. Where an index holds offsets, these are computed from the entry sizes
 * before any data is written, so index and data must follow the same entry order.
 */
#include "support/archive_fixtures.h"

#include <algorithm>

namespace test_support {
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::unique_ptr<IDataSource> memory_source(const Bytes& bytes) {
	// The spare byte keeps the allocation non-empty for empty input; the size passed on leaves it
	// out.
	std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
	std::copy(bytes.begin(), bytes.end(), copy.get());
	return std::make_unique<IBufferDataSource>(std::move(copy), bytes.size());
}

void put_u16_le(Bytes& out, uint32_t v) {
	out.push_back(uint8_t(v));
	out.push_back(uint8_t(v >> 8));
}

void put_u32_le(Bytes& out, uint32_t v) {
	for (int i = 0; i < 4; ++i) {
		out.push_back(uint8_t(v >> (8 * i)));
	}
}

void put_u32_be(Bytes& out, uint32_t v) {
	for (int i = 3; i >= 0; --i) {
		out.push_back(uint8_t(v >> (8 * i)));
	}
}

void poke_u32_le(Bytes& out, size_t offset, uint32_t v) {
	for (int i = 0; i < 4; ++i) {
		// Overwrites existing bytes only: at() throws past the end instead of growing the buffer.
		out.at(offset + i) = uint8_t(v >> (8 * i));
	}
}

Bytes flex_file(const std::vector<Bytes>& entries, const std::string& title, uint32_t version_word) {
	Bytes out;
	for (size_t i = 0; i < 80; ++i) {
		out.push_back(i < title.size() ? uint8_t(title[i]) : 0);
	}
	put_u32_le(out, 0xFFFF1A00u);
	put_u32_le(out, uint32_t(entries.size()));
	put_u32_le(out, version_word);
	for (int i = 0; i < 9; ++i) {
		put_u32_le(out, 0);
	}
	// The header is 80 title bytes plus twelve 32-bit words, 128 in all. Two entries of 3 and 5
	// bytes therefore start at 144 and 147.
	uint32_t offset = uint32_t(128 + 8 * entries.size());
	for (const Bytes& e : entries) {
		put_u32_le(out, offset);
		put_u32_le(out, uint32_t(e.size()));
		offset += uint32_t(e.size());
	}
	for (const Bytes& e : entries) {
		out.insert(out.end(), e.begin(), e.end());
	}
	return out;
}

Bytes iff_file(const std::string& form_type, const std::vector<Iff_chunk>& chunks) {
	Bytes body;
	for (char c : form_type.substr(0, 4)) {
		body.push_back(uint8_t(c));
	}
	for (const Iff_chunk& chunk : chunks) {
		for (char c : chunk.id.substr(0, 4)) {
			body.push_back(uint8_t(c));
		}
		put_u32_be(body, uint32_t(chunk.data.size()));
		body.insert(body.end(), chunk.data.begin(), chunk.data.end());
		// Odd-sized data gets a pad byte that the chunk's own size leaves out but the FORM size
		// includes.
		if (chunk.data.size() % 2 != 0) {
			body.push_back(0);
		}
	}
	Bytes out = bytes_of("FORM");
	put_u32_be(out, uint32_t(body.size()));
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

Bytes table_file(const std::vector<Bytes>& entries) {
	Bytes out;
	// Six bytes per entry plus the two-byte end mark: with two entries the data starts at 14.
	uint32_t offset = uint32_t(6 * entries.size() + 2);
	for (const Bytes& e : entries) {
		put_u16_le(out, uint32_t(e.size()));
		put_u32_le(out, offset);
		offset += uint32_t(e.size());
	}
	put_u16_le(out, 0xFFFF);
	for (const Bytes& e : entries) {
		out.insert(out.end(), e.begin(), e.end());
	}
	return out;
}

std::string text_msg_file(const std::vector<Text_msg_section>& sections, const std::string& eol) {
	std::string out;
	for (const Text_msg_section& section : sections) {
		if (!section.name.empty()) {
			out += "%%section " + section.name + eol;
		}
		for (const Text_msg_entry& entry : section.entries) {
			// A negative number leaves the line starting with the colon.
			if (entry.number >= 0) {
				out += std::to_string(entry.number);
			}
			out += ":" + entry.text + eol;
		}
		if (!section.name.empty()) {
			out += "%%endsection" + eol;
		}
	}
	return out;
}
}  // namespace test_support
