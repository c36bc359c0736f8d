// Hq2x and Hq3x chosen by name in a window on the dummy video driver: what
// `show` leaves in the scaler stage's target is the reference's frame in
// every desktop format, each is refused at the other's scale, render layers
// are enlarged by their factor, and no rectangle leads outside the surfaces.
#include "hq_reference.h"
#include "scaler_window_fixture.h"
#include "support/scaler_harness.h"

#include <string>
#include <vector>

namespace {
class Hq_window_test : public Scaler_window_test {
protected:
	static int written(const SDL_Surface* s) {
		int n = 0;
		for (int r = 0; r < s->h; ++r) {
			for (int c = 0; c < s->w; ++c) {
				n += read(s, c, r) != 0;
			}
		}
		return n;
	}
	// The reference of the surface rectangles drawn, in turn, against the
	// pixels they cover in the target (the rest of the target is not read).
	static std::string compare(int side, SDL_Surface* draw, SDL_Surface* target, int W, int H,
	                           const std::vector<SDL_Rect>& drawn) {
		const auto image = Scaler_image::copy_of(static_cast<const uint8_t*>(draw->pixels), W, H, draw->pitch);
		const Scaler_palette_bytes palette = palette_of(draw);
		Hq_reference::Expected expected(target->pitch / SDL_BYTESPERPIXEL(target->format), target->h);
		for (const SDL_Rect& r : drawn) {
			Hq_reference::scale(side, {image, palette, target->format}, r.x, r.y, r.w, r.h, H + 4, expected);
		}
		int n = 0;
		std::string first;
		for (int r = 0; r < expected.rows; ++r) {
			for (int c = 0; c < expected.width; ++c) {
				if (expected.at(c, r) >= 0 && read(target, c, r) != static_cast<uint32_t>(expected.at(c, r)) &&
				    n++ == 0) {
					first = " first at " + std::to_string(c) + "," + std::to_string(r);
				}
			}
		}
		return n ? std::to_string(n) + " pixels differ" + first : "";
	}
};

const struct {
	const char* name;
	int scale;
} hq_scalers[] = {{"Hq2x", 2}, {"Hq3x", 3}};

TEST_F(Hq_window_test, EachByNameShowsTheReferenceFrameInEveryDesktopFormat) {
	const SDL_PixelFormat formats[] = {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_XRGB1555,
	                                   SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_XRGB8888};
	uint32_t seed = 11;
	for (const auto& s : hq_scalers) {
		for (SDL_PixelFormat format : formats) {
			const char* fname = SDL_GetPixelFormatName(format);
			Image_window8* opened = open_chosen(s.name, format, s.scale);
			ASSERT_NE(opened, nullptr);
			Image_window8& w = *opened;
			SDL_Surface* inter = w.get_inter_surface();
			set_test_palette();
			paint(w, seed++, {3, 4, 5, 40, 41, 42, 200});
			w.show_all();
			SDL_Surface* draw = w.get_draw_surface();
			const int W = draw->w - 8, H = draw->h - 8;
			// The picture with its band on the right and below, from the surface's (4, 4).
			EXPECT_EQ(compare(s.scale, draw, inter, W, H, {{4, 4, W + 4, H + 4}}), "") << s.name << " " << fname;
			// A small change redraws the rectangle around it, widened by 4 and aligned to 4.
			w.get_ibuf()->fill8_rect(200, 3, 2, 101, 57);
			w.show(101, 57, 3, 2);
			const int ax = 101 + w.get_ibuf()->get_offset_x() - 4, ay = 57 + w.get_ibuf()->get_offset_y() - 4;
			const SDL_Rect changed{(ax & ~3) + 4, (ay & ~3) + 4, ((ax & 3) + 11 + 3) & ~3, ((ay & 3) + 10 + 3) & ~3};
			EXPECT_EQ(compare(s.scale, draw, inter, W, H, {{4, 4, W + 4, H + 4}, changed}), "")
			    << s.name << " " << fname << " after a partial show";
		}
	}
}

TEST_F(Hq_window_test, EachIsRefusedAtTheOtherScale) {
	for (const auto& s : hq_scalers) {
		const int index = Scaler_registry::index_of(s.name);
		const int other = s.scale == 2 ? 3 : 2;
		EXPECT_EQ(open(index, Scalers::point, other).get_scaler(), static_cast<int>(Scalers::point)) << s.name;
		EXPECT_EQ(open(index, Scalers::point, s.scale).get_scaler(), index) << s.name;
		const Scaler_entry* e = Scaler_registry::entry(index);
		ASSERT_NE(e, nullptr);
		EXPECT_EQ(e->scale_8, nullptr) << s.name;
		EXPECT_EQ(e->arb, nullptr) << s.name;
		EXPECT_EQ(Scaler_registry::display_name(index), s.name);
	}
	EXPECT_EQ(Scaler_registry::index_of("Hq3x"), Scaler_registry::index_of("Hq2x") + 1);
}

TEST_F(Hq_window_test, ALayerOfAnHqGroupIsEnlargedByItsFactor) {
	Image_window8& w = open();
	for (const auto& s : hq_scalers) {
		const int n = w.create_layer("scaled", 21, 13, 0, 0, 0);
		ASSERT_GE(n, 0);
		Render_layer& layer = *w.get_layer(n);
		w.set_group_view(1, 320, 200, Scaler_registry::index_of(s.name), 2, Scalers::point, false);
		w.set_layer_group(n, 1);
		EXPECT_EQ(w.layer_texture_factor(layer), s.scale) << s.name;
		SDL_Surface* src = layer.surface;
		auto picture = Scaler_image::noise(21, 13, 9, {1, 2, 3, 4});
		picture.fill_guard_band();
		for (int r = 0; r < picture.rows(); ++r) {
			for (int c = 0; c < 29; ++c) {
				static_cast<uint8_t*>(src->pixels)[r * src->pitch + c] = picture.at(c, r);
			}
		}
		SDL_Color colours[5] = {
		    {0, 0, 0, 255}, {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {128, 128, 0, 255}};
		SDL_SetPaletteColors(SDL_GetSurfacePalette(src), colours, 0, 5);
		SDL_Surface* dst = SDL_CreateSurface(s.scale * 29, s.scale * 21, SDL_PIXELFORMAT_ARGB8888);
		ASSERT_TRUE(w.scale_layer_pixels(layer, src, 21, 13, dst));
		EXPECT_EQ(compare(s.scale, src, dst, 21, 13, {{4, 4, 21, 13}}), "") << s.name;
		// Nothing left of or above the picture's blocks is written.
		EXPECT_EQ(read(dst, 4 * s.scale - 1, 4 * s.scale), 0u) << s.name;
		EXPECT_EQ(read(dst, 4 * s.scale, 4 * s.scale - 1), 0u) << s.name;
		SDL_DestroySurface(dst);
		w.remove_layer(n);
	}
}

TEST_F(Hq_window_test, EveryRectangleIsKeptInsideBothSurfaces) {
	for (const auto& s : hq_scalers) {
		auto scale_32 = [&](Image_window8& w, const SDL_Rect& r) {
			if (s.scale == 2) {
				w.scale_hq2x_32(r.x, r.y, r.w, r.h);
			} else {
				w.scale_hq3x_32(r.x, r.y, r.w, r.h);
			}
		};
		use_desktop(SDL_PIXELFORMAT_XRGB8888);
		Image_window8& w = open(Scaler_registry::index_of(s.name), Scalers::point, s.scale);
		set_test_palette();
		paint(w, 5, {3, 4, 5, 40, 41, 42, 200});
		SDL_Surface* draw = w.get_draw_surface();
		SDL_Surface* inter = w.get_inter_surface();
		ASSERT_EQ(SDL_BYTESPERPIXEL(inter->format), 4);
		const int W = draw->w - 8, H = draw->h - 8;
		// What the target holds of the surface's enlargement.
		const int columns = std::min(draw->pitch, inter->pitch / 4 / s.scale);
		const int rows = std::min(H + 8, inter->h / s.scale);
		// Far outside on every side, and sizes that overflow: the whole surface at most.
		for (const SDL_Rect& r : {SDL_Rect{-100, -100, 100000, 100000}, SDL_Rect{-4, -4, 2147483647, 2147483647}}) {
			SDL_ClearSurface(inter, 0, 0, 0, 0);
			scale_32(w, r);
			EXPECT_EQ(compare(s.scale, draw, inter, W, H, {{0, 0, columns, rows}}), "") << s.name;
		}
		// Wholly outside, or a target of the wrong pixel size: nothing.
		SDL_ClearSurface(inter, 0, 0, 0, 0);
		scale_32(w, {W + 50, 0, 10, 10});
		scale_32(w, {0, H + 4, 10, 10});
		EXPECT_EQ(written(inter), 0) << s.name;
		use_desktop(SDL_PIXELFORMAT_RGB565);
		Image_window8& w16 = open(Scaler_registry::index_of(s.name), Scalers::point, s.scale);
		SDL_Surface* inter16 = w16.get_inter_surface();
		ASSERT_EQ(SDL_BYTESPERPIXEL(inter16->format), 2);
		SDL_ClearSurface(inter16, 0, 0, 0, 0);
		scale_32(w16, {0, 0, 320, 200});
		EXPECT_EQ(written(inter16), 0) << s.name;
	}
}
} // namespace
