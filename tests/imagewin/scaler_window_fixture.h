#ifndef LNTF_TESTS_IMAGEWIN_SCALER_WINDOW_FIXTURE_H
#define LNTF_TESTS_IMAGEWIN_SCALER_WINDOW_FIXTURE_H

#include "conf/config_store.h"
#include "support/scaler_harness.h"
#include "window_fixture.h"

#include <string>
#include <vector>

// A window test whose desktop format can be chosen and whose settings are
// the test's own, with what the scaler window tests read of the surfaces.
class Scaler_window_test : public Window_test {
protected:
	void TearDown() override {
		Window_test::TearDown();
		Image_window::set_display_modes_for_test(std::nullopt);
		config = saved_config;
	}
	void use_desktop(SDL_PixelFormat format) {
		SDL_DisplayMode m{};
		m.w = 1024;
		m.h = 768;
		m.format = format;
		Image_window::set_display_modes_for_test(Display_modes{m, {}});
	}
	// A window at `scale` on a desktop of `format`, its scaler chosen by name
	// through the setting the program reads; null, with a failure, when the
	// window does not use that scaler or its target is not of the format.
	Image_window8* open_chosen(const char* name, SDL_PixelFormat format, int scale) {
		config = &settings;
		settings.set_string("config/video/scale_method", name, false);
		std::string chosen;
		settings.get_string_default_cstr("config/video/scale_method", chosen, "Point");
		const int index = Scaler_registry::index_of(chosen.c_str());
		use_desktop(format);
		// The probe's notes on the made-up desktop are not what these tests read.
		testing::internal::CaptureStderr();
		Image_window8& w = open(index, Scalers::point, scale);
		testing::internal::GetCapturedStderr();
		const SDL_Surface* inter = w.get_inter_surface();
		const bool ok =
		    index >= 0 && w.get_scaler() == index && inter && inter != w.get_draw_surface() && inter->format == format;
		EXPECT_TRUE(ok) << name << " at scale " << scale << " on " << SDL_GetPixelFormatName(format);
		return ok ? &w : nullptr;
	}
	// Noise of `indices` over the whole game buffer, its band filled as the
	// painters leave it.
	static void paint(Image_window8& w, uint32_t seed, const std::vector<uint8_t>& indices) {
		const auto noise = Scaler_image::noise(320, 200, seed, indices);
		Image_buffer8& buf = *w.get_ibuf();
		for (int y = 0; y < 200; ++y) {
			for (int x = 0; x < 320; ++x) {
				buf.put_pixel8(noise.at(x + 4, y + 4), x, y);
			}
		}
		w.fill_guard_band();
	}
	static Scaler_palette_bytes palette_of(SDL_Surface* s) {
		Scaler_palette_bytes p{};
		const SDL_Palette* pal = SDL_GetSurfacePalette(s);
		for (int i = 0; pal && i < pal->ncolors && i < 256; ++i) {
			p[static_cast<size_t>(4 * i)] = pal->colors[i].r;
			p[static_cast<size_t>(4 * i + 1)] = pal->colors[i].g;
			p[static_cast<size_t>(4 * i + 2)] = pal->colors[i].b;
			p[static_cast<size_t>(4 * i + 3)] = pal->colors[i].a;
		}
		return p;
	}
	static uint32_t read(const SDL_Surface* s, int c, int r) {
		const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(r) * s->pitch;
		switch (SDL_BYTESPERPIXEL(s->format)) {
		case 1:
			return row[c];
		case 2:
			return reinterpret_cast<const uint16_t*>(row)[c];
		default:
			return reinterpret_cast<const uint32_t*>(row)[c];
		}
	}

	Config_store settings;
	Config_store* saved_config = config;
};

#endif
