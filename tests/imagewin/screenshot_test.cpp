/*
 * Saves window screenshots as PNG and compares what libpng reads back with what was painted.
 * Passing false to the window's screenshot call takes the composed screen as RGB, while true takes
 * the 8-bit draw surface with its palette. Each save runs under a stdout capture, since the
 * progress text is part of what is checked. No test keeps a handle to its output stream, so
 * reading a file back relies on the save having finished writing it.
 */
#include "imagewin/screenshot.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <png.h>
#include <string>
#include <vector>

namespace {
// A PNG read back through libpng itself, as RGB.
struct Png_picture {
	int width = 0;
	int height = 0;
	bool paletted = false;
	int palette_size = 0;
	std::vector<uint8_t> rgb;
	// Packs the pixel as 0xRRGGBB, the layout colour_of returns, so the two compare directly.
	// Nothing checks the range of x and y.
	uint32_t at(int x, int y) const {
		const uint8_t* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
		return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
	}
};

bool read_png(const std::string& path, Png_picture& out) {
	png_image image{};
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str())) {
		return false;
	}
	out.width = static_cast<int>(image.width);
	out.height = static_cast<int>(image.height);
	// The source's palette facts must be taken before the format is overwritten below, which makes
	// libpng expand palette entries to RGB.
	out.paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
	out.palette_size = static_cast<int>(image.colormap_entries);
	image.format = PNG_FORMAT_RGB;
	// The size macro uses the format just set: 5 x 3 in RGB gives 45 bytes. Row stride 0 in the
	// read means unpadded rows, as at() expects.
	out.rgb.resize(PNG_IMAGE_SIZE(image));
	const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
	png_image_free(&image);
	return ok;
}

// Returns the printed text and passes success out through result. gtest allows one stdout capture
// at a time, so save must not start its own.
std::string save_output(const std::function<bool()>& save, bool& result) {
	testing::internal::CaptureStdout();
	result = save();
	return testing::internal::GetCapturedStdout();
}

TEST_F(Window_test, ScreenshotOfTheComposedScreenReadsBack) {
	Image_window8& w = open();
	set_test_palette();
	w.get_ibuf()->fill8(50);
	w.get_ibuf()->fill8_rect(90, 160, 100, 0, 0);
	w.show_all();
	test_support::Temp_dir dir;
	const std::string path = dir.str() + "/orvan000.png";
	bool ok = false;
	const std::string out = save_output([&] { return w.screenshot(SDL_IOFromFile(path.c_str(), "wb"), false); }, ok);
	ASSERT_TRUE(ok) << SDL_GetError();
	EXPECT_EQ(out, "Taking screenshot...Done!\n");
	Png_picture png;
	ASSERT_TRUE(read_png(path, png));
	EXPECT_EQ(png.width, 1024 - 8);
	EXPECT_EQ(png.height, 768 - 8);
	EXPECT_FALSE(png.paletted);
	// The band of 4 is left out: PNG (x, y) is window (x + 4, y + 4). Game
	// (0, 0) is area (0, 20), at window y 64.
	EXPECT_EQ(png.at(100, 100), colour_of(90));
	// At 3.2 window pixels per game pixel the block covers window (0, 64) to (512, 384). These
	// points lie right of it, below it and above it.
	EXPECT_EQ(png.at(900, 100), colour_of(50));
	EXPECT_EQ(png.at(100, 700), colour_of(50));
	EXPECT_EQ(png.at(100, 30), colour_of(50));
}

TEST_F(Window_test, ScreenshotOfTheDrawSurfaceIsAPalettePicture) {
	Image_window8& w = open();
	set_test_palette();
	Image_buffer8& buf = *w.get_ibuf();
	for (int y = -20; y < 220; ++y) {
		for (int x = 0; x < 320; ++x) {
			// Division truncates towards zero, so row -20 at x 0 gives -6 & 255 = 250. The check
			// below must use the same expression.
			buf.put_pixel8(static_cast<uint8_t>((x / 10 + y / 10 * 3) & 255), x, y);
		}
	}
	test_support::Temp_dir dir;
	const std::string path = dir.str() + "/u7map00.png";
	bool ok = false;
	save_output([&] { return w.screenshot(SDL_IOFromFile(path.c_str(), "wb"), true); }, ok);
	ASSERT_TRUE(ok);
	Png_picture png;
	ASSERT_TRUE(read_png(path, png));
	EXPECT_TRUE(png.paletted);
	EXPECT_EQ(png.palette_size, 256);
	EXPECT_EQ(png.width, 320);
	EXPECT_EQ(png.height, 240);
	for (int y = 0; y < 240; y += 7) {
		for (int x = 0; x < 320; x += 7) {
			const int gy = y - 20;
			const int index = (x / 10 + gy / 10 * 3) & 255;
			ASSERT_EQ(png.at(x, y), colour_of(index)) << x << "," << y;
		}
	}
}

TEST_F(Window_test, FailedScreenshotsReportFailure) {
	Image_window8& w = open();
	w.show_all();
	// Starts true, so the false below must come from the save.
	bool ok = true;
	std::string out = save_output([&] { return w.screenshot(nullptr, false); }, ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(out.find("Done!"), std::string::npos);

	// A stream with room for only part of the picture.
	std::vector<uint8_t> small(100);
	// The palette chunk for 256 colours alone takes 780 bytes.
	out = save_output([&] { return w.screenshot(SDL_IOFromMem(small.data(), small.size()), true); }, ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(out.find("Done!"), std::string::npos);
	const std::string error = SDL_GetError();
	EXPECT_EQ(error.rfind("libpng: ", 0), 0u) << error;

	// A paletted surface of another depth is refused.
	SDL_Surface* odd = SDL_CreateSurface(16, 16, SDL_PIXELFORMAT_INDEX4MSB);
	ASSERT_NE(odd, nullptr);
	ASSERT_NE(SDL_CreateSurfacePalette(odd), nullptr);
	std::vector<uint8_t> sink4(4096);
	out = save_output([&] { return Screenshot_surface::save(odd, SDL_IOFromMem(sink4.data(), sink4.size()), true, 4); },
	                  ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(out, "Taking screenshot...4bpp PCX files not supported\n");
	SDL_DestroySurface(odd);

	// A surface too small for its band.
	SDL_Surface* tiny = SDL_CreateSurface(6, 6, SDL_PIXELFORMAT_XRGB8888);
	std::vector<uint8_t> sink(4096);
	// A band of 4 on both sides leaves 6 - 8 = -2 pixels.
	save_output([&] { return Screenshot_surface::save(tiny, SDL_IOFromMem(sink.data(), sink.size()), true, 4); }, ok);
	EXPECT_FALSE(ok);
	SDL_DestroySurface(tiny);
}

TEST_F(Window_test, WriterKeepsThePictureExact) {
	// An RGB surface written with no band reads back pixel for pixel.
	SDL_Surface* s = SDL_CreateSurface(5, 3, SDL_PIXELFORMAT_XRGB8888);
	ASSERT_NE(s, nullptr);
	for (int y = 0; y < 3; ++y) {
		for (int x = 0; x < 5; ++x) {
			// The pitch is in bytes, hence the division by 4. Pixel (4, 2) becomes 0xA0B407.
			static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] =
			    static_cast<uint32_t>(x * 40 << 16 | y * 90 << 8 | 7);
		}
	}
	test_support::Temp_dir dir;
	const std::string path = dir.str() + "/exact.png";
	bool ok = false;
	save_output([&] { return Screenshot_surface::save(s, SDL_IOFromFile(path.c_str(), "wb"), true, 0); }, ok);
	SDL_DestroySurface(s);
	ASSERT_TRUE(ok);
	Png_picture png;
	ASSERT_TRUE(read_png(path, png));
	ASSERT_EQ(png.width, 5);
	ASSERT_EQ(png.height, 3);
	for (int y = 0; y < 3; ++y) {
		for (int x = 0; x < 5; ++x) {
			EXPECT_EQ(png.at(x, y), static_cast<uint32_t>(x * 40 << 16 | y * 90 << 8 | 7));
		}
	}
}
} // namespace
