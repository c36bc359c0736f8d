// The shape frame reader over arbitrary bytes: every frame it accepts must
// paint, reflect, hit-test and write without touching memory it does not own.
#include "files/data_source.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

namespace {
void exercise(const Shape_frame& f) {
	static uint8_t tables[4 * 256];
	Image_buffer8 buf(40, 30);
	buf.fill8(0);
	buf.set_clip(2, 3, 33, 24);
	for (int pos : {-5, 0, 17, 38}) {
		f.draw(&buf, pos, pos);
		if (f.is_rle()) {
			f.draw_rle_remapped(&buf, pos + 3, pos, tables);
			f.draw_rle_translucent(&buf, pos, pos + 2, tables, 4);
			f.draw_rle_silhouette(&buf, pos - 1, pos, tables);
			f.draw_rle_outline(&buf, pos, pos - 4, 7);
		}
	}
	(void)f.contains_point(0, 0);
	(void)f.contains_point(-1, -2);
	if (const auto r = f.make_reflected()) {
		r->draw(&buf, 10, 10);
	}
	std::ostringstream sink;
	OStreamDataSource out(&sink);
	f.write(out);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static const bool quiet = [] {
		std::cerr.setstate(std::ios::badbit);
		return true;
	}();
	(void)quiet;
	if (size == 0) {
		return 0;
	}
	std::vector<uint8_t> bytes(data + 1, data + size);
	if (data[0] & 1) {
		// Scanlines behind one frame header, so that random records get past
		// the entry checks: length word, one offset, then the frame.
		std::vector<uint8_t> entry;
		const uint32_t total = static_cast<uint32_t>(8 + bytes.size());
		for (uint32_t v : {total, 8u}) {
			for (int i = 0; i < 4; i++) {
				entry.push_back(static_cast<uint8_t>(v >> (8 * i)));
			}
		}
		entry.insert(entry.end(), bytes.begin(), bytes.end());
		bytes.swap(entry);
	}
	IBufferDataView src(bytes.data(), bytes.size());
	for (int f = 0; f < 40; f++) {
		Shape_frame frame;
		const int count = frame.read_frame(&src, 0, static_cast<uint32_t>(bytes.size()), f);
		if (frame.get_data()) {
			exercise(frame);
		}
		if (f >= count && f >= 33) {
			break;
		}
	}
	return 0;
}
