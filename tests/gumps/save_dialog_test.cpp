// The save and load dialog on the Black Gate replay game in a headless
// window: its list is built from a <SAVEGAME> folder of saves the game
// window wrote (and of broken files beside them), its name line edits
// within its bounds, and a save or load that fails keeps the dialog open
// with the files and the game as they were. The yes/no questions are
// answered by a key played into their own loop.
#include "actors/actor.h"
#include "files/local_time.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gumps/gump_handler.h"
#include "gumps/newfile_gump.h"
#include "gumps/yesno_gump.h"
#include "shapes/message_table.h"
#include "support/captured_output.h"
#include "support/failing_writes.h"
#include "support/question_answers.h"
#include "support/replay_dialog_test.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Shared by the hook and the tests: a test gives the coming answers, the hook plays them while a
// question's own loop runs, and the test then reads how many were asked. It lives at namespace
// scope because the hook takes no arguments.
Question_answers save_dialog_questions;
void save_dialog_answer_questions() {
	save_dialog_questions.pass();
}

// std::tm counts years from 1900 and months from 0, so moment(2026, 3, 5, 14, 7) holds year 126
// and month 2. Nothing is checked or normalised, which lets a test build an impossible date on
// purpose. Weekday, day of the year and the daylight flag stay 0.
std::tm moment(int year, int month, int day, int hour, int minute, int second = 0) {
	std::tm t{};
	t.tm_year = year - 1900;
	t.tm_mon = month - 1;
	t.tm_mday = day;
	t.tm_hour = hour;
	t.tm_min = minute;
	t.tm_sec = second;
	return t;
}

// Read in binary so that two saves can be compared byte for byte. A file that cannot be opened
// gives an empty string, so a vanished save also differs from its old bytes.
std::string save_dialog_file_bytes(const fs::path& p) {
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream closes on return, so the bytes are on disk before a
// dialog built next reads them.
void write_bytes(const fs::path& p, const std::string& bytes) {
	std::ofstream out(p, std::ios::binary);
	out << bytes;
}

class Save_dialog : public Replay_dialog_test {
protected:
	void SetUp() override {
		start_dialog_game();
		// The object outlives a single test, so answers and counts left by the one before are
		// dropped before the hook can run.
		save_dialog_questions = Question_answers{};
		hook_passes(save_dialog_answer_questions);
		// The live game writes no notes file yet; a save needs one.
		std::ofstream(Path_aliases::expand_path("<GAMEDAT>/notebook.xml")) << "<notebook>\n</notebook>\n";
		// The words the details text is made of. Only those the tests need are set: a month's name
		// lies at its number after the delete message, so July is at + 7.
		Message_table::set_message(Newfile_gump::file_label_message, "File");
		Message_table::set_message(Newfile_gump::delete_message + 7, "July");
		Message_table::set_message(Newfile_gump::first_day_suffix_message, "st");
		Message_table::set_message(Newfile_gump::first_label_message + 10, "Date");
		Message_table::set_message(Newfile_gump::first_label_message + 11, "Time");
		saves = Path_aliases::expand_path("<SAVEGAME>");
		fs::create_directories(saves);
		// The tests count rows and expect certain free slots, so each starts from an empty folder.
		for (const auto& e : fs::directory_iterator(saves)) {
			fs::remove_all(e.path());
		}
	}
	void TearDown() override {
		// The message table is static and would otherwise carry these words into the next test.
		Message_table::clear();
		end_dialog_game();
	}

	// A save of the running game in the slot, made at that time.
	void save_slot(int slot, const std::string& title, const std::tm& when = moment(2026, 3, 5, 14, 7)) {
		// The clock stands still until this returns, so both steps below see the same moment and
		// the order of the list can be foretold.
		Local_time::Fixed_time fixed(when);
		gwin().write_gamedat(true);
		gwin().save_to_slot(slot, title);
	}
	fs::path slot_path(int slot) const { return Path_aliases::expand_path(save_slot_file_name(slot)); }
	// The slot numbers in the order of the list, to hold the sorting against. A file that belongs
	// to no slot counts as -1.
	static std::vector<int> numbers(const Newfile_gump& d) {
		std::vector<int> out;
		for (const Saved_game_entry& e : d.get_entries()) {
			out.push_back(e.number);
		}
		return out;
	}
	// The first entry in list order with that number; with -1 it finds the first file of no slot.
	// The -100 for none is not a usable index, so a caller that indexes with the result must know
	// the number is there.
	static int index_of(const Newfile_gump& d, int number) {
		for (int i = 0; i < d.get_entry_count(); ++i) {
			if (d.get_entries()[static_cast<size_t>(i)].number == number) {
				return i;
			}
		}
		return -100;
	}

	fs::path saves;
};
} // namespace

TEST_F(Save_dialog, WithoutSavesTheTwoFixedRowsAndSlotZero) {
	Timer_queue& time = *gwin().get_tqueue();
	const int paused = time.get_pause_count();
	{
		// The inner scope matters: the dialog holds the game's time from its constructor to its
		// destructor, and the count is compared again once it is gone.
		Newfile_gump d;
		EXPECT_EQ(time.get_pause_count(), paused + 1) << "game time stands while it is open";
		EXPECT_EQ(d.get_entry_count(), 0);
		EXPECT_EQ(d.get_first_free(), 0);
		EXPECT_EQ(d.row_text(0), "Empty Slot");
		EXPECT_EQ(d.row_text(1), "Quick Save");
		EXPECT_EQ(d.row_text(2), "");
		d.scroll_rows(5);
		// Positions count saves from 0, and the two fixed rows come before them as -2 and -1. So
		// -2 is the top of the list, and save i is found in row i + 2.
		EXPECT_EQ(d.get_list_position(), -2) << "the list cannot scroll";
		d.scroll_pages(1);
		EXPECT_EQ(d.get_list_position(), -2);
		d.paint();
	}
	EXPECT_EQ(time.get_pause_count(), paused);
}

TEST_F(Save_dialog, ANewSaveGoesToTheLowestSlotNoSlotFileHas) {
	struct Case {
		std::vector<int> slots;
		int first_free;
	};
	// A gap in the middle, no gap (the slot after the last), slot 0 itself free, and a two-digit
	// slot far above the gap.
	for (const Case& c : {Case{{0, 1, 3}, 2}, Case{{0, 1, 2}, 3}, Case{{1, 2}, 0}, Case{{0, 2, 12}, 1}}) {
		// The saves of the case before would fill the gaps this one looks for.
		for (const auto& e : fs::directory_iterator(saves)) {
			fs::remove_all(e.path());
		}
		for (int n : c.slots) {
			save_slot(n, "slot " + std::to_string(n));
		}
		Newfile_gump d;
		EXPECT_EQ(d.get_first_free(), c.first_free) << ::testing::PrintToString(c.slots);
	}
}

TEST_F(Save_dialog, FilesOfNoSlotAreListedByNameAndOnlyDeleted) {
	save_slot(0, "zero");
	// The odd files get the bytes of a good save, so it is their names alone that keep them from
	// being loaded.
	const std::string good = save_dialog_file_bytes(slot_path(0));
	// Other digits, text around the number, no digits, a run too long.
	const char* odd[] = {"orvan001bg.sav", "orvan1xbg.sav", "orvanbg.sav", "orvan99999999999bg.sav"};
	for (const char* name : odd) {
		write_bytes(saves / name, good);
	}
	Newfile_gump d;
	// The good save and the four odd ones.
	ASSERT_EQ(d.get_entry_count(), 5);
	EXPECT_EQ(d.get_first_free(), 1) << "orvan001bg.sav is not slot 1's file";
	for (int i = 0; i < d.get_entry_count(); ++i) {
		const Saved_game_entry& e = d.get_entries()[static_cast<size_t>(i)];
		d.select_entry(i);
		if (e.number == 0) {
			EXPECT_TRUE(d.has_load_button());
			EXPECT_TRUE(d.has_save_button());
			continue;
		}
		SCOPED_TRACE(e.file);
		EXPECT_EQ(e.number, -1);
		EXPECT_FALSE(d.has_load_button()) << "never loaded as another slot";
		EXPECT_FALSE(d.has_save_button()) << "never written over as another slot";
		EXPECT_TRUE(d.has_delete_button());
		// No cursor: the name line cannot be edited, as there is no slot to save it to.
		EXPECT_EQ(d.get_cursor(), -1);
		// The title inside the file is "zero" for all of them; the file's name is shown instead,
		// which tells them apart.
		EXPECT_EQ(d.row_text(i + 2), fs::path(e.file).filename().string());
	}
	// Deleting one removes that path and nothing else.
	const int odd_one = index_of(d, -1);
	// Kept as a copy, since deleting takes the entry out of the list.
	const std::string path = d.get_entries()[static_cast<size_t>(odd_one)].file;
	d.select_entry(odd_one);
	save_dialog_questions.give({true});
	const std::string out = printed_by([&] { d.delete_selected(); });
	EXPECT_FALSE(fs::exists(path));
	EXPECT_TRUE(fs::exists(slot_path(0)));
	// The number printed is the entry's index in the list, not a slot, as this file has none.
	EXPECT_NE(out.find("Deleted Save game #" + std::to_string(odd_one) + " (" + path + ") successfully."),
	          std::string::npos)
	    << out;
	EXPECT_EQ(d.get_entry_count(), 4);
	EXPECT_EQ(d.get_selected(), Newfile_gump::no_selection);
}

TEST_F(Save_dialog, TheNewestSaveComesFirstAndUndatedOnesLast) {
	save_slot(0, "oldest", moment(2025, 1, 2, 3, 4));
	save_slot(1, "newest", moment(2026, 7, 1, 9, 0, 30));
	save_slot(2, "middle", moment(2026, 7, 1, 9, 0, 10));
	save_slot(3, "same time, higher slot", moment(2026, 7, 1, 9, 0, 10));
	write_bytes(slot_path(4), "");
	write_bytes(slot_path(5), "truncated");
	Newfile_gump d;
	// Slot 1 is the latest by its seconds (30 against 10). Slots 2 and 3 have the same time, so
	// the lower comes first; slot 0 is a year older. Slots 4 and 5 have no readable date and
	// follow in slot order.
	EXPECT_EQ(numbers(d), (std::vector<int>{1, 2, 3, 0, 4, 5}));
	d.select_entry(0);
	const std::string text = d.details_text();
	EXPECT_NE(text.find("1st July 2026"), std::string::npos) << text;
	EXPECT_NE(text.find("09:00"), std::string::npos) << text;
	EXPECT_NE(text.find("File: orvan01bg.sav"), std::string::npos) << text;
}

TEST_F(Save_dialog, BrokenFilesAreListedUnreadableWithoutACrash) {
	save_slot(0, "good");
	const std::string good = save_dialog_file_bytes(slot_path(0));
	write_bytes(slot_path(1), good.substr(0, 100));           // truncated
	write_bytes(slot_path(2), "");                             // empty
	fs::create_directory(slot_path(3));                        // a directory
	write_bytes(slot_path(4), std::string(300, '\xff'));       // noise
	// A save whose information no save of ours could hold: month 13.
	{
		// Month, day, hour and minute are all out of range: the month is stored as 12, where 11 is
		// December. The save is still written, and it is the listing that has to turn it down.
		Local_time::Fixed_time fixed(moment(2026, 13, 40, 30, 70));
		gwin().write_gamedat(true);
		gwin().save_to_slot(5, "bad information");
	}
	Newfile_gump d;
	ASSERT_EQ(d.get_entry_count(), 6);
	// A broken file still takes its slot, and so does the directory in slot 3; otherwise a new
	// save would be sent there.
	EXPECT_EQ(d.get_first_free(), 6);
	for (int i = 0; i < d.get_entry_count(); ++i) {
		const Saved_game_entry& e = d.get_entries()[static_cast<size_t>(i)];
		SCOPED_TRACE(e.file);
		d.select_entry(i);
		// Painted for every entry, so that drawing the notice is tried with each kind of damage
		// too.
		d.paint();
		if (e.number == 0) {
			EXPECT_TRUE(e.readable);
			EXPECT_TRUE(d.has_load_button());
			continue;
		}
		EXPECT_FALSE(e.readable);
		EXPECT_EQ(d.get_shown_details(), nullptr);
		EXPECT_FALSE(d.get_shown_readable()) << "the unreadable notice";
		EXPECT_FALSE(d.has_load_button());
		EXPECT_TRUE(d.has_save_button()) << "it can be written over";
		EXPECT_TRUE(d.has_delete_button());
		// Called although no Load button is shown: the call itself must refuse, not just the
		// missing button.
		d.restore_selected();
		EXPECT_FALSE(d.was_restored());
	}
	EXPECT_EQ(d.get_entries()[0].number, 0) << "the dated save first";
}

TEST_F(Save_dialog, TheKeyboardNamesANewSaveByTheTimeTheMouseLeavesItEmpty) {
	Local_time::Fixed_time fixed(moment(2026, 3, 5, 14, 7));
	// The suggested name is made from the current time, so the clock is fixed to know it
	// beforehand.
	Newfile_gump d;
	EXPECT_TRUE(d.key_down(SDLK_DOWN, 0));
	EXPECT_EQ(d.get_selected(), Newfile_gump::new_save);
	EXPECT_STREQ(d.get_name(), "Mar 05 14:07");
	// The cursor stands behind the last of the 12 characters, ready for typing to go on.
	EXPECT_EQ(d.get_cursor(), 12);
	EXPECT_TRUE(d.has_save_button());
	EXPECT_FALSE(d.has_load_button());

	Newfile_gump m;
	// Choosing the row directly, as a click does, suggests no name, so Save appears only after a
	// letter is typed.
	m.select_entry(Newfile_gump::new_save);
	EXPECT_STREQ(m.get_name(), "");
	EXPECT_FALSE(m.has_save_button());
	EXPECT_TRUE(m.key_down(SDLK_A, 'a'));
	EXPECT_STREQ(m.get_name(), "a");
	EXPECT_TRUE(m.has_save_button());
	EXPECT_TRUE(m.key_down(SDLK_BACKSPACE, 8));
	EXPECT_FALSE(m.has_save_button()) << "an empty name cannot be saved";
}

TEST_F(Save_dialog, TheNameStaysWithinItsBuffer) {
	Newfile_gump d;
	d.select_entry(Newfile_gump::new_save);
	// More than the name can hold, so the last ones have to be refused.
	for (int i = 0; i < 120; ++i) {
		d.insert_char('i');
	}
	EXPECT_LE(std::strlen(d.get_name()), 79u);
	// Everything was typed at the end, so the cursor must equal the length; a refused character
	// must not move it.
	EXPECT_EQ(static_cast<int>(std::strlen(d.get_name())), d.get_cursor());
	// In the middle, too.
	d.shift_cursor(-40);
	const std::string before = d.get_name();
	// The character may be taken or refused here; what must not happen is that it is taken and the
	// name grows past 79.
	EXPECT_FALSE(d.insert_char('x') && std::strlen(d.get_name()) > 79);
	EXPECT_LE(std::strlen(d.get_name()), 79u);
	(void)before;
	// A whole replacement: 78 characters are taken, 79 are not.
	d.text_input(std::string(78, 'w').c_str());
	EXPECT_EQ(std::string(d.get_name()), std::string(78, 'w'));
	d.text_input(std::string(79, 'v').c_str());
	// The letters differ so that a partly copied name would show: the one too long is refused
	// whole and the old name stays.
	EXPECT_EQ(std::string(d.get_name()), std::string(78, 'w'));
	// The quick save is not edited.
	d.select_entry(Newfile_gump::quick_save);
	EXPECT_EQ(d.get_cursor(), -1);
	EXPECT_FALSE(d.insert_char('q'));
	d.text_input("other");
	EXPECT_STREQ(d.get_name(), "Quick Save");
	EXPECT_TRUE(d.has_load_button());
	EXPECT_FALSE(d.has_delete_button());
}

TEST_F(Save_dialog, SavedUnderATypedNameAndLoadedBack) {
	Actor* avatar = gwin().get_main_actor();
	ASSERT_NE(avatar, nullptr);
	const Tile_pos start = avatar->get_tile_pos();
	{
		Newfile_gump d;
		d.select_entry(Newfile_gump::new_save);
		// For plain characters SDL's key codes are the character codes, so one value serves as
		// both key and text.
		for (char c : std::string("Before the walk")) {
			d.key_down(c, c);
		}
		const std::string out = printed_by([&] { d.save_selected(); });
		EXPECT_NE(out.find("Saved game #0 successfully."), std::string::npos) << out;
		EXPECT_EQ(save_dialog_questions.asked, 0) << "a new save asks nothing";
		ASSERT_TRUE(fs::exists(slot_path(0)));
		ASSERT_EQ(d.get_entry_count(), 1);
		EXPECT_EQ(d.get_entries()[0].title, "Before the walk");
		EXPECT_EQ(d.row_text(2), "Before the walk");
		EXPECT_EQ(d.get_first_free(), 1);
		// A save leaves the dialog open, while a load, further down, closes it.
		EXPECT_FALSE(d.is_done());
	}
	// Moved after saving, so that finding the avatar at the start again can only come from the
	// load.
	avatar->move(start.x + 5, start.y + 3, start.z);
	{
		Newfile_gump d;
		d.select_entry(0);
		ASSERT_TRUE(d.has_load_button());
		d.restore_selected();
		EXPECT_TRUE(d.was_restored());
		EXPECT_TRUE(d.is_done());
	}
	// Fetched again, because the load sets the game up anew and the old pointer must not be relied
	// on after it.
	Actor* back = gwin().get_main_actor();
	ASSERT_NE(back, nullptr);
	const Tile_pos t = back->get_tile_pos();
	EXPECT_EQ(t.x, start.x);
	EXPECT_EQ(t.y, start.y);
}

TEST_F(Save_dialog, ReturnSavesOnlyWhenSaveIsTheOnlyCommand) {
	save_slot(0, "zero");
	const std::string old = save_dialog_file_bytes(slot_path(0));
	Newfile_gump d;
	d.select_entry(0);
	ASSERT_TRUE(d.has_load_button());
	EXPECT_TRUE(d.key_down(SDLK_RETURN, 13));
	EXPECT_EQ(save_dialog_questions.asked, 0) << "with Load shown Return only shows the current game";
	EXPECT_EQ(save_dialog_file_bytes(slot_path(0)), old);
	// Typing takes Load away: Return now saves over the slot, after asking.
	d.key_down(SDLK_X, 'x');
	EXPECT_FALSE(d.has_load_button());
	save_dialog_questions.give({true});
	const std::string out = printed_by([&] { EXPECT_TRUE(d.key_down(SDLK_RETURN, 13)); });
	EXPECT_EQ(save_dialog_questions.asked, 1);
	EXPECT_NE(out.find("Saved game #0 successfully."), std::string::npos) << out;
	// Choosing a save puts the cursor behind its title, so the x is added to "zero" and does not
	// replace it.
	EXPECT_EQ(d.get_entries()[0].title, "zerox");
}

TEST_F(Save_dialog, TheQuickSaveAsksAndOnlyWritesGamedat) {
	Newfile_gump d;
	d.select_entry(Newfile_gump::quick_save);
	save_dialog_questions.give({false});
	d.save_selected();
	EXPECT_EQ(save_dialog_questions.asked, 1);
	EXPECT_EQ(d.get_selected(), Newfile_gump::quick_save) << "no: nothing changes";
	save_dialog_questions.give({true});
	const std::string out = printed_by([&] { d.save_selected(); });
	// One again, not two: giving new answers also starts the count afresh.
	EXPECT_EQ(save_dialog_questions.asked, 1);
	// The quick save has no slot and is reported as number -1.
	EXPECT_NE(out.find("Saved game #-1 successfully."), std::string::npos) << out;
	EXPECT_TRUE(fs::is_empty(saves)) << "no save file is written";
}

TEST_F(Save_dialog, AFailedWriteKeepsTheOldSaveAndTheDialogOpen) {
	save_slot(0, "kept");
	const std::string old = save_dialog_file_bytes(slot_path(0));
	Newfile_gump d;
	d.select_entry(0);
	// Typing takes Load away and changes the title to "keptz", so the save that goes through at
	// last cannot equal the old bytes.
	d.key_down(SDLK_Z, 'z');
	// Each of the save's writes refused in turn, the dialog's save tried
	// again after every failure: over a thousand saves begun, each
	// replacing files on disk, so this test takes a while.
	std::string out;
	// The n-th try has its n-th write refused and then runs these checks; out holds what the
	// dialog printed. After the last write there is nothing left to refuse, so that try succeeds
	// and is checked below.
	const uint64_t writes = save_refusing_each_write(d, save_dialog_questions, out, [&](uint64_t n) {
		SCOPED_TRACE(n);
		EXPECT_EQ(save_dialog_questions.asked, 1) << "asked before writing over it";
		EXPECT_EQ(out.find("Saved game"), std::string::npos) << out;
		EXPECT_EQ(d.get_popup_message(), Newfile_gump::save_failed_text);
		EXPECT_FALSE(d.is_done());
		EXPECT_EQ(d.get_selected(), 0) << "the dialog stays as it was";
		EXPECT_EQ(save_dialog_file_bytes(slot_path(0)), old) << "the old save, byte for byte";
		// Stops at the first failed check, so that one fault is not reported again for every write
		// that follows.
		return !HasFailure();
	});
	// Just a low bound, as the number of writes depends on the files the game keeps.
	EXPECT_GT(writes, 3u) << "the try past the last write went through";
	EXPECT_NE(out.find("Saved game #0 successfully."), std::string::npos) << out;
	EXPECT_NE(save_dialog_file_bytes(slot_path(0)), old);
}

TEST_F(Save_dialog, ALoadThatFailsLeavesTheGameAsItWas) {
	save_slot(0, "zero");
	Actor* avatar = gwin().get_main_actor();
	const Tile_pos start = avatar->get_tile_pos();
	Newfile_gump d;
	d.select_entry(0);
	ASSERT_TRUE(d.has_load_button());
	// The file breaks between listing and loading.
	write_bytes(slot_path(0), "broken");
	// Moved away from the saved place, so that a load which got halfway would be seen in the
	// position.
	avatar->move(start.x + 2, start.y, start.z);
	d.restore_selected();
	EXPECT_FALSE(d.was_restored());
	EXPECT_FALSE(d.is_done());
	EXPECT_EQ(d.get_popup_message(), Newfile_gump::load_failed_text);
	// The same object as before: the failure must come before the running game's actors are
	// replaced.
	EXPECT_EQ(gwin().get_main_actor(), avatar) << "the running game stays";
	EXPECT_EQ(avatar->get_tile_pos().x, start.x + 2);
}

TEST_F(Save_dialog, TheThumbDragsOnlyALongList) {
	// Twelve saves and the two fixed rows make 14, just what one page shows, so this is the
	// longest list that cannot scroll.
	for (int n = 0; n < 12; ++n) {
		save_slot(n, "slot " + std::to_string(n));
	}
	{
		Newfile_gump d;
		const int x = d.get_x() + 215;
		const int y = d.get_y() + 28 + 0 + 30;
		// The thumb of a list of 12 lies at 28 + 0 * 122 / 1 = 28.
		EXPECT_TRUE(d.mouse_down(x, d.get_y() + 30, 1));
		EXPECT_TRUE(d.mouse_drag(x, y + 40));
		EXPECT_EQ(d.get_list_position(), -2) << "12 saves: nothing to drag";
		d.mouse_up(x, y + 40, 1);
	}
	// Added to the twelve already there, for 30 saves in all.
	for (int n = 12; n < 30; ++n) {
		save_slot(n, "slot " + std::to_string(n));
	}
	Newfile_gump d;
	ASSERT_EQ(d.get_entry_count(), 30);
	const int x = d.get_x() + 215;
	// The thumb at the top: 28 + 0 * 122 / 18 = 28; pressed within it.
	EXPECT_TRUE(d.mouse_down(x, d.get_y() + 30, 1));
	EXPECT_TRUE(d.mouse_drag(x, d.get_y() + 28 + 64));
	// ((64 - 3) * 18 / 61 + 1) / 2 - 2 = (18 + 1) / 2 - 2 = 7
	EXPECT_EQ(d.get_list_position(), 7);
	EXPECT_TRUE(d.mouse_drag(x, d.get_y() + 28 + 500));
	// The top can be at -2 to 16, which is 18 steps; from 16 a page of 14 rows ends with the last
	// save, 29.
	EXPECT_EQ(d.get_list_position(), 16) << "clamped to the last page";
	d.mouse_up(x, d.get_y() + 100, 1);
	// Below the thumb a press pages down, above it up.
	d.scroll_rows(-100);
	// Back at the top, stopped there although 100 rows were asked for, so the thumb is at its
	// highest for the next press.
	EXPECT_EQ(d.get_list_position(), -2);
	EXPECT_TRUE(d.mouse_down(x, d.get_y() + 150, 1));
	// One page is 14 rows: -2 + 14 = 12.
	EXPECT_EQ(d.get_list_position(), 12);
}
