// The game window built as the program builds it: a real (dummy-driver)
// window, the gameplay settings read from a temporary configuration and
// written back; clearing the live game; the fatal-error path.
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "schedules/combat_schedule.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace test_support;

namespace {
// The window reads its settings through the global config pointer, so the fixture saves that
// pointer, lets each test aim it at its own store and puts it back at the end.
class Window_settings : public testing::Test {
protected:
	void SetUp() override {
		// SDL counts how often a subsystem was started, so this call is paired with the one in
		// TearDown.
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
		path = dir.str() + "/orvan.cfg";
		saved = config;
	}
	void TearDown() override {
		// The store a test used belonged to its body and is gone by now, so the global must not
		// keep pointing at it.
		config = saved;
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	// A store bound to the file, holding the given text (none: a fresh file).
	std::unique_ptr<Config_store> store_with(const std::string& text) {
		// With empty text no file is written, so the read below finds none and the window starts
		// from its defaults.
		if (!text.empty()) {
			dir.write("orvan.cfg", text);
		}
		auto store = std::make_unique<Config_store>();
		store->read_file(path);
		// The global holds a plain pointer; the caller must keep the returned store as long as a
		// window or anything else uses it.
		config = store.get();
		return store;
	}
	// Call it after store_with, since the settings are read while the window is being built.
	// Output is captured only to keep it out of the test log.
	std::unique_ptr<Game_window> make_window() {
		testing::internal::CaptureStdout();
		auto gwin = std::make_unique<Game_window>(640, 400, false, 320, 200, 2, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		return gwin;
	}
	Temp_dir dir;
	std::string path;
	Config_store* saved = nullptr;
};

// The default is a text that no setting uses, so an absent key cannot be mistaken for a stored
// value.
std::string stored(const Config_store& store, const std::string& key) {
	std::string text;
	store.get_string(key, text, "<missing>");
	return text;
}

// The value goes in as it is, without escaping, so it must not contain markup.
std::string config_with(const std::string& key, const std::string& value) {
	// "config/a/b" becomes <config><a><b>value</b></a></config>.
	std::string open;
	std::string close;
	std::string rest = key;
	std::vector<std::string> parts;
	// Cuts the key at each slash and leaves the last piece in rest: gameplay/combat/mode gives
	// gameplay and combat here, and mode is added after the loop.
	for (size_t at; (at = rest.find('/')) != std::string::npos; rest = rest.substr(at + 1)) {
		parts.push_back(rest.substr(0, at));
	}
	parts.push_back(rest);
	for (const std::string& p : parts) {
		open += "<" + p + ">";
	}
	// Elements have to be closed in the reverse of the order they were opened in.
	for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
		close += "</" + *it + ">";
	}
	return open + value + close + "\n";
}
} // namespace

TEST_F(Window_settings, StoredTextGivesValueAndTextWrittenBack) {
	using Read = std::function<int(const Game_window&)>;
	// Both results are listed because they can differ: a setting may fall back to a value while
	// its text is kept, or have its text replaced by the one that fits the value.
	struct Case {
		const char* key;
		const char* text;
		int value;
		const char* written;
		Read read;
	};
	const Read mouse3rd = [](const Game_window& g) { return int(g.get_mouse3rd()); };
	const Read formation = [](const Game_window& g) { return int(g.walk_in_formation()); };
	const Read step = [](const Game_window& g) { return g.get_step_tile_delta(); };
	const Read dpad = [](const Game_window& g) { return g.get_dpad_location(); };
	const Read outline = [](const Game_window& g) { return g.get_outline_colour(); };
	const Read bar = [](const Game_window& g) { return g.get_shortcut_bar_mode(); };
	const Read right = [](const Game_window& g) { return g.get_allow_right_pathfind(); };
	const Read charm = [](const Game_window& g) { return int(g.charm_is_hard()); };
	// The combat mode, shields, enhancements and difficulty are globals and not members, so their
	// readers ignore the window. Building it is what sets them.
	const Read mode = [](const Game_window&) { return combat_mode; };
	const Read shields = [](const Game_window&) { return int(show_shields); };
	const Read enh = [](const Game_window&) { return int(gameplay_enhancements); };
	const Read walking = [](const Game_window& g) { return int(g.is_smooth_walking()); };
	const Read hide = [](const Game_window& g) { return int(g.get_hide_missing_items()); };
	const Read background = [](const Game_window& g) { return g.get_text_bg(); };
	const Read difficulty = [](const Game_window&) { return combat_difficulty; };
	const Read scrolling = [](const Game_window& g) { return g.get_smooth_scrolling(); };
	// Text that is not recognised gets one of two treatments. For formation, maybe counts as yes
	// and is rewritten as yes, while mouse3rd counts Yes as no and keeps the text. Numbers out of
	// range are cut to the nearest limit: 2147483648, one past the largest int, becomes 100 for
	// smooth scrolling and does not wrap to a negative number.
	const Case cases[] = {
	    {"config/gameplay/mouse3rd", "yes", 1, "yes", mouse3rd},
	    // Exact comparison: a capital letter is not "yes"; kept as read.
	    {"config/gameplay/mouse3rd", "Yes", 0, "Yes", mouse3rd},
	    {"config/gameplay/formation", "no", 0, "no", formation},
	    {"config/gameplay/formation", "maybe", 1, "yes", formation},
	    {"config/gameplay/step_tile_delta", "0", 1, "1", step},
	    {"config/gameplay/step_tile_delta", "-5", 1, "1", step},
	    {"config/gameplay/step_tile_delta", "12", 12, "12", step},
	    {"config/touch/dpad_location", "left", 1, "left", dpad},
	    {"config/touch/dpad_location", "up", 2, "right", dpad},
	    {"config/touch/dpad_location", "no", 0, "no", dpad},
	    {"config/shortcutbar/use_outline_color", "orange", 0, "black", outline},
	    {"config/shortcutbar/use_outline_color", "no", 7, "no", outline},
	    {"config/shortcutbar/use_outline_color", "purple", 6, "purple", outline},
	    {"config/shortcutbar/use_shortcutbar", "yes", 2, "yes", bar},
	    {"config/shortcutbar/use_shortcutbar", "sometimes", 1, "translucent", bar},
	    {"config/gameplay/allow_right_pathfind", "single", 1, "single", right},
	    {"config/gameplay/allow_right_pathfind", "never", 2, "never", right},
	    {"config/gameplay/allow_right_pathfind", "no", 0, "no", right},
	    {"config/gameplay/combat/charmDifficulty", "hard", 1, "hard", charm},
	    {"config/gameplay/combat/mode", "keypause", 1, "keypause", mode},
	    {"config/gameplay/combat/mode", "KeyPause", 0, "KeyPause", mode},
	    {"config/gameplay/show_shields", "no", 0, "no", shields},
	    {"config/gameplay/enhancements", "no", 0, "no", enh},
	    {"config/gameplay/enhancements", "on", 0, "no", enh},
	    {"config/gameplay/smooth_walking", "", 1, "yes", walking},
	    {"config/shortcutbar/hide_missing_items", "no", 0, "no", hide},
	    // The numbers are held to the ranges their dialogs offer (the text
	    // background's 18 choices from -1, difficulty -3 to 3, smooth
	    // scrolling 0 to 100 percent) and the step delta to 1 .. 3072 tiles,
	    // so that no sum or product on them leaves the int range. The text
	    // background is kept in the file as it stands.
	    {"config/gameplay/textbackground", "2147483647", 16, "2147483647", background},
	    {"config/gameplay/textbackground", "-2147483648", -1, "-2147483648", background},
	    {"config/gameplay/textbackground", "16", 16, "16", background},
	    {"config/gameplay/textbackground", "3", 3, "3", background},
	    {"config/gameplay/combat/difficulty", "2147483647", 3, "3", difficulty},
	    {"config/gameplay/combat/difficulty", "-2147483648", -3, "-3", difficulty},
	    {"config/gameplay/combat/difficulty", "-2", -2, "-2", difficulty},
	    {"config/gameplay/smooth_scrolling", "2147483647", 100, "100", scrolling},
	    {"config/gameplay/smooth_scrolling", "-2147483648", 0, "0", scrolling},
	    {"config/gameplay/smooth_scrolling", "2147483648", 100, "100", scrolling},
	    {"config/gameplay/smooth_scrolling", "60", 60, "60", scrolling},
	    {"config/gameplay/step_tile_delta", "2147483647", 3072, "3072", step},
	    {"config/gameplay/step_tile_delta", "-2147483648", 1, "1", step},
	};
	for (const Case& c : cases) {
		// The first 7 characters, config/, are cut off because the root element is written here.
		auto store = store_with("<config>" + config_with(std::string(c.key).substr(7), c.text) + "</config>\n");
		auto gwin = make_window();
		EXPECT_EQ(c.read(*gwin), c.value) << c.key << " = " << c.text;
		// First the tree in memory, then below the file read into a second store, so a value that
		// was changed but never saved would be caught.
		EXPECT_EQ(stored(*store, c.key), c.written) << c.key << " = " << c.text;
		// What went back into the tree also reached the file.
		Config_store back;
		ASSERT_TRUE(back.read_file(path));
		EXPECT_EQ(stored(back, c.key), c.written) << c.key;
		// The window goes first, then the global pointer is put back, and the store dies last, at
		// the end of the round. This way nothing is left pointing at a dead store.
		gwin.reset();
		config = saved;
	}
	// The difficulty is a global that outlives the windows, so it is put back for the tests that
	// follow.
	combat_difficulty = 0;
}

TEST_F(Window_settings, FreshFileGetsEveryKeyButTwo) {
	auto store = store_with("");
	auto gwin = make_window();
	// A separate store reads what is on disk; the one in use would also show keys that were never
	// written.
	Config_store back;
	ASSERT_TRUE(back.read_file(path));
	// These are the defaults as text. Changing a default in the window means changing its row
	// here.
	const std::pair<const char*, const char*> written[] = {
	    {"config/gameplay/mouse3rd", "no"},
	    {"config/gameplay/fastmouse", "no"},
	    {"config/gameplay/double_click_closes_gumps", "no"},
	    {"config/gameplay/combat/difficulty", "0"},
	    {"config/gameplay/combat/charmDifficulty", "normal"},
	    {"config/gameplay/combat/mode", "original"},
	    {"config/gameplay/combat/show_hits", "no"},
	    {"config/gameplay/combat/health_bars", "no"},
	    {"config/gameplay/show_shields", "yes"},
	    {"config/gameplay/minimap", "yes"},
	    {"config/gameplay/minimap_size", "small"},
	    {"config/audio/disablepause", "no"},
	    {"config/gameplay/step_tile_delta", "8"},
	    {"config/gameplay/allow_right_pathfind", "double"},
	    {"config/gameplay/formation", "yes"},
	    {"config/gameplay/smooth_scrolling", "0"},
	    {"config/gameplay/smooth_walking", "yes"},
	    {"config/gameplay/alternate_drop", "no"},
	    {"config/gameplay/allow_autonotes", "no"},
	    {"config/gameplay/enhancements", "yes"},
	    {"config/gameplay/scroll_with_mouse", "yes"},
	    {"config/touch/item_menu", "no"},
	    {"config/touch/dpad_location", "no"},
	    {"config/touch/touch_pathfind", "no"},
	    {"config/shortcutbar/use_shortcutbar", "no"},
	    {"config/shortcutbar/use_outline_color", "no"},
	    {"config/shortcutbar/hide_missing_items", "yes"},
	};
	for (const auto& [key, text] : written) {
		EXPECT_EQ(stored(back, key), text) << key;
	}
	// The default of -1 is used, as checked below, but it is not written to the file.
	EXPECT_FALSE(back.has_key("config/gameplay/textbackground"));
	// Read after the file was written: only in the tree until the next write.
	EXPECT_FALSE(back.has_key("config/gameplay/extended_intro"));
	// Asked of the live store, where the key already exists although the file does not have it
	// yet.
	EXPECT_EQ(stored(*store, "config/gameplay/extended_intro"), "yes");
	EXPECT_TRUE(gwin->get_extended_intro());
	EXPECT_EQ(gwin->get_text_bg(), -1);
	EXPECT_STREQ(SDL_GetWindowTitle(gwin->get_win()->get_window()), "Orvan Ultima VII Engine");
}

TEST_F(Window_settings, ClearScreenAndAllDirtyCoverTheBorder) {
	auto store = store_with("");
	auto gwin = make_window();
	Image_buffer8* ib = gwin->get_win()->get_ib8();
	// Any colour but 0 will do, so that the cleared pixels can be told from untouched ones.
	ib->fill8(7);
	gwin->clear_dirty();
	gwin->set_all_dirty();
	// Coordinates count from the game area, so the border to its left and above is negative. With
	// an offset of 10 the buffer would run from -10 to its width minus 11.
	EXPECT_EQ(gwin->get_dirty().x, -ib->get_offset_x());
	EXPECT_EQ(gwin->get_dirty().y, -ib->get_offset_y());
	EXPECT_EQ(gwin->get_dirty().w, ib->get_width());
	EXPECT_EQ(gwin->get_dirty().h, ib->get_height());
	const int frames = gwin->get_shown_frames();
	gwin->clear_screen(false);
	// Clearing without showing must not count as a frame; the call with true below adds exactly
	// one.
	EXPECT_EQ(gwin->get_shown_frames(), frames);
	// The two outermost corners of the border and the game area's own origin; clearing just the
	// game area would miss the corners whenever there is a border.
	for (const auto& [x, y] : {std::pair{-ib->get_offset_x(), -ib->get_offset_y()}, std::pair{0, 0},
	                           std::pair{ib->get_width() - ib->get_offset_x() - 1,
	                                     ib->get_height() - ib->get_offset_y() - 1}}) {
		EXPECT_EQ(ib->get_pixel8(x, y), 0) << x << "," << y;
	}
	// Marked painted first, so that the last check can see the mark being taken away.
	gwin->set_painted();
	gwin->clear_screen(true);
	EXPECT_EQ(gwin->get_shown_frames(), frames + 1);
	EXPECT_FALSE(gwin->was_painted());
}

// A fatal error is reported by an exception and not by ending the process, so the caller can
// unwind and the window object stays usable.
TEST(Window_fatal, MessageIsCutAndTheWindowLives) {
	Game_window gwin;
	// Longer than the message can hold: of the 700 characters 511 are printed, after the prefix
	// and before the line end.
	const std::string long_text(700, 'x');
	testing::internal::CaptureStderr();
	bool raised = false;
	try {
		gwin.abort_with_fatal_error("%s", long_text.c_str());
	} catch (const quit_exception& e) {
		raised = true;
		// The exception carries only a fixed word; the message itself goes to standard error.
		EXPECT_STREQ(e.what(), "Quit");
	}
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_TRUE(raised);
	EXPECT_EQ(err, "Orvan (fatal): " + std::string(511, 'x') + "\n");
	// The caller still runs on a whole window.
	EXPECT_EQ(Game_window::get_instance(), &gwin);
	EXPECT_NE(gwin.get_map(), nullptr);
	// Maps outside one byte are fatal, never a grown table.
	testing::internal::CaptureStderr();
	EXPECT_THROW(gwin.use_map(256), quit_exception);
	EXPECT_THROW(gwin.use_map(-3), quit_exception);
	testing::internal::GetCapturedStderr();
	// Asking for a map out of range gives null here, while switching to one is fatal.
	EXPECT_EQ(gwin.get_or_create_map(1000), nullptr);
	EXPECT_LE(gwin.get_map_count(), 256);
	// 255 is the highest number allowed, so maps 0 to 255 make the 256 that the count may reach.
	EXPECT_NE(gwin.get_or_create_map(255), nullptr);
}

TEST(Window_clearing, ClearGameStateEmptiesTheLiveGame) {
	struct Case {
		bool editing;
		bool restore;
		bool editing_after;
	};
	// Restoring keeps map editing on only if it was on before; without it editing always ends. The
	// first row shows that restoring does not switch it on.
	const Case cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
	for (const Case& c : cases) {
		Game_window gwin;
		// Makes a map other than 0 current, so that the return to map 0 can be seen. Map 3 itself
		// has to survive the clearing.
		gwin.use_map(3);
		gwin.set_in_combat(true);
		gwin.set_ambient_light(true);
		gwin.set_special_light(500);
		gwin.set_infravision(1);
		gwin.get_effects()->center_text("shown");
		// The clock is put in the queue so that its absence afterwards shows the queue was
		// emptied.
		gwin.get_tqueue()->add(10, gwin.get_clock());
		gwin.set_all_dirty();
		cheat.map_edit_mode = c.editing;
		gwin.clear_game_state(c.restore);
		EXPECT_EQ(cheat.map_edit_mode, c.editing_after);
		EXPECT_EQ(gwin.get_map(), gwin.get_map(0));
		EXPECT_NE(gwin.get_map(3), nullptr) << "maps stay for reuse";
		EXPECT_FALSE(gwin.in_combat());
		EXPECT_FALSE(gwin.is_ambient_light());
		EXPECT_EQ(gwin.get_special_light(), 0);
		EXPECT_EQ(gwin.special_light_flag(), 0);
		EXPECT_TRUE(gwin.get_effects()->get_texts().empty());
		EXPECT_FALSE(gwin.get_clock()->in_queue());
		EXPECT_EQ(gwin.get_main_actor(), nullptr);
		EXPECT_EQ(gwin.get_num_npcs(), 0);
		// The cheat object is shared by all windows, and the second row leaves editing on.
		cheat.map_edit_mode = false;
	}
}
