// Painting RLE frames into a game-sized buffer, and decoding the frames of a
// shape archive, on synthetic pictures of mixed sizes.
#include "files/data_source.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
// A xorshift step: x is both the state and the result, so passing a seed by reference carries the
// sequence on from call to call. The state must start non-zero, since zero only ever yields zero;
// with fixed seeds the same pictures come out on every run.
uint32_t next_random(uint32_t& x) {
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	return x;
}

// A picture with solid runs, noisy stretches and transparent holes, the mix
// that object and actor art has; translucent colours 251..254 now and then.
std::unique_ptr<Shape_frame> make_frame(uint32_t& seed, int w, int h) {
	std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
	for (int y = 0; y < h; y++) {
		int x = 0;
		while (x < w) {
			// A run is 1 to 12 pixels and is cut at the row's end. Of the ten kinds, 0 and 1 give
			// holes (255), 2 to 5 one solid colour, 6 translucent colours and 7 to 9 noise. Solid
			// and noisy colours stay below 224, so they never hit 251..255 by chance.
			const int len = 1 + static_cast<int>(next_random(seed) % 12);
			const uint32_t kind = next_random(seed) % 10;
			const uint8_t colour = static_cast<uint8_t>(next_random(seed) % 224);
			for (int i = 0; i < len && x < w; i++, x++) {
				uint8_t c;
				if (kind < 2) {
					c = 255;
				} else if (kind < 6) {
					c = colour;
				} else if (kind < 7) {
					c = static_cast<uint8_t>(251 + next_random(seed) % 4);
				} else {
					c = static_cast<uint8_t>(next_random(seed) % 224);
				}
				pixels[static_cast<size_t>(y) * w + x] = c;
			}
		}
	}
	return std::make_unique<Shape_frame>(pixels.data(), w, h, w / 2, h - 1, true);
}

// x and y are the point handed to the draw calls, offset from the picture's left and top edges by
// get_xleft and get_yabove.
struct Placed {
	std::unique_ptr<Shape_frame> frame;
	int x, y;
	int64_t pixels;
};

// Paints the frame as a silhouette through a table that maps every colour to 1, over a buffer of
// zeros, so the sum of the bytes is the number of pixels painted; holes add nothing.
int64_t covered_pixels(const Shape_frame& f) {
	Image_buffer8 probe(f.get_width(), f.get_height());
	probe.fill8(0);
	static uint8_t mark[256];
	for (auto& m : mark) {
		m = 1;
	}
	f.draw_rle_silhouette(&probe, f.get_xleft(), f.get_yabove(), mark);
	int64_t n = 0;
	for (int y = 0; y < f.get_height(); y++) {
		for (int x = 0; x < f.get_width(); x++) {
			n += probe.get_pixel8(x, y);
		}
	}
	return n;
}

// 1,000 frames from 4 x 4 to 96 x 96, each wholly inside a 320 x 200 buffer.
const std::vector<Placed>& scene() {
	// Built once, on the first call, and shared by both paint benchmarks, which call it before
	// their timed loops.
	static const std::vector<Placed> frames = [] {
		std::vector<Placed> out;
		uint32_t seed = 0x9e3779b9u;
		for (int i = 0; i < 1000; i++) {
			const int w = 4 + static_cast<int>(next_random(seed) % 93);
			const int h = 4 + static_cast<int>(next_random(seed) % 93);
			auto f = make_frame(seed, w, h);
			// The left edge falls in 0..320 - w: a frame 96 wide starts at 0 to 224 and so ends by
			// column 320. The row below does the same with 200.
			const int x = f->get_xleft() + static_cast<int>(next_random(seed) % (320 - w + 1));
			const int y = f->get_yabove() + static_cast<int>(next_random(seed) % (200 - h + 1));
			const int64_t n = covered_pixels(*f);
			out.push_back({std::move(f), x, y, n});
		}
		return out;
	}();
	return frames;
}

int64_t scene_pixels() {
	int64_t n = 0;
	for (const auto& p : scene()) {
		n += p.pixels;
	}
	return n;
}

void BM_PaintRlePlain(benchmark::State& state) {
	Image_buffer8 buf(320, 200);
	buf.fill8(0);
	const auto& frames = scene();
	// The buffer is not cleared between passes, so frames paint over one another and over the last
	// pass.
	for (auto _ : state) {
		for (const auto& p : frames) {
			p.frame->draw_rle(&buf, p.x, p.y);
		}
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * scene_pixels());
	state.counters["frames"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * frames.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintRlePlain);

void BM_PaintRleTranslucent(benchmark::State& state) {
	Image_buffer8 buf(320, 200);
	buf.fill8(0);
	// Four tables of 256 bytes, as many as the translucent colours 251..254 that make_frame emits.
	std::vector<uint8_t> xforms(4 * 256);
	for (size_t i = 0; i < xforms.size(); i++) {
		xforms[i] = static_cast<uint8_t>((i * 7) % 224);
	}
	const auto& frames = scene();
	for (auto _ : state) {
		for (const auto& p : frames) {
			p.frame->draw_rle_translucent(&buf, p.x, p.y, xforms.data(), 4);
		}
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * scene_pixels());
	state.counters["frames"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * frames.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintRleTranslucent);

// 20 shapes of 100 frames each, written as shape entries one after another.
struct Archive {
	std::vector<uint8_t> bytes;
	std::vector<std::pair<uint32_t, uint32_t>> entries; // offset, length
};

const Archive& archive() {
	static const Archive a = [] {
		Archive out;
		uint32_t seed = 12345;
		for (int s = 0; s < 20; s++) {
			Shape shape;
			for (int f = 0; f < 100; f++) {
				const int w = 4 + static_cast<int>(next_random(seed) % 61);
				const int h = 4 + static_cast<int>(next_random(seed) % 61);
				shape.insert_frame(make_frame(seed, w, h), f);
			}
			const uint32_t size = shape.encoded_size();
			// The offset is the old end of the bytes, so it is taken before they grow. The span
			// comes after the resize, which may move the storage.
			const uint32_t offset = static_cast<uint32_t>(out.bytes.size());
			out.bytes.resize(out.bytes.size() + size);
			OBufferDataSpan span(out.bytes.data() + offset, size);
			shape.write_rle_shape(span);
			out.entries.emplace_back(offset, size);
		}
		return out;
	}();
	return a;
}

void BM_DecodeFrames(benchmark::State& state) {
	const Archive& a = archive();
	IBufferDataView src(a.bytes.data(), a.bytes.size());
	int64_t frames = 0;
	for (auto _ : state) {
		for (const auto& [offset, length] : a.entries) {
			for (int f = 0; f < 100; f++) {
				// A new frame each time, so its set-up and release are timed with the decoding.
				Shape_frame frame;
				frame.read_frame(&src, offset, length, f);
				benchmark::DoNotOptimize(frame.get_data());
				frames++;
			}
		}
	}
	state.SetItemsProcessed(frames);
	// The entries lie end to end and fill the archive, so one pass over them accounts for all its
	// bytes.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.bytes.size()));
}
BENCHMARK(BM_DecodeFrames);
} // namespace
