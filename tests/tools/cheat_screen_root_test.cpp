/*
 * Checks the cheat screen's root menu in a headless window: its header rows, the places and keys
 * of its entries, the time and rate commands, and the toggles' texts. A test either types into a
 * running menu through timed steps, or builds a menu and takes its steps by hand with
 * start_next_input and update. Expected strings come from the same message table the screen reads.
 * The commands work on the global cheat state and the window's clock, so the fixture swaps in a
 * new state for each test and puts the old one back.
 */
#include "shapes/message_table.h"
#include "tests/tools/cheat_screen_support.h"
#include "tools/cheat.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace cheat_screen_test;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;

namespace {
std::string root_text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

class CheatScreenRoot : public Screen_fixture {
protected:
	// The base comes first because use_layer and get_clock both need its window. The global state
	// is then moved aside, so each test starts from default switches with cheats on.
	void SetUp() override {
		Screen_fixture::SetUp();
		use_layer();
		saved_cheat = std::move(cheat);
		cheat = Cheat_state();
		cheat.enabled = true;
		game_clock = gwin->get_clock();
		ASSERT_NE(game_clock, nullptr);
		screen.clock = game_clock;
	}
	void TearDown() override {
		cheat = std::move(saved_cheat);
		Screen_fixture::TearDown();
	}
	// Gives the first entry that answers to the key, or null. The pointer leads into menu.entries,
	// so the menu must outlive it.
	CheatScreen::MenuEntry* entry(CheatScreen::Menu& menu, unsigned key) {
		for (CheatScreen::MenuEntry& e : menu.entries) {
			if (e.matches(key)) {
				return &e;
			}
		}
		return nullptr;
	}
	// Each call builds a new root menu, which reads the cheat state afresh. The step lists end
	// with Escape to close it.
	void run(std::vector<Timed_step> steps) {
		run_timed([this] { screen.menu_loop(screen.RootMenu()); }, std::move(steps));
	}
	// The text is captured by value because the step runs later, from the clock's sleep hook.
	Timed_step keys(uint64_t at, const std::string& typed) {
		return {at, [typed] { push_keys(typed); }};
	}

	Cheat_state saved_cheat;
	Game_clock* game_clock = nullptr;
	Ticks::Manual_clock clock{20000};
};

TEST_F(CheatScreenRoot, TheHeaderShowsTheBuildAndTheTime) {
	CheatScreen::set_build_stamp(CheatScreen::Build_stamp{"0.0.0", "0123456789abcdef", "Jan 01 2026 12:00:00"});
	// The fixture loads only messages 1264 to 1340 and 1504 to 1514; the time row also needs 602.
	test_support::set_engine_messages(601, 602);
	game_clock->set_time(4, 13, 5, 0);
	screen.clear_frame();
	screen.print_header();
	screen.present_frame();
	// The stamp is static and would otherwise stay set for later tests.
	CheatScreen::set_build_stamp(std::nullopt);
	EXPECT_EQ(ink_cells(0, 45), cells_of(root_text(1267), 45));
	EXPECT_EQ(ink_cells(27, 45), cells_of("Orvan Version 0.0.0 Rev: 0123456", 45)) << "seven of the revision";
	EXPECT_EQ(ink_cells(36, 45), cells_of("Compiled Jan 01 2026 12:00:00", 45));
	// 13:05 on day 4 reads as 1:05 followed by message 602, then two blanks and the day.
	EXPECT_EQ(ink_cells(45, 45),
	          cells_of(root_text(1269) + "1:05 " + root_text(602) + "  " + root_text(1270) + "4", 45));
}

TEST_F(CheatScreenRoot, TheElevenEntriesInTheirPlaces) {
	const Command root = screen.RootMenu();
	auto& menu = static_cast<CheatScreen::Menu&>(*root);
	std::vector<std::pair<int, int>> places;
	for (const CheatScreen::MenuEntry& e : menu.entries) {
		// Heights count from the bottom edge: y 180 on the 225-pixel screen gives 45.
		places.emplace_back(e.x, screen_h - e.y);
	}
	// Built in the table's order, pushed to the front: the time rate first.
	const std::vector<std::pair<int, int>> expected = {{160, 45}, {160, 81}, {160, 90}, {160, 99}, {0, 45}, {0, 54},
	                                                   {0, 63},   {0, 72},   {0, 81},   {0, 90},   {0, 99}};
	EXPECT_EQ(places, expected);
	const CheatScreen::MenuEntry& rate = menu.entries.front();
	EXPECT_EQ(rate.first_key, 0x40000050u);
	EXPECT_EQ(rate.second_key, 0x4000004Fu);
	EXPECT_EQ(rate.label, root_text(1514)) << "the whole text";
	// The first letter of message 1505 is the entry's key and the rest its label, unlike the rate
	// entry, which has SDL's Left and Right keys and keeps its whole text.
	CheatScreen::MenuEntry* god = entry(menu, root_text(1505)[0]);
	ASSERT_NE(god, nullptr);
	EXPECT_EQ(god->label, root_text(1505).substr(1));
}

TEST_F(CheatScreenRoot, SetTheDayTheTimeAndTheRateAndToggleGodMode) {
	game_clock->set_time(0, 6, 0, 7);
	game_clock->set_time_rate(1);
	const std::string set_time(1, root_text(1510)[0]);
	const std::string god(1, root_text(1505)[0]);
	// The command asks for day, hour and minute in turn, each closed by Return: 2, 9, 30.
	run({keys(0, set_time + "2\n9\n30\n"), keys(1500, god), keys(1700, "\x1b")});
	// Four presses of Right, each its own entry choice.
	EXPECT_EQ(game_clock->get_day(), 2);
	EXPECT_EQ(game_clock->get_hour(), 9);
	EXPECT_EQ(game_clock->get_minute(), 30);
	EXPECT_EQ(game_clock->get_tick(), 7) << "the tick within the minute stays";
	EXPECT_TRUE(cheat.god_mode);

	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	std::vector<Timed_step> presses;
	// From rate 1, 25 steps of 1 would reach 26 without the limit.
	for (int i = 0; i < 25; ++i) {
		presses.push_back({static_cast<uint64_t>(i) * 200, [] {
			                   push_key(SDLK_RIGHT);
			                   push_key(SDLK_RIGHT, SDL_KMOD_NONE, false);
		                   }});
	}
	presses.push_back(keys(6000, "\x1b"));
	run(presses);
	EXPECT_EQ(game_clock->get_time_rate(), 20) << "Right stops at 20";
	presses.clear();
	// Fifteen steps down from 20 give 5, so no lower limit is touched here.
	for (int i = 0; i < 15; ++i) {
		presses.push_back({static_cast<uint64_t>(i) * 200, [] {
			                   push_key(SDLK_LEFT);
			                   push_key(SDLK_LEFT, SDL_KMOD_NONE, false);
		                   }});
	}
	presses.push_back(keys(4000, "\x1b"));
	run(presses);
	EXPECT_EQ(game_clock->get_time_rate(), 5);
}

TEST_F(CheatScreenRoot, TimeInputsAtTheirLimits) {
	game_clock->set_time(3, 6, 0, 0);
	const std::string set_time(1, root_text(1510)[0]);
	// Hour 24 is refused and asked again; minute 59 and the largest day pass.
	run({keys(0, set_time + "2147483647\n24\n"), keys(300, "z"), keys(500, "23\n60\n"), keys(800, "z"),
	     keys(1000, "59\n"), keys(2500, "\x1b")});
	EXPECT_EQ(game_clock->get_day(), 2147483647);
	EXPECT_EQ(game_clock->get_hour(), 23);
	EXPECT_EQ(game_clock->get_minute(), 59);
	// An empty line leaves the command: the time stays.
	run({keys(0, set_time + "0\n\n"), keys(1500, "\x1b")});
	// The 0 typed for the day is dropped too: nothing is written before all three values are in.
	EXPECT_EQ(game_clock->get_day(), 2147483647);
	run({keys(0, set_time + "0\n0\n0\n"), keys(1500, "\x1b")});
	EXPECT_EQ(game_clock->get_day(), 0);
	EXPECT_EQ(game_clock->get_hour(), 0);
}

TEST_F(CheatScreenRoot, TogglesShowTheStateAtBuildingAndFlipWhateverHappens) {
	// Map editing alone makes the hack mover show as on while hack_mover itself is still false.
	// One flip therefore shows off (1281) and yet sets the flag.
	cheat.map_edit_mode = true;
	cheat.enabled = false;
	const Command root = screen.RootMenu();
	auto& menu = static_cast<CheatScreen::Menu&>(*root);
	ASSERT_TRUE(menu.start_next_input());
	menu.update();
	CheatScreen::MenuEntry* hack = entry(menu, root_text(1508)[0]);
	CheatScreen::MenuEntry* god = entry(menu, root_text(1505)[0]);
	ASSERT_NE(hack, nullptr);
	ASSERT_NE(god, nullptr);
	EXPECT_EQ(hack->display_text, root_text(1508).substr(1) + root_text(1282)) << "on while map editing";
	EXPECT_EQ(god->display_text, root_text(1505).substr(1) + root_text(1281));
	// The entry flips its own text without asking whether the command took effect.
	god->command->activate(god->first_key);
	menu.update();
	EXPECT_EQ(god->display_text, root_text(1505).substr(1) + root_text(1282)) << "shown on";
	EXPECT_FALSE(cheat.god_mode) << "cheats off: nothing changed";

	cheat.enabled = true;
	hack->command->activate(hack->first_key);
	menu.update();
	EXPECT_EQ(hack->display_text, root_text(1508).substr(1) + root_text(1281));
	EXPECT_TRUE(cheat.hack_mover);

	// A second opening reads the state again.
	const Command again = screen.RootMenu();
	auto& second = static_cast<CheatScreen::Menu&>(*again);
	ASSERT_TRUE(second.start_next_input());
	second.update();
	EXPECT_EQ(entry(second, root_text(1505)[0])->display_text, root_text(1505).substr(1) + root_text(1281));
	EXPECT_EQ(entry(second, root_text(1508)[0])->display_text, root_text(1508).substr(1) + root_text(1282));
}

TEST_F(CheatScreenRoot, StateTextsFollowAReloadOfTheMessages) {
	const Command before = screen.RootMenu();
	Message_table::set_message(1282, " ON!");
	const Command after = screen.RootMenu();
	// Set only now, so that the third menu is the one built with god mode on.
	cheat.god_mode = true;
	const Command later = screen.RootMenu();
	auto shown = [&](const Command& root) {
		auto& menu = static_cast<CheatScreen::Menu&>(*root);
		menu.start_next_input();
		menu.update();
		return entry(menu, root_text(1505)[0])->display_text;
	};
	// Puts the engine's text back before any menu is read: the later menu must still show the
	// replaced one it took when built.
	test_support::set_engine_messages(1282, 1282);
	EXPECT_EQ(shown(later), root_text(1505).substr(1) + " ON!");
	const auto* toggle = static_cast<CheatScreen::ToggleCommand*>(
	    entry(static_cast<CheatScreen::Menu&>(*before), root_text(1505)[0])->command.get());
	EXPECT_EQ(std::string(toggle->texts[1]), " On") << "a menu built earlier keeps its texts";
	(void)after;
}
} // namespace
