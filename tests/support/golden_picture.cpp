/*
 * Frames are held as 32-bit pixels without row padding. One side is presented and read back from
 * the renderer, the other is decoded from a PNG into the same layout, and the two meet as
 * checksums. Trouble is reported through gtest, except that reading a PNG returns false.
 */
#include "support/golden_picture.h"

#include "imagewin/image_window8.h"
#include "imagewin/screenshot.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace test_support {
uint32_t picture_checksum(const Picture& p) {
	uint32_t h = 2166136261u;
	// Each value goes in as four bytes, lowest first: a width of 320 (0x140) feeds 0x40, 0x01, 0,
	// 0. The size is mixed in too, so the same pixels in another shape give another input.
	const auto mix = [&h](uint32_t v) {
		for (int i = 0; i < 4; ++i) {
			h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
		}
	};
	mix(static_cast<uint32_t>(p.width));
	mix(static_cast<uint32_t>(p.height));
	for (uint32_t v : p.xrgb) {
		// The mask drops the fourth byte, which a decoded PNG fills with alpha and a rendered
		// frame need not.
		mix(v & 0xFFFFFF);
	}
	return h;
}

bool read_png(const std::string& path, Picture& out) {
	png_image image{};
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str())) {
		return false;
	}
	// BGRA bytes read as a little-endian word are 0xAARRGGBB, so the colours sit where XRGB8888
	// has them.
	image.format = PNG_FORMAT_BGRA;
	std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
	if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
		png_image_free(&image);
		return false;
	}
	out.width = static_cast<int>(image.width);
	out.height = static_cast<int>(image.height);
	out.xrgb = std::move(pixels);
	return true;
}

Picture composed_frame(Image_window8& win) {
	win.present(nullptr, nullptr, true);
	Picture p;
	SDL_Surface* shot = SDL_RenderReadPixels(win.get_renderer(), nullptr);
	EXPECT_NE(shot, nullptr) << SDL_GetError();
	if (shot == nullptr) {
		return p;
	}
	SDL_Surface* xrgb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_XRGB8888);
	SDL_DestroySurface(shot);
	p.width = xrgb->w;
	p.height = xrgb->h;
	for (int y = 0; y < xrgb->h; ++y) {
		// Rows are stepped by the pitch, which may be more than four bytes times the width.
		const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(xrgb->pixels) + y * xrgb->pitch);
		p.xrgb.insert(p.xrgb.end(), row, row + xrgb->w);
	}
	SDL_DestroySurface(xrgb);
	return p;
}

void write_png(const Picture& p, const std::string& path) {
	SDL_Surface* surface = SDL_CreateSurface(p.width, p.height, SDL_PIXELFORMAT_XRGB8888);
	ASSERT_NE(surface, nullptr);
	for (int y = 0; y < p.height; ++y) {
		std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, &p.xrgb[static_cast<size_t>(y) * p.width],
		            static_cast<size_t>(p.width) * 4);
	}
	SDL_IOStream* out = SDL_IOFromFile(path.c_str(), "wb");
	ASSERT_NE(out, nullptr) << SDL_GetError();
	EXPECT_TRUE(Screenshot_surface::save(surface, out, true, 0));
	SDL_DestroySurface(surface);
}

void write_png_quickly(const Picture& p, const std::string& path) {
	png_image image{};
	image.version = PNG_IMAGE_VERSION;
	image.width = static_cast<png_uint_32>(p.width);
	image.height = static_cast<png_uint_32>(p.height);
	image.format = PNG_FORMAT_BGRA;
	image.flags = PNG_IMAGE_FLAG_FAST;
	// Opaque: the frames' fourth byte is not an alpha.
	std::vector<uint32_t> opaque(p.xrgb.size());
	for (size_t i = 0; i < opaque.size(); ++i) {
		opaque[i] = p.xrgb[i] | 0xFF000000u;
	}
	EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0)
	    << path << ": " << image.message;
}

void expect_golden(const Picture& frame, const std::string& path) {
	const char* update = std::getenv("LNTF_UPDATE_GOLDEN");
	if (update != nullptr && std::string(update) == "1") {
		write_png(frame, path);
	}
	// Read back even after an update, so a picture that was not written or lost colours still
	// fails.
	Picture kept;
	ASSERT_TRUE(read_png(path, kept)) << path;
	EXPECT_EQ(picture_checksum(frame), picture_checksum(kept)) << "the frame differs from " << path;
}
} // namespace test_support
