// Laying out and painting a page of book text into a text box.
#include "files/data_source.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {
// About 2 KB of prose: words of varied length, sentence ends, capital marks
// and a few paragraph breaks.
std::string page_text() {
	static const char* const words[] = {"the",   "avatar", "walked", "through", "a",     "quiet",
	                                    "field", "of",     "wheat",  "toward",  "^brit", "and"};
	std::string text;
	for (int i = 0; text.size() < 2048; ++i) {
		// The step of 7 shares no factor with 12, so twelve turns use each word once: entries 0,
		// 7, 2, 9 and so on.
		text += words[(i * 7) % 12];
		text += (i % 11 == 10) ? ". " : (i % 37 == 36) ? ".\n" : " ";
	}
	// The last word may overshoot, so the cut makes the page exactly 2048 bytes.
	text.resize(2048);
	return text;
}

// A font of 128 glyphs: printable ASCII as solid blocks 3 to 6 wide, 7 rows
// above the base line and 2 below; a clear blank 4 wide.
std::vector<uint8_t> font_bytes() {
	Shape shape;
	for (int c = 0; c < 128; ++c) {
		const bool printable = c > 32 && c < 127;
		// For 'A', code 65, this gives 3 + 1 = 4 columns, and the fill below is 1 + 2 = 3.
		const int w = c == ' ' ? 4 : printable ? 3 + c % 4 : 1;
		const int h = printable ? 10 : 1;
		const std::vector<uint8_t> pixels(static_cast<size_t>(w * h),
		                                  printable ? static_cast<uint8_t>(1 + c % 9) : uint8_t{255});
		// The frame number is the character code; unprintable codes get a 1 x 1 frame, so the
		// numbering has no gaps.
		shape.insert_frame(std::make_unique<Shape_frame>(pixels.data(), w, h, 0, printable ? 7 : 0, true), c);
	}
	std::vector<uint8_t> bytes(shape.encoded_size());
	OBufferDataSpan out(bytes.data(), bytes.size());
	shape.write_rle_shape(out);
	return bytes;
}

// Members are built in declaration order before the constructor body runs, so the glyph bytes are
// ready when the font reads them.
struct Page_fixture {
	Page_fixture() {
		IBufferDataView source(bytes.data(), bytes.size());
		font.read_from_source(source, -1, 0);
		buffer.fill8(255);
		gwin.set_paint_buffer(&buffer);
	}
	// Runs before the members are destroyed, so the window is detached while the buffer still
	// exists.
	~Page_fixture() { gwin.set_paint_buffer(nullptr); }
	Page_fixture(const Page_fixture&) = delete;
	Page_fixture& operator=(const Page_fixture&) = delete;
	std::vector<uint8_t> bytes = font_bytes();
	Font font;
	Image_buffer8 buffer{640, 480};
	Game_window gwin;
	std::string text = page_text();
};
} // namespace

static void BM_LayOutAndDrawPage(benchmark::State& state) {
	Page_fixture f;
	// One untimed draw comes first, and a result of zero or less ends the benchmark before any
	// timing.
	if (f.font.draw_text_box(&f.buffer, f.text.c_str(), 10, 10, 620, 460, 0, true, false) <= 0) {
		state.SkipWithError("the page does not fit the box");
		return;
	}
	for (auto _ : state) {
		const int result = f.font.draw_text_box(&f.buffer, f.text.c_str(), 10, 10, 620, 460, 0, true, false);
		benchmark::DoNotOptimize(result);
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
	state.SetLabel("items = pages");
}
BENCHMARK(BM_LayOutAndDrawPage);

static void BM_HitTestPage(benchmark::State& state) {
	Page_fixture f;
	int y = 0;
	for (auto _ : state) {
		// 37 and 460 share no factor, so y visits all 460 rows before repeating: 0, 37, up to 444,
		// then 21. The tested point stays between 10 and 469, inside the box.
		y = (y + 37) % 460;
		benchmark::DoNotOptimize(f.font.char_index_in_box(f.text.c_str(), 10, 10, 620, 460, 300, 10 + y, 0));
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
	state.SetLabel("items = hit tests");
}
BENCHMARK(BM_HitTestPage);
