/*
 * Checks how lighting settings pass between the config store, the record Relight keeps and the
 * saved file, and how settings, debug view and suspension together decide whether lighting is
 * active. Tests put words into a store, or a whole record through store_settings, and compare what
 * Relight::settings() then returns. A change made directly in the store shows only after
 * reload_settings. The record, the view, the suspend count and the overcast level outlive a single
 * test, so suspends and resumes have to balance before a test ends.
 */
#include "conf/config_store.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "support/save_counter.h"
#include "support/temp_dir.h"
#include "world/game_clock.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// The engine's settings for the test's life, bound to a file in a fresh
// folder.
class Lighting_config : public ::testing::Test {
protected:
	// The folder is new, so the file does not exist yet and the result of read_file is not
	// checked. The call gives the store the path its later saves go to.
	void SetUp() override {
		saved = config;
		path = dir.str() + "/orvan.cfg";
		store.read_file(path);
		config = &store;
	}
	void TearDown() override {
		// The old pointer goes back before the reload, so the kept record comes from that store
		// again and config does not point at a destroyed member.
		config = saved;
		Relight::reload_settings();
		// The view can only be stepped forward, so it is cycled until it wraps to 0.
		while (Relight::debug_view() != 0) {
			Relight::next_debug_view();
		}
	}

	test_support::Temp_dir dir;
	std::string path;
	Config_store store;
	Config_store* saved = nullptr;
};
} // namespace

TEST_F(Lighting_config, WordsAreReadExactly) {
	struct Case {
		const char* key;
		const char* word; // null: the key is missing
		bool enabled, shadows, colour;
		// Levels count up from 0: strength low, medium, high; sunlight off, soft, bright;
		// night_edges off, subtle, deeper. An unknown word gives the default, 1 for all three.
		int strength, sunlight, night_edges;
	};
	// Each row sets one key; the others keep their defaults.
	const Case cases[] = {
	    {"enabled", nullptr, false, true, true, 1, 1, 1},  {"enabled", "yes", true, true, true, 1, 1, 1},
	    {"enabled", "Yes", false, true, true, 1, 1, 1},    {"enabled", "1", false, true, true, 1, 1, 1},
	    {"shadows", "hard", false, false, true, 1, 1, 1},  {"shadows", "Hard", false, true, true, 1, 1, 1},
	    {"shadows", "none", false, true, true, 1, 1, 1},   {"strength", "low", false, true, true, 0, 1, 1},
	    {"strength", "high", false, true, true, 2, 1, 1},  {"strength", "HIGH", false, true, true, 1, 1, 1},
	    {"colour", "palette", false, true, false, 1, 1, 1}, {"colour", "Palette", false, true, true, 1, 1, 1},
	    {"sunlight", "off", false, true, true, 1, 0, 1},   {"sunlight", "bright", false, true, true, 1, 2, 1},
	    {"sunlight", "dim", false, true, true, 1, 1, 1},   {"night_edges", "off", false, true, true, 1, 1, 0},
	    {"night_edges", "deeper", false, true, true, 1, 1, 2}, {"night_edges", "Off", false, true, true, 1, 1, 1},
	};
	for (const Case& c : cases) {
		// Drops the key set by the previous row; without this the other keys would not be at their
		// defaults.
		store.reset_root();
		if (c.word) {
			store.set_string((std::string("config/video/lighting/") + c.key).c_str(), c.word, false);
		}
		Relight::reload_settings();
		const Relight_settings& s = Relight::settings();
		const std::string what = std::string(c.key) + "=" + (c.word ? c.word : "(missing)");
		EXPECT_EQ(s.enabled, c.enabled) << what;
		EXPECT_EQ(s.shadows, c.shadows) << what;
		EXPECT_EQ(s.colour, c.colour) << what;
		EXPECT_EQ(s.strength, c.strength) << what;
		EXPECT_EQ(s.sunlight, c.sunlight) << what;
		EXPECT_EQ(s.night_edges, c.night_edges) << what;
	}
}

TEST_F(Lighting_config, SettingsAreReadOnce) {
	store.set_string("config/video/lighting/enabled", "yes", false);
	Relight::reload_settings();
	EXPECT_TRUE(Relight::settings().enabled);
	store.set_string("config/video/lighting/enabled", "no", false);
	EXPECT_TRUE(Relight::settings().enabled); // not read again
}

TEST_F(Lighting_config, StoreWritesSixKeysInOrderAndSavesOnce) {
	test_support::Save_counter saves(dir.str(), "orvan.cfg");
	ASSERT_TRUE(saves.ok());
	struct Case {
		Relight_settings s;
		std::vector<std::string> words; // enabled, shadows, strength, sunlight, night_edges, colour
	};
	// The records are in field order, where colour follows strength, while the words are in
	// written order with colour last. In the second row the false after 0 is colour and gives
	// "palette".
	const Case cases[] = {
	    {Relight_settings{}, {"no", "soft", "medium", "soft", "subtle", "full"}},
	    {Relight_settings{true, false, 0, false, 0, 0}, {"yes", "hard", "low", "off", "off", "palette"}},
	    {Relight_settings{true, true, 2, true, 2, 2}, {"yes", "soft", "high", "bright", "deeper", "full"}},
	};
	int expected_saves = 0;
	for (const Case& c : cases) {
		// Emptying the tree makes the key order checked below that of this store_settings call,
		// not of an earlier row.
		store.reset_root();
		Relight::store_settings(c.s);
		EXPECT_EQ(Relight::settings(), c.s);
		EXPECT_EQ(saves.count(), ++expected_saves);
		// A fresh tree lists its keys in the order they were written.
		EXPECT_EQ(store.list_child_keys("config/video/lighting"),
		          (std::vector<std::string>{"enabled", "shadows", "strength", "sunlight", "night_edges", "colour"}));
		// The file holds what was stored, and reads back to the same record.
		Config_store back;
		ASSERT_TRUE(back.read_file(path));
		const char* keys[] = {"enabled", "shadows", "strength", "sunlight", "night_edges", "colour"};
		for (size_t i = 0; i < 6; ++i) {
			std::string word;
			// The fallback "?" matches no expected word, so a key missing from the file fails the
			// check.
			back.get_string(std::string("config/video/lighting/") + keys[i], word, "?");
			EXPECT_EQ(word, c.words[i]) << keys[i];
		}
		// Reloading from a second store proves the values come from the file and not from the
		// first store's memory. This store is local to the loop body, so config must leave it
		// before the row ends.
		config = &back;
		Relight::reload_settings();
		EXPECT_EQ(Relight::settings(), c.s);
		config = &store;
	}
}

TEST_F(Lighting_config, StoreRepaintsAndSwitchesTheOverlayOff) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	{
		// Keeps whatever the window prints while it is built out of the test's output.
		testing::internal::CaptureStdout();
		auto window = std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		Game_window gwin(std::move(window));
		Image_window8* win = gwin.get_win();
		const Image_buffer8* ib = win->get_ib8();
		const std::vector<uint32_t> light(16 * 8, 0xFF808080u);
		struct Case {
			bool enabled;
			int view;
			bool suspended;
			bool overlay_stays;
		};
		// The overlay stays when lighting is still active after the store: enabled or in a debug
		// view, and not suspended. The third row is disabled but keeps it through view 2; the
		// fourth is enabled but loses it to the suspension.
		const Case cases[] = {
		    {true, 0, false, true}, {false, 0, false, false}, {false, 2, false, true}, {true, 0, true, false}};
		for (const Case& c : cases) {
			for (int v = 0; v < c.view; ++v) {
				Relight::next_debug_view();
			}
			if (c.suspended) {
				Relight::suspend();
			}
			win->set_light_texture(light.data(), light.data(), 0, 0, 16, 8, 0, 8);
			ASSERT_TRUE(win->light_is_active());
			// Cleared just before the store, so the dirty rectangle checked below comes from
			// store_settings alone.
			gwin.clear_dirty();
			Relight_settings s;
			s.enabled = c.enabled;
			Relight::store_settings(s);
			EXPECT_EQ(win->light_is_active(), c.overlay_stays) << c.enabled << " " << c.view << " " << c.suspended;
			if (!c.overlay_stays) {
				EXPECT_FALSE(win->light_add_is_active());
			}
			// The whole buffer, guard band included, is to be painted again.
			EXPECT_EQ(gwin.get_dirty().x, -ib->get_offset_x());
			EXPECT_EQ(gwin.get_dirty().y, -ib->get_offset_y());
			EXPECT_EQ(gwin.get_dirty().w, ib->get_width());
			EXPECT_EQ(gwin.get_dirty().h, ib->get_height());
			// Undoes this row's suspension and view, which would otherwise carry into the next
			// row.
			if (c.suspended) {
				Relight::resume();
			}
			while (Relight::debug_view() != 0) {
				Relight::next_debug_view();
			}
		}
	}
	// The block has closed, so the game window and its image window are gone before video shuts
	// down.
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(Lighting_config, ActiveDebugViewsAndSuspension) {
	Relight::store_settings(Relight_settings{});
	EXPECT_FALSE(Relight::lighting_active());
	// normal -> height -> light -> normal
	const char* names[] = {"Relight: normal view", "Relight: height view", "Relight: light view",
	                       "Relight: normal view"};
	for (int i = 0; i < 4; ++i) {
		EXPECT_EQ(Relight::debug_view(), i % 3);
		EXPECT_STREQ(Relight::debug_view_name(), names[i]);
		// A view other than normal activates lighting even though the setting is off.
		EXPECT_EQ(Relight::lighting_active(), i % 3 != 0);
		Relight::next_debug_view();
	}
	// Four steps from view 0 end at view 1, which would keep lighting active whatever the setting.
	while (Relight::debug_view() != 0) {
		Relight::next_debug_view();
	}
	Relight_settings on;
	on.enabled = true;
	Relight::store_settings(on);
	EXPECT_TRUE(Relight::lighting_active());
	Relight::suspend();
	EXPECT_FALSE(Relight::lighting_active());
	// Suspensions nest: the count is now 2, so the first resume leaves 1 and lighting stays off
	// until the second.
	Relight::suspend();
	Relight::resume();
	EXPECT_FALSE(Relight::lighting_active());
	Relight::resume();
	EXPECT_TRUE(Relight::lighting_active());
	Relight::resume(); // unmatched: negative counts switch it off too
	EXPECT_FALSE(Relight::lighting_active());
	// Brings the count from -1 back to 0, which also leaves it balanced for later tests.
	Relight::suspend();
	EXPECT_TRUE(Relight::lighting_active());
}

TEST_F(Lighting_config, OvercastChangingFollowsTheClock) {
	Game_window gwin;
	Game_clock* clock = gwin.get_clock();
	ASSERT_NE(clock, nullptr);
	Relight::set_overcast_level(0);
	Relight::store_settings(Relight_settings{});
	clock->clouds_changed(true);
	EXPECT_FALSE(Relight::overcast_changing()); // lighting off
	Relight_settings on;
	on.enabled = true;
	Relight::store_settings(on);
	EXPECT_TRUE(Relight::overcast_changing()); // target 0.5
	Relight::set_overcast_level(0.5f);
	EXPECT_FALSE(Relight::overcast_changing());
	Relight::suspend();
	// The level differs from the target of 0.5, yet nothing counts as changing while suspended.
	// After the resume the same gap does.
	Relight::set_overcast_level(0.2f);
	EXPECT_FALSE(Relight::overcast_changing());
	Relight::resume();
	EXPECT_TRUE(Relight::overcast_changing());
	// Clearing the clouds moves the target to 0, so a level of 0 has nowhere left to go.
	clock->clouds_changed(false);
	Relight::set_overcast_level(0);
	EXPECT_FALSE(Relight::overcast_changing());
}
