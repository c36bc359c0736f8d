// The video, UI layer and game display options on the Black Gate replay
// game in a headless window: the window sizes the video rows offer on a
// desktop the test chooses, the rows that come and go with the scaler, the
// fill mode and the minimap, a mode shown and kept or put back by the
// countdown on the hand-stepped clock, the layer groups' views and palettes
// set by Apply, the display switches written on OK, and Cancel and Escape
// leaving orvan.cfg byte for byte.
#include "app/main_loop.h"
#include "app/video_settings.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gamedisplayoptions_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_toggle_button.h"
#include "gumps/settings_frame.h"
#include "gumps/text_button.h"
#include "gumps/uioptions_gump.h"
#include "gumps/videooptions_gump.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/config_file.h"
#include "support/input_replay.h"
#include "support/question_answers.h"
#include "support/replay_dialog_test.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Takes a const widget, as the other helpers do, and casts that away so the test can press the
// result with activate(1). The result is used without a null check, so the slot passed in must
// hold a button.
Gump_button* button_in(const Gump_widget* w) {
	return const_cast<Gump_widget*>(w)->as_button();
}

// A null pointer and a widget that is no text button both give "(none)", so a hidden row fails a
// comparison instead of crashing. A row that is there but shows nothing gives "", which is a
// different result.
std::string shown_text(const Gump_widget* w) {
	const auto* b = dynamic_cast<const Text_button*>(w);
	return b != nullptr ? b->get_text() : "(none)";
}

// Steps a toggle on until it shows the choice (as the player clicks it).
void choose(Gump_widget* w, int index) {
	// The cast also gives null for a hidden row's empty slot. The assertions here leave only this
	// helper, so the calling test runs on after a failure.
	auto* toggle = dynamic_cast<Gump_ToggleTextButton*>(w);
	ASSERT_NE(toggle, nullptr);
	const int n = static_cast<int>(toggle->get_choices().size());
	ASSERT_LT(index, n);
	// Goes round past the last choice: with four choices, from 3 to 1 the steps are 3, 0, 1. The
	// bound of n clicks ends the loop on a toggle that never reaches the index, and the last
	// assertion then reports it.
	for (int i = 0; i < n && toggle->get_value() != index; ++i) {
		toggle->activate(1);
	}
	ASSERT_EQ(toggle->get_value(), index);
}

// Picks the entry at once, as a list would, without the steps between.
void pick(Gump_widget* w, int index) {
	// Calls on_toggle by hand after set_value, so the dialog reacts once, to the final entry. The
	// scaler test needs this: stepping would pass through fixed scalers, and each of those forces
	// its own factor on the scaling choice.
	auto* toggle = dynamic_cast<Gump_ToggleTextButton*>(w);
	ASSERT_NE(toggle, nullptr);
	toggle->set_value(index);
	toggle->on_toggle(index);
}

// Returns -2 when there is no toggle. No choice index is negative, so a table of cases can expect
// -2 for a row that must be hidden.
int choice_of(const Gump_widget* w) {
	const auto* toggle = dynamic_cast<const Gump_ToggleTextButton*>(w);
	return toggle != nullptr ? toggle->get_value() : -2;
}

// The empty braces zero the fields not set here, so two modes built this way differ in width and
// height alone.
SDL_DisplayMode display_mode(int w, int h) {
	SDL_DisplayMode m{};
	m.w = w;
	m.h = h;
	m.format = SDL_PIXELFORMAT_XRGB8888;
	return m;
}

// What the modal loop's hook (a plain function) works on.
Question_answers* hook_answers = nullptr;
Ticks::Manual_clock* hook_clock = nullptr;
// The window width seen on the latest pass of let_time_pass. A test sets it to 0 first, so that a
// nonzero value proves the modal loop ran.
int shown_width = 0;
void answer_question() {
	hook_answers->pass();
}
// Nobody answers: the clock runs a second each pass.
void let_time_pass() {
	// The width is read before the clock moves, while the question is still open. The step that
	// passes the limit may end the question and put the old mode back.
	shown_width = Game_window::get_instance()->get_win()->get_width();
	hook_clock->advance(1000);
}

// The fixture starts the replay game and fakes the desktop, so the resolution lists do not depend
// on the machine running the tests. It also saves the globals that tests overwrite.
class Display_dialogs : public Replay_dialog_test {
protected:
	void SetUp() override {
		start_dialog_game();
		set_engine_messages(401, 4102);
		Modal_gump::get_drag_policy();
		// These three are process-wide variables that several tests assign directly. They are kept
		// here and put back in TearDown, which also runs after a failed assertion in the test
		// body.
		saved_game_type = game_type;
		saved_minimap = minimap_enabled;
		saved_minimap_large = minimap_large;
		// The modal hook is a plain function and cannot capture the fixture, so it reaches the
		// answers and the clock through these pointers. They are set anew for each test and are
		// valid only while its fixture lives.
		hook_answers = &answers;
		hook_clock = clock.get();
		// A desktop of 1920 x 1080 that offers three fullscreen modes.
		Image_window::set_display_modes_for_test(
		    Display_modes{display_mode(1920, 1080),
		                  {display_mode(800, 600), display_mode(1280, 720), display_mode(1920, 1080)}});
	}
	void TearDown() override {
		// All of this comes before end_dialog_game(), because the start-menu switch is reset on
		// the game window while the game is still running.
		game_type = saved_game_type;
		minimap_enabled = saved_minimap;
		minimap_large = saved_minimap_large;
		gwin().set_in_start_menu(false);
		Image_window::set_display_modes_for_test(std::nullopt);
		Message_table::clear();
		end_dialog_game();
	}
	fs::path cfg() const { return replay.game->config_path(); }
	Config_store& store() { return replay.game->configuration(); }
	// Brings the file level with the settings in memory. Tests that compare the file before and
	// after call it first, so a difference can come only from the dialog.
	void write_now() { ASSERT_TRUE(store().write_back()); }
	Image_window8& win() { return *gwin().get_win(); }
	// The window's configured size, windowed and sharing its settings.
	void configure_window(int w, int h) {
		// With sharing on, the windowed mode reads the unprefixed config/video keys. With it off,
		// it reads those under config/video/window, and the size set here would be the fullscreen
		// one.
		store().set_string("config/video/share_video_settings", "yes", false);
		store().set_int("config/video/display/width", w, false);
		store().set_int("config/video/display/height", h, false);
		// The keys must be set before this call, which rebuilds the live window from them. The
		// file is written last, so window, memory and file agree when the test starts.
		apply_video_settings(false, video_apply);
		write_now();
	}

	Orvan_Game saved_game_type = NO_GAME;
	bool saved_minimap = true;
	bool saved_minimap_large = false;
	Question_answers answers;
};

// ---- video options ----

TEST(Video_options, TheWindowSizeTableFollowsItsRule) {
	// Rebuilds the table from its rule: 7 bases times 5 factors give 35 widths, each with three
	// ratios, which makes 105 pairs. Two have no whole height, 360 and 600 at 16:9, so 103 remain.
	// The bases lie within a factor of two of each other, so no width appears twice.
	std::vector<uint32_t> expected;
	for (const int base : {320, 360, 400, 480, 512, 576, 600}) {
		for (const int times : {1, 2, 4, 8, 16}) {
			const int w = base * times;
			for (const auto& [num, den] : {std::pair{9, 16}, std::pair{10, 16}, std::pair{3, 4}}) {
				// Multiplies before dividing, so the remainder shows whether the height is whole.
				// For 360 at 9:16, 3240 % 16 is 8 and the pair is dropped; at 10:16, 3600 % 16 is
				// 0 and the height is 225.
				if (w * num % den == 0) {
					expected.push_back(pack_resolution(w, w * num / den));
				}
			}
		}
	}
	// The loops give 320, 640 and so on up to 5120 before they reach 360, so the list must be
	// sorted to match the table. Packed values sort by width first, then by height.
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(std::vector<uint32_t>(window_resolution_table.begin(), window_resolution_table.end()), expected);
	EXPECT_EQ(format_resolution(window_resolution_table.front()), "320x180");
	EXPECT_EQ(format_resolution(window_resolution_table[1]), "320x200");
	// The first three entries are 320 wide, with heights 180, 200 and 240. Entry 3 is 360x225,
	// because 360 has no 16:9 entry before it.
	EXPECT_EQ(format_resolution(window_resolution_table[3]), "360x225");
	EXPECT_EQ(format_resolution(window_resolution_table.back()), "9600x7200");
	EXPECT_TRUE(std::is_sorted(window_resolution_table.begin(), window_resolution_table.end()));
	const auto has = [](int w, int h) {
		return std::find(window_resolution_table.begin(), window_resolution_table.end(), pack_resolution(w, h)) !=
		       window_resolution_table.end();
	};
	EXPECT_FALSE(has(360, 202)) << "360 has no whole 16:9 height";
	EXPECT_FALSE(has(600, 337));
	// 1920 is 480 times 4, and 1920 * 10 / 16 is 1200.
	EXPECT_TRUE(has(1920, 1200));
}

// Opens the dialog on 1000x700, a size no base, factor and ratio can give, so its presence in the
// lists can come only from the configuration.
TEST_F(Display_dialogs, TheListsFollowTheDisplayAndKeepASizeOutsideTheTable) {
	configure_window(1000, 700);
	VideoOptions_gump dialog;
	const std::vector<uint32_t>& windowed = dialog.get_window_resolutions();
	ASSERT_FALSE(windowed.empty());
	EXPECT_EQ(format_resolution(windowed.front()), "320x180");
	// The upper end is the 1920 x 1080 desktop set in SetUp. An entry must fit in both directions,
	// as the two refused sizes below show, one too tall and the other too wide and too tall.
	EXPECT_EQ(format_resolution(windowed.back()), "1920x1080");
	const auto in = [](const std::vector<uint32_t>& list, int w, int h) {
		return std::find(list.begin(), list.end(), pack_resolution(w, h)) != list.end();
	};
	EXPECT_TRUE(in(windowed, 1600, 1000));
	EXPECT_TRUE(in(windowed, 1000, 700)) << "the configured size is offered";
	EXPECT_FALSE(in(windowed, 1920, 1200)) << "taller than the desktop";
	EXPECT_FALSE(in(windowed, 2560, 1440));
	EXPECT_TRUE(std::is_sorted(windowed.begin(), windowed.end()));
	// The display does not offer 1000x700, yet the configured size joins this list too, at its
	// sorted place between 800x600 and 1280x720.
	EXPECT_EQ(dialog.get_fullscreen_resolutions(),
	          (std::vector<uint32_t>{pack_resolution(800, 600), pack_resolution(1000, 700), pack_resolution(1280, 720),
	                                 pack_resolution(1920, 1080)}));
	EXPECT_EQ(shown_text(dialog.slot(VideoOptions_gump::resolution_slot)), "1000x700");
	// The entry 0 comes first and stands for no fixed size: the window and the scale then decide
	// the game area.
	EXPECT_EQ(dialog.get_game_resolutions().front(), 0u);
	EXPECT_EQ(shown_text(dialog.slot(VideoOptions_gump::game_area_slot)), "320x200");
	EXPECT_EQ(dialog.current_window_size(),
	          format_resolution(pack_resolution(win().get_width(), win().get_height())));
}

// One dialog is taken through a chain of scalers. A fixed scaler hides the scaling row and sets
// the factor in its name; a free one shows the row again and keeps the factor it finds.
TEST_F(Display_dialogs, FixedScalersForceTheirFactorAndHideTheScalingRow) {
	configure_window(1280, 720);
	VideoOptions_gump dialog;
	ASSERT_NE(dialog.slot(VideoOptions_gump::scaling_slot), nullptr);
	auto* scaling = dialog.slot(VideoOptions_gump::scaling_slot);
	// The choices are x1 to x8, so the index is the factor less one.
	EXPECT_EQ(dynamic_cast<Gump_ToggleTextButton*>(scaling)->get_choices().size(), 8u);
	choose(scaling, 1); // x2
	struct Case {
		const Scaler_setting* scaler;
		bool row;
		int scaling; // the factor less one afterwards
	};
	// The order matters, because each free scaler inherits from the case before it. hq4x forces 3
	// and point keeps that 3; hq2x forces 1, and bilinear and interlaced keep that 1.
	const Case cases[] = {
	    {&Scalers::hq4x, false, 3},   {&Scalers::point, true, 3},  {&Scalers::hq3x, false, 2},
	    {&Scalers::xbr_4x, false, 3}, {&Scalers::hq2x, false, 1},  {&Scalers::bilinear, true, 1},
	    {&Scalers::interlaced, true, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.scaler->name);
		pick(dialog.slot(VideoOptions_gump::scaler_slot), c.scaler->scaler_index());
		EXPECT_EQ(dialog.get_scaler(), c.scaler->scaler_index());
		// The slot is asked for again in every case, since the row goes and comes back. A widget
		// pointer kept from an earlier case must not be used here.
		EXPECT_EQ(dialog.slot(VideoOptions_gump::scaling_slot) != nullptr, c.row);
		EXPECT_EQ(dialog.get_scaling(), c.scaling);
		if (c.row) {
			EXPECT_EQ(choice_of(dialog.slot(VideoOptions_gump::scaling_slot)), c.scaling);
		}
	}
	// The scalers offered end before the renderer's own.
	EXPECT_EQ(static_cast<int>(dynamic_cast<Gump_ToggleTextButton*>(dialog.slot(VideoOptions_gump::scaler_slot))
	                               ->get_choices()
	                               .size()),
	          static_cast<int>(Scalers::sdl_scaler));
	// A configured factor above eight is offered and shown.
	store().set_int("config/video/scale", 12, false);
	// A free scaler is needed here, because a fixed one would hide the row that the checks below
	// read.
	store().set_string("config/video/scale_method", "Point", false);
	VideoOptions_gump large;
	auto* factors = dynamic_cast<Gump_ToggleTextButton*>(large.slot(VideoOptions_gump::scaling_slot));
	ASSERT_NE(factors, nullptr);
	// The list grows to reach the configured factor: 12 choices instead of 8, with x12 at index
	// 11.
	EXPECT_EQ(factors->get_choices().size(), 12u);
	EXPECT_EQ(shown_text(factors), "x12");
}

// The rows split one stored mode into a choice and an aspect switch. Fill is 1; for Fit and Centre
// the mode is twice the choice plus the switch, so Fit is 2 or 3 and Centre is 4 or 5.
TEST_F(Display_dialogs, FillModeAndAspectRows) {
	configure_window(1280, 720);
	struct Case {
		const char* fill_mode;
		int choice;
		bool aspect_row;
		int aspect;
		std::size_t choices;
	};
	// An aspect of -2 means the row is hidden. The fourth choice is there only when the file holds
	// a mode outside the three usual ones, as "Centre x2" does.
	const Case cases[] = {
	    {"Fill", 0, false, -2, 3},
	    {"Fit", 1, true, 0, 3},
	    {"Aspect Correct Fit", 1, true, 1, 3},
	    {"Centre", 2, true, 0, 3},
	    {"Aspect Correct Centre", 2, true, 1, 3},
	    {"Centre x2", 3, false, -2, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.fill_mode);
		store().set_string("config/video/fill_mode", c.fill_mode, false);
		VideoOptions_gump dialog;
		auto* row = dynamic_cast<Gump_ToggleTextButton*>(dialog.slot(VideoOptions_gump::fill_mode_slot));
		ASSERT_NE(row, nullptr);
		EXPECT_EQ(row->get_value(), c.choice);
		EXPECT_EQ(row->get_choices().size(), c.choices);
		EXPECT_EQ(dialog.slot(VideoOptions_gump::aspect_slot) != nullptr, c.aspect_row);
		EXPECT_EQ(choice_of(dialog.slot(VideoOptions_gump::aspect_slot)), c.aspect);
	}
	// Fit, then aspect on: 3; Fill hides the row; the hidden choice brings
	// the opening mode back.
	store().set_string("config/video/fill_mode", "Centre x2", false);
	VideoOptions_gump dialog;
	const int opening = dialog.get_fill_mode();
	// Modes 1 to 5 are the ones the rows can build themselves. A larger value can be reached only
	// through the fourth choice, which is why the dialog has to remember it.
	EXPECT_GT(opening, 5);
	choose(dialog.slot(VideoOptions_gump::fill_mode_slot), 1);
	EXPECT_EQ(dialog.get_fill_mode(), 2);
	ASSERT_NE(dialog.slot(VideoOptions_gump::aspect_slot), nullptr);
	choose(dialog.slot(VideoOptions_gump::aspect_slot), 1);
	EXPECT_EQ(dialog.get_fill_mode(), 3);
	choose(dialog.slot(VideoOptions_gump::fill_mode_slot), 2);
	EXPECT_EQ(dialog.get_fill_mode(), 5) << "the correction stays with the centre";
	choose(dialog.slot(VideoOptions_gump::fill_mode_slot), 0);
	EXPECT_EQ(dialog.get_fill_mode(), 1);
	EXPECT_EQ(dialog.slot(VideoOptions_gump::aspect_slot), nullptr);
	choose(dialog.slot(VideoOptions_gump::fill_mode_slot), 3);
	// The fourth choice restores the number read at opening, whatever was picked in between.
	EXPECT_EQ(dialog.get_fill_mode(), opening);
}

TEST_F(Display_dialogs, FullscreenWithAndWithoutSharedSettings) {
	// Shared: only the list switches; a size the display lacks gives its
	// first mode; scaler and fill stay.
	configure_window(1000, 700);
	// This is the unprefixed key. It serves the windowed mode while sharing is on, and becomes the
	// fullscreen scaler once sharing is switched off below.
	store().set_string("config/video/scale_method", "Hq2x", false);
	{
		VideoOptions_gump dialog;
		choose(dialog.slot(VideoOptions_gump::share_slot), 1);
		choose(dialog.slot(VideoOptions_gump::fullscreen_slot), 1);
		EXPECT_TRUE(dialog.get_fullscreen());
		EXPECT_EQ(format_resolution(dialog.get_resolution()), "1000x700") << "added to the fullscreen list";
		EXPECT_EQ(dialog.get_scaler(), Scalers::hq2x);
	}
	// Not shared: the fullscreen settings are loaded for the other mode.
	store().set_string("config/video/share_video_settings", "no", false);
	// The window keys and the plain keys are given different values, so the checks can tell which
	// set was loaded: Bilinear at 640x480 for windowed, Hq2x at 1280x720 for fullscreen.
	store().set_string("config/video/window/scale_method", "Bilinear", false);
	store().set_int("config/video/window/display/width", 640, false);
	store().set_int("config/video/window/display/height", 480, false);
	store().set_int("config/video/display/width", 1280, false);
	store().set_int("config/video/display/height", 720, false);
	VideoOptions_gump dialog;
	EXPECT_EQ(dialog.get_scaler(), Scalers::bilinear);
	EXPECT_EQ(format_resolution(dialog.get_resolution()), "640x480");
	choose(dialog.slot(VideoOptions_gump::fullscreen_slot), 1);
	EXPECT_EQ(dialog.get_scaler(), Scalers::hq2x);
	EXPECT_EQ(format_resolution(dialog.get_resolution()), "1280x720");
	EXPECT_EQ(shown_text(dialog.slot(VideoOptions_gump::resolution_slot)), "1280x720");
	// Switching back must bring the windowed values again. Nothing has been applied, so the
	// fullscreen values must not have replaced them.
	choose(dialog.slot(VideoOptions_gump::fullscreen_slot), 0);
	EXPECT_EQ(dialog.get_scaler(), Scalers::bilinear);
	EXPECT_EQ(format_resolution(dialog.get_resolution()), "640x480");
}

TEST_F(Display_dialogs, ASmallGameAreaIsAskedAboutAndNoChangesNothing) {
	configure_window(1280, 720);
	const std::string before = read_text(cfg());
	const int width = win().get_width();
	const int scale = win().get_scale();
	VideoOptions_gump dialog;
	// A game area the window gives, at x6: 213 x 120 game pixels.
	choose(dialog.slot(VideoOptions_gump::game_area_slot), 0);
	// Index 5 is x6. 1280 / 6 gives 213 and 720 / 6 gives 120, the area the question is about.
	choose(dialog.slot(VideoOptions_gump::scaling_slot), 5);
	// The answer and the hook must both be ready before apply(), which does not return until its
	// question is answered. The hook is cleared afterwards so that it cannot act in a later modal
	// loop.
	answers.give({false});
	hook_passes(answer_question);
	dialog.apply();
	controller_tick_hook = nullptr;
	// One question only: a "no" to the small area ends apply() before it shows the new mode and
	// asks whether to keep it.
	EXPECT_EQ(answers.asked, 1);
	EXPECT_EQ(win().get_width(), width);
	EXPECT_EQ(win().get_scale(), scale);
	EXPECT_EQ(read_text(cfg()), before);
	EXPECT_EQ(dialog.get_scaling(), 5) << "the dialog keeps its choice";
}

TEST_F(Display_dialogs, AModeNotConfirmedInTimeIsPutBackAndAConfirmedOneWrittenOnce) {
	configure_window(1280, 720);
	// Without this key the test shows two things: a refusal treats a missing key as windowed, and
	// a confirmed mode writes the key as "no".
	store().remove_key("config/video/fullscreen", false);
	write_now();
	const std::string before = read_text(cfg());
	const int width = win().get_width();
	VideoOptions_gump dialog;
	// The toggle wants a position in the list, so the size is looked up there. If 960x600 were
	// missing, the position would equal the list's length and choose() would fail its range check.
	choose(dialog.slot(VideoOptions_gump::resolution_slot),
	       static_cast<int>(std::find(dialog.get_window_resolutions().begin(), dialog.get_window_resolutions().end(),
	                                  pack_resolution(960, 600)) -
	                        dialog.get_window_resolutions().begin()));
	ASSERT_EQ(format_resolution(dialog.get_resolution()), "960x600");
	// Nobody answers: the clock runs past the 20 seconds.
	shown_width = 0;
	// Each pass adds one second, so the question times out after about twenty passes without any
	// real waiting.
	hook_passes(let_time_pass);
	dialog.apply();
	controller_tick_hook = nullptr;
	EXPECT_EQ(shown_width, 960) << "the mode was shown while asking";
	EXPECT_EQ(win().get_width(), width);
	EXPECT_FALSE(win().is_fullscreen()) << "a file without the key is windowed";
	EXPECT_EQ(read_text(cfg()), before);

	// Confirmed: the mode stays, the keys of its prefix are written.
	answers.give({true});
	// The dialog kept 960x600 after the refusal, so the second apply() tries the same mode again
	// with no new choice.
	hook_passes(answer_question);
	dialog.apply();
	controller_tick_hook = nullptr;
	EXPECT_EQ(win().get_width(), 960);
	EXPECT_EQ(config_file_key(cfg(), "config/video/display/width"), "960");
	EXPECT_EQ(config_file_key(cfg(), "config/video/display/height"), "600");
	EXPECT_EQ(config_file_key(cfg(), "config/video/fullscreen"), "no");
	EXPECT_EQ(config_file_key(cfg(), "config/video/share_video_settings"), "yes");
	// With sharing on, the windowed size goes to the plain keys and the window keys are not
	// created.
	EXPECT_EQ(config_file_key(cfg(), "config/video/window/display/width"), "(missing)");
	// The confirmed mode is the one put back after the next refusal.
	choose(dialog.slot(VideoOptions_gump::scaler_slot), Scalers::bilinear);
	hook_passes(let_time_pass);
	dialog.apply();
	controller_tick_hook = nullptr;
	// The fallback is now 960 with Point, the mode confirmed above, and no longer the 1280 the
	// test began with.
	EXPECT_EQ(win().get_width(), 960);
	EXPECT_EQ(win().get_scaler(), Scalers::point);
}

// A file that says fullscreen while the dialog shows a windowed mode: the
// refusal rebuilds the window as the file has it.
TEST_F(Display_dialogs, ARefusedModeFollowsTheFilesFullscreenSwitch) {
	configure_window(1280, 720);
	// The key changes after configure_window() has built a window that is not fullscreen. The
	// dialog still opens as windowed, so it follows the live window and not the key.
	store().set_string("config/video/fullscreen", "yes", false);
	VideoOptions_gump dialog;
	ASSERT_FALSE(dialog.get_fullscreen());
	hook_passes(let_time_pass);
	dialog.apply();
	controller_tick_hook = nullptr;
	EXPECT_TRUE(win().is_fullscreen());
	EXPECT_FALSE(dialog.get_fullscreen()) << "the dialog's choices stay";
}

TEST_F(Display_dialogs, ThePaletteIsZeroWhileOpenAndPutBack) {
	Screen_palette& pal = *gwin().get_pal();
	pal.select_palette(3, -1, false);
	// Kind 0 means that the group shows the game's own palette. The dialog switches palettes only
	// in that case; the end of the test gives group 6 another kind and expects no switch.
	ASSERT_EQ(win().get_group_palette_kind(6), 0);
	{
		// The inner block ends the dialog's life before the next checks, since it is the
		// destructor that puts palette 3 back and clears the instance pointer.
		auto dialog = std::make_unique<VideoOptions_gump>();
		EXPECT_TRUE(dialog->is_palette_switched());
		EXPECT_EQ(pal.get_palette_number(), 0);
		EXPECT_EQ(VideoOptions_gump::instance, dialog.get());
	}
	EXPECT_EQ(pal.get_palette_number(), 3);
	EXPECT_EQ(VideoOptions_gump::instance, nullptr);
	// A modal layer with a palette of its own keeps the game's.
	win().set_group_palette_kind(6, 1);
	VideoOptions_gump dialog;
	EXPECT_FALSE(dialog.is_palette_switched());
	EXPECT_EQ(pal.get_palette_number(), 3);
}

// ---- UI layer options ----

TEST(Ui_layer_tables, LabelsAndPaletteKinds) {
	// No fixture fills the message table here, so the test sets the texts it needs and clears the
	// table at the end, lest they reach later tests.
	Message_table::set_message(1801, "Pointer");
	Message_table::set_message(1807, "Effects");
	// Layer n takes message 1801 + n, so layer 6 takes 1807. Layers run from 0 to 6, and an index
	// on either side of that gives an empty label.
	EXPECT_EQ(ui_layer_label(0), "Pointer");
	EXPECT_EQ(ui_layer_label(6), "Effects");
	EXPECT_EQ(ui_layer_label(7), "");
	EXPECT_EQ(ui_layer_label(-1), "");
	Message_table::set_message(600, "Day");
	const std::vector<std::string> kinds = palette_kind_texts();
	ASSERT_EQ(kinds.size(), 12u);
	EXPECT_EQ(kinds[1], "Day");
	for (std::size_t i = 0; i < palette_kind_table.size(); ++i) {
		// Each entry's value must equal its own position, because the kind serves both as a toggle
		// choice and as an index. The fallback of -1 can never match a position, so a name that
		// fails to parse is caught.
		EXPECT_EQ(palette_kind_table[i].value, static_cast<int>(i));
		EXPECT_EQ(parse_palette_name(palette_kind_table[i].key_name, -1), static_cast<int>(i));
	}
	Message_table::clear();
}

TEST_F(Display_dialogs, UiDefaultsWithoutKeysAndTheUniversalSwitch) {
	store().remove_key("config/video/ui", false);
	UIOptions_gump dialog;
	EXPECT_TRUE(dialog.get_universal());
	EXPECT_EQ(choice_of(dialog.slot(UIOptions_gump::size_slot)), 1);
	EXPECT_EQ(shown_text(dialog.slot(UIOptions_gump::scaling_slot)), Scaler_registry::display_name(Scalers::point));
	EXPECT_EQ(choice_of(dialog.slot(UIOptions_gump::fill_mode_slot)), 1);
	EXPECT_EQ(choice_of(dialog.slot(UIOptions_gump::fill_scaler_slot)), 0);
	// Message 410 is the text of kind 0, the default when no palette key is set.
	EXPECT_EQ(shown_text(dialog.slot(UIOptions_gump::palette_slot)), Message_table::message_text(410));
	for (std::size_t s = UIOptions_gump::first_layer_slot; s < UIOptions_gump::slot_count; ++s) {
		EXPECT_EQ(dialog.slot(s), nullptr);
	}
	// The pointer is kept on purpose. choose() is still using this widget while its click rebuilds
	// the rows, so the rebuild must not delete or replace it.
	Gump_widget* universal = dialog.slot(UIOptions_gump::universal_slot);
	// Two rounds show that the layer rows can be made and removed again, not just once.
	for (int round = 0; round < 2; ++round) {
		choose(universal, 0);
		EXPECT_EQ(dialog.slot(UIOptions_gump::universal_slot), universal) << "the switch survives its rebuild";
		for (std::size_t s = UIOptions_gump::first_layer_slot; s < UIOptions_gump::slot_count; ++s) {
			ASSERT_NE(dialog.slot(s), nullptr);
			EXPECT_EQ(shown_text(dialog.slot(s)), Message_table::message_text(513));
			// The layer rows start at settings row 7, so the seven layers fill rows 7 to 13.
			EXPECT_EQ(dialog.slot(s)->get_y(),
			          settings_row_y(7 + static_cast<int>(s - UIOptions_gump::first_layer_slot)));
		}
		choose(universal, 1);
		EXPECT_EQ(dialog.slot(UIOptions_gump::first_layer_slot), nullptr);
	}
}

TEST_F(Display_dialogs, UiSizesScalersAndPaletteNamesAsRead) {
	struct Case {
		const char* width;
		const char* height;
		int w, h, choice;
	};
	// Both zero is a valid pair and has a choice of its own, 2. One zero alone, or a negative
	// number, makes the whole pair fall back to 420 x 263. Choice 1 shows any size other than 320
	// x 200 and 0 x 0, such as 640 x 400.
	const Case cases[] = {
	    {"320", "200", 320, 200, 0}, {"0", "0", 0, 0, 2},         {"0", "200", 420, 263, 1},
	    {"-5", "100", 420, 263, 1},  {"640", "400", 640, 400, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.width) + " x " + c.height);
		store().set_string("config/video/ui/width", c.width, false);
		store().set_string("config/video/ui/height", c.height, false);
		UIOptions_gump dialog;
		EXPECT_EQ(dialog.get_universal_settings().width, c.w);
		EXPECT_EQ(dialog.get_universal_settings().height, c.h);
		EXPECT_EQ(choice_of(dialog.slot(UIOptions_gump::size_slot)), c.choice);
	}
	// A palette name in another case is no name: the layer takes the
	// universal kind; a scaler name in any case is one.
	store().set_string("config/video/ui/palette", "fog", false);
	store().set_string("config/video/ui/gumps/palette", "Candle", false);
	store().set_string("config/video/ui/hud_gumps/palette", "candle", false);
	store().set_string("config/video/ui/gumps/scale_method", "BILINEAR", false);
	store().set_string("config/video/ui/text_gumps/scale_method", "no such scaler", false);
	UIOptions_gump dialog;
	// Here "fog" is kind 5 and "candle" is kind 7. Layer 2 has "Candle" with a capital, which does
	// not match, so it takes the universal 5; layer 3 has the exact word and gets 7.
	EXPECT_EQ(dialog.get_universal_settings().palette_kind, 5);
	EXPECT_EQ(dialog.get_layer_settings(2).palette_kind, 5);
	EXPECT_EQ(dialog.get_layer_settings(3).palette_kind, 7);
	EXPECT_EQ(dialog.get_layer_settings(2).scale_method, Scalers::bilinear);
	// An unknown scaler name falls back in the same way, to the universal scaler.
	EXPECT_EQ(dialog.get_layer_settings(4).scale_method, dialog.get_universal_settings().scale_method);
	// A scaler index beyond the registry is written as "point" and read
	// back as Point.
	Ui_layer_settings odd = default_ui_layer_settings();
	odd.scale_method = Scaler_registry::count() + 3;
	save_layer_settings("config/video/ui/gumps", odd);
	// The same out-of-range record is passed in again, so a result of Point must come from the
	// stored word and not from that argument.
	EXPECT_EQ(load_layer_settings("config/video/ui/gumps", odd).scale_method, Scalers::point);
}

// Apply has two results that can differ: what the window's groups show and what the file holds.
// With the universal switch on, the groups take the universal view while the file keeps each
// layer's own record.
TEST_F(Display_dialogs, UiApplySetsEveryGroupAndWritesEveryLayer) {
	store().remove_key("config/video/ui", false);
	write_now();
	UIOptions_gump dialog;
	choose(dialog.slot(UIOptions_gump::size_slot), 0);    // 320 x 200
	choose(dialog.slot(UIOptions_gump::palette_slot), 2); // dusk
	ASSERT_TRUE(dialog.apply());
	for (const Ui_layer_row& row : ui_layer_table) {
		SCOPED_TRACE(row.key_name);
		EXPECT_EQ(win().get_group(row.group).virtual_width, 320);
		EXPECT_EQ(win().get_group_palette_kind(row.group), 2);
		const std::string base = std::string("config/video/ui/") + row.key_name;
		EXPECT_EQ(config_file_key(cfg(), base + "/width"), "420") << "a layer's own keys are written as they are";
		EXPECT_EQ(config_file_key(cfg(), base + "/palette"), "disabled");
	}
	EXPECT_EQ(config_file_key(cfg(), "config/video/ui/width"), "320");
	EXPECT_EQ(config_file_key(cfg(), "config/video/ui/palette"), "dusk");
	EXPECT_EQ(config_file_key(cfg(), "config/video/ui/universal"), "yes");
	EXPECT_EQ(win().get_group(0).virtual_width, 320) << "groups without a row take the universal view";

	// Universal off: the gumps layer alone gets its own view and palette.
	choose(dialog.slot(UIOptions_gump::universal_slot), 0);
	// The hook receives the layer dialog when its button is pressed, sets it and presses its OK.
	// It must be in place before that press, and it captures nothing, so it finds all it needs
	// through its argument.
	UIOptions_gump::layer_dialog_hook = [](Modal_gump& layer) {
		auto& d = dynamic_cast<UIOptionsLayerSettings_gump&>(layer);
		choose(d.slot(UIOptionsLayerSettings_gump::size_slot), 2);    // 0 x 0
		choose(d.slot(UIOptionsLayerSettings_gump::palette_slot), 7); // candle
		button_in(d.slot(UIOptionsLayerSettings_gump::ok_slot))->activate(1);
	};
	button_in(dialog.slot(UIOptions_gump::first_layer_slot + 2))->activate(1);
	UIOptions_gump::layer_dialog_hook = nullptr;
	// The layer's OK changes only the record inside the parent dialog. The window and the file
	// follow with apply() below.
	EXPECT_EQ(dialog.get_layer_settings(2).palette_kind, 7);
	ASSERT_TRUE(dialog.apply());
	// Layer 2, the gumps layer, drives window group 3, and layer 3, the HUD layer, drives group 4.
	// The two numberings must not be mixed up.
	EXPECT_EQ(win().get_group_palette_kind(3), 7);
	EXPECT_EQ(win().get_group(3).virtual_width, 0);
	EXPECT_EQ(win().get_group_palette_kind(4), 0) << "the HUD layer keeps its own record";
	EXPECT_EQ(win().get_group(4).virtual_width, 420);
	EXPECT_EQ(config_file_key(cfg(), "config/video/ui/universal"), "no");
	EXPECT_EQ(config_file_key(cfg(), "config/video/ui/gumps/palette"), "candle");
	EXPECT_EQ(config_file_key(cfg(), "config/video/ui/gumps/width"), "0");

	// The start reads the same keys back into the window's groups.
	win().set_all_group_views(100, 100, Scalers::point, 1, Scalers::point);
	// A second store reads the file from disk, so the values checked below cannot come from
	// memory. The views were set to 100 x 100 just before, so they cannot be left over in the
	// window either.
	Config_store fresh;
	fresh.read_file(cfg().string());
	Config_store* live = config;
	// The global store is swapped only for this one call. It must be put back at once, because
	// fresh is a local object and dies with the test.
	config = &fresh;
	apply_video_settings(false, video_apply);
	config = live;
	EXPECT_EQ(win().get_group(3).virtual_width, 0);
	EXPECT_EQ(win().get_group_palette_kind(3), 7);
	EXPECT_EQ(win().get_group(4).virtual_width, 420);
	// The universal switch is off now, yet group 0 still gets 320: it has no layer of its own, so
	// the universal size goes on serving it.
	EXPECT_EQ(win().get_group(0).virtual_width, 320);
}

// Two levels of OK and Cancel: a layer's OK reaches the parent's records, a layer's Cancel does
// not, and the parent's Cancel drops everything before it reaches the window or the file.
TEST_F(Display_dialogs, ALayerOkThenCancelChangesNothing) {
	write_now();
	const std::string before = read_text(cfg());
	const int kind = win().get_group_palette_kind(3);
	const int width = win().get_group(3).virtual_width;
	{
		UIOptions_gump dialog;
		choose(dialog.slot(UIOptions_gump::universal_slot), 0);
		UIOptions_gump::layer_dialog_hook = [](Modal_gump& layer) {
			auto& d = dynamic_cast<UIOptionsLayerSettings_gump&>(layer);
			choose(d.slot(UIOptionsLayerSettings_gump::palette_slot), 9);
			button_in(d.slot(UIOptionsLayerSettings_gump::ok_slot))->activate(1);
		};
		dialog.edit_layer(2);
		dialog.edit_layer(7); // none: nothing happens
		// The hook is replaced between the calls: layer 2 is closed with OK and layer 3 with
		// Cancel.
		UIOptions_gump::layer_dialog_hook = [](Modal_gump& layer) {
			auto& d = dynamic_cast<UIOptionsLayerSettings_gump&>(layer);
			choose(d.slot(UIOptionsLayerSettings_gump::palette_slot), 4);
			button_in(d.slot(UIOptionsLayerSettings_gump::cancel_slot))->activate(1);
		};
		dialog.edit_layer(3);
		UIOptions_gump::layer_dialog_hook = nullptr;
		EXPECT_EQ(dialog.get_layer_settings(2).palette_kind, 9);
		EXPECT_EQ(dialog.get_layer_settings(3).palette_kind, 0) << "the layer's Cancel drops its change";
		button_in(dialog.slot(UIOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	EXPECT_EQ(read_text(cfg()), before);
	EXPECT_EQ(win().get_group_palette_kind(3), kind);
	EXPECT_EQ(win().get_group(3).virtual_width, width);
}

// ---- game display options ----

TEST_F(Display_dialogs, OptionalRowsByGameAndStartMenu) {
	struct Case {
		Orvan_Game game;
		bool start_menu;
		bool skip_intro, extended_intro;
		int language_row;
	};
	// Language sits at row 8 plus one for each intro row shown: 8 + 1 = 9 in either game, 8 + 2 =
	// 10 from the start menu, where both are offered, and 8 for the development game.
	const Case cases[] = {
	    {BLACK_GATE, false, true, false, 9},
	    {SERPENT_ISLE, false, false, true, 9},
	    {BLACK_GATE, true, true, true, 10},
	    {DEV_GAME, false, false, false, 8},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.game) + (c.start_menu ? " from the start menu" : ""));
		// The game and the start-menu state are set before the dialog is built, because its
		// constructor decides from them which rows to make. TearDown resets both.
		game_type = c.game;
		gwin().set_in_start_menu(c.start_menu);
		GameDisplayOptions_gump dialog;
		EXPECT_EQ(dialog.slot(GameDisplayOptions_gump::skip_intro_slot) != nullptr, c.skip_intro);
		EXPECT_EQ(dialog.slot(GameDisplayOptions_gump::extended_intro_slot) != nullptr, c.extended_intro);
		EXPECT_EQ(dialog.slot(GameDisplayOptions_gump::paperdolls_slot), nullptr) << "no paperdolls here";
		EXPECT_EQ(dialog.slot(14), nullptr);
		ASSERT_NE(dialog.slot(GameDisplayOptions_gump::language_slot), nullptr);
		EXPECT_EQ(dialog.slot(GameDisplayOptions_gump::language_slot)->get_y(), settings_row_y(c.language_row));
		EXPECT_EQ(dialog.get_minimap_row(), c.language_row + 4);
	}
}

TEST_F(Display_dialogs, TheMinimapSizeRowComesAndGoesBelowTheMinimap) {
	game_type = BLACK_GATE;
	store().set_string("config/gameplay/minimap", "yes", false);
	store().set_string("config/gameplay/minimap_size", "large", false);
	// Carries the two keys into the live settings, from which the dialog takes its opening
	// choices.
	gwin().read_settings();
	GameDisplayOptions_gump dialog;
	const Gump_widget* size = dialog.slot(GameDisplayOptions_gump::minimap_size_slot);
	ASSERT_NE(size, nullptr);
	EXPECT_EQ(size->get_y(), settings_row_y(dialog.get_minimap_row() + 1));
	EXPECT_EQ(choice_of(size), 1);
	// The size is changed from large to small before the row is hidden. When the row returns with
	// 0, the value must come from the dialog itself, since the live setting is still large.
	choose(dialog.slot(GameDisplayOptions_gump::minimap_size_slot), 0);
	choose(dialog.slot(GameDisplayOptions_gump::minimap_slot), 0);
	EXPECT_EQ(dialog.slot(GameDisplayOptions_gump::minimap_size_slot), nullptr);
	choose(dialog.slot(GameDisplayOptions_gump::minimap_slot), 1);
	ASSERT_NE(dialog.slot(GameDisplayOptions_gump::minimap_size_slot), nullptr);
	EXPECT_EQ(choice_of(dialog.slot(GameDisplayOptions_gump::minimap_size_slot)), 0) << "the size the dialog held";
	// The buttons stay at row 16 whether the size row is shown or not.
	EXPECT_EQ(dialog.get_button_row(), GameDisplayOptions_gump::button_row);
	EXPECT_EQ(dialog.slot(GameDisplayOptions_gump::ok_slot)->get_y(), settings_row_y(16));

	// Switched off and confirmed: the corner minimap goes, "no" is kept.
	choose(dialog.slot(GameDisplayOptions_gump::minimap_slot), 0);
	dialog.close();
	EXPECT_TRUE(dialog.is_done());
	EXPECT_FALSE(minimap_enabled);
	EXPECT_EQ(config_file_key(cfg(), "config/gameplay/minimap"), "no");
	// The size is written even though its row is hidden at this point.
	EXPECT_EQ(config_file_key(cfg(), "config/gameplay/minimap_size"), "small");
}

TEST_F(Display_dialogs, DisplayValuesWrittenAndReadBack) {
	game_type = BLACK_GATE;
	struct Case {
		int scrolling_choice;
		const char* written;
	};
	// The stored value is the choice times 25, so choice 3 gives 75.
	for (const Case& c : {Case{0, "0"}, Case{1, "25"}, Case{3, "75"}, Case{4, "100"}}) {
		SCOPED_TRACE(c.written);
		GameDisplayOptions_gump dialog;
		choose(dialog.slot(GameDisplayOptions_gump::first_row_slot + 5), c.scrolling_choice);
		dialog.close();
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/smooth_scrolling"), c.written);
		EXPECT_EQ(gwin().get_smooth_scrolling(), c.scrolling_choice * 25);
	}
	// A live amount beyond the list is clamped by OK.
	gwin().set_smooth_scrolling(150);
	{
		GameDisplayOptions_gump dialog;
		// 150 / 25 is 6, past the last choice, 4. The toggle is there but has no text to show,
		// hence "" and not "(none)". Closing brings the live amount down to 100.
		EXPECT_EQ(shown_text(dialog.slot(GameDisplayOptions_gump::first_row_slot + 5)), "");
		dialog.close();
		EXPECT_EQ(gwin().get_smooth_scrolling(), 100);
	}
	// Each outline colour is written as the word the start reads back.
	for (int colour = 0; colour < 8; ++colour) {
		SCOPED_TRACE(colour);
		// A new dialog in each round opens on the colour the round before wrote, so the whole path
		// from writing to reading is used each time.
		GameDisplayOptions_gump dialog;
		choose(dialog.slot(GameDisplayOptions_gump::first_row_slot + 2), colour);
		dialog.close();
		EXPECT_EQ(config_file_key(cfg(), "config/shortcutbar/use_outline_color"),
		          GameDisplayOptions_gump::outline_color_words[static_cast<size_t>(colour)]);
		EXPECT_EQ(gwin().get_outline_colour(), colour);
	}
	// Language 0 is the empty code; the fonts' names; texts' background.
	{
		store().set_string("config/gameplay/language", "DE", false);
		store().set_string("config/gameplay/fonts", "Serif", false);
		GameDisplayOptions_gump dialog;
		// "DE" is found whatever its case. The list has "en" at 1, German at 3 and "es" at 4, and
		// an unknown code such as "xx" gives 0.
		EXPECT_EQ(dialog.get_language(), 3);
		EXPECT_EQ(dialog.get_fonts(), 1);
		choose(dialog.slot(GameDisplayOptions_gump::language_slot), 0);
		choose(dialog.slot(GameDisplayOptions_gump::fonts_slot), 2);
		// The text background choice is one above its value, so choice 3 is written as 2.
		choose(dialog.slot(GameDisplayOptions_gump::first_row_slot + 4), 3);
		choose(dialog.slot(GameDisplayOptions_gump::first_row_slot + 1), 0);
		dialog.close();
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/language"), "");
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/fonts"), "disabled");
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/textbackground"), "2");
		EXPECT_EQ(gwin().get_text_bg(), 2);
		EXPECT_EQ(config_file_key(cfg(), "config/shortcutbar/use_shortcutbar"), "no");
		EXPECT_EQ(gwin().get_shortcut_bar_mode(), 0);
	}
	for (const auto& [text, language] : {std::pair{"en", 1}, std::pair{"Es", 4}, std::pair{"xx", 0}}) {
		store().set_string("config/gameplay/language", text, false);
		GameDisplayOptions_gump dialog;
		EXPECT_EQ(dialog.get_language(), language) << text;
	}
}

TEST_F(Display_dialogs, FaceStatsFromTheStartMenuAndWithoutAnAvatar) {
	game_type = BLACK_GATE;
	// From the start menu the choice is the stored value, no bar is made.
	gwin().set_in_start_menu(true);
	store().set_int("config/gameplay/facestats", 2, false);
	{
		GameDisplayOptions_gump dialog;
		// The choice is the stored value plus one, so 2 opens at 3, choice 1 is written as 0, and
		// choice 0 stands for -1, no bar.
		EXPECT_EQ(dialog.get_facestats(), 3);
		choose(dialog.slot(GameDisplayOptions_gump::first_row_slot), 1);
		dialog.close();
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/facestats"), "0");
		EXPECT_EQ(Face_stats::self, nullptr);
	}
	gwin().set_in_start_menu(false);
	// Without an Avatar no bar can be made: OK ends all the same.
	Face_stats::remove_gump();
	// The actor is only detached from the game window, so the pointer is kept and set again at the
	// end for the game to close down as it started.
	Actor* avatar = gwin().get_main_actor();
	gwin().set_main_actor(nullptr);
	{
		GameDisplayOptions_gump dialog;
		// The stored value is still 0, which would give choice 1. Outside the start menu the
		// dialog looks at the live bar instead, and with none there it shows 0.
		EXPECT_EQ(dialog.get_facestats(), 0);
		choose(dialog.slot(GameDisplayOptions_gump::first_row_slot), 3);
		dialog.close();
		EXPECT_TRUE(dialog.is_done());
		EXPECT_EQ(Face_stats::self, nullptr);
		// Choice 3 was made but no bar came of it, so the file records -1, the real state, and not
		// 2.
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/facestats"), "-1");
	}
	gwin().set_main_actor(avatar);
}

// Numbers from a hand-edited file reach the dialog only within its own
// choices: the last text background, the last face-stats choice, full
// smooth scrolling; OK writes them back in range.
TEST_F(Display_dialogs, NumbersBeyondTheirRangesOpenTheDialogAtTheirEnds) {
	game_type = BLACK_GATE;
	store().set_string("config/gameplay/textbackground", "2147483647", false);
	store().set_string("config/gameplay/smooth_scrolling", "-2147483648", false);
	gwin().read_settings();
	// read_settings() already brings these two into range: the largest int becomes 16, the
	// smallest becomes 0.
	EXPECT_EQ(gwin().get_text_bg(), 16);
	EXPECT_EQ(gwin().get_smooth_scrolling(), 0);
	gwin().set_in_start_menu(true);
	for (const char* stored : {"2147483647", "-2147483648"}) {
		SCOPED_TRACE(stored);
		store().set_string("config/gameplay/facestats", stored, false);
		GameDisplayOptions_gump dialog;
		// The choice is the value plus one, and 2147483647 + 1 does not fit an int, so the value
		// has to be limited before the step. The top end gives choice 4, written as 3; the bottom
		// end gives choice 0, written as -1.
		EXPECT_EQ(dialog.get_facestats(), stored[0] == '-' ? 0 : 4);
		EXPECT_EQ(dialog.get_smooth_scrolling(), 0);
		dialog.close();
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/textbackground"), "16");
		EXPECT_EQ(config_file_key(cfg(), "config/gameplay/facestats"), stored[0] == '-' ? "-1" : "3");
	}
	gwin().set_in_start_menu(false);
}

TEST_F(Display_dialogs, CancelAndEscapeLeaveTheFileAsItWas) {
	game_type = BLACK_GATE;
	configure_window(1280, 720);
	// Makes sure that choice 0 of the minimap row is a real change below. Otherwise the last check
	// would prove nothing.
	minimap_enabled = true;
	const std::string before = read_text(cfg());
	const int width = win().get_width();
	{
		// Each dialog has its own block, so it is destroyed, and has undone what it does while
		// open, before the next one is built.
		GameDisplayOptions_gump dialog;
		choose(dialog.slot(GameDisplayOptions_gump::minimap_slot), 0);
		choose(dialog.slot(GameDisplayOptions_gump::fonts_slot), 2);
		button_in(dialog.slot(GameDisplayOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	{
		UIOptions_gump dialog;
		choose(dialog.slot(UIOptions_gump::size_slot), 2);
		button_in(dialog.slot(UIOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	{
		VideoOptions_gump dialog;
		choose(dialog.slot(VideoOptions_gump::scaling_slot), 2);
		button_in(dialog.slot(VideoOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	// Escape in the modal loop, for each of the three.
	const auto escape = [this](Modal_gump& dialog) {
		hook_passes([] {
			SDL_Event e = parse_replay("0 key down Escape\n").front().event;
			// The event comes from replay text, so it is given the ID of this run's window to
			// arrive as that window's own input.
			e.key.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
			SDL_PushEvent(&e);
		});
		gwin().get_gump_handler()->do_modal_gump(&dialog, 0);
		// Cleared as soon as the loop returns, because the hook pushes another Escape on every
		// pass and would go on doing so in the next dialog.
		controller_tick_hook = nullptr;
	};
	{
		GameDisplayOptions_gump dialog;
		choose(dialog.slot(GameDisplayOptions_gump::minimap_slot), 0);
		escape(dialog);
	}
	{
		UIOptions_gump dialog;
		choose(dialog.slot(UIOptions_gump::palette_slot), 3);
		escape(dialog);
	}
	{
		VideoOptions_gump dialog;
		choose(dialog.slot(VideoOptions_gump::fill_mode_slot), 0);
		escape(dialog);
	}
	// One comparison covers all six dialogs, three closed with Cancel and three with Escape. A
	// single key written by one of them would show here.
	EXPECT_EQ(read_text(cfg()), before);
	EXPECT_EQ(win().get_width(), width);
	EXPECT_TRUE(minimap_enabled);
}
} // namespace
