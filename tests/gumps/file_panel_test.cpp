// The classic panel of ten save slots on the Black Gate replay game in a
// headless window: the focus and cursor rules of its fields, when Load and
// Save show, Return, the length limit, the sound toggles, and a save that
// fails. Its questions are answered by a key played into their own loop.
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gumps/file_gump.h"
#include "shapes/shape_library.h"
#include "support/captured_output.h"
#include "support/failing_writes.h"
#include "support/question_answers.h"
#include "support/replay_dialog_test.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// The hook takes no arguments, so it reaches the queued answers through this file-level object.
// SetUp replaces it, or answers and the count of one test would carry over into the next.
Question_answers questions;
void answer_questions() {
	questions.pass();
}

// Reads in binary, so two results compare byte for byte. A file that cannot be opened gives an
// empty string, so the tests take their reference bytes from slot 1, which SetUp has already
// saved.
std::string file_bytes(const fs::path& p) {
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class File_panel : public Replay_dialog_test {
protected:
	// Leaves slot 1 saved as "First" and saves nothing to slot 0, which gives the tests one titled
	// field and one empty one. The answers are reset before the hook that plays them is installed.
	void SetUp() override {
		start_dialog_game();
		questions = Question_answers{};
		hook_passes(answer_questions);
		// The live game writes no notes file yet; a save needs one.
		std::ofstream(Path_aliases::expand_path("<GAMEDAT>/notebook.xml")) << "<notebook>\n</notebook>\n";
		fs::create_directories(Path_aliases::expand_path("<SAVEGAME>"));
		gwin().write_gamedat(true);
		gwin().save_to_slot(1, "First");
	}
	void TearDown() override { end_dialog_game(); }
	// A click on field 0 or 1 (the fields overlap; these points are each
	// field's own), dx from the field's left edge.
	static void click_field(File_gump& p, int slot, int dx) {
		// Panel coordinates are window-independent game pixels: the panel's corner, plus the
		// offset of the field column, plus dx. A slot other than 0 gets the y of field 1, so pass
		// 0 or 1.
		const int x = p.get_x() + File_gump::field_x + dx;
		const int y = p.get_y() + (slot == 0 ? 20 : 65);
		p.mouse_down(x, y, 1);
		p.mouse_up(x, y, 1);
	}
	// Passes each character both as key code and as typed character, which suits plain ASCII text.
	// The answers of key_down are ignored, so text beyond the length limit can be typed on
	// purpose.
	static void type(File_gump& p, const std::string& text) {
		for (char c : text) {
			p.key_down(c, c);
		}
	}
	fs::path slot_path(int slot) const { return Path_aliases::expand_path(save_slot_file_name(slot)); }
};
} // namespace

TEST_F(File_panel, TheFirstClickFocusesAtTheStartTheNextPlacesTheCursor) {
	File_gump p;
	EXPECT_FALSE(p.key_down('a', 'a')) << "no field has the focus";
	EXPECT_STREQ(p.get_field(1)->get_text(), "First");
	EXPECT_EQ(p.get_load_button(), nullptr);
	click_field(p, 1, 58);
	ASSERT_EQ(p.get_focus_field(), p.get_field(1));
	EXPECT_TRUE(p.get_field(1)->is_editing());
	EXPECT_EQ(p.get_field(1)->get_cursor(), 0) << "the first click, whatever its x";
	EXPECT_NE(p.get_load_button(), nullptr) << "a slot with a title can be loaded";
	EXPECT_NE(p.get_save_button(), nullptr);
	// A click at the end of each character.
	Shape_library* lib = Shape_library::get_instance();
	// The text starts 12 pixels inside the field, so 12 plus the width of "First" is where the
	// fifth character ends. If the font gives no width, the loop below is skipped, since its
	// clicks would all land on one spot.
	const int end_x = 12 + lib->font_text_width(2, "First");
	for (int i = 1; i <= 5 && end_x > 12; ++i) {
		// The span of the first i characters is where the cursor should land after character i:
		// for i = 5 the click is at end_x and the cursor is 5.
		click_field(p, 1, 12 + lib->font_span_width(2, "First", static_cast<size_t>(i)));
		EXPECT_EQ(p.get_field(1)->get_cursor(), i) << "at the end of character " << i;
	}
	click_field(p, 1, 2);
	EXPECT_EQ(p.get_field(1)->get_cursor(), 0) << "left of the text";
	EXPECT_EQ(p.slot_of_field(p.get_field(1)), 1);
	EXPECT_EQ(p.slot_of_field(nullptr), -1);
	p.paint();
}

TEST_F(File_panel, AnEmptySlotShowsSaveOnlyOnceItHasText) {
	File_gump p;
	click_field(p, 0, 5);
	ASSERT_EQ(p.get_focus_field(), p.get_field(0));
	EXPECT_EQ(p.get_load_button(), nullptr);
	EXPECT_EQ(p.get_save_button(), nullptr);
	EXPECT_TRUE(p.key_down('a', 'a'));
	EXPECT_EQ(p.get_load_button(), nullptr);
	EXPECT_NE(p.get_save_button(), nullptr);
	EXPECT_TRUE(p.key_down(SDLK_BACKSPACE, 8));
	EXPECT_EQ(p.get_save_button(), nullptr);
	EXPECT_EQ(p.get_field(0)->get_length(), 0);
	// At most 30 characters, typed anywhere.
	type(p, std::string(25, 'b'));
	p.key_down(SDLK_HOME, 0);
	// With 25 characters present and the cursor moved to the front by Home, the first 5 of the 20
	// fit and the other 15 are refused: 5 c's, then 25 b's, 30 in all.
	type(p, std::string(20, 'c'));
	EXPECT_EQ(p.get_field(0)->get_length(), File_gump::max_title);
	EXPECT_EQ(std::string(p.get_field(0)->get_text()), std::string(5, 'c') + std::string(25, 'b'));
	EXPECT_TRUE(p.key_down(0x4000, 0xe9)) << "a character above 127 is taken and dropped";
	EXPECT_EQ(p.get_field(0)->get_length(), File_gump::max_title);
}

TEST_F(File_panel, ClickingAnotherFieldDiscardsTheEdit) {
	File_gump p;
	click_field(p, 1, 5);
	// The focusing click leaves the cursor at 0, so without End the letters would go in front of
	// the title.
	p.key_down(SDLK_END, 0);
	type(p, "ly");
	EXPECT_STREQ(p.get_field(1)->get_text(), "Firstly");
	EXPECT_EQ(p.get_load_button(), nullptr) << "an edited title cannot be loaded";
	click_field(p, 0, 5);
	EXPECT_EQ(p.get_focus_field(), p.get_field(0));
	EXPECT_STREQ(p.get_field(1)->get_text(), "First");
	EXPECT_FALSE(p.get_field(1)->is_editing());
	EXPECT_EQ(p.get_save_button(), nullptr);
}

TEST_F(File_panel, ReturnSavesOnlyAnEditedTitle) {
	const std::string old = file_bytes(slot_path(1));
	File_gump p;
	click_field(p, 1, 5);
	ASSERT_NE(p.get_load_button(), nullptr);
	EXPECT_TRUE(p.key_down(SDLK_RETURN, 13));
	EXPECT_EQ(questions.asked, 0) << "Load shown: no save";
	EXPECT_EQ(file_bytes(slot_path(1)), old);
	p.key_down(SDLK_END, 0);
	type(p, "!");
	// Queues one yes for the overwrite question. The count is expected to be 0 again after the
	// later call with an empty list, so giving answers also restarts it.
	questions.give({true});
	const std::string out = printed_by([&] { EXPECT_TRUE(p.key_down(SDLK_RETURN, 13)); });
	EXPECT_EQ(questions.asked, 1) << "the slot has a title: asked first";
	EXPECT_NE(out.find("Saved game #1 successfully."), std::string::npos) << out;
	EXPECT_EQ(gwin().get_save_name(1), "First!");
	EXPECT_EQ(p.get_focus_field(), nullptr) << "the focus is dropped";
	EXPECT_EQ(p.get_save_button(), nullptr);
	// An empty slot is saved without a question.
	click_field(p, 0, 5);
	type(p, "New");
	questions.give({});
	printed_by([&] { p.key_down(SDLK_RETURN, 13); });
	EXPECT_EQ(questions.asked, 0);
	EXPECT_TRUE(fs::exists(slot_path(0)));
	EXPECT_EQ(gwin().get_save_name(0), "New");
}

TEST_F(File_panel, AFailedSaveKeepsTheOldFileAndThePanelOpen) {
	const std::string old = file_bytes(slot_path(1));
	File_gump p;
	click_field(p, 1, 5);
	// No End key here: the cursor is still at 0, so the edited title is "xFirst", the name
	// expected once a save succeeds.
	type(p, "x");
	// Each of the save's writes refused in turn, the panel's save tried
	// again after every failure: over a thousand saves begun, each
	// replacing files on disk, so this test takes a while.
	std::string out;
	// The same panel is used for every try, so its focus and edited text must survive each failure
	// for the next try to save the same title. The output string lives outside the callback
	// because the checks after the loop read it too.
	const uint64_t writes = save_refusing_each_write(p, questions, out, [&](uint64_t n) {
		SCOPED_TRACE(n);
		EXPECT_EQ(questions.asked, 1) << "the slot has a title: asked first";
		EXPECT_EQ(out.find("Saved game"), std::string::npos);
		EXPECT_EQ(p.get_popup_message(), File_gump::save_failed_text);
		EXPECT_FALSE(p.is_done());
		EXPECT_EQ(p.get_focus_field(), p.get_field(1)) << "the edit stays";
		EXPECT_EQ(file_bytes(slot_path(1)), old);
		EXPECT_EQ(gwin().get_save_name(1), "First");
		// Answers false once a check has failed, so the result tells the loop whether to go on.
		return !HasFailure();
	});
	EXPECT_GT(writes, 40u) << "the try past the last write went through";
	EXPECT_NE(out.find("Saved game #1 successfully."), std::string::npos);
	EXPECT_EQ(gwin().get_save_name(1), "xFirst");
	EXPECT_NE(file_bytes(slot_path(1)), old);
}

TEST_F(File_panel, TheSoundTogglesFlipTheirSettingAndWriteItBack) {
	File_gump p;
	Audio* audio = Audio::get_ptr();
	// Computed once, before a button is touched. Without usable audio the old state counts as off
	// in both rounds, so each round then expects a pushed button and "yes".
	const bool usable = audio != nullptr && audio->is_open() && audio->is_audio_enabled();
	struct Case {
		Sound_button* button;
		const char* key;
		// A pointer to the getter lets one loop check three settings against the audio object.
		bool (Audio::*enabled)() const;
	};
	const Case cases[] = {{p.get_music_button(), "config/audio/midi/enabled", &Audio::is_music_enabled},
	                      {p.get_speech_button(), "config/audio/speech/enabled", &Audio::is_speech_enabled},
	                      {p.get_effects_button(), "config/audio/effects/enabled", &Audio::are_effects_enabled}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.key);
		// With usable audio the second round undoes the first: on becomes "no", then "yes" again,
		// which tests both directions.
		for (int round = 0; round < 2; ++round) {
			const bool was = usable && (audio->*c.enabled)();
			EXPECT_TRUE(c.button->activate(1));
			EXPECT_EQ(c.button->is_pushed(), !was);
			std::string value;
			config->get_string(c.key, value, "");
			EXPECT_EQ(value, !was ? "yes" : "no");
			// Without an audio object there is no live state to ask, so the button and the stored
			// value are all that is checked.
			if (audio != nullptr) {
				EXPECT_EQ((audio->*c.enabled)(), !was);
			}
		}
		EXPECT_FALSE(c.button->activate(3)) << "only the left button";
	}
	EXPECT_FALSE(p.toggle_audio_setting(nullptr));
}
