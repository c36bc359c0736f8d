// The advanced settings dialog on the Black Gate replay game: Apply asks
// about each row's conflict, one "no" writes nothing, else the rows, the
// file and the caller's function; wide titles and rows widen the dialog.
#include "conf/config_store.h"
#include "gumps/advancedoptions_gump.h"
#include "gumps/configsetting_widget.h"
#include "gumps/scrollable_widget.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "support/input_replay.h"
#include "support/question_answers.h"
#include "support/replay_dialog_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Applies the dialog and compares the configuration file and a call counter before and after. Its
// questions are answered from this shared object, which SetUp hooks into the engine's passes, as
// they come up while apply is still running. A test hands over its answers just before apply and
// reads the number of questions afterwards.
Question_answers advanced_questions;

// A setting of two entries that may not hold the same choice.
Driver_config_setting unique_pair(const std::string& label, const std::string& key) {
	Driver_config_setting s;
	s.label = label;
	s.config_key = key;
	// One entry beyond the first makes two values, kept under the key itself and under the key
	// with 0 appended, such as first and first0.
	s.extra_entries = 1;
	s.unique = true;
	s.choices = {{"Alpha", "alpha", ""}, {"Beta", "beta", ""}};
	return s;
}

class Advanced_options : public Replay_dialog_test {
protected:
	void SetUp() override {
		start_dialog_game();
		set_engine_messages(401, 541);
		hook_passes([] { advanced_questions.pass(); });
	}
	void TearDown() override {
		// The hook goes before the messages and the game, so that no pass runs during the
		// clean-up.
		controller_tick_hook = nullptr;
		Message_table::clear();
		end_dialog_game();
	}
	fs::path cfg() const { return replay.game->config_path(); }
	Config_store& store() { return replay.game->configuration(); }
};

TEST_F(Advanced_options, AnEmptyListStillWritesAndCallsBack) {
	// The value is only pending in the store; it reaches the file through the write that Apply
	// does even without rows.
	store().set_string("config/test/pending", "kept", false);
	int called = 0;
	AdvancedOptions_gump dialog({}, "Title", "", [&called] { ++called; });
	EXPECT_TRUE(dialog.get_rows().empty());
	dialog.get_apply_button()->activate(1);
	EXPECT_EQ(called, 1);
	EXPECT_NE(read_text(cfg()).find("kept"), std::string::npos);
	// Apply leaves the dialog open.
	EXPECT_FALSE(dialog.is_done());
}

TEST_F(Advanced_options, OneNoAmongTheWarningsWritesNothing) {
	// Both entries of each row get the same choice, so each of the two rows has a conflict to ask
	// about.
	for (const char* key : {"config/test/first", "config/test/first0", "config/test/second", "config/test/second0"}) {
		store().set_string(key, "alpha", false);
	}
	ASSERT_TRUE(store().write_back());
	int called = 0;
	AdvancedOptions_gump dialog({unique_pair("First", "config/test/first"), unique_pair("Second", "config/test/second")},
	                            "Title", "", [&called] { ++called; });
	ASSERT_EQ(dialog.get_rows().size(), 2u);
	ASSERT_FALSE(dialog.get_rows()[0]->check_conflicts().empty());
	// Something the rows would write, had they been asked to.
	store().set_string("config/test/unwritten", "x", false);
	const std::string before = read_text(cfg());
	// The yes comes first, so a dialog that wrote each row right after its own answer would be
	// caught by the file comparison.
	advanced_questions.give({true, false});
	dialog.apply();
	EXPECT_EQ(advanced_questions.asked, 2);
	EXPECT_EQ(called, 0);
	EXPECT_EQ(read_text(cfg()), before);
	advanced_questions.give({true, true});
	dialog.apply();
	// Again 2 and not 4, because give starts the count afresh.
	EXPECT_EQ(advanced_questions.asked, 2);
	EXPECT_EQ(called, 1);
	EXPECT_NE(read_text(cfg()).find("unwritten"), std::string::npos);
}

TEST_F(Advanced_options, AWideTitleAndAWideRowWidenTheDialog) {
	const std::string title(80, 'a');
	AdvancedOptions_gump wide_title({}, title, "", nullptr);
	EXPECT_GE(wide_title.get_background_rect().w, wide_title.get_font()->text_width(title.c_str()) + 12);
	EXPECT_GT(wide_title.get_background_rect().w, 204);

	Driver_config_setting narrow = unique_pair("A", "config/test/a");
	narrow.extra_entries = 0;
	Driver_config_setting wide = unique_pair(std::string(60, 'w'), "config/test/w");
	// Three extra entries make four values, so index 3 below is the last one, while the narrow row
	// has index 0 alone.
	wide.extra_entries = 3;
	AdvancedOptions_gump dialog({narrow, wide}, "Title", "", nullptr);
	const auto& rows = dialog.get_rows();
	ASSERT_EQ(rows.size(), 2u);
	// The border takes room on both sides of the pane, so it is subtracted twice.
	const int pane_inner = dialog.get_pane()->get_width() - 2 * dialog.get_pane()->get_border();
	EXPECT_GE(pane_inner, rows[1]->get_rect().w);
	// The values of both rows end at the same x.
	const Gump_widget::Rect a = rows[0]->value_widget(0)->get_rect();
	const Gump_widget::Rect w = rows[1]->value_widget(3)->get_rect();
	EXPECT_EQ(a.x + a.w, w.x + w.w);
}
} // namespace
