// A dialog of settings rows in the modal loop of the synthetic game, driven
// by recorded clicks: a drop-down opens, a sound font is picked, and Apply
// writes the keys into the configuration file.
#include "app/run_program.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/configsetting_widget.h"
#include "gumps/dropdown_widget.h"
#include "gumps/gump_handler.h"
#include "gumps/modal_gump.h"
#include "gumps/scrollable_widget.h"
#include "gumps/setting_choices.h"
#include "gumps/text_button.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font_registry.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/replay_dialog_test.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace test_support;

namespace {
// Kept at file scope because the hook is a plain function that cannot reach the fixture. The
// queued closures capture a test's locals by reference, so SetUp and TearDown both empty the
// queue.
std::deque<std::function<void()>> steps;
int settings_rows_cycles = 0;

// Runs at most one step per call, so events queued by one step can be handled before the next step
// looks at the result. An empty step simply waits for one pass.
void next_step() {
	// Call 5001 is the first to trip this limit. It keeps a stuck dialog from hanging the test:
	// the non-zero quit_state is meant to end the loop, and TearDown then reports it as a failure.
	if (++settings_rows_cycles > 5000) {
		quit_state = 9;
		return;
	}
	if (!steps.empty()) {
		// The step is taken off the queue before it runs, so the queue is already consistent while
		// the step executes.
		const std::function<void()> step = std::move(steps.front());
		steps.pop_front();
		step();
	}
}

// The dialog the settings subsystem builds, as small as the test needs: the
// rows in a scrolling pane, and Apply, which checks and writes them.
class Rows_dialog : public Modal_gump {
public:
	explicit Rows_dialog(const Driver_config_setting& setting)
	    : Modal_gump(nullptr, 20, 20, -1, shape_file_gumps, nullptr) {
		set_procedural_background(Rect{0, 0, 260, 150}, -1, false);
		pane =
		    std::make_unique<Scrollable_widget>(this, 6, 6, 240, 110, 2, Scrollable_widget::bar_when_needed, true, 144);
		auto row = std::make_shared<ConfigSetting_widget>(pane->get_pane(), 0, 0, 100, setting, get_font(), 2);
		// A borrowed pointer: the row stays alive through the shared pointer in the pane's child
		// list.
		rows = row.get();
		pane->get_pane()->children.push_back(row);
		pane->run();
		apply_button =
		    static_cast<Gump_button*>(add_elem(std::make_unique<CallbackButtonBase<Rows_dialog, Text_button>>(
		        this, &Rows_dialog::apply, nullptr, this, "Apply", 200, 125)));
	}
	// A conflict leaves the dialog open and its text in warning, with nothing written. Otherwise
	// the values must enter the configuration before write_back saves it, and done ends the modal
	// loop.
	void apply() {
		warning = rows->check_conflicts();
		if (!warning.empty()) {
			return;
		}
		rows->write_setting(false);
		config->write_back();
		done = true;
	}
	bool mouse_down(int sx, int sy, int button) override {
		// A widget that holds the mouse gets the press first, wherever it falls, ahead of the pane
		// and the dialog's own buttons.
		if (Gump_widget* held = pane->get_held_button()) {
			return held->mouse_down(sx, sy, button);
		}
		if (pane->mouse_down(sx, sy, button)) {
			return true;
		}
		return Modal_gump::mouse_down(sx, sy, button);
	}
	bool mouse_up(int sx, int sy, int button) override {
		// Unlike a press, a release goes first to a pushed button of the dialog, so Apply gets the
		// release that completes its click.
		if (get_pushed_button() != nullptr) {
			return Modal_gump::mouse_up(sx, sy, button);
		}
		if (Gump_widget* held = pane->get_held_button()) {
			return held->mouse_up(sx, sy, button);
		}
		return pane->mouse_up(sx, sy, button) || Modal_gump::mouse_up(sx, sy, button);
	}
	bool run() override {
		const bool popup = Modal_gump::run();
		// The pane stands on the left of the || so that it runs on every pass; the other way
		// round, a true popup would skip it.
		return pane->run() || popup;
	}
	void paint() override {
		Modal_gump::paint();
		// Paints layer by layer from -2. If paint_sorted leaves next and max as they are, layers
		// -2 to 2 are painted and the loop ends when next reaches 3.
		for (int layer = -2, max = 2;;) {
			int next = layer + 1;
			pane->paint_sorted(layer, next, max);
			if (max < next) {
				break;
			}
			layer = next;
		}
	}
	std::unique_ptr<Scrollable_widget> pane;
	ConfigSetting_widget* rows = nullptr;
	Gump_button* apply_button = nullptr;
	std::string warning;
};

class Settings_rows : public test_support::Replay_dialog_test {
protected:
	void SetUp() override {
		start_dialog_game();
		steps.clear();
		settings_rows_cycles = 0;
		hook_passes(next_step);
	}
	void TearDown() override {
		// The hook is removed before the steps are cleared, and quit_state is checked before the
		// game is taken down.
		controller_tick_hook = nullptr;
		steps.clear();
		EXPECT_EQ(quit_state, 0) << "the dialog did not end by itself";
		end_dialog_game();
	}
	// A left click at a game point of the dialog, through its layer.
	void click(const Gump* gump, int gx, int gy) {
		const Gump::Layer_slot& slot = gump->layer_slot(0);
		int x = gx;
		int y = gy;
		if (slot.layer >= 0) {
			// A failed assertion here returns from click alone: no event is pushed and the calling
			// step carries on.
			ASSERT_TRUE(gwin().get_win()->layer_to_screen(slot.layer, gx - slot.origin_x, gy - slot.origin_y, x, y));
		} else {
			gwin().get_win()->game_to_screen(gx, gy, false, x, y);
		}
		for (const bool down : {true, false}) {
			SDL_Event e{};
			e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
			e.button.windowID = SDL_GetWindowID(gwin().get_win()->get_window());
			e.button.button = SDL_BUTTON_LEFT;
			e.button.down = down;
			e.button.clicks = 1;
			// The half aims at the middle of the pixel, so 40 becomes 40.5.
			e.button.x = static_cast<float>(x) + 0.5f;
			e.button.y = static_cast<float>(y) + 0.5f;
			SDL_PushEvent(&e);
		}
	}

	Temp_dir sound_fonts;
};
} // namespace

TEST_F(Settings_rows, ADropDownPicksASoundFontAndApplyWritesTheKeys) {
	for (const char* name : {"bright.sf2", "dark.sf2", "warm.sf2"}) {
		// The temporary stream closes at the end of the statement, so each file is on disk before
		// the choices are collected.
		std::ofstream(sound_fonts.path() / name) << "RIFF";
	}
	Driver_config_setting setting;
	setting.label = "Soundfont";
	setting.config_key = "config/audio/midi/fluidsynth_soundfont";
	// One extra entry gives a second drop-down, value_widget(1), whose key is the base key with 0
	// appended.
	setting.extra_entries = 1;
	setting.required = true;
	setting.unique = true;
	setting.kind = Setting_kind::drop_down;
	setting.default_value = "bright.sf2";
	append_file_choices(setting, (sound_fonts.path() / "*.sf2").string(), true);
	sort_setting_choices(setting);
	ASSERT_EQ(setting.choices.size(), 3u);

	Rows_dialog dialog(setting);
	auto* second = static_cast<DropDown_widget*>(dialog.rows->value_widget(1));
	steps = {
	    [&] {
		    const Gump_widget::Rect face = second->get_face()->get_rect();
		    click(&dialog, face.x + 4, face.y + 4);
	    },
	    [] {},
	    [&] {
		    ASSERT_TRUE(second->is_popup_open()) << "the face opened the list";
		    const Gump_widget::Rect list = second->get_popup()->get_rect();
		    const int line = second->get_popup_list()->get_line_height();
		    click(&dialog, list.x + 4, list.y + 2 * line + 3); // warm.sf2
	    },
	    [&] { clock->advance(DropDown_widget::close_delay_ms); },
	    [] {},
	    [&] {
		    EXPECT_FALSE(second->is_popup_open());
		    const Gump_widget::Rect r = dialog.apply_button->get_rect();
		    click(&dialog, r.x + 3, r.y + 3);
	    },
	};
	EXPECT_TRUE(gwin().get_gump_handler()->do_modal_gump(&dialog, 0));
	EXPECT_TRUE(dialog.warning.empty()) << dialog.warning;
	EXPECT_EQ(second->get_face()->get_text(), "warm.sf2");
	// A fresh store reads the file back, which shows that the values reached the disk and not just
	// the configuration in memory.
	Config_store on_disk;
	on_disk.read_file(replay.game->config_path());
	std::string first_key;
	std::string second_key;
	on_disk.get_string("config/audio/midi/fluidsynth_soundfont", first_key, "<none>");
	on_disk.get_string("config/audio/midi/fluidsynth_soundfont0", second_key, "<none>");
	EXPECT_EQ(first_key, "bright.sf2") << "the default of the first entry";
	EXPECT_EQ(second_key, "warm.sf2") << "the file picked";
}
