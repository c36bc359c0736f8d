// Whatever format the desktop reports, the window's screen textures take one
// the scalers write, and the frame the renderer shows has the painted colours.
#include "imagewin/screen_format.h"
#include "window_fixture.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {
TEST(ScreenTextureFormat, KeepsTheDesktopFormatOnlyWhereTheScalersWriteIt) {
	struct Case {
		SDL_PixelFormat desktop, texture;
	};
	const Case cases[] = {
	    {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_XBGR8888, SDL_PIXELFORMAT_XBGR8888},
	    {SDL_PIXELFORMAT_RGBX8888, SDL_PIXELFORMAT_RGBX8888},
	    {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB565},
	    {SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_BGR565},
	    {SDL_PIXELFORMAT_XRGB1555, SDL_PIXELFORMAT_XRGB1555},
	    // The scalers leave alpha clear, which the textures' blend mode ignores.
	    {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888},
	    {SDL_PIXELFORMAT_ARGB1555, SDL_PIXELFORMAT_ARGB1555},
	    {SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_ARGB4444},
	    // Packed 24-bit, 10-bit channels, 12-bit colour, 8-bit colour,
	    // palettes, 16-bit channels, video formats and no format at all.
	    {SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_XRGB2101010, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_XRGB4444, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_RGB332, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_RGB48, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_YV12, SDL_PIXELFORMAT_XRGB8888},
	    {SDL_PIXELFORMAT_UNKNOWN, SDL_PIXELFORMAT_XRGB8888},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(screen_texture_format(c.desktop), c.texture) << SDL_GetPixelFormatName(c.desktop);
	}
}

class Desktop_format_test : public Window_test {
protected:
	void TearDown() override {
		Window_test::TearDown();
		Image_window::set_display_modes_for_test(std::nullopt);
	}
	static void use_desktop(SDL_PixelFormat format) {
		SDL_DisplayMode desktop{};
		desktop.w = 1920;
		desktop.h = 1080;
		desktop.format = format;
		Image_window::set_display_modes_for_test(Display_modes{desktop, {desktop}});
	}
};

// Buffer pixel (x, y) holds a colour that changes every 8 pixels.
int block_colour(int x, int y) {
	return 1 + ((x >> 3) + 7 * (y >> 3)) % 200;
}

TEST_F(Desktop_format_test, EveryDesktopFormatShowsThePaintedColours) {
	struct Road {
		const char* name;
		int scaler, fill_scaler, fill_mode, game_w, game_h;
		int buffer_w, buffer_h;
	};
	// One of each way the picture reaches the screen texture: the fill stage
	// scaling the 8-bit buffer into it, SDL's blit for the renderer to
	// stretch, and a scaler writing it straight (interlaced: even rows lit).
	const Road roads[] = {
	    {"scaled from the draw surface", Scalers::point, Scalers::point, 2, 320, 200, 320, 240},
	    {"stretched by the renderer", Scalers::point, Scalers::sdl_scaler, 2, 320, 200, 320, 240},
	    {"scaled into the texture", Scalers::interlaced, Scalers::point, (480 << 16) | 640, 0, 0, 512, 384},
	};
	struct Desktop {
		SDL_PixelFormat format;
		int tolerance; // per channel: 16-bit colour keeps 5 or 6 bits
	};
	const Desktop desktops[] = {
	    {SDL_PIXELFORMAT_XRGB8888, 0}, {SDL_PIXELFORMAT_XBGR8888, 0},    {SDL_PIXELFORMAT_RGB565, 8},
	    {SDL_PIXELFORMAT_XRGB1555, 8}, {SDL_PIXELFORMAT_XRGB4444, 0},    {SDL_PIXELFORMAT_RGB24, 0},
	    {SDL_PIXELFORMAT_BGR24, 0},    {SDL_PIXELFORMAT_XRGB2101010, 0}, {SDL_PIXELFORMAT_ARGB8888, 0},
	    {SDL_PIXELFORMAT_INDEX8, 0},
	};
	for (const auto& desktop : desktops) {
		for (const auto& road : roads) {
			const std::string label = std::string(SDL_GetPixelFormatName(desktop.format)) + ", " + road.name;
			use_desktop(desktop.format);
			// Odd desktops make the depth check warn; that is not under test here.
			testing::internal::CaptureStderr();
			Image_window8& w = open(road.scaler, road.fill_scaler, 2, road.fill_mode, road.game_w, road.game_h);
			testing::internal::GetCapturedStderr();
			Image_buffer8& buf = *w.get_ibuf();
			ASSERT_NE(w.get_screen_texture(), nullptr) << label;
			ASSERT_EQ(buf.get_width(), road.buffer_w) << label;
			ASSERT_EQ(buf.get_height(), road.buffer_h) << label;
			set_test_palette();
			for (int y = 0; y < buf.get_height(); ++y) {
				for (int x = 0; x < buf.get_width(); ++x) {
					buf.put_pixel8(static_cast<uint8_t>(block_colour(x, y)), x - buf.get_offset_x(),
					               y - buf.get_offset_y());
				}
			}
			w.show_all();
			auto frame = read_back();
			ASSERT_TRUE(frame) << label;
			int wrong = 0;
			for (int y = 4; y < buf.get_height() && wrong < 3; y += 16) {
				for (int x = 4; x < buf.get_width() && wrong < 3; x += 16) {
					// The middle of the block, on an even window row.
					const int X = (2 * x + 1) * frame->w / (2 * buf.get_width());
					const int Y = (y * frame->h / buf.get_height()) & ~1;
					const uint32_t got = pixel(frame.get(), X, Y);
					const uint32_t want = colour_of(block_colour(x, y));
					bool close = true;
					for (int shift = 0; shift <= 16; shift += 8) {
						const int g = static_cast<int>(got >> shift & 0xFF);
						const int e = static_cast<int>(want >> shift & 0xFF);
						close = close && std::abs(g - e) <= desktop.tolerance;
					}
					if (!close) {
						++wrong;
						ADD_FAILURE() << label << ": buffer (" << x << ", " << y << ") shows " << std::hex << got
						              << ", painted " << want;
					}
				}
			}
		}
	}
}
} // namespace
