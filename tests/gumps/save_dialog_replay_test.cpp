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
#include "support/key_events.h"
#include "support/question_answers.h"
#include "support/replay_dialog_test.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
struct Save_dialog_input {
	std::vector<Replay_step> steps;
	size_t next = 0;
	uint64_t start = 0;
	std::vector<std::pair<std::string, Picture>> shots;
	int cycles = 0;
};
Save_dialog_input save_dialog_replay_playing;
Question_answers save_dialog_replay_questions;

// A save that fails, tried again in the one open dialog after each failure,
// as a player would: try n refuses the save's n-th write, from the first to
// the last. Each try, once the dialog has it back, is checked.
struct Failing_tries {
	Newfile_gump* dialog = nullptr;
	uint64_t writes = 0; // the save's writes; 0 once every one was tried
	uint64_t tried = 0;  // the try under way (0: none yet)
	std::unique_ptr<Failing_writes> failing;
	fs::path file;
	std::string kept;                // the old save's bytes
	std::vector<std::string> faults; // what a try got wrong
	uint64_t checked = 0;

	void fault(const std::string& what) { faults.push_back("try " + std::to_string(tried) + ": " + what); }
	void pass(SDL_WindowID window);
};
Failing_tries tries;

void save_dialog_replay_play_due_steps() {
	Save_dialog_input& in = save_dialog_replay_playing;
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
	save_dialog_replay_questions.pass();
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
	if (in.next == in.steps.size()) {
		tries.pass(window);
	}
}

std::string save_dialog_replay_file_bytes(const fs::path& p) {
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Failing_tries::pass(SDL_WindowID window) {
	Game_window* gwin = Game_window::get_instance();
	const auto& open = gwin->get_gump_handler()->get_open_gumps();
	if (writes == 0 || dialog == nullptr || open.empty() || open.back().get() != dialog) {
		return;
	}
	SDL_Event queued;
	if (SDL_PeepEvents(&queued, 1, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0) {
		return;
	}
	if (tried > 0) {
		// The try's Return has been handled, its question answered and
		// its save refused.
		++checked;
		if (!failing->refused()) {
			fault("the write was never made");
		}
		if (save_dialog_replay_questions.asked != 1) {
			fault("asked " + std::to_string(save_dialog_replay_questions.asked) + " times before writing over the save");
		}
		if (dialog->get_popup_message() != Newfile_gump::save_failed_text) {
			fault("shown \"" + dialog->get_popup_message() + "\"");
		}
		if (dialog->is_done()) {
			fault("the dialog closed");
		}
		if (dialog->get_selected() != 0) {
			fault("the slot is no longer chosen");
		}
		if (save_dialog_replay_file_bytes(file) != kept) {
			fault("the old save changed");
		}
		failing.reset();
	}
	if (tried == writes) {
		writes = 0;
		push_key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, window);
		return;
	}
	++tried;
	// Each try's report is its own: the last one's is taken down first.
	dialog->set_popup_message("", 0);
	save_dialog_replay_questions.give({true});
	failing = std::make_unique<Failing_writes>(tried);
	push_key_down(SDLK_RETURN, SDL_SCANCODE_RETURN, window);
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
		save_dialog_replay_questions = Question_answers{};
		hook_passes(save_dialog_replay_play_due_steps);
		// The live game writes no notes file yet; a save needs one.
		std::ofstream(Path_aliases::expand_path("<GAMEDAT>/notebook.xml")) << "<notebook>\n</notebook>\n";
		fs::create_directories(Path_aliases::expand_path("<SAVEGAME>"));
	}
	void TearDown() override { end_dialog_game(); }
	// Opens the dialog and plays the text into it until it ends.
	void run_dialog(Newfile_gump& dialog, const std::string& text) {
		save_dialog_replay_playing = Save_dialog_input{};
		save_dialog_replay_playing.steps = parse_replay(text);
		save_dialog_replay_playing.start = Ticks::now_ms();
		gwin().get_gump_handler()->do_modal_gump(&dialog, 0);
		EXPECT_EQ(save_dialog_replay_playing.next, save_dialog_replay_playing.steps.size()) << "every step was played";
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
	const std::string kept = save_dialog_replay_file_bytes(slot_path(0));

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

	// A save over the slot whose writing fails, at each of its writes in
	// turn, from the first file begun to the save file put in place. This
	// is the long part of the test (a few thousand writes, most of them
	// files replaced on disk), so the tries share one dialog: after each
	// failure the same slot and name are saved again.
	uint64_t writes = 0;
	{
		Failing_writes counting;
		gwin().write_gamedat(false);
		gwin().save_to_slot(0, "Keep");
		writes = counting.writes();
	}
	std::ofstream(slot_path(0), std::ios::binary) << kept;
	ASSERT_GT(writes, 0u);
	{
		Newfile_gump dialog;
		tries = Failing_tries{};
		tries.dialog = &dialog;
		tries.writes = writes;
		tries.file = slot_path(0);
		tries.kept = kept;
		const std::string text = "30 button down left " + std::to_string(row_x) + " " + std::to_string(row_y(2)) +
		                         " 1\n"
		                         "40 button up left " + std::to_string(row_x) + " " + std::to_string(row_y(2)) +
		                         " 1\n"
		                         "60 key down X\n";
		const std::string out = printed_by([&] { run_dialog(dialog, text); });
		tries.dialog = nullptr;
		EXPECT_EQ(tries.tried, writes) << "every write was refused once";
		EXPECT_EQ(tries.checked, writes);
		EXPECT_EQ(tries.writes, 0u) << "the dialog was left with Escape";
		EXPECT_TRUE(tries.faults.empty()) << tries.faults.size() << " tries went wrong, the first: "
		                                  << (tries.faults.empty() ? "" : tries.faults.front());
		EXPECT_EQ(out.find("Saved game"), std::string::npos) << "no try was taken for a save";
		EXPECT_FALSE(dialog.was_restored());
	}
	EXPECT_EQ(save_dialog_replay_file_bytes(slot_path(0)), kept) << "the old save, byte for byte";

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
		ASSERT_EQ(save_dialog_replay_playing.shots.size(), 1u);
		expect_golden(save_dialog_replay_playing.shots.front().second,
		              std::string(Engine_data::source_root) + "/tests/gumps/golden/save_unreadable.png");
		EXPECT_EQ(dialog.get_selected(), 1);
		EXPECT_FALSE(dialog.get_shown_readable());
		EXPECT_EQ(dialog.get_shown_details(), nullptr);
		EXPECT_FALSE(dialog.has_load_button()) << "it cannot be loaded";
		EXPECT_TRUE(dialog.has_delete_button());
	}
}
