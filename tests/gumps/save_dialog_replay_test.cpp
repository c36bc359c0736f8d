// The save dialog played by recorded input on the Black Gate replay game in
// a headless window (the replay text form, played into the dialog's own
// loop as its time comes): "Empty Slot" chosen, a name typed and saved, the
// world changed and the save loaded back; a save over that slot whose
// writing fails is reported with the old file kept; a broken save in the
// list, chosen, shows the unreadable notice (its frame matches the picture
// kept beside the test).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "files/local_time.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gumps/gump_handler.h"
#include "gumps/newfile_gump.h"
#include "imagewin/image_window8.h"
#include "support/archive_fixtures.h"
#include "support/captured_output.h"
#include "support/failing_writes.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/question_answers.h"
#include "support/replay_dialog_test.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
struct Recorded_input {
	std::vector<Replay_step> steps;
	size_t next = 0;
	uint64_t start = 0;
	std::vector<std::pair<std::string, Picture>> shots;
	int cycles = 0;
};
Recorded_input playing;
Question_answers questions;

void play_due_steps() {
	Recorded_input& in = playing;
	Game_window* gwin = Game_window::get_instance();
	if (++in.cycles > 20000) {
		// A dialog that never ends: close it, and the test fails below.
		for (const auto& node : gwin->get_gump_handler()->get_open_gumps()) {
			if (auto* m = dynamic_cast<Modal_gump*>(node.get())) {
				m->set_done(true);
			}
		}
		return;
	}
	questions.pass();
	const SDL_WindowID window = SDL_GetWindowID(gwin->get_win()->get_window());
	while (in.next < in.steps.size() && Ticks::now_ms() - in.start >= in.steps[in.next].time) {
		const Replay_step& step = in.steps[in.next++];
		if (!step.shot.empty()) {
			in.shots.emplace_back(step.shot, composed_frame(*gwin->get_win()));
			continue;
		}
		SDL_Event e = step.event;
		if (e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP) {
			e.key.windowID = window;
		} else if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN || e.type == SDL_EVENT_MOUSE_BUTTON_UP) {
			e.button.windowID = window;
		} else if (e.type == SDL_EVENT_MOUSE_MOTION) {
			e.motion.windowID = window;
		}
		SDL_PushEvent(&e);
	}
}

std::string file_bytes(const fs::path& p) {
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Window pixels (scale 2) of the dialog at (0, 0): row r of the list, and
// the Save and Load buttons.
constexpr int row_x = 100;
int row_y(int r) {
	return 2 * (8 + 13 * r);
}
constexpr int load_x = 2 * 60;
constexpr int button_y = 2 * 192;

class Save_dialog_replay : public Replay_dialog_test {
protected:
	void SetUp() override {
		// Fonts with every letter: the typed names are measured as shown.
		start_dialog_game([](Synthetic_game& game) {
			game.add_text_fonts();
			// The game's own palettes in the replay's distinct colours: a
			// load sets the game's palette up again.
			game.world().folders().write_static("palettes.flx",
			                                    flex_file(std::vector<Bytes>(12, distinct_palette_bytes())));
		});
		questions = Question_answers{};
		hook_passes(play_due_steps);
		// The live game writes no notes file yet; a save needs one.
		std::ofstream(Path_aliases::expand_path("<GAMEDAT>/notebook.xml")) << "<notebook>\n</notebook>\n";
		fs::create_directories(Path_aliases::expand_path("<SAVEGAME>"));
	}
	void TearDown() override { end_dialog_game(); }
	// Opens the dialog and plays the text into it until it ends.
	void run_dialog(Newfile_gump& dialog, const std::string& text) {
		playing = Recorded_input{};
		playing.steps = parse_replay(text);
		playing.start = Ticks::now_ms();
		gwin().get_gump_handler()->do_modal_gump(&dialog, 0);
		EXPECT_EQ(playing.next, playing.steps.size()) << "every step was played";
	}
	fs::path slot_path(int slot) const { return Path_aliases::expand_path(save_slot_file_name(slot)); }
};
} // namespace

TEST_F(Save_dialog_replay, SavedLoadedBackAFailedSaveReportedABrokenOneNoted) {
	const Local_time::Fixed_time fixed(std::tm{0, 7, 14, 5, 2, 126, 0, 0, 0, 0, nullptr});
	Actor* avatar = gwin().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	const Tile_pos start = avatar->get_tile_pos();
	ASSERT_EQ(gwin().get_game_width(), 320);

	// "Empty Slot", a name, Return: saved as slot 0.
	{
		Newfile_gump dialog;
		const std::string text = "30 button down left " + std::to_string(row_x) + " " + std::to_string(row_y(0)) +
		                         " 1\n"
		                         "40 button up left " + std::to_string(row_x) + " " + std::to_string(row_y(0)) +
		                         " 1\n"
		                         "60 key down K lshift\n"
		                         "70 key down E\n"
		                         "80 key down E\n"
		                         "90 key down P\n"
		                         "120 key down Return\n"
		                         "200 key down Escape\n";
		const std::string out = printed_by([&] { run_dialog(dialog, text); });
		EXPECT_NE(out.find("Saved game #0 successfully."), std::string::npos) << out;
		ASSERT_TRUE(fs::exists(slot_path(0)));
		ASSERT_EQ(dialog.get_entry_count(), 1);
		EXPECT_EQ(dialog.get_entries()[0].title, "Keep");
		EXPECT_EQ(dialog.row_text(2), "Keep") << "listed with its name";
		EXPECT_FALSE(dialog.was_restored());
	}
	const std::string kept = file_bytes(slot_path(0));

	// The world changes; the save is loaded back with a click on it and Load.
	avatar->move(start.x + 4, start.y + 2, start.z);
	{
		Newfile_gump dialog;
		const std::string text = "30 button down left " + std::to_string(row_x) + " " + std::to_string(row_y(2)) +
		                         " 1\n"
		                         "40 button up left " + std::to_string(row_x) + " " + std::to_string(row_y(2)) +
		                         " 1\n"
		                         "60 button down left " + std::to_string(load_x) + " " + std::to_string(button_y) +
		                         " 1\n"
		                         "70 button up left " + std::to_string(load_x) + " " + std::to_string(button_y) +
		                         " 1\n";
		run_dialog(dialog, text);
		EXPECT_TRUE(dialog.was_restored());
	}
	ASSERT_NE(gwin().get_main_actor(), nullptr);
	EXPECT_EQ(gwin().get_main_actor()->get_tile_pos().x, start.x) << "the state of the save";
	EXPECT_EQ(gwin().get_main_actor()->get_tile_pos().y, start.y);

	// A save over the slot whose writing fails: at each of its first and
	// last writes (the first file begun, the save file put in place), and at
	// a spread of the writes between (every one of them takes minutes).
	uint64_t writes = 0;
	{
		Failing_writes counting;
		gwin().write_gamedat(false);
		gwin().save_to_slot(0, "Keep");
		writes = counting.writes();
	}
	std::ofstream(slot_path(0), std::ios::binary) << kept;
	ASSERT_GT(writes, 0u);
	std::set<uint64_t> failing_at;
	for (uint64_t n = 1; n <= std::min<uint64_t>(writes, 4); ++n) {
		failing_at.insert(n);
		failing_at.insert(writes + 1 - n);
	}
	for (uint64_t n = 1; n <= writes; n += std::max<uint64_t>(1, writes / 16)) {
		failing_at.insert(n);
	}
	for (const uint64_t n : failing_at) {
		SCOPED_TRACE(n);
		Newfile_gump dialog;
		questions.give({true});
		std::string out;
		{
			Failing_writes failing(n);
			const std::string text = "30 button down left " + std::to_string(row_x) + " " +
			                         std::to_string(row_y(2)) + " 1\n"
			                         "40 button up left " + std::to_string(row_x) + " " + std::to_string(row_y(2)) +
			                         " 1\n"
			                         "60 key down X\n"
			                         "80 key down Return\n"
			                         "400 key down Escape\n";
			out = printed_by([&] { run_dialog(dialog, text); });
		}
		EXPECT_EQ(questions.asked, 1) << "asked before writing over it";
		EXPECT_EQ(out.find("Saved game"), std::string::npos) << out;
		EXPECT_EQ(dialog.get_popup_message(), Newfile_gump::save_failed_text);
		EXPECT_FALSE(dialog.is_done()) << "still open until Escape";
		EXPECT_EQ(file_bytes(slot_path(0)), kept) << "the old save, byte for byte";
	}

	// A broken save in the list: its row chosen shows the notice.
	std::ofstream(slot_path(1), std::ios::binary) << "not a saved game";
	{
		Newfile_gump dialog;
		ASSERT_EQ(dialog.get_entry_count(), 2);
		ASSERT_FALSE(dialog.get_entries()[1].readable);
		const std::string text = "30 button down left " + std::to_string(row_x) + " " + std::to_string(row_y(3)) +
		                         " 1\n"
		                         "40 button up left " + std::to_string(row_x) + " " + std::to_string(row_y(3)) +
		                         " 1\n"
		                         "80 shot save_unreadable\n"
		                         "100 key down Escape\n";
		run_dialog(dialog, text);
		ASSERT_EQ(playing.shots.size(), 1u);
		expect_golden(playing.shots.front().second,
		              std::string(Engine_data::source_root) + "/tests/gumps/golden/save_unreadable.png");
		EXPECT_EQ(dialog.get_selected(), 1);
		EXPECT_FALSE(dialog.get_shown_readable());
		EXPECT_EQ(dialog.get_shown_details(), nullptr);
		EXPECT_FALSE(dialog.has_load_button()) << "it cannot be loaded";
		EXPECT_TRUE(dialog.has_delete_button());
	}
}
