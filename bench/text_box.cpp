// Laying out and painting a page of book text into a text box.
#include "files/archive_registry.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {
// About 2 KB of prose: words of varied length, sentence ends, capital marks
// and a few paragraph breaks.
std::string page_text() {
	static const char* const words[] = {"the",   "avatar", "walked", "through", "a",     "quiet",
	                                    "field", "of",     "wheat",  "toward",  "^brit", "and"};
	std::string text;
	for (int i = 0; text.size() < 2048; ++i) {
		text += words[(i * 7) % 12];
		text += (i % 11 == 10) ? ". " : (i % 37 == 36) ? ".\n" : " ";
	}
	text.resize(2048);
	return text;
}

struct Page_fixture {
	Page_fixture() {
		const std::string path = dir.write(
		    "fonts.vga", test_support::flex_file({test_support::font_shape(test_support::ascii_glyphs(), 128)}));
		font.load_from_entry(File_spec(path), 0, -1, 0);
		buffer.fill8(255);
	}
	test_support::Temp_dir dir;
	Font font;
	Image_buffer8 buffer{640, 480};
	std::string text = page_text();
};
} // namespace

static void BM_LayOutAndDrawPage(benchmark::State& state) {
	Page_fixture f;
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
		y = (y + 37) % 460;
		benchmark::DoNotOptimize(f.font.char_index_in_box(f.text.c_str(), 10, 10, 620, 460, 300, 10 + y, 0));
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
	state.SetLabel("items = hit tests");
}
BENCHMARK(BM_HitTestPage);
