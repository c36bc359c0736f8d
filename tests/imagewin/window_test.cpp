#include "app/pointer_cursor.h"
#include "files/file_spec.h"
#include "game/gamewin.h"
#include "imagewin/perf_overlay.h"
#include "imagewin/perf_timer.h"
#include "shapes/font_registry.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {
// A pattern whose colour changes every 8 game pixels, so scaled block edges
// are easy to predict.
void paint_pattern(Image_buffer8& buf) {
	for (int y = -buf.get_offset_y(); y < buf.get_height() - buf.get_offset_y(); ++y) {
		for (int x = -buf.get_offset_x(); x < buf.get_width() - buf.get_offset_x(); ++x) {
			buf.put_pixel8(static_cast<uint8_t>(1 + ((x >> 3) + 7 * ((y + 20) >> 3)) % 200), x, y);
		}
	}
}

int pattern_at(int ax, int ay) {
	return 1 + ((ax >> 3) + 7 * (ay >> 3)) % 200;
}

TEST_F(Window_test, BuildsTheSurfacesForFit) {
	Image_window8& w = open();
	Image_buffer8* buf = w.get_ibuf();
	ASSERT_NE(buf->get_pixels(), nullptr);
	EXPECT_EQ(w.get_inter_width(), 640);
	EXPECT_EQ(w.get_inter_height(), 480);
	EXPECT_EQ(w.get_draw_surface()->w, 328);
	EXPECT_EQ(w.get_draw_surface()->h, 248);
	EXPECT_EQ(buf->get_width(), 320);
	EXPECT_EQ(buf->get_height(), 240);
	EXPECT_EQ(buf->get_offset_x(), 0);
	EXPECT_EQ(buf->get_offset_y(), 20);
	// Same scaler for both stages: the game buffer is scaled straight from the draw surface.
	EXPECT_EQ(w.get_inter_surface(), w.get_draw_surface());
	// Origin pixel (0, 0) lies 4 + 20 rows and 4 columns into the surface.
	EXPECT_EQ(buf->get_pixels(),
	          static_cast<uint8_t*>(w.get_draw_surface()->pixels) + 24 * w.get_draw_surface()->pitch + 4);
	EXPECT_EQ(w.get_group(10).fill_mode, 1);
	EXPECT_TRUE(w.get_group(10).locked);
	EXPECT_EQ(w.get_group(10).fill_scaler, static_cast<int>(Scalers::bilinear));
	EXPECT_EQ(w.get_group(11).fill_scaler, static_cast<int>(Scalers::point));
	EXPECT_EQ(w.get_group(0).virtual_width, 320);
	EXPECT_FALSE(w.get_group(0).locked);
}

TEST_F(Window_test, PresentsThePaintedGameBuffer) {
	Image_window8& w = open();
	set_test_palette();
	paint_pattern(*w.get_ibuf());
	w.show_all();
	auto frame = read_back();
	ASSERT_TRUE(frame);
	ASSERT_EQ(frame->w, 1024);
	ASSERT_EQ(frame->h, 768);
	// The 320 x 240 area is stretched to 1024 x 768 by 3.2 both ways; sample
	// the middle of every other block so no rounding can blur the answer.
	for (int ay = 4; ay < 240; ay += 16) {
		for (int ax = 4; ax < 320; ax += 16) {
			const int X = ax * 1024 / 320 + 1;
			const int Y = ay * 768 / 240 + 1;
			ASSERT_EQ(pixel(frame.get(), X, Y), colour_of(pattern_at(ax, ay))) << ax << "," << ay;
		}
	}
}

TEST_F(Window_test, ShowsOnlyWhatChangedAndClipsToTheBuffer) {
	// With the inter size equal to the window the scaler stage writes straight
	// into the texture and no fill stage redraws the whole picture.
	Image_window8& w = open(Scalers::interlaced, Scalers::point, 2, (480 << 16) | 640, 0, 0);
	ASSERT_EQ(w.get_inter_surface(), nullptr);
	set_test_palette();
	w.get_ibuf()->fill8(5);
	w.show_all();
	// Change a block but show only a small rectangle in its corner.
	w.get_ibuf()->fill8_rect(9, 100, 100, 0, 0);
	w.show(0, 0, 10, 10);
	auto frame = read_back();
	ASSERT_TRUE(frame);
	// The 512 x 384 buffer holds the 320 x 240 game at (96, 72) and is doubled
	// straight into the window; even rows are lit.
	ASSERT_EQ(w.get_ibuf()->get_offset_x(), 96);
	ASSERT_EQ(w.get_ibuf()->get_offset_y(), 72);
	auto window_x = [](int gx) { return 2 * (gx + 96); };
	auto window_y = [](int gy) { return 2 * (gy + 72); };
	EXPECT_EQ(pixel(frame.get(), window_x(2), window_y(2)), colour_of(9));
	// Game (60, 60) was changed but lies outside the shown rectangle and its band.
	EXPECT_EQ(pixel(frame.get(), window_x(60), window_y(60)), colour_of(5));
	// Nothing to show: no crash, nothing changes.
	w.show(0, 0, 0, 10);
	w.show(5000, 5000, 10, 10);
	w.show(-100000, 0, 10, 10);
	auto again = read_back();
	ASSERT_TRUE(again);
	EXPECT_EQ(pixel(again.get(), window_x(60), window_y(60)), colour_of(5));
}

TEST_F(Window_test, InterlacedScalingLeavesOddRowsDark) {
	Image_window8& w = open(Scalers::interlaced, Scalers::point);
	ASSERT_EQ(w.get_scaler(), static_cast<int>(Scalers::interlaced));
	ASSERT_NE(w.get_inter_surface(), nullptr);
	ASSERT_NE(w.get_inter_surface(), w.get_draw_surface());
	set_test_palette();
	w.get_ibuf()->fill8(40);
	w.show_all();
	SDL_Surface* inter = w.get_inter_surface();
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(inter->format);
	ASSERT_EQ(d->bits_per_pixel, 32);
	auto inter_pixel = [&](int x, int y) {
		return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(inter->pixels) + y * inter->pitch)[x] &
		       0xFFFFFF;
	};
	// Area (10, 30) lands at inter (28, 68) and (28, 69) at scale 2.
	EXPECT_EQ(inter_pixel(28, 68), colour_of(40));
	EXPECT_EQ(inter_pixel(28, 69), 0u);
	auto frame = read_back();
	ASSERT_TRUE(frame);
	// 640 x 480 stretched to 1024 x 768: inter row r covers window rows 1.6 r ..
	int dark = 0, lit = 0;
	for (int y = 100; y < 200; ++y) {
		(pixel(frame.get(), 500, y) == 0 ? dark : lit)++;
	}
	EXPECT_GT(dark, 20);
	EXPECT_GT(lit, 20);
}

TEST_F(Window_test, UnusableScalerFallsBackToPoint) {
	// Hq3x has no functions yet, and factor 2 is not one of its own anyway.
	Image_window8& w = open(Scalers::hq3x, Scalers::point, 2);
	EXPECT_EQ(w.get_scaler(), static_cast<int>(Scalers::point));
	ASSERT_NE(w.get_ibuf()->get_pixels(), nullptr);
	// A configured scale of 0 is refused with the default.
	testing::internal::CaptureStderr();
	Image_window8& z = open(Scalers::point, Scalers::point, 0);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(z.get_scale(), 2);
	EXPECT_EQ(z.get_inter_width(), 640);
}

TEST_F(Window_test, FillScalerWithoutArbitraryScalingIsReplaced) {
	// Interlaced cannot fill: the point scaler takes the fill stage.
	Image_window8& w = open(Scalers::point, Scalers::interlaced);
	EXPECT_EQ(w.get_fill_scaler(), static_cast<int>(Scalers::point));
	Image_window8& s = open(Scalers::point, Scalers::sdl_scaler);
	EXPECT_EQ(s.get_fill_scaler(), static_cast<int>(Scalers::sdl_scaler));
	set_test_palette();
	s.get_ibuf()->fill8(77);
	s.show_all();
	auto frame = read_back();
	ASSERT_TRUE(frame);
	EXPECT_EQ(pixel(frame.get(), 512, 384), colour_of(77));
}

TEST_F(Window_test, InterSizeOfTheWindowWritesStraightIntoTheTexture) {
	// 640x480 layout in a 1024 x 768 window: inter size equals the window.
	Image_window8& w = open(Scalers::interlaced, Scalers::point, 2, (480 << 16) | 640, 0, 0);
	EXPECT_EQ(w.get_game_width(), 320);
	EXPECT_EQ(w.get_game_height(), 240);
	EXPECT_EQ(w.get_inter_width(), 1024);
	EXPECT_EQ(w.get_inter_height(), 768);
	EXPECT_EQ(w.get_inter_surface(), nullptr);
	set_test_palette();
	w.get_ibuf()->fill8(12);
	w.show_all();
	auto frame = read_back();
	ASSERT_TRUE(frame);
	// Even rows lit, odd rows still black, straight from the scaler stage.
	EXPECT_EQ(pixel(frame.get(), 100, 100), colour_of(12));
	EXPECT_EQ(pixel(frame.get(), 100, 101), 0u);
}

TEST_F(Window_test, ResizeAndFullscreenRebuildEverything) {
	Image_window8& w = open();
	const int layer = w.create_layer("kept", 40, 20, 255, 0, 1);
	set_test_palette();
	w.show_all();
	for (int round = 0; round < 3; ++round) {
		ASSERT_TRUE(w.resize(800, 600, false, 320, 200, 3, Scalers::point, 2, Scalers::point));
		EXPECT_EQ(w.get_width(), 800);
		EXPECT_EQ(w.get_scale(), 3);
		ASSERT_NE(w.get_ibuf()->get_pixels(), nullptr);
		w.get_ibuf()->fill8(3);
		w.show_all();
		testing::internal::CaptureStdout();
		ASSERT_TRUE(w.toggle_fullscreen());
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "Switching to fullscreen mode.\n");
		EXPECT_TRUE(w.is_fullscreen());
		w.show_all();
		testing::internal::CaptureStdout();
		ASSERT_TRUE(w.toggle_fullscreen());
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "Switching to windowed mode.\n");
		EXPECT_FALSE(w.is_fullscreen());
		ASSERT_TRUE(w.resize(1024, 768, false, 320, 200, 2, Scalers::interlaced, 2, Scalers::point));
		// Layers survive every rebuild and get a new texture when next drawn.
		ASSERT_NE(w.get_layer(layer), nullptr);
		EXPECT_EQ(w.get_layer(layer)->texture, nullptr);
		EXPECT_TRUE(w.get_layer(layer)->dirty);
		w.show_all();
	}
	w.show_all();
	EXPECT_NE(w.get_layer(layer)->texture, nullptr);
}

TEST_F(Window_test, WindowAndGameCoordinatesConvertBothWays) {
	Image_window8& w = open();
	int gx = 0, gy = 0;
	w.screen_to_game(512, 384, false, gx, gy);
	EXPECT_EQ(gx, 160);
	EXPECT_EQ(gy, 384 * 480 / (2 * 768) - 20);
	int x = 0, y = 0;
	w.game_to_screen(160, 100, false, x, y);
	EXPECT_EQ(x, 512);
	EXPECT_EQ(y, (20 + 100) * 2 * 768 / 480);
	w.screen_to_game(30, 40, true, gx, gy);
	EXPECT_EQ(gx, 30);
	EXPECT_EQ(gy, 20);
	w.game_to_screen(gx, gy, true, x, y);
	EXPECT_EQ(x, 30);
	EXPECT_EQ(y, 40);
}

TEST_F(Window_test, PaintAreaWideningIsUndoneWithItsClip) {
	// Interlaced reads past the right edge; the game fills the buffer's width.
	Image_window8& w = open(Scalers::interlaced, Scalers::point, 2, 2, 320, 240);
	Image_buffer8& buf = *w.get_ibuf();
	ASSERT_EQ(buf.get_width(), 320);
	ASSERT_EQ(buf.get_height(), 240);
	buf.set_clip(0, 0, 320, 240);
	int x = 0, y = 0, ww = 320, hh = 240;
	w.adjust_paint_area(&x, &y, &ww, &hh);
	EXPECT_EQ(ww, 322);
	EXPECT_EQ(hh, 242);
	EXPECT_EQ(buf.get_width(), 322);
	EXPECT_EQ(buf.get_clip_w(), 322);
	EXPECT_EQ(w.get_game_width(), 322);
	// A second call before the restore widens nothing more.
	int w2 = 322;
	w.adjust_paint_area(nullptr, nullptr, &w2, nullptr);
	EXPECT_EQ(w2, 322);
	EXPECT_EQ(buf.get_width(), 322);
	// Painting the widened area stays inside the surface.
	buf.fill8_rect(7, 322, 242, 0, 0);
	w.restore_paint_area();
	EXPECT_EQ(buf.get_width(), 320);
	EXPECT_EQ(buf.get_height(), 240);
	EXPECT_EQ(buf.get_clip_w(), 320);
	EXPECT_EQ(buf.get_clip_h(), 240);
	EXPECT_EQ(w.get_game_width(), 320);
	EXPECT_EQ(w.get_game_height(), 240);
}

TEST_F(Window_test, PaintAreaNearTheIntegerLimitsIsCutToTheBuffer) {
	Image_window8& w = open(Scalers::interlaced, Scalers::point, 2, 2, 320, 240);
	Image_buffer8& buf = *w.get_ibuf();
	struct Case {
		int x, y, w, h;
		int ex, ey, ew, eh; // after the cut and the widening
	};
	const Case cases[] = {
	    {2000000000, 2000000000, 2000000000, 2000000000, 320, 240, 2, 2},
	    {-2000000000, -2000000000, INT_MAX, INT_MAX, 0, 0, 322, 242},
	    {INT_MAX, 0, INT_MAX, 10, 320, 0, 2, 10},
	    {10, INT_MIN, 20, INT_MAX, 10, 0, 20, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
		buf.set_clip(0, 0, 320, 240);
		int x = c.x, y = c.y, ww = c.w, hh = c.h;
		w.adjust_paint_area(&x, &y, &ww, &hh);
		EXPECT_EQ(x, c.ex);
		EXPECT_EQ(y, c.ey);
		EXPECT_EQ(ww, c.ew);
		EXPECT_EQ(hh, c.eh);
		EXPECT_LE(int64_t{x} + ww, buf.get_width());
		EXPECT_LE(int64_t{y} + hh, buf.get_height());
		w.restore_paint_area();
	}
}

TEST_F(Window_test, NoWideningForThePointScalerOrALayerView) {
	Image_window8& w = open();
	Image_buffer8& buf = *w.get_ibuf();
	int x = 0, y = 0, ww = 400, hh = 100;
	w.adjust_paint_area(&x, &y, &ww, &hh);
	EXPECT_EQ(buf.get_width(), 320);
	EXPECT_EQ(ww, 320); // only cut to the buffer
	Image_window8& v = open(Scalers::interlaced, Scalers::point, 2, 2, 320, 240);
	v.set_game_layer(true, 320, 200, -1);
	int w3 = 320;
	v.adjust_paint_area(nullptr, nullptr, &w3, nullptr);
	EXPECT_EQ(v.get_ibuf()->get_width(), 320);
}

TEST_F(Window_test, GuardBandRepeatsEveryEdge) {
	Image_window8& w = open(Scalers::point, Scalers::point, 2, 2, 320, 240);
	Image_buffer8& buf = *w.get_ibuf();
	for (int y = 0; y < 240; ++y) {
		for (int x = 0; x < 320; ++x) {
			buf.put_pixel8(static_cast<uint8_t>((x + y) & 255), x, y);
		}
	}
	w.fill_guard_band();
	SDL_Surface* s = w.get_draw_surface();
	auto at = [&](int ax, int ay) { return static_cast<const uint8_t*>(s->pixels)[(ay + 4) * s->pitch + ax + 4]; };
	for (int r = 0; r < 4; ++r) {
		EXPECT_EQ(at(17, 240 + r), at(17, 239));
		EXPECT_EQ(at(320 + r, 100), at(319, 100));
	}
	EXPECT_EQ(at(323, 243), at(319, 239));
	// The left and top sides too, so scalers reading them blend the edge with itself.
	for (int r = 1; r <= 4; ++r) {
		EXPECT_EQ(at(-r, 100), at(0, 100));
		EXPECT_EQ(at(17, -r), at(17, 0));
		EXPECT_EQ(at(-r, -r), at(0, 0));
		EXPECT_EQ(at(319 + r, -r), at(319, 0));
		EXPECT_EQ(at(-r, 239 + r), at(0, 239));
	}
}

TEST_F(Window_test, ShowMeasuresItsStepsWhileTheOverlayIsOn) {
	Image_window8& w = open();
	Perf_timer::set_overlay_mode(2);
	w.show_all();
	bool saw_show = false, saw_scaler = false;
	for (Perf_timer* t = Perf_timer::idle_list(); t; t = t->next) {
		saw_show |= t->name == "show" && t->used;
		saw_scaler |= t->name == "show fill scaler" && t->used;
	}
	EXPECT_TRUE(saw_show);
	EXPECT_TRUE(saw_scaler);
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
	Perf_timer::set_overlay_mode(0);
}
} // namespace

namespace {
TEST_F(Window_test, PerfOverlayPanelsFollowTheMode) {
	Image_window8& w = open();
	Perf_timer::set_overlay_mode(1);
	w.show_all();
	const int small = perf_overlay_small_layer();
	ASSERT_GE(small, 0);
	const Render_layer* panel = w.get_layer(small);
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->name, "Perf text mini");
	EXPECT_EQ(panel->width, 256);
	EXPECT_EQ(panel->z_order, 2147483647);
	EXPECT_EQ(panel->group, 10);
	ASSERT_EQ(panel->dest_rects.size(), 1u);
	EXPECT_FLOAT_EQ(panel->dest_rects[0].w, 192); // 0.75 x 256 in a 1024-wide window
	EXPECT_EQ(panel->palette[254], 0xAF000000u);
	EXPECT_TRUE(w.is_layer_visible(small));
	Perf_timer::cycle_overlay_mode();
	w.show_all();
	const int large = perf_overlay_large_layer();
	ASSERT_GE(large, 0);
	EXPECT_TRUE(w.is_layer_visible(large));
	EXPECT_FALSE(w.is_layer_visible(small));
	EXPECT_EQ(w.get_layer(large)->width, 960);
	// Frame timer measures from one overlay to the next.
	Perf_timer* frame = Perf_timer::find_or_create("Frame", "", false);
	EXPECT_TRUE(frame->used);
	Perf_timer::cycle_overlay_mode();
	w.show_all();
	EXPECT_FALSE(w.is_layer_visible(large));
	EXPECT_FALSE(w.is_layer_visible(small));
}
} // namespace

namespace {
// The overlay's font from a small glyph file, a clock the test moves, and the
// overlay switched off again afterwards.
struct Overlay_setup {
	Overlay_setup() {
		const std::string path = dir.write(
		    "fonts.vga", test_support::flex_file({test_support::font_shape(test_support::ascii_glyphs(), 128)}));
		Font_registry::add_font_from_entry("SMALL_BLACK_FONT", File_spec(path), 0, 0, 0);
		Perf_timer::set_clock([this] { return now; });
	}
	~Overlay_setup() {
		Perf_timer::set_overlay_mode(0);
		Perf_timer::set_clock(nullptr);
		Font_registry::remove_font("SMALL_BLACK_FONT");
	}
	Overlay_setup(const Overlay_setup&) = delete;
	Overlay_setup& operator=(const Overlay_setup&) = delete;

	test_support::Temp_dir dir;
	int64_t now = 0;
	// The font paints into the current paint buffer, which the game window
	// lends to the panel.
	Game_window gwin;
};

TEST_F(Window_test, PerfOverlayWritesTheFrameRate) {
	Overlay_setup overlay;
	Image_window8& w = open();
	Perf_timer::set_overlay_mode(1);
	w.show_all(); // starts the cycle
	overlay.now += 16666667;
	w.show_all();
	Image_buffer8* panel = w.get_layer_buffer(perf_overlay_small_layer());
	ASSERT_NE(panel, nullptr);
	// "Performance metrics 60.00 fps": 29 cells of 8, backed 2 pixels further.
	for (int y = 0; y < 9; ++y) {
		EXPECT_NE(panel->get_pixel8(232, y), 255) << y;
		EXPECT_EQ(panel->get_pixel8(234, y), 255) << y;
	}
	int glyph_pixels = 0;
	for (int x = 0; x < 232; ++x) {
		glyph_pixels += panel->get_pixel8(x, 3) != 254 && panel->get_pixel8(x, 3) != 255;
	}
	EXPECT_GT(glyph_pixels, 20);
	// Line 1 names the frame timer: "Frame: 16666 us" is 15 cells.
	EXPECT_NE(panel->get_pixel8(121, 12), 255);
	EXPECT_EQ(panel->get_pixel8(123, 12), 255);
}

// The header's rate for a frame total, as the width of the backed band shows
// it: a frame of under a microsecond reads as no rate at all.
TEST_F(Window_test, PerfOverlayHeaderRateFromTheFrameTotal) {
	Overlay_setup overlay;
	Image_window8& w = open();
	Perf_timer::set_overlay_mode(1);
	struct Case {
		int64_t frame_ns;
		int cells; // characters of the header
	};
	// "Performance metrics 0.00 fps", "... 60.00 fps", "... 500.00 fps"
	for (const Case c : {Case{999, 28}, Case{0, 28}, Case{16666667, 29}, Case{2000000, 30}}) {
		w.show_all(); // starts a cycle
		overlay.now += c.frame_ns;
		w.show_all();
		Image_buffer8* panel = w.get_layer_buffer(perf_overlay_small_layer());
		ASSERT_NE(panel, nullptr);
		EXPECT_NE(panel->get_pixel8(8 * c.cells, 4), 255) << c.frame_ns;
		EXPECT_EQ(panel->get_pixel8(8 * c.cells + 2, 4), 255) << c.frame_ns;
	}
}

// The panel is painted as the current paint buffer; afterwards the game's own
// buffer is current again and the game window paints over its whole buffer.
TEST_F(Window_test, PerfOverlayHandsBackThePaintBufferAndArea) {
	Overlay_setup overlay;
	Image_window8& w = open();
	Game_window& gwin = overlay.gwin;
	gwin.set_paint_buffer(w.get_ibuf());
	gwin.set_paint_area(Game_window::Rect{10, 10, 5, 5});
	Perf_timer::set_overlay_mode(2);
	w.show_all();
	EXPECT_EQ(current_paint_buffer(), w.get_ibuf());
	const Game_window::Rect& area = gwin.get_paint_area();
	const Image_buffer8* game = w.get_ibuf();
	EXPECT_EQ(area.x, -game->get_offset_x());
	EXPECT_EQ(area.y, -game->get_offset_y());
	EXPECT_EQ(area.w, game->get_width());
	EXPECT_EQ(area.h, game->get_height());
}
} // namespace

namespace {
TEST_F(Window_test, LightMapDarkensItsOwnGamePixels) {
	Image_window8& w = open();
	uint8_t rgb[768] = {};
	rgb[3 * 9] = 200;
	rgb[3 * 9 + 1] = 100;
	rgb[3 * 9 + 2] = 50;
	w.set_palette(rgb, 255, 100);
	w.get_ibuf()->fill8(9);
	// A 20 x 10 light map at game (100, 50): quarter light on the left half,
	// full light (a byte of 128 counts double) on the right half.
	std::vector<uint32_t> light(200);
	for (int y = 0; y < 10; ++y) {
		for (int x = 0; x < 20; ++x) {
			light[static_cast<size_t>(y * 20 + x)] = x < 10 ? 0xFF404040u : 0xFF808080u;
		}
	}
	w.set_light_texture(light.data(), nullptr, 100, 50, 20, 10, 0, -1);
	ASSERT_TRUE(w.light_is_active());
	w.show_all();
	auto frame = read_back();
	ASSERT_TRUE(frame);
	// Game (x, y) is area (x, y + 20), at 3.2 window pixels per area pixel.
	auto at_game = [&](int gx, int gy) {
		return pixel(frame.get(), static_cast<int>((gx + 0.5) * 3.2), static_cast<int>((gy + 20.5) * 3.2));
	};
	const uint32_t lit = at_game(115, 55);
	const uint32_t dim = at_game(105, 55);
	const uint32_t outside = at_game(50, 20);
	EXPECT_EQ(outside, 0xC86432u);
	EXPECT_EQ(lit, 0xC86432u);
	EXPECT_NEAR(static_cast<int>(dim >> 16), 100, 2);
	EXPECT_NEAR(static_cast<int>(dim >> 8 & 255), 50, 2);
	// Nothing for an empty map; a rebuilt renderer drops the light.
	w.set_light_texture(light.data(), nullptr, 0, 0, 0, 10, 0, -1);
	EXPECT_TRUE(w.light_is_active());
	w.resize(1024, 768, false, 320, 200, 2, Scalers::point, 2, Scalers::point);
	EXPECT_FALSE(w.light_is_active());
	// Rows outside the map upload nothing and do not crash.
	w.set_light_texture(light.data(), light.data(), 0, 0, 20, 10, 0, -1);
	w.set_light_texture(light.data(), light.data(), 0, 0, 20, 10, 30, 20);
	w.set_light_texture(light.data(), light.data(), 0, 0, 20, 10, -5, 400);
	w.show_all();
}

TEST_F(Window_test, UnscaledConversionUsesThePointerConfinement) {
	open();
	Image_window8& w = *win;
	Game_window gwin(std::move(win));
	gwin.set_fastmouse(true);
	Pointer_cursor cursor(&gwin);
	Pointer_cursor::set_confine_offset(3, -2);
	int gx = 0, gy = 0;
	// A window that is not fullscreen never confines the pointer.
	w.screen_to_game(30, 40, true, gx, gy);
	EXPECT_EQ(gx, 30);
	EXPECT_EQ(gy, 20);
	testing::internal::CaptureStdout();
	w.toggle_fullscreen();
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(w.is_fullscreen());
	const int ox = w.get_ibuf()->get_offset_x(), oy = w.get_ibuf()->get_offset_y();
	w.screen_to_game(30, 40, true, gx, gy);
	EXPECT_EQ(gx, 30 - ox + 3);
	EXPECT_EQ(gy, 40 - oy - 2);
	int x = 0, y = 0;
	w.game_to_screen(gx, gy, true, x, y);
	EXPECT_EQ(x, 30);
	EXPECT_EQ(y, 40);
	gwin.set_fastmouse(false);
	w.screen_to_game(30, 40, true, gx, gy);
	EXPECT_EQ(gx, 30 - ox);
	Pointer_cursor::set_confine_offset(0, 0);
}
} // namespace
