/*
 * Key presses on a set timetable drive the cheat screen's command loop, and the tests check which
 * hooks ran and what the prompt row showed. The fixture builds a root menu whose commands append a
 * word to a shared log when they are activated or cancelled. A test lists timed steps, some
 * pushing keys and some sampling the screen, and hands them over together with the loop. Escape at
 * the root makes the loop return, so a script has to end with enough Escapes to get back there.
 * Log and samples are compared after that.
 */
#include "shapes/message_table.h"
#include "tests/tools/cheat_screen_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cheat_screen_test;
using Choice = CheatScreen::Choice;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Integer = CheatScreen::InputHandlers::Integer;

namespace {
std::string loop_text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

class CheatScreenLoop : public Screen_fixture {
protected:
	void SetUp() override {
		Screen_fixture::SetUp();
		use_layer();
		auto pair = std::make_shared<CheatScreen::MenuCommand>();
		first = std::make_shared<Integer>(false, 0, 50, false, "first");
		second = std::make_shared<Integer>(false, 0, 50, false, "second");
		pair->inputs = {first, second};
		pair->activate_hook = [this](CheatScreen::MenuCommand*, unsigned) -> Command {
			done.push_back(std::to_string(first->value) + "," + std::to_string(second->value));
			// The flag is cleared before the throw, so one activation fails and the retry goes
			// through. The values are logged first, which leaves a trace of the failed attempt
			// too.
			if (fail_next) {
				fail_next = false;
				throw CheatScreen::MenuCommandException{"try again", false};
			}
			return nullptr;
		};
		pair->cancel_hook = [this](CheatScreen::MenuCommand*) { done.push_back("cancelled"); };
		auto boom = std::make_shared<CheatScreen::MenuCommand>();
		boom->activate_hook = [this](CheatScreen::MenuCommand*, unsigned) -> Command {
			done.push_back("boom");
			throw CheatScreen::MenuCommandException{"boom", false};
		};
		auto broken = std::make_shared<CheatScreen::MenuCommand>();
		broken->activate_hook = [this](CheatScreen::MenuCommand*, unsigned) -> Command {
			done.push_back("broken");
			throw std::runtime_error("no schedule.dat");
		};
		// The submenu has no entries: it is there to show Escape stepping from one menu back to
		// another. The list must be a named variable because the menu's constructor empties it.
		std::forward_list<CheatScreen::MenuEntry> none;
		auto sub = std::make_shared<CheatScreen::Menu>(none);
		sub->cancel_hook = [this](CheatScreen::MenuCommand*) { done.push_back("left sub"); };
		auto counted = std::make_shared<CheatScreen::MenuCommand>();
		counted->activate_hook = [this](CheatScreen::MenuCommand*, unsigned) -> Command {
			done.push_back("k");
			return nullptr;
		};
		std::forward_list<CheatScreen::MenuEntry> list;
		list.emplace_front(Choice(0, 0, 'c', "pair"), pair);
		list.emplace_front(Choice(0, 9, 'b', "boom"), boom);
		list.emplace_front(Choice(0, 18, 'f', "broken"), broken);
		list.emplace_front(Choice(0, 27, 'm', "sub"), sub);
		list.emplace_front(Choice(0, 36, 'k', "counted"), counted);
		root = std::make_shared<CheatScreen::Menu>(list);
		root->cancel_hook = [this](CheatScreen::MenuCommand*) { done.push_back("left root"); };
	}
	std::string prompt_row() const { return ink_cells(screen_h - 9, 45); }
	Timed_step keys(uint64_t at, const std::string& typed) {
		// The text is captured by value, since the step runs long after the caller's temporary
		// string is gone.
		return {at, [typed] { push_keys(typed); }};
	}
	Timed_step look(uint64_t at) {
		return {at, [this] { seen.push_back(prompt_row()); }};
	}
	void run(std::vector<Timed_step> steps) {
		run_timed([this] { screen.menu_loop(root); }, std::move(steps));
	}

	std::shared_ptr<Integer> first;
	std::shared_ptr<Integer> second;
	Command root;
	bool fail_next = false;
	std::vector<std::string> done;
	std::vector<std::string> seen;
	Ticks::Manual_clock clock{10000};
};

TEST_F(CheatScreenLoop, InputsThenActivationThenBackToTheMenu) {
	// c asks for two numbers: 5 and 7 are logged as "5,7" and the menu is back for the next c. The
	// last Escape leaves the root.
	run({keys(0, "c5\n7\nc1\n2\n\x1b")});
	EXPECT_EQ(done, (std::vector<std::string>{"5,7", "1,2", "left root"}));
}

TEST_F(CheatScreenLoop, AFailedActivationAsksTheLastInputAgain) {
	fail_next = true;
	// The activation with 5 and 7 fails, z at 300 takes the message away, and 8 goes to the second
	// input alone. The first keeps its 5, hence "5,8".
	run({keys(0, "c5\n7\n"), look(200), keys(300, "z"), keys(500, "8\n\x1b")});
	EXPECT_EQ(done, (std::vector<std::string>{"5,7", "5,8", "left root"}));
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0], cells_of("try again " + loop_text(1283), 45));
}

TEST_F(CheatScreenLoop, AFailedInputIsAskedAgain) {
	// 99 is above the input's maximum of 50, so nothing is activated. After z removes the message,
	// 3 answers the same first input again.
	run({keys(0, "c99\n"), keys(300, "z"), keys(500, "3\n4\n\x1b")});
	EXPECT_EQ(done, (std::vector<std::string>{"3,4", "left root"}));
}

TEST_F(CheatScreenLoop, ACommandWithoutInputsFailsBackToItsMenu) {
	// By 1500 the message from time 0 has run out, so that k is counted. The one from 1700 is
	// still up at 2000 and swallows its k.
	run({keys(0, "b"), look(200), keys(1500, "k"), keys(1700, "f"), look(1900), keys(2000, "k"), keys(2200, "k\x1b")});
	// The k at 2000 dismisses the second message and is not passed on.
	EXPECT_EQ(done, (std::vector<std::string>{"boom", "k", "broken", "k", "left root"}));
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0], cells_of("boom " + loop_text(1283), 45));
	EXPECT_EQ(seen[1], cells_of("no schedule.dat " + loop_text(1283), 45)) << "a file error is a message too";
}

TEST_F(CheatScreenLoop, MessagesLastASecondOrUntilAKey) {
	// The q at 0 raises a message that is there at 300 and 900 and gone at 1200, so k at 1300
	// counts. The q at 1500 raises another, which costs the k at 1700; k at 1900 counts again.
	run({keys(0, "q"), look(300), look(900), look(1200), keys(1300, "k"), keys(1500, "q"), keys(1700, "k"),
	     keys(1900, "k\x1b")});
	const std::string menu_prompt = cells_of(loop_text(1297), 45);
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(seen[0], cells_of(loop_text(1301) + " " + loop_text(1283), 45)) << "a key of no entry";
	EXPECT_EQ(seen[1], seen[0]);
	EXPECT_EQ(seen[2], menu_prompt) << "gone after a second";
	EXPECT_EQ(done, (std::vector<std::string>{"k", "k", "left root"})) << "the key that dismisses is swallowed";
}

TEST_F(CheatScreenLoop, EscapeStepsBack) {
	// Escape while asking: the command is given up with a message; Escape
	// during the message removes only the message; Escape in a submenu goes
	// back to the root; at the root it leaves.
	run({keys(0, "c5"), keys(100, "\x1b"), look(300), keys(400, "\x1b"), look(600), keys(700, "m"), keys(900, "\x1b"),
	     keys(1100, "k"), keys(1300, "\x1b")});
	EXPECT_EQ(done, (std::vector<std::string>{"cancelled", "left sub", "k", "left root"}));
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0], cells_of(loop_text(1302) + " " + loop_text(1283), 45));
	EXPECT_EQ(seen[1], cells_of(loop_text(1297), 45));
}

TEST_F(CheatScreenLoop, TheEscChoiceSaysBackOverAMenuAndCancelInACommand) {
	const int esc_row = screen_h - 27;
	std::vector<std::string> rows;
	const auto esc_look = [&](uint64_t at) {
		// Of the 45 cells the first 20 are cut off, leaving the 25 that the expected texts are
		// built for.
		return Timed_step{at, [&] { rows.push_back(ink_cells(esc_row, 45).substr(20)); }};
	};
	// The samples fall in three states: the menu waiting at 100, a number being asked at 400, and
	// the message after Escape at 700.
	run({esc_look(100), keys(200, "c"), esc_look(400), keys(500, "\x1b"), esc_look(700), keys(800, "\x1b"),
	     keys(1000, "\x1b")});
	ASSERT_EQ(rows.size(), 3u);
	const std::string back = cells_of("[" + loop_text(1292) + "]" + loop_text(1266), 25);
	const std::string cancel = cells_of("[" + loop_text(1292) + "]" + loop_text(1307), 25);
	EXPECT_EQ(rows[0], back);
	EXPECT_EQ(rows[1], cancel);
	EXPECT_EQ(rows[2], back) << "the message over the menu";
}

TEST_F(CheatScreenLoop, APressedKeyIsLitForHalfASecond) {
	// 'c' asks a number; the typed digit stays lit for 500 ms.
	std::vector<uint8_t> lit;
	for (int i = 0; i < 256; ++i) {
		// With one value in the whole table, a pixel drawn through it comes out as 200 whatever
		// colour lay beneath.
		screen.press_table[i] = 200;
	}
	const auto look_key = [&](uint64_t at) { return Timed_step{at, [&] { lit.push_back(pixel(8, 0)); }}; };
	// The looks at 200 and 700 lie on either side of the 500 ms limit. Three Escapes then give up
	// the command, remove its message and leave the root.
	run({keys(0, "c"), look_key(200), look_key(700), keys(800, "\x1b\x1b\x1b")});
	ASSERT_EQ(lit.size(), 2u);
	EXPECT_EQ(lit[0], 200) << "the pressed entry's key box";
	EXPECT_NE(lit[1], 200);
}

TEST_F(CheatScreenLoop, NothingIsLeftOfAScreenAfterItsLoop) {
	std::weak_ptr<CheatScreen::MenuCommand> watched = root;
	std::weak_ptr<Integer> input = first;
	run({keys(0, "c5\n\x1b\x1b\x1b")});
	// The fixture's own references have to go first, or the weak pointers could not expire
	// whatever the loop had released.
	root.reset();
	first.reset();
	second.reset();
	EXPECT_TRUE(watched.expired());
	EXPECT_TRUE(input.expired());
}
} // namespace
