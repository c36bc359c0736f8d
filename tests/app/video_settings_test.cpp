// The video and UI-layer settings turned into the window and back, the
// window scale keys and the gamma steps, on the dummy video driver with a
// configuration file of each test's own.
#include "app/video_settings.h"
#include "conf/config_store.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gumps/modal_gump.h"
#include "gumps/videooptions_gump.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/message_table.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// The settings work on globals: the config pointer, the one Game_window, the cheat flags and the
// scale step. Each test gets its own file and store behind config, and TearDown puts the globals
// back so that the order of the tests does not matter. The video subsystem is started once for the
// whole suite.
class Video_settings : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		dir.write("orvan.cfg", std::string("<config>\n</config>\n"));
		saved_config = config;
		store = std::make_unique<Config_store>("config");
		store->read_file(path());
		config = store.get();
		// The step is a global that outlives the window, and the scale key tests count from 1.
		window_scale_step = 1;
		// The first modal gump of the run writes its drag policy to the
		// file; that write is not the settings' own.
		Modal_gump::get_drag_policy();
	}
	void TearDown() override {
		// The window goes first, while config still points at the store it was built from. The
		// pointer is then put back before the store is destroyed with the fixture.
		delete Game_window::get_instance();
		Image_window::set_display_modes_for_test(std::nullopt);
		cheat.enabled = false;
		cheat.map_edit_mode = false;
		config = saved_config;
		Message_table::clear();
	}
	std::string path() const { return dir.str() + "/orvan.cfg"; }
	void set(const std::string& key, const std::string& value) { store->set_string_for_key(key, value, false); }
	// A missing key reads as "(none)", so a test can also check that nothing was stored. This sees
	// the values in memory; on_disk() sees the file.
	std::string get(const std::string& key) const {
		std::string value;
		store->get_string(key, value, "(none)");
		return value;
	}
	// What the file on disk holds at the key.
	std::string on_disk(const std::string& key) const {
		// A second store reads the file afresh, so a value that is set but not yet written out
		// does not show here.
		Config_store disk("config");
		disk.read_file(path());
		std::string value;
		disk.get_string(key, value, "(none)");
		return value;
	}
	// Builds the window the way the program's start does. The captured output is thrown away and
	// just keeps the log quiet. The reference holds until the test or TearDown deletes the window.
	Game_window& start_up(bool fullscreen = false) {
		testing::internal::CaptureStdout();
		apply_video_settings(fullscreen, video_start_up);
		testing::internal::GetCapturedStdout();
		Game_window* gwin = Game_window::get_instance();
		EXPECT_NE(gwin, nullptr);
		return *gwin;
	}
	// The video options dialog's values as the configuration gives them.
	struct Dialog_values {
		// The start values are ones no filled dialog should give. A scale choice counts from 0, so
		// scale 2 is choice 1, and each size is packed as width x 65536 + height.
		int scaler = -1;
		int scale_choice = -1;
		uint32_t display_size = 0;
		uint32_t game_size = 0;
		int fill_mode = -1;
		int fill_scaler_choice = -1;
	};
	Dialog_values fill_dialog(bool fullscreen = false) {
		// The dialog makes itself known through its static instance, which is where the settings
		// find it, so it has to be alive during the call and while its values are read.
		VideoOptions_gump dialog;
		EXPECT_EQ(VideoOptions_gump::instance, &dialog);
		apply_video_settings(fullscreen, video_fill_dialog);
		return {dialog.get_scaler(),          dialog.get_scaling(),     dialog.get_resolution(),
		        dialog.get_game_resolution(), dialog.get_fill_mode(), dialog.get_fill_scaler()};
	}

	test_support::Temp_dir dir;
	// config is a plain pointer to this store between SetUp and TearDown; the fixture owns it.
	std::unique_ptr<Config_store> store;
	Config_store* saved_config = nullptr;
};

TEST_F(Video_settings, AFreshConfigurationBuildsTheWindowAndWritesItsSettingsBack) {
	Game_window& gwin = start_up();
	Image_window8* win = gwin.get_win();
	ASSERT_NE(win, nullptr);
	// The file was empty, so these are the built-in defaults: a window of 1024 x 768, a game view
	// of 320 x 200 at scale 2, and fill mode 2, which is written as "Fit".
	EXPECT_EQ(win->get_width(), 1024);
	EXPECT_EQ(win->get_height(), 768);
	EXPECT_EQ(win->get_game_width(), 320);
	EXPECT_EQ(win->get_game_height(), 200);
	EXPECT_EQ(win->get_scale(), 2);
	EXPECT_EQ(win->get_scaler(), static_cast<int>(Scalers::point));
	EXPECT_EQ(win->get_fill_mode(), 2);
	EXPECT_FALSE(win->is_fullscreen());

	const std::vector<std::pair<std::string, std::string>> written = {
	    {"config/video/share_video_settings", "yes"}, {"config/video/display/width", "1024"},
	    {"config/video/display/height", "768"},       {"config/video/game/width", "320"},
	    {"config/video/game/height", "200"},          {"config/video/scale", "2"},
	    {"config/video/scale_method", "Point"},       {"config/video/fill_mode", "Fit"},
	    {"config/video/fill_scaler", "Point"},
	};
	// The start writes the settings through to the file, unlike video_save, which leaves that to
	// its caller.
	for (const auto& [key, value] : written) {
		EXPECT_EQ(on_disk(key), value) << key;
	}
	// The UI layers: the universal record and every group's own keys.
	EXPECT_EQ(get("config/video/ui/universal"), "yes");
	EXPECT_EQ(get("config/video/ui/width"), "420");
	EXPECT_EQ(get("config/video/ui/height"), "263");
	EXPECT_EQ(get("config/video/ui/palette"), "disabled");
	for (const char* layer : {"conversations", "mouse_pointer", "gumps", "hud_gumps", "text_gumps", "modal_gumps",
	                          "display_map", "text_effects"}) {
		const std::string prefix = std::string("config/video/ui/") + layer + "/";
		EXPECT_EQ(get(prefix + "width"), "420") << layer;
		EXPECT_EQ(get(prefix + "scale_method"), "Point") << layer;
		EXPECT_EQ(get(prefix + "fill_mode"), "Fit") << layer;
		EXPECT_EQ(get(prefix + "palette"), "disabled") << layer;
	}
	EXPECT_EQ(get("config/video/ui/text_effect/width"), "(none)") << "the text effects share the dialog's name";
	// Groups 0 to 8 take the universal size because the universal switch is on by default; 420 x
	// 263 is its built-in size.
	for (int group = 0; group <= 8; ++group) {
		EXPECT_EQ(win->get_group(group).virtual_width, 420) << group;
		EXPECT_EQ(win->get_group(group).virtual_height, 263) << group;
	}
	EXPECT_TRUE(win->get_group(10).locked) << "the locked groups keep their own view";
}

TEST_F(Video_settings, WindowedSettingsLiveApartOnlyWhenNotShared) {
	struct Case {
		const char* share;
		bool fullscreen;
		const char* prefix;
	};
	// The keys under "window" are used in one case of the four: windowed, and not shared.
	const Case cases[] = {
	    {"yes", false, "config/video"},
	    {"yes", true, "config/video"},
	    {"no", false, "config/video/window"},
	    {"no", true, "config/video"},
	};
	for (const Case& c : cases) {
		// Clears what the last case stored; otherwise its keys would be found in the place that
		// has to be empty.
		store->reset_root();
		set("config/video/share_video_settings", c.share);
		apply_video_settings(c.fullscreen, video_save, 1280, 800, 400, 250, 3, Scalers::hq3x, 1, Scalers::bilinear);
		const std::string p = c.prefix;
		EXPECT_EQ(get(p + "/display/width"), "1280") << c.share << c.fullscreen;
		EXPECT_EQ(get(p + "/game/height"), "250") << c.share << c.fullscreen;
		EXPECT_EQ(get(p + "/scale"), "3");
		EXPECT_EQ(get(p + "/scale_method"), "Hq3x");
		EXPECT_EQ(get(p + "/fill_mode"), "Fill");
		EXPECT_EQ(get(p + "/fill_scaler"), "Bilinear");
		const std::string other = p == "config/video" ? "config/video/window" : "config/video";
		EXPECT_EQ(get(other + "/display/width"), "(none)") << c.share << c.fullscreen;
		EXPECT_EQ(on_disk(p + "/display/width"), "(none)") << "saving leaves the file to the caller";

		// And they are read from the same place.
		const Dialog_values r = fill_dialog(c.fullscreen);
		// Width and height share one number: 1280 x 800 is 1280 * 65536 + 800 = 83886880.
		EXPECT_EQ(r.display_size, 1280u * 65536u + 800u);
		EXPECT_EQ(r.game_size, 400u * 65536u + 250u);
	}
}

TEST_F(Video_settings, ScalerNamesFillModesAndTheScaleTheScalerNeeds) {
	struct Case {
		const char* scale_method;
		const char* scale;
		const char* fill_mode;
		const char* fill_scaler;
		int scaler, scale_choice, fill, fill_choice;
	};
	const int point = Scalers::point;
	// The scale choice is the scale less one, but a scaler with a factor of its own overrides the
	// key: Hq4x with scale 1 gives choice 3, and 2xSaI with scale 5 gives choice 1. Point,
	// Bilinear and Interlaced keep the scale as set. Scaler names match in either case, an unknown
	// one gives Point, or Bilinear as the fill scaler, and an unknown fill mode gives 3.
	const Case cases[] = {
	    {nullptr, nullptr, nullptr, nullptr, point, 1, 2, 0},
	    {"SDLScaler", "3", "Fill", "SDLScaler", point, 2, 1, 2},
	    {"NoSuchScaler", "1", "no such mode", "NoSuchScaler", point, 0, 3, 1},
	    {"Hq4x", "1", "Fit", "bilinear", Scalers::hq4x, 3, 2, 1},
	    {"hq3x", "7", "Aspect Correct Fit", "Point", Scalers::hq3x, 2, 3, 0},
	    {"4xBR", "2", "Fit", "Point", Scalers::xbr_4x, 3, 2, 0},
	    {"2xSaI", "5", "Fit", "Point", Scalers::sai_2x, 1, 2, 0},
	    {"Bilinear", "5", "Fit", "Point", Scalers::bilinear, 4, 2, 0},
	    {"Interlaced", "3", "Fit", "Point", Scalers::interlaced, 2, 2, 0},
	    // Values the renderer cannot hold fall back as a scale below 1 does.
	    {"Point", "0", "Fit", "Point", point, 1, 2, 0},
	    {"Point", "1000", "Fit", "Point", point, 1, 2, 0},
	};
	for (const Case& c : cases) {
		store->reset_root();
		// A null leaves the key out, so the first row tests the defaults.
		const auto put = [&](const char* key, const char* value) {
			if (value != nullptr) {
				set(std::string("config/video/") + key, value);
			}
		};
		put("scale_method", c.scale_method);
		put("scale", c.scale);
		put("fill_mode", c.fill_mode);
		put("fill_scaler", c.fill_scaler);
		const Dialog_values r = fill_dialog();
		const std::string what = c.scale_method ? c.scale_method : "(defaults)";
		EXPECT_EQ(r.scaler, c.scaler) << what;
		EXPECT_EQ(r.scale_choice, c.scale_choice) << what << " " << (c.scale ? c.scale : "");
		EXPECT_EQ(r.fill_mode, c.fill) << what;
		EXPECT_EQ(r.fill_scaler_choice, c.fill_choice) << what;
		// The text keeps its first spelling, even for a scaler that does not exist: the checked
		// value goes to the dialog and not back to the store.
		EXPECT_EQ(get("config/video/scale_method"), c.scale_method ? c.scale_method : "(none)")
		    << "filling the dialog stores nothing";
	}
}

// A width and a height as the file holds them, and the size they give
// packed as width x 65536 + height.
struct Packed_size_case {
	const char* width;
	const char* height;
	uint32_t packed;
};

TEST_F(Video_settings, GameSizesAndTheOldBaseSizeAtStartUp) {
	// The two sides stand or fall together: with 0 x 250 the good height is dropped too and the
	// view is 320 x 200.
	const Packed_size_case cases[] = {
	    {"400", "250", 400u * 65536u + 250u}, {"0", "250", 320u * 65536u + 200u},
	    {"400", "-3", 320u * 65536u + 200u},  {"100000", "200", 320u * 65536u + 200u},
	};
	for (const Packed_size_case& c : cases) {
		set("config/video/game/width", c.width);
		set("config/video/game/height", c.height);
		EXPECT_EQ(fill_dialog().game_size, c.packed) << c.width << " x " << c.height;
	}

	// The old keys give the base of the default display size, once.
	store->reset_root();
	set("config/video/width", "640");
	set("config/video/height", "480");
	set("config/video/scale", "3");
	// The old keys hold the size before scaling, so 640 x 480 at scale 3 opens a window of 1920 x
	// 1440. The start then removes them from the file, so the next one reads the display size and
	// does not multiply again.
	Game_window& gwin = start_up();
	EXPECT_EQ(gwin.get_win()->get_width(), 1920);
	EXPECT_EQ(gwin.get_win()->get_height(), 1440);
	EXPECT_EQ(on_disk("config/video/width"), "(none)");
	EXPECT_EQ(on_disk("config/video/display/width"), "1920");
}

// Sizes no window can have give way to the display's own (here a 1280 x 720
// desktop); a game view whose side leaves no room for the scale at the
// renderer's largest side (16384) gets the scale that fits, and a scaler
// whose own factor cannot fit gives way to Point.
TEST_F(Video_settings, SizesNoWindowCanHaveFallBackToTheDisplay) {
	// With this as the one mode, the size fallen back to is the same on every machine.
	SDL_DisplayMode desktop{};
	desktop.w = 1280;
	desktop.h = 720;
	desktop.format = SDL_PIXELFORMAT_XRGB8888;
	Image_window::set_display_modes_for_test(Display_modes{desktop, {desktop}});
	// One bad side is enough to drop both. The last row tries the ends of the int range, where a
	// product or a negation would overflow.
	const Packed_size_case displays[] = {
	    {"800", "600", 800u * 65536u + 600u},   {"0", "768", 1280u * 65536u + 720u},
	    {"1024", "0", 1280u * 65536u + 720u},   {"-1024", "768", 1280u * 65536u + 720u},
	    {"1024", "-5", 1280u * 65536u + 720u},  {"100000", "768", 1280u * 65536u + 720u},
	    {"-2147483648", "2147483647", 1280u * 65536u + 720u},
	};
	for (const Packed_size_case& c : displays) {
		store->reset_root();
		set("config/video/display/width", c.width);
		set("config/video/display/height", c.height);
		EXPECT_EQ(fill_dialog().display_size, c.packed) << c.width << " x " << c.height;
	}
	struct Game_case {
		const char* width;
		const char* height;
		const char* scale;
		const char* scale_method;
		int scale_choice;
		int scaler;
	};
	const int point = Scalers::point;
	// The scale is cut to the largest that keeps both sides within 16384. 8192 x 2 just fits, so a
	// scale of 5 becomes 2 (choice 1), while 8193 x 2 = 16386 leaves 1 (choice 0). A scaler's own
	// factor is not cut: Hq4x fits 4096, but 4097 x 4 = 16388 does not, so 4xBR gives way to
	// Point, which keeps the scale of 2 from the key.
	const Game_case games[] = {
	    {"8192", "200", "2", "Point", 1, point},
	    {"8192", "200", "5", "Point", 1, point},
	    {"8193", "200", "2", "Point", 0, point},
	    {"200", "16384", "9", "Point", 0, point},
	    {"16384", "16384", "2", "Point", 0, point},
	    {"8192", "200", "2", "Hq3x", 1, point},
	    {"4096", "200", "2", "Hq4x", 3, Scalers::hq4x},
	    {"4097", "200", "2", "4xBR", 1, point},
	    {"8193", "200", "2", "2xSaI", 0, point},
	};
	for (const Game_case& c : games) {
		store->reset_root();
		set("config/video/game/width", c.width);
		set("config/video/game/height", c.height);
		set("config/video/scale", c.scale);
		set("config/video/scale_method", c.scale_method);
		const Dialog_values r = fill_dialog();
		const std::string what = std::string(c.width) + " x " + c.height + " " + c.scale_method + " " + c.scale;
		EXPECT_EQ(r.scale_choice, c.scale_choice) << what;
		EXPECT_EQ(r.scaler, c.scaler) << what;
	}

	// The start: the window opens at the display's size and the checked size
	// is written back.
	store->reset_root();
	set("config/video/display/width", "0");
	set("config/video/display/height", "-1");
	Game_window& gwin = start_up();
	EXPECT_EQ(gwin.get_win()->get_width(), 1280);
	EXPECT_EQ(gwin.get_win()->get_height(), 720);
	EXPECT_EQ(on_disk("config/video/display/width"), "1280");
	EXPECT_EQ(on_disk("config/video/display/height"), "720");
	// The next part needs a window that starts fullscreen, so the windowed one has to go first.
	delete Game_window::get_instance();

	// Windowed after a fullscreen start, with settings apart: the windowed
	// keys were never written, and the scale key finds no size there.
	store->reset_root();
	set("config/video/share_video_settings", "no");
	Game_window& full = start_up(true);
	testing::internal::CaptureStdout();
	// Applying changes the window but stores nothing, so the windowed keys are still missing when
	// the scale key looks for them.
	apply_video_settings(false, video_apply);
	testing::internal::GetCapturedStdout();
	ASSERT_FALSE(full.get_win()->is_fullscreen());
	EXPECT_EQ(get("config/video/window/display/width"), "(none)");
	// The scale key resizes the window just with cheats on and in map-edit mode; the size it falls
	// back to is then the desktop's 1280 x 720.
	cheat.enabled = true;
	cheat.map_edit_mode = true;
	testing::internal::CaptureStdout();
	scale_up();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(window_scale_step, 2);
	EXPECT_EQ(full.get_win()->get_scale(), 2);
	EXPECT_EQ(full.get_win()->get_width(), 1280);
	EXPECT_EQ(full.get_win()->get_height(), 720);
}

TEST_F(Video_settings, UiLayerSizesPalettesAndTheUniversalSwitch) {
	// The universal record's sizes.
	struct Size_case {
		const char* width;
		const char* height;
		int want_width, want_height;
	};
	// 0 x 0 is a valid pair and is kept as it is, while a single 0 is an error and gives the
	// default 420 x 263, as does a side that is too large.
	for (const Size_case& c : {Size_case{"0", "0", 0, 0}, Size_case{"0", "100", 420, 263},
	                           Size_case{"640", "400", 640, 400}, Size_case{"99999", "400", 420, 263}}) {
		set("config/video/ui/width", c.width);
		set("config/video/ui/height", c.height);
		Game_window& gwin = start_up();
		EXPECT_EQ(gwin.get_win()->get_group(3).virtual_width, c.want_width) << c.width << " x " << c.height;
		EXPECT_EQ(gwin.get_win()->get_group(3).virtual_height, c.want_height) << c.width << " x " << c.height;
		// The store gets the checked size, not the text that was set.
		EXPECT_EQ(get("config/video/ui/width"), std::to_string(c.want_width));
		// The layers are read when a window is built, so each case needs a new one.
		delete Game_window::get_instance();
	}

	// Universal on: a layer's own keys are made when missing, never changed.
	store->reset_root();
	set("config/video/ui/gumps/width", "10");
	set("config/video/ui/gumps/palette", "dusk");
	// The switch is missing after the reset and counts as on, so group 3, the gumps, takes the
	// universal width of 420 although its own key says 10.
	Game_window& shared = start_up();
	EXPECT_EQ(shared.get_win()->get_group(3).virtual_width, 420);
	EXPECT_EQ(shared.get_win()->get_group_palette_kind(3), 0);
	EXPECT_EQ(get("config/video/ui/gumps/width"), "10");
	EXPECT_EQ(get("config/video/ui/gumps/palette"), "dusk");
	EXPECT_EQ(get("config/video/ui/gumps/height"), "263");
	delete Game_window::get_instance();

	// Universal off: each layer reads its own keys, checked, and rewrites them.
	set("config/video/ui/universal", "no");
	set("config/video/ui/gumps/width", "640");
	set("config/video/ui/gumps/height", "400");
	set("config/video/ui/gumps/palette", "dusk");
	set("config/video/ui/gumps/scale_method", "NoSuchScaler");
	set("config/video/ui/gumps/fill_mode", "Fill");
	set("config/video/ui/hud_gumps/width", "0");
	set("config/video/ui/hud_gumps/height", "50");
	set("config/video/ui/hud_gumps/palette", "Dusk");
	set("config/video/ui/text_effects/palette", "many_lights");
	// The store was not cleared, so the keys the start before this one made for the layers are
	// still there. Just the values set above differ from the universal ones.
	Game_window& own = start_up();
	Image_window8& win = *own.get_win();
	EXPECT_EQ(win.get_group(3).virtual_width, 640);
	EXPECT_EQ(win.get_group(3).fill_mode, 1);
	EXPECT_EQ(win.get_group(3).scaler, static_cast<int>(Scalers::point)) << "an unknown scaler keeps the universal one";
	EXPECT_EQ(win.get_group_palette_kind(3), 2);
	// The layer's height of 50 is dropped along with its width of 0, the same rule as for the
	// universal size.
	EXPECT_EQ(win.get_group(4).virtual_width, 420) << "a size below 1 falls back";
	EXPECT_EQ(win.get_group_palette_kind(4), 0) << "palette names compare exactly";
	EXPECT_EQ(win.get_group_palette_kind(8), 11);
	EXPECT_EQ(get("config/video/ui/universal"), "no");
	// With the switch off, the checked values replace what was stored, so a wrong name or size is
	// gone after one start.
	EXPECT_EQ(get("config/video/ui/gumps/scale_method"), "Point");
	EXPECT_EQ(get("config/video/ui/hud_gumps/width"), "420");
	EXPECT_EQ(get("config/video/ui/hud_gumps/palette"), "disabled");
}

TEST_F(Video_settings, PaletteNames) {
	// A name's place in this list is its palette kind, so the order is part of the test: "dusk" is
	// 2 and "many_lights" is 11.
	const char* const names[] = {"disabled", "day",    "dusk",      "invisible", "overcast",     "fog",
	                             "spell",    "candle", "red",       "lightning", "single_light", "many_lights"};
	for (int kind = 0; kind < 12; ++kind) {
		EXPECT_EQ(parse_palette_name(names[kind], 5), kind) << names[kind];
	}
	// Another case, a blank for the underscore, and a number are all unknown names, and the second
	// argument comes back.
	for (const char* other : {"", "Day", "many lights", "12"}) {
		EXPECT_EQ(parse_palette_name(other, 4), 4) << other;
	}
	// Kinds outside 1-11 are written as the window's own palette.
	UI_layer_settings record;
	record.palette_kind = 12;
	save_layer_settings("config/video/ui/test", record, true);
	EXPECT_EQ(get("config/video/ui/test/palette"), "disabled");
	record.palette_kind = 7;
	// A scaler number outside the known ones is written as "point".
	record.scale_method = 99;
	// The last argument allows overwriting. The palette key exists from the save before, so this
	// call has to leave it alone, and the next one replaces it.
	save_layer_settings("config/video/ui/test", record, false);
	EXPECT_EQ(get("config/video/ui/test/palette"), "disabled") << "without overwrite a present key stays";
	save_layer_settings("config/video/ui/test", record, true);
	EXPECT_EQ(get("config/video/ui/test/palette"), "candle");
	EXPECT_EQ(get("config/video/ui/test/scale_method"), "point");
}

TEST_F(Video_settings, ScaleKeysStepWithCheatsAndResizeOnlyWindowedWithPointWhileMapEditing) {
	set("config/video/display/width", "800");
	set("config/video/display/height", "600");
	Game_window& gwin = start_up();
	Image_window8& win = *gwin.get_win();

	scale_up();
	EXPECT_EQ(window_scale_step, 1) << "cheats off: nothing";
	EXPECT_EQ(win.get_scale(), 2);

	cheat.enabled = true;
	scale_up();
	EXPECT_EQ(window_scale_step, 2) << "outside map-edit mode the step moves";
	scale_up();
	EXPECT_EQ(window_scale_step, 3);
	EXPECT_EQ(win.get_scale(), 2) << "but the window stays";

	cheat.map_edit_mode = true;
	testing::internal::CaptureStdout();
	scale_down();
	testing::internal::GetCapturedStdout();
	// The step goes from 3 to 2, which is the scale the window already has, so neither its scale
	// nor its size moves.
	EXPECT_EQ(window_scale_step, 2);
	EXPECT_EQ(win.get_scale(), 2);
	EXPECT_EQ(win.get_width(), 800);
	testing::internal::CaptureStdout();
	// Two presses from 2: the first gives 1, the second wraps round to 8.
	scale_down();
	scale_down();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(window_scale_step, 8) << "down from 1 comes round to 8";
	EXPECT_EQ(win.get_scale(), 8);
	// The window was opened with fill mode 2; resizing by the keys sets it to 1, which is "Fill".
	EXPECT_EQ(win.get_fill_mode(), 1);
	testing::internal::CaptureStdout();
	scale_up();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(window_scale_step, 1) << "up from 8 comes round to 1";
	EXPECT_EQ(win.get_scale(), 1);
	EXPECT_EQ(get("config/video/scale"), "2") << "the factor is not stored";

	testing::internal::CaptureStdout();
	// Fullscreen holds back the resize but not the step, which still goes from 1 to 2.
	ASSERT_TRUE(win.toggle_fullscreen());
	scale_up();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(window_scale_step, 2);
	EXPECT_EQ(win.get_scale(), 1) << "fullscreen keeps its scale";
	// A scale of 0 is refused and leaves the step where it was.
	set_window_scale(0);
	EXPECT_EQ(window_scale_step, 2);
}

TEST_F(Video_settings, GammaStepsAreShownStoredAndWritten) {
	// The word before the values comes from message 835, so it has to be in the table before a
	// step is shown.
	Message_table::set_message(835, "Gamma");
	Game_window& gwin = start_up();
	struct Case {
		double start;
		bool brighter;
		double now;
		const char* stored;
		const char* shown;
	};
	// A step is 0.05 and the lowest value is 0.001: 0.02 less a step would be -0.03 and is raised
	// to 0.001, from where a step up gives 0.051. The file gets four decimals and the screen two,
	// so 0.001 is shown as 0.00.
	const Case cases[] = {
	    {1.0, true, 1.05, "1.0500", "Gamma R: 1.05 G: 1.05 B: 1.05"},
	    {0.02, false, 0.001, "0.0010", "Gamma R: 0.00 G: 0.00 B: 0.00"},
	    {0.001, true, 0.051, "0.0510", "Gamma R: 0.05 G: 0.05 B: 0.05"},
	    {2.5, false, 2.45, "2.4500", "Gamma R: 2.45 G: 2.45 B: 2.45"},
	};
	for (const Case& c : cases) {
		// Gamma belongs to the window class and not to one window, so each case sets its own start
		// for all three colours.
		Image_window8::set_gamma(c.start, c.start, c.start);
		step_gamma(c.brighter);
		double r = 0;
		double g = 0;
		double b = 0;
		Image_window8::get_gamma(r, g, b);
		// Compared with a tolerance, since 0.05 has no exact binary form.
		EXPECT_NEAR(r, c.now, 1e-9) << c.start;
		EXPECT_NEAR(b, c.now, 1e-9) << c.start;
		for (const char* key : {"config/video/gamma/red", "config/video/gamma/green", "config/video/gamma/blue"}) {
			EXPECT_EQ(on_disk(key), c.stored) << key << " from " << c.start;
		}
		// The message from the latest step is expected at the front of the list.
		const auto& texts = gwin.get_effects()->get_texts();
		ASSERT_FALSE(texts.empty());
		EXPECT_EQ(texts.front()->get_text(), c.shown);
	}
	// The values are static and outlive the window that TearDown deletes, so they are put back to
	// 1 here for later tests.
	Image_window8::set_gamma(1, 1, 1);
}
} // namespace
