#ifndef LNTF_SHAPES_RLE_SCANLINES_H
#define LNTF_SHAPES_RLE_SCANLINES_H

#include <cstdint>

// Walking the scanline records of a frame's RLE data. The data must be well
// formed (as every frame's is once read or encoded): these do no checks.
namespace Rle_scanlines {
inline uint16_t get_u16(const uint8_t* p) {
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline int16_t get_s16(const uint8_t* p) {
	return static_cast<int16_t>(get_u16(p));
}

// record(X, Y, n, encoded, body) for each record, with X and Y offset by
// (x, y); it returns the byte after the record's body. Stops at the end word.
template <typename Record> void for_each_record(const uint8_t* data, int x, int y, Record record) {
	for (;;) {
		const uint16_t word = get_u16(data);
		if (word == 0) {
			return;
		}
		const int n = word >> 1;
		const int sx = x + get_s16(data + 2);
		const int sy = y + get_s16(data + 4);
		data = record(sx, sy, n, (word & 1) != 0, data + 6);
	}
}

// run(column, colours or null, fill colour, length) for each run of an
// encoded record of n pixels starting at column x; gives the byte after it.
template <typename Run> const uint8_t* for_each_run(const uint8_t* body, int x, int n, Run run) {
	for (int covered = 0; covered < n;) {
		const int k = body[0] >> 1;
		if (body[0] & 1) {
			run(x + covered, nullptr, body[1], k);
			body += 2;
		} else {
			run(x + covered, body + 1, 0, k);
			body += 1 + k;
		}
		covered += k;
	}
	return body;
}

// span(X, Y, colours or null, fill colour, length) for every stretch of one
// kind: a whole unencoded record, or one run of an encoded record.
template <typename Span> void for_each_span(const uint8_t* data, int x, int y, Span span) {
	for_each_record(data, x, y, [&](int sx, int sy, int n, bool encoded, const uint8_t* body) {
		if (!encoded) {
			span(sx, sy, body, 0, n);
			return body + n;
		}
		return for_each_run(body, sx, n, [&](int col, const uint8_t* colours, uint8_t fill, int k) {
			span(col, sy, colours, fill, k);
		});
	});
}
} // namespace Rle_scanlines

#endif
