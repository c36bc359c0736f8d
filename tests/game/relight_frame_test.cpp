/*
 * Checks the lighting step from its colour tables up to whole 320 x 200 frames. The lower tests
 * choose a palette, fill the shared light and lamp buffers by hand and call present, which either
 * remaps the frame in place or builds the light and lamp images. The Lit_world tests go the whole
 * way: the map is painted, begin_scene and light_frame light it, and finish then hands the images
 * to the window. Relight's settings, debug view, buffers and counters are shared by the tests, so
 * SetUp puts settings and view back, and counters are read as differences.
 */
#include "actors/actor.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/palette.h"
#include "support/relight_fixtures.h"
#include "support/world_shapes.h"
#include "world/game_clock.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;

namespace {
using Palette = std::array<uint8_t, 768>;

// Greys 0 .. 63 at their own index, reds 0 .. 63 at 64 .. 127, blues from
// 128 on, and a yellow for the cycling colours 224 .. 255.
Palette test_palette() {
	// Starts all zero, so each branch sets only the components that are not 0. Components run from
	// 0 to 63.
	Palette p{};
	for (int c = 0; c < 256; ++c) {
		uint8_t* rgb = p.data() + 3 * c;
		if (c < 64) {
			rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(c);
		} else if (c < 128) {
			rgb[0] = static_cast<uint8_t>(c - 64);
		} else if (c < 224) {
			rgb[2] = static_cast<uint8_t>((c - 128) % 64);
		} else {
			rgb[0] = rgb[1] = 63;
		}
	}
	return p;
}

// The view can only be stepped onward here, so it is stepped until it comes round to 0, the normal
// one. Calling this in the normal view changes nothing.
void normal_view() {
	while (Relight::debug_view() != 0) {
		Relight::next_debug_view();
	}
}

Relight_settings lit(bool colour) {
	Relight_settings s;
	s.enabled = true;
	s.colour = colour;
	return s;
}

// A world of plain ground shown on a 320 x 200 window.
class Lit_world : public ::testing::Test {
protected:
	void SetUp() override {
		// The video subsystem has to be up before the window is made. A failure here ends the
		// setup, and Google Test then skips the test body.
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
		// The output is caught and dropped, so that anything the window's constructor prints stays
		// out of the test log.
		testing::internal::CaptureStdout();
		auto window = std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		world = std::make_unique<test_support::World>(test_support::lighting_world_shapes(), std::move(window));
		gwin = &world->window();
		gwin->set_scroll(0, 0);
		gwin->set_roof_lift(255);
		const Palette p = test_palette();
		gwin->get_pal()->set_from_bytes(p.data());
		// A palette cached by an earlier test must not be used in place of the one just set.
		Screen_palette::free_cached_palette();
		gwin->get_clock()->set_time(0, 12, 0, 0);
		normal_view();
		Relight::settings() = lit(true);
		Relight::set_overcast_level(0);
		Relight::reset_diagnostics();
		set_lightning_flash_showing(false);
	}
	void TearDown() override {
		normal_view();
		set_lightning_flash_showing(false);
		// The world owns the window, so it goes while SDL video is still up; gwin points into it
		// and is no longer valid after this.
		world.reset();
		Screen_palette::free_cached_palette();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}

	Image_buffer8& buffer() { return *gwin->get_win()->get_ib8(); }
	uint8_t& pixel(int x, int y) {
		Image_buffer8& ib = buffer();
		// The buffer's lines can be longer than the view and start before it, so the offsets are
		// added to both coordinates and the row is multiplied by the line width. The reference is
		// into the live frame.
		return ib.get_pixels()[(y + ib.get_offset_y()) * ib.get_line_width() + x + ib.get_offset_x()];
	}
	// One paint: the map painted in colour 30, then the lighting step. No
	// painter stamps the objects here, so the scene gathering stamps them
	// all, as it does those outside the painted rectangle.
	void paint() {
		// The whole buffer is one known colour, so a pixel's change after lighting comes from the
		// light alone. Finish is left to the caller, which can thus look at the pending frame or
		// paint a gump over it first.
		buffer().fill8(30);
		Relight::begin_scene(0, 0, 0, 0);
		Relight::light_frame(gwin, 0, 0, 320, 200);
	}

	std::unique_ptr<test_support::World> world;
	Game_window* gwin = nullptr;
};
} // namespace

TEST(RelightRemap, TablesForAPalette) {
	const Palette p = test_palette();
	Relight::use_palette(p.data());
	const uint8_t* remap = Relight::remap_table();
	// Twenty rows of 256 entries, one row for each light level: level 10 of colour 30 lies at
	// 2590.
	auto at = [&](int level, int c) { return remap[level * 256 + c]; };
	for (int c = 0; c < 256; ++c) {
		EXPECT_EQ(at(15, c), c) << "level 15 is light 1.0";
		for (int level = 0; level < 20; ++level) {
			if (c >= 224) {
				EXPECT_EQ(at(level, c), c) << "cycling colours stay";
			} else {
				// A fixed colour must not land among the cycling ones, or still ground would
				// change colour with the cycle.
				EXPECT_LT(at(level, c), 224);
			}
		}
	}
	struct Case {
		int level;
		int colour;
		int want;
	};
	// Levels 0 to 15 step by 1/15 of light, 16 to 19 by 0.075 above 1.0. So colour 104, red 40, at
	// level 5 is 13.3 and becomes red 13, entry 77; grey 60 at level 18 is 73.5 and is held at 63.
	const Case cases[] = {
	    {0, 30, 0},    {0, 100, 0},  // black, the lowest of the black entries
	    {10, 30, 20},  {19, 30, 39}, // 2/3 and 1.3 of grey 30
	    {19, 60, 63},  {18, 60, 63}, // capped at the brightest component
	    {5, 104, 77},  {16, 140, 140 + 1}, // red 40 at 1/3; blue 12 at 1.075 is 12.9
	    {17, 40, 46},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(at(c.level, c.colour), c.want) << c.level << " " << c.colour;
	}
	EXPECT_FLOAT_EQ(Relight::remap_level_light(15), 1.0f);
	EXPECT_FLOAT_EQ(Relight::remap_level_light(19), 1.3f);
	EXPECT_FLOAT_EQ(Relight::remap_level_light(3), 0.2f);
	const uint8_t* grey = Relight::grey_ramp();
	EXPECT_EQ(grey[0], 0);
	EXPECT_EQ(grey[10], 33);
	EXPECT_EQ(grey[19], 63);
}

TEST(RelightRemap, CacheOfFourPalettes) {
	std::vector<Palette> palettes;
	for (int i = 0; i < 6; ++i) {
		Palette p = test_palette();
		// Changes the red of colour 5 alone, so the six palettes differ in a single byte and a
		// cache comparing less than the whole palette would mix them up.
		p[3 * 5] = static_cast<uint8_t>(i + 1); // one colour apart
		palettes.push_back(p);
	}
	struct Step {
		int palette;
		bool built;
	};
	// Slots are written in turn: the fifth palette takes the first one's.
	const Step steps[] = {{0, true},  {1, true},  {0, false}, {2, true}, {3, true}, {1, false},
	                      {4, true},  {0, true},  {2, false}, {3, false}, {4, false}, {5, true}};
	// A hit does not renew its slot. Palette 4 takes the slot of 0, then 0 takes that of 1,
	// although 1 was used after 2; so 2 is still found afterwards.
	for (const Step& s : steps) {
		const int before = Relight::palette_tables_built();
		Relight::use_palette(palettes[static_cast<size_t>(s.palette)].data());
		EXPECT_EQ(Relight::palette_tables_built() - before, s.built ? 1 : 0) << s.palette;
	}
	// The cached tables are those of their palette.
	Relight::use_palette(palettes[5].data());
	std::vector<uint8_t> five(Relight::remap_table(), Relight::remap_table() + 20 * 256);
	Relight::use_palette(palettes[4].data());
	Relight::use_palette(palettes[5].data());
	EXPECT_EQ(std::vector<uint8_t>(Relight::remap_table(), Relight::remap_table() + 20 * 256), five);
}

TEST(RelightPresent, PaletteLevels) {
	const Palette p = test_palette();
	Relight::use_palette(p.data());
	normal_view();
	struct Case {
		float r, g, b;
		uint8_t colour;
		int level;
	};
	// Levels are rounded to the nearest: 0.5 is 7.5 and gives 8, 0.72 is 10.8 and gives 11. The
	// channels do not weigh the same, red alone giving level 5 and green alone 9, and light past
	// 1.3 stays at 19.
	const Case cases[] = {
	    {1.0f, 1.0f, 1.0f, 30, 15}, {1.3f, 1.3f, 1.3f, 30, 19}, {2.0f, 2.0f, 2.0f, 30, 19},
	    {0.0f, 0.0f, 0.0f, 30, 0},  {0.5f, 0.5f, 0.5f, 30, 8},  {1.15f, 1.15f, 1.15f, 30, 17},
	    {1.0f, 0.0f, 0.0f, 30, 5},  {0.0f, 1.0f, 0.0f, 30, 9},  {0.0f, 0.0f, 0.0f, 230, 0},
	    {1.3f, 1.3f, 1.3f, 230, 19}, {0.72f, 0.72f, 0.72f, 104, 11},
	};
	const int n = static_cast<int>(std::size(cases));
	std::vector<float>& light = Relight::light_buffer();
	light.assign(static_cast<size_t>(n) * 3, 0);
	// Two rows with the view in the second: the 7s of the first show a write that starts at the
	// wrong row.
	std::vector<uint8_t> frame(static_cast<size_t>(n) * 2, 7);
	for (int view : {0, 2}) {
		for (int i = 0; i < n; ++i) {
			light[static_cast<size_t>(i) * 3] = cases[i].r;
			light[static_cast<size_t>(i) * 3 + 1] = cases[i].g;
			light[static_cast<size_t>(i) * 3 + 2] = cases[i].b;
			frame[static_cast<size_t>(n + i)] = cases[i].colour; // row 1
		}
		Relight::present(nullptr, 0, 1, n, 1, frame.data(), n, false);
		for (int i = 0; i < n; ++i) {
			const Case& c = cases[i];
			// View 2 shows the level itself as grey, so the pixel's colour, even a cycling one,
			// does not matter there.
			const int want = view == 2 ? Relight::grey_ramp()[c.level] : Relight::remap_table()[c.level * 256 + c.colour];
			EXPECT_EQ(frame[static_cast<size_t>(n + i)], want) << "case " << i << " view " << view;
			EXPECT_EQ(frame[static_cast<size_t>(i)], 7) << "row 0 is not the view's";
		}
		if (view == 0) {
			EXPECT_EQ(frame[static_cast<size_t>(n)], 30) << "light 1.0 leaves the pixel";
			EXPECT_EQ(frame[static_cast<size_t>(n + 8)], 230) << "a cycling colour is never remapped";
		}
		// Two steps pass over view 1, the height view, which shows the scene rather than this
		// buffer.
		Relight::next_debug_view();
		Relight::next_debug_view();
	}
	normal_view();
	EXPECT_FALSE(Relight::frame_pending());
}

// The frame is presented four columns at a time with a last column or
// three alone: a value must come out the same in every lane as alone, for
// the palette level, the light image and the lamp image, down to the
// values past every cut (NaN, infinities, far outside the int range).
TEST(RelightPresent, ColumnsTogetherEqualAColumnAlone) {
	const Palette p = test_palette();
	Relight::use_palette(p.data());
	normal_view();
	const float inf = std::numeric_limits<float>::infinity();
	// Several values sit on a rounding edge: 1/30 is half a level, 1.0375 halfway between levels
	// 15 and 16, and 254.5 / 128 halfway between two bytes of the light image, where 1.0 is 128.
	const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, 1.0f / 30, 1.0f + 0.0375f, 1.0f + 0.075f * 4.5f, 1.3f, 2.0f,
	                        -0.01f, -1.0f, -3e9f, -2147483648.0f, 3e9f, 9e6f, -9e6f, inf, -inf,
	                        std::numeric_limits<float>::quiet_NaN(), 1.9921875f, 254.5f / 128, 255.5f / 128, 1e-30f};
	constexpr int w = 5; // columns 0 .. 3 together, 4 alone
	std::vector<float>& light = Relight::light_buffer();
	std::vector<float>& lamp = Relight::lamp_light_buffer();
	for (const bool colour : {false, true}) {
		for (const float v : values) {
			for (int lane = 0; lane < 4; ++lane) {
				light.assign(w * 3, 1.0f);
				lamp.assign(w * 3, 0.25f);
				// The same light goes into one lane of the group and into the lone column, so
				// their results can be compared directly; the other columns keep a plain light.
				for (const int col : {lane, w - 1}) {
					// The channels differ, so that each lane's red, green and
					// blue are told apart.
					light[static_cast<size_t>(col) * 3] = v;
					light[static_cast<size_t>(col) * 3 + 1] = v * 0.5f;
					light[static_cast<size_t>(col) * 3 + 2] = 1.0f;
					lamp[static_cast<size_t>(col) * 3] = v;
					lamp[static_cast<size_t>(col) * 3 + 2] = -v;
				}
				std::vector<uint8_t> frame = {30, 41, 52, 63, 30};
				// Gives the lane the last column's colour, so equal light must give an equal
				// pixel.
				frame[static_cast<size_t>(lane)] = 30;
				Relight::present(nullptr, 0, 0, w, 1, frame.data(), w, colour);
				const std::string what = std::to_string(v) + " lane " + std::to_string(lane);
				if (!colour) {
					EXPECT_EQ(frame[static_cast<size_t>(lane)], frame[w - 1]) << what;
					continue;
				}
				EXPECT_EQ(Relight::light_image()[static_cast<size_t>(lane)], Relight::light_image()[w - 1]) << what;
				EXPECT_EQ(Relight::lamp_image()[static_cast<size_t>(lane)], Relight::lamp_image()[w - 1]) << what;
				Relight::finish(nullptr);
			}
		}
	}
	// What the cuts give, alone: no number and minus infinity are dark, a
	// huge light inside the int range the brightest level.
	const struct {
		float v;
		int level;
	} ends[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {-inf, 0}, {-3e9f, 0}, {9e6f, 19}};
	for (const auto& end : ends) {
		light.assign(3, end.v);
		std::vector<uint8_t> frame = {30};
		Relight::present(nullptr, 0, 0, 1, 1, frame.data(), 1, false);
		EXPECT_EQ(frame[0], Relight::remap_table()[end.level * 256 + 30]) << end.v;
	}
}

// The eight-lane present against the four-lane one: every value that
// needs a cut (NaN, infinities, beyond the int range, past a byte) in every
// channel of every lane of a group of eight, over colours of every kind,
// on rows that end past a group and in a frame wider than the view.
TEST(RelightPresent, WideAndNarrowVectorsGiveTheSameFrameAndImages) {
	if (!Relight::use_wide_vectors(true)) {
		GTEST_SKIP() << "the processor has no AVX2";
	}
	const Palette p = test_palette();
	Relight::use_palette(p.data());
	normal_view();
	const float inf = std::numeric_limits<float>::infinity();
	const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, 1.0f / 30, 1.0375f, 1.3375f, 1.3f, 2.0f, -0.01f, -1.0f, -3e9f,
	                        -2147483648.0f, 3e9f, 9e6f, -9e6f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
	                        1.9921875f, 254.5f / 128, 255.5f / 128, 1e-30f, 0.8f, 1.13f};
	constexpr size_t count = std::size(values);
	// Four groups of eight and three columns over. Each row of 41 bytes has two before the view
	// and four after it, and whole frames are compared, so a stray write by one of the two builds
	// shows.
	constexpr int w = 8 * 4 + 3;
	constexpr int h = 3;
	constexpr int pitch = w + 6;
	constexpr int x = 2;
	const size_t n = static_cast<size_t>(w) * h;
	std::vector<float>& light = Relight::light_buffer();
	std::vector<float>& lamp = Relight::lamp_light_buffer();
	// Red, green and blue of each pixel from values apart, so that a
	// channel taken for another shows.
	const auto fill = [&](size_t shift) {
		// The 25 values and the 24 channels of a group share no factor, so a given lane meets a
		// different value in each group of a row.
		light.assign(n * 3, 1.0f);
		lamp.assign(n * 3, 0.0f);
		for (size_t i = 0; i < n * 3; ++i) {
			light[i] = values[(i + shift) % count];
			lamp[i] = values[(i * 7 + shift) % count] * 0.75f;
		}
	};
	std::vector<uint8_t> colours(static_cast<size_t>(pitch) * h);
	for (size_t i = 0; i < colours.size(); ++i) {
		// 37 is odd, so the 123 bytes are all different, and the cycling colours come up among
		// them.
		colours[i] = static_cast<uint8_t>(i * 37 + 11);
	}
	for (size_t shift = 0; shift < count; shift += 4) {
		for (const int view : {0, 2}) {
			std::vector<std::vector<uint8_t>> frames;
			std::vector<std::vector<uint32_t>> images;
			for (const bool wide : {false, true}) {
				Relight::use_wide_vectors(wide);
				fill(shift);
				std::vector<uint8_t> frame = colours;
				Relight::present(nullptr, x, 0, w, h, frame.data(), pitch, false);
				frames.push_back(frame);
				if (view == 0) {
					frame = colours;
					Relight::present(nullptr, x, 0, w, h, frame.data(), pitch, true);
					// Two images are kept per build, narrow first: entries 0 and 1 are the
					// four-lane light and lamp, 2 and 3 the eight-lane ones.
					images.push_back(Relight::light_image());
					images.push_back(Relight::lamp_image());
					Relight::finish(nullptr);
				}
			}
			const std::string what = "shift " + std::to_string(shift) + " view " + std::to_string(view);
			EXPECT_EQ(frames[1], frames[0]) << what;
			if (view == 0) {
				EXPECT_EQ(images[2], images[0]) << what << ": light image";
				EXPECT_EQ(images[3], images[1]) << what << ": lamp image";
			}
			Relight::next_debug_view();
			Relight::next_debug_view();
		}
		normal_view();
	}
	// The switch outlives the test, so the wide build is turned on again for the ones after it.
	Relight::use_wide_vectors(true);
	// Without a lamp buffer the lamp image is no lamp in every lane.
	lamp.clear();
	std::vector<uint8_t> frame = colours;
	Relight::present(nullptr, x, 0, w, h, frame.data(), pitch, true);
	EXPECT_EQ(Relight::lamp_image(), std::vector<uint32_t>(n, 0xFF000000u));
	Relight::finish(nullptr);
}

// The eight-lane present passes over groups of eight pixels that no lamp
// reaches: such a group (zeros of either sign) takes the no-lamp colour, and
// a group with one lit channel anywhere in its 24 does not, in both builds
// alike.
TEST(RelightPresent, LampFreeGroupsOfEightTakeTheNoLampColour) {
	if (!Relight::use_wide_vectors(true)) {
		GTEST_SKIP() << "the processor has no AVX2";
	}
	const Palette p = test_palette();
	Relight::use_palette(p.data());
	normal_view();
	constexpr int w = 8 * 4 + 3;
	constexpr int h = 2;
	constexpr size_t n = static_cast<size_t>(w) * h;
	// Per group of eight (and the tail): the one channel of its 24 that is
	// lit, or -1 for none.
	const int lit_channel[] = {-1, 23, 0, 12, -1};
	std::vector<float>& light = Relight::light_buffer();
	std::vector<float>& lamp = Relight::lamp_light_buffer();
	std::vector<std::vector<uint32_t>> images;
	for (const bool wide : {false, true}) {
		Relight::use_wide_vectors(wide);
		light.assign(n * 3, 0.75f);
		lamp.assign(n * 3, 0.0f);
		for (size_t i = 0; i < n * 3; i += 2) {
			// Every second zero is negative. Its sign bit is set, so a test on the raw bits would
			// take the group for lit.
			lamp[i] = -0.0f;
		}
		for (int row = 0; row < h; ++row) {
			for (int group = 0; group < 4; ++group) {
				if (lit_channel[group] >= 0) {
					lamp[(static_cast<size_t>(row) * w + static_cast<size_t>(group) * 8) * 3 +
					     static_cast<size_t>(lit_channel[group])] = 1.0f;
				}
			}
		}
		std::vector<uint8_t> frame(n, 30);
		Relight::present(nullptr, 0, 0, w, h, frame.data(), w, true);
		images.push_back(Relight::light_image());
		images.push_back(Relight::lamp_image());
		Relight::finish(nullptr);
	}
	Relight::use_wide_vectors(true);
	EXPECT_EQ(images[2], images[0]) << "light image";
	EXPECT_EQ(images[3], images[1]) << "lamp image";
	const std::vector<uint32_t>& lamp_image = images[3];
	ASSERT_EQ(lamp_image.size(), n);
	for (int row = 0; row < h; ++row) {
		for (int group = 0; group < 5; ++group) {
			int lit_pixels = 0;
			for (int col = group * 8; col < std::min(w, group * 8 + 8); ++col) {
				// The frame is grey 30, with no component at 0, so a light in one channel is
				// enough to lift its pixel off opaque black.
				lit_pixels += lamp_image[static_cast<size_t>(row) * w + static_cast<size_t>(col)] != 0xFF000000u ? 1 : 0;
			}
			EXPECT_EQ(lit_pixels, lit_channel[group] >= 0 ? 1 : 0) << "row " << row << " group " << group;
		}
	}
}

TEST(RelightPresent, LightAndLampChannels) {
	const Palette p = test_palette();
	Relight::use_palette(p.data());
	normal_view();
	struct Case {
		float light;
		float lamp[3];
		uint8_t colour;
		uint32_t light_argb;
		uint32_t lamp_argb;
	};
	// Grey 30 scaled by 255 / 63 and the lamp light.
	const Case cases[] = {
	    {1.0f, {0, 0, 0}, 30, 0xFF808080u, 0xFF000000u},
	    {2.0f, {0.5f, 1, 2}, 30, 0xFFFFFFFFu, 0xFF000000u | (61u << 16) | (121u << 8) | 243u},
	    {0.5f, {3, 0, 0}, 30, 0xFF404040u, 0xFFFF0000u},
	    {0.0f, {1, 1, 1}, 64 + 63, 0xFF000000u, 0xFFFF0000u},
	};
	// Grey 30 is 121.4 of 255: half of it rounds to 61, twice to 243, and three times is held at
	// 255. Colour 127 is pure red, so white lamp light gives 0xFFFF0000. The light image has 1.0
	// at 0x80, and 2.0, which would be 256, stops at 0xFF.
	const int n = static_cast<int>(std::size(cases));
	std::vector<float>& light = Relight::light_buffer();
	std::vector<float>& lamp = Relight::lamp_light_buffer();
	light.assign(static_cast<size_t>(n) * 3, 0);
	lamp.assign(static_cast<size_t>(n) * 3, 0);
	std::vector<uint8_t> frame(static_cast<size_t>(n));
	for (int i = 0; i < n; ++i) {
		for (int c = 0; c < 3; ++c) {
			light[static_cast<size_t>(i * 3 + c)] = cases[i].light;
			lamp[static_cast<size_t>(i * 3 + c)] = cases[i].lamp[c];
		}
		frame[static_cast<size_t>(i)] = cases[i].colour;
	}
	const std::vector<uint8_t> before = frame;
	Relight::present(nullptr, 0, 0, n, 1, frame.data(), n, true);
	EXPECT_EQ(frame, before) << "full colour leaves the frame alone";
	EXPECT_TRUE(Relight::frame_pending());
	ASSERT_EQ(Relight::light_image().size(), static_cast<size_t>(n));
	for (int i = 0; i < n; ++i) {
		EXPECT_EQ(Relight::light_image()[static_cast<size_t>(i)], cases[i].light_argb) << i;
		EXPECT_EQ(Relight::lamp_image()[static_cast<size_t>(i)], cases[i].lamp_argb) << i;
	}
	Relight::finish(nullptr);
	EXPECT_FALSE(Relight::frame_pending());
}

TEST_F(Lit_world, FinishGivesNeutralLightUnderALaterGump) {
	paint();
	ASSERT_TRUE(Relight::frame_pending());
	const std::vector<uint32_t> light = Relight::light_image();
	const std::vector<uint32_t> lamp = Relight::lamp_image();
	ASSERT_EQ(light.size(), 320u * 200u);
	EXPECT_NE(light[100 * 320 + 100], 0xFF808080u) << "the noon sun lights the ground";
	// A gump painted over (100 .. 139, 50 .. 69) after the lighting step.
	buffer().fill8_rect(200, 40, 20, 100, 50);
	Relight::finish(gwin);
	EXPECT_FALSE(Relight::frame_pending());
	EXPECT_TRUE(gwin->get_win()->light_is_active());
	const std::vector<uint32_t>& handed = Relight::handed_light_image();
	const std::vector<uint32_t>& handed_lamp = Relight::handed_lamp_image();
	ASSERT_EQ(handed.size(), light.size());
	// The points straddle the gump's edges: 100 + 40 - 1 = 139 is the last column under it and 50
	// + 20 - 1 = 69 the last row.
	for (const auto& [x, y, under] : {std::tuple{100, 50, true}, std::tuple{139, 69, true}, std::tuple{140, 69, false},
	                                  std::tuple{99, 50, false}, std::tuple{120, 70, false}, std::tuple{0, 0, false}}) {
		const size_t i = static_cast<size_t>(y) * 320 + static_cast<size_t>(x);
		EXPECT_EQ(handed[i], under ? 0xFF808080u : light[i]) << x << "," << y;
		EXPECT_EQ(handed_lamp[i], under ? 0xFF000000u : lamp[i]) << x << "," << y;
	}
	// A paint without a lit frame switches the overlay off.
	Relight::finish(gwin);
	EXPECT_FALSE(gwin->get_win()->light_is_active());
}

TEST_F(Lit_world, FlashAndHeightViewLeaveTheFrameUnlit) {
	paint();
	Relight::finish(gwin);
	ASSERT_TRUE(gwin->get_win()->light_is_active());
	const int computed = Relight::computed_frames();
	set_lightning_flash_showing(true);
	Relight::settings().strength = 2; // would need a new computation
	paint();
	EXPECT_FALSE(Relight::frame_pending());
	EXPECT_EQ(Relight::computed_frames(), computed);
	EXPECT_EQ(pixel(10, 10), 30);
	Relight::finish(gwin);
	EXPECT_FALSE(gwin->get_win()->light_is_active());
	set_lightning_flash_showing(false);

	// The height view: grey ramp entry 17 h / 96 + 2, no overlay.
	auto crate = world->place(ws::crate, 10, 10, 2); // 8 high, standing 8 up
	Relight::next_debug_view();
	ASSERT_EQ(Relight::debug_view(), 1);
	paint();
	EXPECT_FALSE(Relight::frame_pending());
	const uint8_t* grey = Relight::grey_ramp();
	EXPECT_EQ(pixel(300, 190), grey[2]);
	const Relight::Scene& s = Relight::scene();
	int checked = 0;
	for (int y = 0; y < 200; ++y) {
		for (int x = 0; x < 320; ++x) {
			const int h = s.heights[s.index(x, y)];
			// Whole-number arithmetic: height 0 gives entry 2, height 16 gives 272 / 96 = 2 and so
			// entry 4, and from 96 on it is the brightest, 19.
			EXPECT_EQ(pixel(x, y), grey[std::min(19, 17 * h / 96 + 2)]);
			checked += h > 0 ? 1 : 0;
			// Stops at the first wrong pixel rather than report up to 64000; TearDown still brings
			// back the normal view.
			if (HasFailure()) {
				return;
			}
		}
	}
	EXPECT_GT(checked, 0) << "the crate shows above the ground";
	normal_view();
}

TEST_F(Lit_world, OvercastFadesAndJumps) {
	Ticks::Manual_clock clock(10000);
	Game_clock* gc = gwin->get_clock();
	paint();
	EXPECT_FLOAT_EQ(Relight::overcast_level(), 0);
	gc->fog_changed(true);
	ASSERT_GT(gc->get_fog(), 0);
	for (int frame = 1; frame <= 40; ++frame) {
		clock.advance(100);
		paint();
		// The level moves by 0.00025 for each millisecond, so 100 ms give 0.025 and the fortieth
		// frame arrives at 1.
		EXPECT_NEAR(Relight::overcast_level(), std::min(1.0f, frame * 0.025f), 1e-5) << frame;
	}
	clock.advance(100);
	paint();
	EXPECT_FLOAT_EQ(Relight::overcast_level(), 1) << "stays at the target";
	// Fog aims at 1, clouds alone at 0.5 and a clear sky at 0. After the jump to 0.5, a gap of
	// 1000 ms takes off 0.25.
	gc->fog_changed(false);
	gc->clouds_changed(true);
	clock.advance(1001);
	paint();
	EXPECT_FLOAT_EQ(Relight::overcast_level(), 0.5f) << "more than a second between frames: a jump";
	gc->clouds_changed(false);
	clock.advance(1000);
	paint();
	EXPECT_FLOAT_EQ(Relight::overcast_level(), 0.25f) << "exactly a second still fades";
}

TEST_F(Lit_world, OvercastReachesItsTargetInTheStepThatCoversTheGap) {
	// Frames of 16 ms step 0.004: the fade takes 250 of them, up and down,
	// and the rounding of the steps must not add one more.
	struct Case {
		int step_ms;
		int frames;
	};
	// A step of 33 ms is 0.00825, and 1 / 0.00825 is 121.2, so the 122nd frame covers the rest.
	for (const Case c : {Case{16, 250}, Case{10, 400}, Case{33, 122}}) {
		SCOPED_TRACE(c.step_ms);
		Ticks::Manual_clock clock(10000);
		Game_clock* gc = gwin->get_clock();
		paint();
		for (const bool fog : {true, false}) {
			gc->fog_changed(fog);
			const float target = fog ? 1.0f : 0.0f;
			int frame = 0;
			// The comparison is exact: the last step has to land on the target itself. The limit
			// of 1000 ends the loop if it never does.
			while (Relight::overcast_level() != target && frame < 1000) {
				clock.advance(static_cast<uint64_t>(c.step_ms));
				paint();
				++frame;
			}
			EXPECT_EQ(frame, c.frames) << (fog ? "fading in" : "fading out");
		}
	}
}

TEST_F(Lit_world, ReuseAndRecomputation) {
	Ticks::Manual_clock clock(50000);
	paint();
	Relight::finish(gwin);
	struct Change {
		const char* name;
		std::function<void()> apply;
	};
	std::shared_ptr<Game_object> crate;
	std::shared_ptr<Actor> avatar;
	const Change changes[] = {
	    {"nothing", [] {}},
	    {"hour", [&] { gwin->get_clock()->set_time(0, 13, 0, 0); }},
	    {"minute", [&] { gwin->get_clock()->set_time(0, 13, 1, 0); }},
	    {"setting", [&] { Relight::settings().night_edges = 2; }},
	    {"colour mode", [&] { Relight::settings().colour = false; }},
	    {"light view",
	     [&] {
		     Relight::next_debug_view();
		     Relight::next_debug_view();
	     }},
	    {"normal view", [&] { normal_view(); }},
	    {"dungeon", [&] { gwin->set_dungeon_level(1); }},
	    {"ambient light", [&] { gwin->set_ambient_light(true); }},
	    {"a new object", [&] { crate = world->place(ws::crate, 12, 12, 0); }},
	    {"moved object", [&] { crate->move(13, 12, 0); }},
	    {"a lamp", [&] { world->place(ws::lamp, 5, 5, 0, 1); }},
	    {"an avatar",
	     [&] {
		     avatar = world->place<Actor>(ws::person, 25, 12, 0);
		     gwin->set_main_actor(avatar.get());
	     }},
	    {"a light the avatar carries", [&] { avatar->set_light_count(7); }},
	    {"roof over the camera", [&] { gwin->set_roof_lift(10); }},
	    {"fog",
	     [&] {
		     gwin->get_clock()->fog_changed(true);
		     // Two seconds pass the limit for fading, so the level jumps to the fog's at once and
		     // the second paint finds nothing changed.
		     clock.advance(2000);
	     }},
	};
	// The changes add up from one to the next, so their order matters: the crate has to be placed
	// before it can be moved, and the avatar made before it carries a light.
	for (const Change& c : changes) {
		const int computed = Relight::computed_frames();
		const int reused = Relight::reused_frames();
		c.apply();
		paint();
		Relight::finish(gwin);
		const bool same = std::string(c.name) == "nothing";
		EXPECT_EQ(Relight::computed_frames() - computed, same ? 0 : 1) << c.name;
		EXPECT_EQ(Relight::reused_frames() - reused, same ? 1 : 0) << c.name;
		// A second paint without a change must not compute again, which shows that the new state
		// was remembered.
		paint();
		Relight::finish(gwin);
		EXPECT_EQ(Relight::computed_frames() - computed, same ? 0 : 1) << c.name << ", again";
	}
	// Another paint rectangle is another view.
	const int computed = Relight::computed_frames();
	buffer().fill8(30);
	Relight::begin_scene(0, 0, 0, 0);
	Relight::light_frame(gwin, 10, 10, 200, 100);
	EXPECT_EQ(Relight::computed_frames() - computed, 1);
	// The avatar is held by a local pointer, so the window lets go of it before the test ends.
	gwin->set_main_actor(nullptr);
	gwin->set_dungeon_level(0);
	gwin->set_ambient_light(false);
}

TEST_F(Lit_world, BenchmarkAndTimingLines) {
	struct Case {
		const char* value;
		bool on;
	};
	for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"yes", true}}) {
		setenv("LNTF_RELIGHT_BENCH", c.value, 1);
		// The variable is read again after a reset, so it has to be set first.
		Relight::reset_diagnostics();
		EXPECT_EQ(Relight::bench_enabled(), c.on) << c.value;
		testing::internal::CaptureStderr();
		for (int frame = 1; frame <= 59; ++frame) {
			paint();
		}
		std::string out = testing::internal::GetCapturedStderr();
		EXPECT_EQ(out.find("Relight bench:"), std::string::npos) << c.value << ": not before the 60th frame";
		testing::internal::CaptureStderr();
		// This run holds frames 60 to 130: the benchmark comes with the 60th and the timing line
		// with the 120th, so each is printed once when switched on.
		for (int frame = 60; frame <= 130; ++frame) {
			paint();
		}
		out = testing::internal::GetCapturedStderr();
		const std::regex bench(R"(Relight bench: 320x200 game pixels, \d+ cores\n)");
		const std::regex hour(
		    R"(  ( 6\.50|12\.00|21\.00) h: old walk, 1 core +\d+\.\d ms \| sweep, 1 core +\d+\.\d ms \| sweep, all cores +\d+\.\d ms \| shadow differs on \d+\.\d\d% of pixels\n)");
		const std::regex timing(R"(Relight: 12:00, 120 frames, \d+\.\d ms average, \d+\.\d ms most, \d+ reused\n)");
		const auto count = [&](const std::regex& r) {
			return std::distance(std::sregex_iterator(out.begin(), out.end(), r), std::sregex_iterator());
		};
		EXPECT_EQ(count(bench), c.on ? 1 : 0) << c.value << "\n" << out;
		EXPECT_EQ(count(hour), c.on ? 3 : 0) << c.value;
		EXPECT_EQ(count(timing), c.on ? 1 : 0) << c.value;
		if (c.on) {
			EXPECT_NE(out.find(" 7.50 h: old walk"), std::string::npos);
			EXPECT_NE(out.find("17.50 h: old walk"), std::string::npos);
		}
	}
	unsetenv("LNTF_RELIGHT_BENCH");
	Relight::reset_diagnostics();
}

TEST_F(Lit_world, NoonAndNightFrames) {
	// The noon sun casts a crate's shadow toward +y; a torch at night lights
	// a pool with soft edges.
	auto crate = world->place(ws::crate, 12, 12, 0);
	Relight::settings() = lit(false);
	Relight::settings().night_edges = 0;
	paint();
	int sx = 0;
	int sy = 0;
	gwin->object_screen_pos(crate.get(), sx, sy);
	const uint8_t* remap = Relight::remap_table();
	// Entries 0 to 63 are greys in rising order, so a smaller pixel value is a darker one. Level
	// 17, light 1.15, is sunlit ground.
	EXPECT_LT(pixel(sx - 4, sy + 6), remap[17 * 256 + 30]) << "in the shadow below the crate";
	EXPECT_EQ(pixel(sx - 4, sy - 40), remap[17 * 256 + 30]) << "sunlit above it";

	gwin->get_clock()->set_time(0, 23, 0, 0);
	world->place(ws::lamp, 30, 15, 0, 1);
	paint();
	const Relight::Scene& s = Relight::scene();
	ASSERT_FALSE(Relight::lamps().empty());
	const Relight::Lamp& torch = Relight::lamps().front();
	const int tx = static_cast<int>(torch.x);
	const int ty = static_cast<int>(torch.y);
	ASSERT_TRUE(s.inside(tx, ty));
	EXPECT_GT(pixel(tx, ty + 6), pixel(10, 190)) << "the pool is brighter than the dark around it";
}

namespace {
// Only gives these tests a suite name of their own, by which they can be picked out when the tests
// are run.
class Lit_worldThreads : public Lit_world {};
} // namespace

TEST_F(Lit_worldThreads, PresentAndFinishOnThePoolEqualOneThread) {
	// A night with a torch and a gump over part of the frame, in both modes.
	gwin->get_clock()->set_time(0, 22, 0, 0);
	world->place(ws::lamp, 20, 12, 0, 1);
	world->place(ws::crate, 16, 14, 0);
	Row_pool& pool = Relight::row_pool();
	for (const bool colour : {true, false}) {
		Relight::settings() = lit(colour);
		std::vector<std::vector<uint32_t>> images;
		std::vector<std::vector<uint8_t>> frames;
		// One thread first, then the pool: frames 0 and 1 are compared, and of the images 0 and 1
		// with 2 and 3.
		for (const bool single : {true, false}) {
			pool.set_single(single);
			paint();
			buffer().fill8_rect(200, 60, 30, 150, 90);
			Relight::finish(gwin);
			images.push_back(Relight::handed_light_image());
			images.push_back(Relight::handed_lamp_image());
			std::vector<uint8_t> frame;
			for (int y = 0; y < 200; ++y) {
				for (int x = 0; x < 320; ++x) {
					frame.push_back(pixel(x, y));
				}
			}
			frames.push_back(frame);
		}
		pool.set_single(false);
		EXPECT_EQ(frames[0], frames[1]) << colour;
		// The images are compared in colour mode alone, as palette mode puts its light into the
		// frame.
		if (colour) {
			EXPECT_EQ(images[0], images[2]);
			EXPECT_EQ(images[1], images[3]);
			// Two black lamp images would be equal as well, so at least one pixel has to carry
			// lamp light.
			EXPECT_TRUE(std::any_of(images[1].begin(), images[1].end(), [](uint32_t p) { return p != 0xFF000000u; }))
			    << "the torch adds lamp light";
		}
	}
}
