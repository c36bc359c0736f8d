// The composed frame of the synthetic world with the pointer and the target
// arrow, against the pictures kept beside this test. The pixels are compared,
// not the PNG bytes; LNTF_UPDATE_GOLDEN=1 writes the pictures anew.
#include "app/pointer_cursor.h"
#include "actors/main_actor.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "imagewin/screenshot.h"
#include "input/keyboard_target.h"
#include "shapes/palette.h"
#include "support/pointer_shapes.h"
#include "support/synthetic_world.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ts = test_support;

namespace {
#ifndef LNTF_APP_TEST_DIR
#define LNTF_APP_TEST_DIR "."
#endif

struct Picture {
	int width = 0;
	int height = 0;
	std::vector<uint32_t> xrgb;
};

uint32_t checksum(const Picture& p) {
	uint32_t h = 2166136261u;
	const auto mix = [&h](uint32_t v) {
		for (int i = 0; i < 4; ++i) {
			h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
		}
	};
	mix(static_cast<uint32_t>(p.width));
	mix(static_cast<uint32_t>(p.height));
	for (uint32_t v : p.xrgb) {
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

// The frame as the renderer composed it.
Picture compose(Image_window8& win) {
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
		const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(xrgb->pixels) + y * xrgb->pitch);
		p.xrgb.insert(p.xrgb.end(), row, row + xrgb->w);
	}
	SDL_DestroySurface(xrgb);
	return p;
}

void write_picture(const Picture& p, const std::string& path) {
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

TEST(Pointer_golden, PointerAndTargetArrowOverTheWorldAtScaleOneAndTwo) {
	for (int scale : {1, 2}) {
		ts::Synthetic_world world(160, 100);
		ts::write_pointer_shapes(world.folders());
		testing::internal::CaptureStdout();
		world.load();
		testing::internal::GetCapturedStdout();
		Game_window& gwin = world.window();
		// A palette of distinct colours, the arrow's green at 7.
		for (int i = 0; i < 256; ++i) {
			gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
			                           static_cast<uint8_t>((i * 13) % 64));
		}
		gwin.get_pal()->set_colour(7, 15, 58, 15);
		testing::internal::CaptureStdout();
		gwin.resize_window(160 * scale, 100 * scale, false, 160, 100, scale, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		gwin.get_win()->set_all_group_views(160, 100, Scalers::point, 2, Scalers::point);
		auto avatar = world.place_avatar(1032, 1032);
		gwin.set_scroll(1032 - 10, 1032 - 6);
		gwin.get_pal()->apply(false);
		gwin.paint_all();

		Pointer_cursor pointer(&gwin);
		int ax = 0;
		int ay = 0;
		gwin.object_screen_pos(avatar.get(), ax, ay);
		int x = ax + 40;
		int y = ay - 10;
		pointer.move(x, y);
		pointer.set_speed_cursor();
		pointer.show();
		// The keyboard target's arrow, in its green.
		set_keyboard_target(avatar.get(), false);
		make_target_arrow_cursor();
		gwin.get_win()->show_all();

		const Picture frame = compose(*gwin.get_win());
		ASSERT_EQ(frame.width, 160 * scale);
		ASSERT_EQ(frame.height, 100 * scale);
		const std::string golden = std::string(LNTF_APP_TEST_DIR) + "/golden/pointer_scale" + std::to_string(scale) + ".png";
		const char* update = std::getenv("LNTF_UPDATE_GOLDEN");
		if (update != nullptr && std::string(update) == "1") {
			write_picture(frame, golden);
		}
		Picture kept;
		ASSERT_TRUE(read_png(golden, kept)) << golden;
		EXPECT_EQ(checksum(frame), checksum(kept)) << "scale " << scale << ": the frame differs from " << golden;
		clear_keyboard_target();
	}
}
} // namespace
