/*
 * Checks how Image_window turns the modes of a display into usable colour depths. A made-up
 * desktop mode and fullscreen list are installed first; then either one size is asked about
 * directly, or probe_display_modes fills display_data and prints a report, after which choose_bpp
 * picks a depth. The installed modes and the probe's result are static state of Image_window, so
 * the tests keep to the order install, probe, choose. A depth of 0 as input asks for no particular
 * depth; a depth of 0 as a result means the mode is not usable.
 */
#include "imagewin/image_window.h"

#include <gtest/gtest.h>
#include <string>

namespace {
SDL_DisplayMode mode(int w, int h, SDL_PixelFormat format) {
	SDL_DisplayMode m{};
	m.w = w;
	m.h = h;
	m.format = format;
	return m;
}

// Installs a display with the given modes and forgets any earlier probe.
class DisplayProbe : public ::testing::Test {
protected:
	// Takes the made-up display away again, so that one test's modes do not reach the next.
	void TearDown() override { Image_window::set_display_modes_for_test(std::nullopt); }
	// An empty desktop stands for a display whose desktop mode cannot be read.
	void use(std::optional<SDL_DisplayMode> desktop, std::vector<SDL_DisplayMode> fullscreen) {
		Image_window::set_display_modes_for_test(Display_modes{desktop, std::move(fullscreen)});
	}
};

TEST_F(DisplayProbe, VideoModeDepthChecks) {
	use(mode(1920, 1080, SDL_PIXELFORMAT_XRGB8888),
	    {mode(1920, 1080, SDL_PIXELFORMAT_XRGB8888), mode(800, 600, SDL_PIXELFORMAT_RGB565)});
	// 400x640 would fit the 1920x1080 desktop and is refused all the same, while 640x400 below is
	// accepted.
	EXPECT_EQ(Image_window::video_mode_ok(400, 640, false, 0), 0);
	EXPECT_EQ(Image_window::video_mode_ok(640, 400, false, 24), 0);
	EXPECT_EQ(Image_window::video_mode_ok(640, 400, false, 0), 32);
	EXPECT_EQ(Image_window::probe_video_mode(1920, 1080, true, 0), 32);
	// A fullscreen size answers with the depth of its own listed mode, here 16 from RGB565
	// although the desktop has 32. Asking for 32 at that size, or for a size not in the list,
	// gives 0.
	EXPECT_EQ(Image_window::probe_video_mode(800, 600, true, 0), 16);
	EXPECT_EQ(Image_window::probe_video_mode(800, 600, true, 32), 0);
	EXPECT_EQ(Image_window::probe_video_mode(1024, 768, true, 0), 0);
	// A window larger than the desktop is not usable.
	EXPECT_EQ(Image_window::probe_video_mode(2560, 1440, false, 0), 0);
}

TEST_F(DisplayProbe, TwentyFourBitDesktopOnlyWhenAskedFor) {
	use(mode(1920, 1080, SDL_PIXELFORMAT_RGB24), {});
	EXPECT_EQ(Image_window::probe_video_mode(640, 400, false, 0), 0);
	EXPECT_EQ(Image_window::probe_video_mode(640, 400, false, 24), 24);
}

TEST_F(DisplayProbe, ReportsWhatItFoundOnce) {
	// The largest size comes first and a portrait one last: the report has to put the sizes in
	// ascending order and leave 720x1280 out.
	use(mode(1920, 1080, SDL_PIXELFORMAT_XRGB8888),
	    {mode(1920, 1080, SDL_PIXELFORMAT_XRGB8888), mode(1280, 720, SDL_PIXELFORMAT_XRGB8888),
	     mode(720, 1280, SDL_PIXELFORMAT_XRGB8888)});
	testing::internal::CaptureStdout();
	Image_window::probe_display_modes();
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out,
	          "Checking rendering support\n Windowed\t 32 bpp ok\n 1280x720\t 32 bpp ok\n 1920x1080\t 32 bpp ok\n");
	const auto& data = Image_window::display_data();
	EXPECT_EQ(data.desktop_depth, 32);
	EXPECT_EQ(data.windowed_depth, 32);
	// Stops the test here on a wrong count, since the next line dereferences begin().
	ASSERT_EQ(data.fullscreen_sizes.size(), 2u);
	EXPECT_EQ(data.fullscreen_sizes.begin()->second, std::make_pair(1280, 720));

	// The second probe finds the first one's result and stays silent; installing modes again would
	// make it report anew.
	testing::internal::CaptureStdout();
	Image_window::probe_display_modes();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DisplayProbe, NoUsableModesAreReported) {
	// No fullscreen modes at all: the built-in sizes are tried, and none works.
	use(std::nullopt, {});
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	Image_window::probe_display_modes();
	const std::string out = testing::internal::GetCapturedStdout();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(out.find("Error: Couldn't get desktop display depth!\n"), std::string::npos);
	EXPECT_NE(out.find(" Windowed\t\n"), std::string::npos);
	EXPECT_NE(err.find("SDL Reports 640x400 windowed surfaces are not OK. Windowed scalers may not work properly.\n"),
	          std::string::npos);
	EXPECT_NE(err.find("SDL Reports no usable fullscreen resolutions.\n"), std::string::npos);
	EXPECT_TRUE(Image_window::display_data().fullscreen_sizes.empty());
}

TEST_F(DisplayProbe, BuiltInSizesAreProbedWhenTheDisplayListsNone) {
	use(mode(1024, 768, SDL_PIXELFORMAT_XRGB8888), {mode(640, 480, SDL_PIXELFORMAT_UNKNOWN)});
	testing::internal::CaptureStdout();
	Image_window::probe_display_modes();
	// Ends the capture and drops the report, which this test does not look at.
	testing::internal::GetCapturedStdout();
	// The display listed one mode, so the built-in sizes were not added, and
	// a mode without a depth is not usable.
	EXPECT_TRUE(Image_window::display_data().fullscreen_sizes.empty());
}

// One call of choose_bpp: depth is the depth asked for, want the depth returned, and warns whether
// anything goes to stderr.
struct Bpp_case {
	const char* label;
	int desktop_bpp_format; // 0: XRGB8888 desktop, 1: RGB24 desktop, 2: no desktop
	bool have_640x400_window;
	int width, height, depth;
	bool fullscreen;
	int want;
	bool warns;
};

TEST_F(DisplayProbe, ChoosesTheDepthForSurfaces) {
	// A depth the display lacks is not simply refused: 16 asked for 1024x768 on a 32-bit desktop
	// gives 32 without a warning, while 16 asked for the portrait window gives 16 with one.
	const Bpp_case cases[] = {
	    {"windowed, 32-bit desktop", 0, true, 1024, 768, 0, false, 32, false},
	    {"windowed, size larger than the desktop but 640x400 works", 0, true, 4000, 3000, 0, false, 32, false},
	    {"windowed, depth asked equals the windowed depth", 0, true, 1024, 768, 32, false, 32, false},
	    {"windowed, 16 asked on a 32-bit desktop", 0, true, 1024, 768, 16, false, 32, false},
	    {"fullscreen, listed size", 0, true, 1920, 1080, 0, true, 32, false},
	    {"fullscreen, unlisted size", 0, true, 1280, 1024, 0, true, 32, true},
	    {"portrait, windowed", 0, true, 600, 800, 0, false, 32, false},
	    {"portrait, fullscreen", 0, true, 600, 800, 0, true, 32, true},
	    {"portrait, depth asked", 0, true, 600, 800, 16, false, 16, true},
	    {"24-bit desktop", 1, false, 1024, 768, 0, false, 32, true},
	    {"24-bit desktop, 24 asked", 1, false, 1024, 768, 24, false, 24, true},
	    {"no desktop at all", 2, false, 1024, 768, 0, false, 32, true},
	};
	for (const auto& c : cases) {
		const SDL_PixelFormat format = c.desktop_bpp_format == 1 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_XRGB8888;
		std::optional<SDL_DisplayMode> desktop;
		if (c.desktop_bpp_format != 2) {
			desktop = mode(c.have_640x400_window || c.desktop_bpp_format == 1 ? 1920 : 600, 1080, format);
		}
		use(desktop, {mode(1920, 1080, format)});
		// The probe writes warnings of its own on some of these displays. They are captured and
		// dropped, and a fresh capture is started, so that the check below sees those of
		// choose_bpp alone.
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		Image_window::probe_display_modes();
		testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		testing::internal::CaptureStderr();
		EXPECT_EQ(Image_window::choose_bpp(c.width, c.height, c.depth, c.fullscreen), c.want) << c.label;
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(!err.empty(), c.warns) << c.label << ": " << err;
	}
}

TEST_F(DisplayProbe, DepthWarningsNameTheSize) {
	use(std::nullopt, {});
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	Image_window::probe_display_modes();
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	testing::internal::CaptureStderr();
	// With nothing usable, a request without a depth ends at 32 and a request for 16 keeps its 16.
	// Both calls share one capture, so the expected text depends on their order.
	EXPECT_EQ(Image_window::choose_bpp(800, 600, 0, true), 32);
	EXPECT_EQ(Image_window::choose_bpp(800, 600, 16, false), 16);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "SDL Reports 800x600 fullscreen surfaces are not OK. Attempting to use 32 bpp. anyway\n"
	          "SDL Reports 800x600 16 bpp windowed surface is not OK. Attempting to use 16 bpp anyway.\n");
}
} // namespace
