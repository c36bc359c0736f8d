/*
 * Reads and writes an archive made of a header, an index of offset and size pairs, and the
 * entries' bytes. Reading checks the magic, then turns the index into object_list, from which
 * lookups are answered. Writing holds the index's place with zeros; the caller then writes the
 * entries to the output and calls end_entry after each, and close goes back to fill the index in.
 * Offsets count from where the archive begins in the data, which need not be position 0.
 */
#include "files/flex.h"

#include "files/exceptions.h"

#include <algorithm>
#include <cstring>

bool Flex::read_header(Flex_header& header, IDataSource& source) {
	source.read_bytes(header.title, sizeof header.title);
	header.magic = source.read_u32();
	header.count = source.read_u32();
	header.version_word = source.read_u32();
	for (uint32_t& word : header.reserved) {
		word = source.read_u32();
	}
	return header.magic == Flex_header::magic_value;
}

// Looks at the magic alone and puts the position back, so a caller can test a source and then read
// it.
bool Flex::is_flex(IDataSource& source) {
	if (source.get_size() < Flex_header::size) {
		return false;
	}
	const uint64_t pos = source.get_pos();
	source.seek(Flex_header::title_size);
	const uint32_t magic = source.read_u32();
	source.seek(pos);
	return magic == Flex_header::magic_value;
}

bool Flex::is_flex_file(const File_spec& spec) {
	IFileDataSource source(File_spec(spec.name, -1));
	return source.good() && is_flex(source);
}

void Flex::index_file() {
	if (!data) {
		LNTF_THROW(file_read_exception, identifier.name);
	}
	// Must be taken before read_header moves the position.
	start = data->get_pos();
	if (!read_header(hdr, *data)) {
		LNTF_THROW(wrong_file_type_exception, identifier.name, "FLEX");
	}
	const uint64_t data_size = data->get_size();
	// The header's count is outside input: only as many records as the data
	// can hold are even tried.
	const uint64_t index_start = start + Flex_header::size;
	// A record is two 32-bit words: 20 bytes behind the header leave room for 2, whatever count
	// the header gives.
	const uint64_t room = data_size > index_start ? (data_size - index_start) / 8 : 0;
	const uint64_t count = std::min<uint64_t>(hdr.count, room);
	data->seek(index_start);
	object_list.clear();
	for (uint64_t i = 0; i < count; ++i) {
		const uint32_t offset = data->read_u32();
		const uint32_t size = data->read_u32();
		if (data->has_failed()) {
			break;
		}
		object_list.push_back(clamp_location(start + offset, size, data_size));
	}
}

uint64_t Flex::entry_offset_and_size(uint32_t n, uint64_t& size) const {
	if (!data || n >= object_list.size()) {
		size = 0;
		return 0;
	}
	size = object_list[n].size;
	return object_list[n].offset;
}

// Undoes the coding of write_header: 0xCC01 gives 1. Version 0 is written as plain 0xCC, which the
// unsigned subtraction wraps to a huge number, and that gives 0.
uint32_t Flex::get_version() const {
	const uint32_t v = hdr.version_word - 0xCC00u;
	return v < 256 ? v : 0;
}

Flex_writer::Flex_writer(ODataSource& out, std::string_view title, size_t count_, uint32_t version)
	: dout(out), count(count_), start(out.get_pos()) {
	write_header(out, title, count_, version);
	table.assign(8 * count, 0);
	entry_start = dout.get_pos();
}

Flex_writer::~Flex_writer() { close(); }

void Flex_writer::write_header(ODataSource& out, std::string_view title, size_t count, uint32_t version) {
	char text[Flex_header::title_size] = {};
	std::memcpy(text, title.data(), std::min(title.size(), sizeof text));
	out.write_bytes(text, sizeof text);
	out.write_u32(Flex_header::magic_value);
	out.write_u32(static_cast<uint32_t>(count));
	out.write_u32(version == 0 ? 0xCCu : 0xCC00u + version);
	// Nine words, then two per entry for the index: a count of 3 writes 15 zero words.
	for (uint64_t i = 0; i < 2 * uint64_t(count) + 9; ++i) {
		out.write_u32(0);
	}
}

void Flex_writer::end_entry() {
	const uint64_t pos = dout.get_pos();
	// An entry past the announced count has no slot in the index.
	if (!closed && table_cursor + 8 <= table.size()) {
		const uint32_t offset = static_cast<uint32_t>(entry_start - start);
		const uint32_t size = static_cast<uint32_t>(pos - entry_start);
		for (int i = 0; i < 4; ++i) {
			table[table_cursor + i] = static_cast<uint8_t>(offset >> (8 * i));
			table[table_cursor + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
		}
		table_cursor += 8;
	}
	// Moves on even when nothing was recorded, so the next entry's size does not take in this one.
	entry_start = pos;
}

void Flex_writer::close() {
	if (closed) {
		return;
	}
	// Makes the destructor's call do nothing after an explicit close. Without one, the output must
	// still exist when the writer is destroyed. The output is left standing behind the index, not
	// behind the last entry.
	closed = true;
	dout.seek(start + Flex_header::size);
	dout.write_bytes(table.data(), table.size());
	dout.flush();
	table.clear();
	table.shrink_to_fit();
}
