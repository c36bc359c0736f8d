// Lays arbitrary text out in boxes of arbitrary shape, as books, signs and
// conversations do with texts from the game's data and scripts.
#include "shapes/text_layout.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

// Eight bytes choose the metrics, box and cursor, and the rest is laid out as text and then probed
// at a point; results outside the text's length abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 8) {
		return 0;
	}
	std::array<int32_t, 256> advances{};
	for (int c = 0; c < 256; ++c) {
		// Advances run from -2 to 10, so zero and negative widths occur: data[0] = 0 and c = 2
		// give 14 % 13 - 2 = -1.
		advances[c] = static_cast<int32_t>((c * 7 + data[0]) % 13) - 2;
	}
	const Text_metrics metrics{advances.data(), static_cast<int32_t>(data[1] % 9) - 1,
	                           static_cast<int32_t>(data[2] % 5) - 2};
	const Text_box box{static_cast<int8_t>(data[3]), 0, static_cast<int32_t>(data[4]) * 2 - 20, data[5] * 3 - 30,
	                   static_cast<int32_t>(data[6] % 20) - 4};
	const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
	// The calls take a C string, so the bounds count only up to the first NUL.
	const int64_t length = static_cast<int64_t>(std::string(text.c_str()).size());

	Text_box_cursor cursor;
	// Reaches length + 1, one past the terminator; the divisor stays positive for empty text.
	cursor.offset = data[7] % (length + 2);
	Text_box_layout layout;
	lay_out_text_box(metrics, text.c_str(), box, (data[7] & 1) != 0, &cursor, layout);
	if (layout.result < -length || layout.lines.empty() || cursor.line_count > box.line_count() + 1) {
		std::abort();
	}
	const int32_t hit = text_box_index_at(metrics, text.c_str(), box, data[4] - 100, data[5] - 100);
	if (hit < -length - 1 || hit > length) {
		std::abort();
	}
	return 0;
}
