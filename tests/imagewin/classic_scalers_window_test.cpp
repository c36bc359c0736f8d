// The classic scalers chosen by name in a window on the dummy video driver:
// what `show` puts into the scaler stage's target is the reference, for
// every target format the desktop may have; layers scale through the 32-bit
// slot; an entry without a function for the target falls back to Point.
#include "classic_scaler_reference.h"
#include "imagewin/scaler_entry.h"
#include "scaler_window_fixture.h"
#include "support/scaler_harness.h"

#include <string>
#include <vector>

namespace {
using Classic_reference::Expected;
using Classic_reference::Scaler;

struct Named {
	const char* name;
	Scaler which;
};
const Named scalers[] = {{"Scale2X", Scaler::scale2x},
                         {"2xSaI", Scaler::sai_2x},
                         {"SuperEagle", Scaler::super_eagle},
                         {"Super2xSaI", Scaler::super_2xsai},
                         {"BilinearPlus", Scaler::bilinear_plus}};

class Classic_window_test : public Scaler_window_test {
protected:
	struct Rect {
		int x, y, w, h;
	};
	// The written pixels of the target against the reference of the same
	// rectangles, drawn in turn, on a copy of the draw surface.
	static std::string compare(Scaler which, SDL_Surface* draw, SDL_Surface* target, int W, int H,
	                           const std::vector<Rect>& drawn) {
		const auto image = Scaler_image::copy_of(static_cast<const uint8_t*>(draw->pixels), W, H, draw->pitch);
		const Scaler_palette_bytes palette = palette_of(draw);
		const Scaler_dest_format f = scaler_format_of(*SDL_GetPixelFormatDetails(target->format));
		const Scaler_dest_kind kind = Scaler_colour::kind_for(f, true, true);
		Expected expected(target->pitch / SDL_BYTESPERPIXEL(target->format), target->h);
		for (const Rect& r : drawn) {
			Classic_reference::scale(which, {image, palette, target->format, kind}, r.x, r.y, r.w, r.h, expected);
		}
		int n = 0;
		std::string first;
		for (int r = 0; r < expected.rows; ++r) {
			for (int c = 0; c < expected.width; ++c) {
				if (expected.at(c, r) >= 0 && read(target, c, r) != static_cast<uint32_t>(expected.at(c, r))) {
					if (n++ == 0) {
						first = " first at " + std::to_string(c) + "," + std::to_string(r);
					}
				}
			}
		}
		return n ? std::to_string(n) + " pixels differ" + first : "";
	}
};

TEST_F(Classic_window_test, EachScalerByNameShowsTheReferenceInEveryDesktopFormat) {
	const SDL_PixelFormat formats[] = {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_XRGB1555,
	                                   SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_XRGB8888};
	uint32_t seed = 1;
	for (const Named& s : scalers) {
		for (SDL_PixelFormat format : formats) {
			const char* fname = SDL_GetPixelFormatName(format);
			Image_window8* opened = open_chosen(s.name, format, 2);
			ASSERT_NE(opened, nullptr);
			Image_window8& w = *opened;
			SDL_Surface* inter = w.get_inter_surface();
			set_test_palette();
			paint(w, seed++, {3, 4, 5, 40, 41, 200});
			w.show_all();
			// The whole buffer with its right and bottom band, from area (0, 0).
			SDL_Surface* draw = w.get_draw_surface();
			const int W = draw->w - 8, H = draw->h - 8;
			EXPECT_EQ(compare(s.which, draw, inter, W, H, {{0, 0, W + 4, H + 4}}), "") << s.name << " " << fname;
			// A later change of a small rectangle redraws the rectangle around
			// it, widened by 4 and aligned to 4, as a rectangle of its own.
			w.get_ibuf()->fill8_rect(200, 3, 2, 101, 57);
			w.show(101, 57, 3, 2);
			const int ax = 101 + w.get_ibuf()->get_offset_x() - 4, ay = 57 + w.get_ibuf()->get_offset_y() - 4;
			const Rect changed{ax & ~3, ay & ~3, ((ax & 3) + 11 + 3) & ~3, ((ay & 3) + 10 + 3) & ~3};
			EXPECT_EQ(compare(s.which, draw, inter, W, H, {{0, 0, W + 4, H + 4}, changed}), "")
			    << s.name << " " << fname << " after a partial show";
		}
	}
}

// A window whose scaler stage can be pointed at a target of the test's own.
class Retargeted_window : public Image_window8 {
public:
	using Image_window8::Image_window8;
	SDL_Surface* retarget(SDL_Surface* target) {
		std::swap(inter_surface, target);
		return target;
	}
};

TEST_F(Classic_window_test, AnEmptySlotScalesByPoint) {
	// 2xSaI has no 8-bit function: an 8-bit target gets the point scaler's
	// copy of the indices rather than nothing.
	testing::internal::CaptureStdout();
	Retargeted_window w(1024, 768, 320, 200, 2, false, Scalers::sai_2x, 2, Scalers::point);
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(w.get_scaler(), static_cast<int>(Scalers::sai_2x));
	SDL_Surface* own = w.get_inter_surface();
	SDL_Surface* eight = SDL_CreateSurface(own->w, own->h, SDL_PIXELFORMAT_INDEX8);
	ASSERT_NE(eight, nullptr);
	SDL_CreateSurfacePalette(eight);
	paint(w, 77, {3, 4, 5, 40, 41, 200});
	SDL_Surface* kept = w.retarget(eight);
	w.show_all();
	w.retarget(kept);
	const SDL_Surface* draw = w.get_draw_surface();
	int wrong = 0;
	for (int r = 8; r < 408; ++r) {
		for (int c = 8; c < 648; ++c) {
			wrong += read(eight, c, r) != static_cast<const uint8_t*>(draw->pixels)[(r / 2) * draw->pitch + c / 2];
		}
	}
	EXPECT_EQ(wrong, 0);
	SDL_DestroySurface(eight);
}

TEST_F(Classic_window_test, LayersOfAGroupScaleThroughThe32BitSlot) {
	Image_window8& w = open();
	for (Scaler which : {Scaler::scale2x, Scaler::super_2xsai, Scaler::bilinear_plus}) {
		const char* name = which == Scaler::scale2x       ? "Scale2X"
		                   : which == Scaler::super_2xsai ? "Super2xSaI"
		                                                  : "BilinearPlus";
		const int n = w.create_layer("scaled", 21, 13, 0, 0, 0);
		ASSERT_GE(n, 0);
		Render_layer& layer = *w.get_layer(n);
		w.set_group_view(1, 320, 200, Scaler_registry::index_of(name), 2, Scalers::point, false);
		w.set_layer_group(n, 1);
		EXPECT_EQ(w.layer_texture_factor(layer), 2) << name;
		// The layer's picture with its band as a refresh leaves it, and colours of its own.
		SDL_Surface* s = layer.surface;
		auto picture = Scaler_image::noise(21, 13, 9, {1, 2, 3, 4});
		picture.fill_guard_band();
		for (int r = 0; r < picture.rows(); ++r) {
			for (int c = 0; c < 29; ++c) {
				static_cast<uint8_t*>(s->pixels)[r * s->pitch + c] = picture.at(c, r);
			}
		}
		SDL_Color colours[5] = {
		    {0, 0, 0, 255}, {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {128, 128, 0, 255}};
		SDL_SetPaletteColors(SDL_GetSurfacePalette(s), colours, 0, 5);
		SDL_Surface* dst = SDL_CreateSurface(2 * 29, 2 * 21, SDL_PIXELFORMAT_ARGB8888);
		ASSERT_TRUE(w.scale_layer_pixels(layer, s, 21, 13, dst));
		EXPECT_EQ(compare(which, s, dst, 21, 13, {{0, 0, 21, 13}}), "") << name;
		SDL_DestroySurface(dst);
		w.remove_layer(n);
	}
}
} // namespace
