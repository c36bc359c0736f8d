#ifndef LNTF_SHAPES_SHAPEINF_BINARY_RECORD_H
#define LNTF_SHAPES_SHAPEINF_BINARY_RECORD_H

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

template <size_t N>
uint16_t le16_at(const std::array<uint8_t, N>& rec, size_t at) {
	return static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8));
}

#endif
