// "Bilinear" chosen by name in a window on the dummy video driver, as the
// scaler and as the fill scaler, for every desktop format the scaler meets:
// what the window shows is the per-pixel rule of bilinear_reference.h
// applied to what the window drew.
#include "bilinear_reference.h"
#include "conf/config_store.h"
#include "window_fixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
const SDL_PixelFormat desktops[] = {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_XRGB1555,
                                    SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_XRGB8888};

uint32_t read_pixel(const SDL_Surface* s, int x, int y) {
	const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
	uint32_t v = 0;
	std::memcpy(&v, row + static_cast<size_t>(x) * SDL_BYTESPERPIXEL(s->format),
	            static_cast<size_t>(SDL_BYTESPERPIXEL(s->format)));
	return v;
}

// A copy of a surface, palette included, that later drawing leaves alone.
std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> snapshot(SDL_Surface* s) {
	return {SDL_DuplicateSurface(s), SDL_DestroySurface};
}

// What the target must hold after the rectangles were scaled in turn, -1
// where nothing was written; the number of pixels that differ.
class Bilinear_expected {
public:
	Bilinear_expected(const SDL_Surface* target) : w(target->w), h(target->h), want(static_cast<size_t>(w) * h, -1) {}
	void scale(const SDL_Surface* source, const Bilinear_reference::Call& k, int dx, int dy, SDL_PixelFormat format) {
		const Bilinear_reference::Source s(source, format);
		const auto image = Bilinear_reference::any_factor(s, k, format);
		for (int y = 0; y < k.dh; ++y) {
			for (int x = 0; x < k.dw; ++x) {
				want[static_cast<size_t>(dy + y) * w + dx + x] = image.at(x, y);
			}
		}
	}
	std::string compare(const SDL_Surface* target) const {
		int n = 0;
		std::string first;
		for (int y = 0; y < h; ++y) {
			for (int x = 0; x < w; ++x) {
				const int64_t e = want[static_cast<size_t>(y) * w + x];
				if (e >= 0 && read_pixel(target, x, y) != static_cast<uint32_t>(e) && n++ == 0) {
					first = " first at " + std::to_string(x) + "," + std::to_string(y);
				}
			}
		}
		return n ? std::to_string(n) + " pixels differ" + first : "";
	}

private:
	int w, h;
	std::vector<int64_t> want;
};

class Bilinear_window_test : public Window_test {
protected:
	void SetUp() override { config = &settings; }
	void TearDown() override {
		Window_test::TearDown();
		Image_window::set_display_modes_for_test(std::nullopt);
		config = saved_config;
	}
	// A window on a made-up desktop of the format, with the scalers the
	// configuration names.
	Image_window8& open_named(SDL_PixelFormat desktop, const char* scaler, const char* fill) {
		settings.set_string("config/video/scale_method", scaler, false);
		settings.set_string("config/video/fill_scaler", fill, false);
		std::string chosen, chosen_fill;
		settings.get_string_default_cstr("config/video/scale_method", chosen, "Point");
		settings.get_string_default_cstr("config/video/fill_scaler", chosen_fill, "Point");
		SDL_DisplayMode m{};
		m.w = 1024;
		m.h = 768;
		m.format = desktop;
		Image_window::set_display_modes_for_test(Display_modes{m, {}});
		testing::internal::CaptureStderr();
		Image_window8& w = open(Scaler_registry::index_of(chosen.c_str()), Scaler_registry::index_of(chosen_fill.c_str()));
		testing::internal::GetCapturedStderr();
		set_test_palette();
		return w;
	}
	static void paint(Image_window8& w, uint32_t seed) {
		const auto noise = Scaler_image::noise(w.get_ibuf()->get_width(), w.get_ibuf()->get_height(), seed,
		                                       {3, 4, 5, 40, 41, 200, 255});
		for (int y = 0; y < noise.height(); ++y) {
			for (int x = 0; x < noise.width(); ++x) {
				w.get_ibuf()->put_pixel8(noise.at(x + 4, y + 4), x, y);
			}
		}
		w.fill_guard_band();
	}

	Config_store settings;
	Config_store* saved_config = config;
};

TEST_F(Bilinear_window_test, AsTheScalerItShowsTheRuleInEveryDesktopFormat) {
	uint32_t seed = 10;
	for (SDL_PixelFormat desktop : desktops) {
		const char* name = SDL_GetPixelFormatName(desktop);
		Image_window8& w = open_named(desktop, "Bilinear", "Point");
		ASSERT_EQ(w.get_scaler(), static_cast<int>(Scalers::bilinear)) << name;
		SDL_Surface* inter = w.get_inter_surface();
		ASSERT_NE(inter, nullptr) << name;
		ASSERT_NE(inter, w.get_draw_surface()) << name;
		ASSERT_EQ(inter->format, desktop) << name;
		paint(w, seed++);
		w.show_all();
		SDL_Surface* draw = w.get_draw_surface();
		const int W = draw->w - 8, H = draw->h - 8;
		Bilinear_expected expected(inter);
		// The whole picture with its right and bottom band, doubled.
		auto drawn = snapshot(draw);
		expected.scale(drawn.get(), {4, 4, W + 4, H + 4, 2 * (W + 4), 2 * (H + 4), false}, 8, 8, desktop);
		EXPECT_EQ(expected.compare(inter), "") << name;
		// A small change redraws the rectangle around it, widened by 4 and
		// aligned to 4, reaching into the picture beside it.
		w.get_ibuf()->fill8_rect(200, 3, 2, 101, 57);
		w.show(101, 57, 3, 2);
		drawn = snapshot(draw);
		const int ax = (101 + w.get_ibuf()->get_offset_x() - 4) & ~3;
		const int ay = (57 + w.get_ibuf()->get_offset_y() - 4) & ~3;
		const int aw = ((101 + w.get_ibuf()->get_offset_x() + 3 + 4 - ax) + 3) & ~3;
		const int ah = ((57 + w.get_ibuf()->get_offset_y() + 2 + 4 - ay) + 3) & ~3;
		expected.scale(drawn.get(), {ax + 4, ay + 4, aw, ah, 2 * aw, 2 * ah, false}, 2 * (ax + 4), 2 * (ay + 4),
		               desktop);
		EXPECT_EQ(expected.compare(inter), "") << name << " after a partial show";
	}
}

TEST_F(Bilinear_window_test, AsTheFillScalerItFillsTheWindowByTheRule) {
	uint32_t seed = 40;
	for (SDL_PixelFormat desktop : desktops) {
		const char* name = SDL_GetPixelFormatName(desktop);
		Image_window8& w = open_named(desktop, "Point", "Bilinear");
		ASSERT_EQ(w.get_fill_scaler(), static_cast<int>(Scalers::bilinear)) << name;
		SDL_Surface* inter = w.get_inter_surface();
		ASSERT_NE(inter, nullptr) << name;
		ASSERT_NE(inter, w.get_draw_surface()) << name;
		paint(w, seed++);
		w.show_all();
		// The fill step scaled the point-scaled picture into the screen
		// texture, to the window's size.
		SDL_Surface* locked = nullptr;
		ASSERT_TRUE(SDL_LockTextureToSurface(w.get_screen_texture(), nullptr, &locked)) << SDL_GetError();
		ASSERT_EQ(locked->format, desktop) << name;
		const int dw = locked->w - 16, dh = locked->h - 16;
		EXPECT_EQ(dw, 1024) << name;
		EXPECT_EQ(dh, 768) << name;
		Bilinear_expected expected(locked);
		auto scaled = snapshot(inter);
		expected.scale(scaled.get(), {8, 8, w.get_inter_width(), w.get_inter_height(), dw, dh, false}, 0, 0, desktop);
		EXPECT_EQ(expected.compare(locked), "") << name;
		SDL_UnlockTexture(w.get_screen_texture());
	}
}
} // namespace
