#ifndef LNTF_SHAPES_SHAPEINF_BINARY_RECORD_H
#define LNTF_SHAPES_SHAPEINF_BINARY_RECORD_H

#include "shapes/shapeinf/base_info.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>

// Reads the rest of one fixed-size table record, the shape number (bytes 0-1)
// having been taken by the table reader, so that rec[i] is byte i of the
// record. False when the table ends inside the record: a cut record is never
// applied.
template <size_t N>
bool read_record_rest(std::istream& in, std::array<uint8_t, N>& rec) {
	static_assert(N > 2);
	in.read(reinterpret_cast<char*>(rec.data() + 2), static_cast<std::streamsize>(N - 2));
	return static_cast<size_t>(in.gcount()) == N - 2;
}

enum class Record_read { cut, removed, fields };

// The record's rest, and its removal marker (a last byte of 0xFF), which sets
// the removed bit and leaves every other member as it is.
template <size_t N>
Record_read read_table_record(std::istream& in, std::array<uint8_t, N>& rec, Base_info& info) {
	if (!read_record_rest(in, rec)) {
		return Record_read::cut;
	}
	if (rec[N - 1] == 0xFF) {
		info.set_removed(true);
		return Record_read::removed;
	}
	return Record_read::fields;
}

template <size_t N>
uint16_t le16_at(const std::array<uint8_t, N>& rec, size_t at) {
	return static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8));
}

#endif
