/*
 * Menus and commands are tested here without the command loop: the tests themselves make the calls
 * in the order a loop needs. A list of choices paired with commands goes into a menu, which
 * empties the list and tells the commands their owner and entry. Starting an input puts a command
 * into its asking state, and a menu's update writes the entries' state texts while it is in that
 * state. Activating a menu with a key answers with the chosen command or throws the refusal as an
 * exception, which a helper turns into plain text for comparing.
 */
#include "tools/cheat_screen_input.h"

#include "shapes/message_table.h"
#include "support/input_replay.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Choice = CheatScreen::Choice;
using Command = std::shared_ptr<CheatScreen::MenuCommand>;
using Entries = std::forward_list<CheatScreen::MenuEntry>;

namespace {
class CheatScreenMenu : public testing::Test {
protected:
	// The prompt (1297) and the refusal (1301) that the tests compare with lie in this range of
	// messages.
	void SetUp() override { test_support::set_engine_messages(1264, 1340); }
};

std::string thrown_text(const std::function<void()>& f) {
	try {
		f();
	} catch (const CheatScreen::MenuCommandException& e) {
		// The mark is added so that a comparison with the bare message also checks that the
		// exception does not cancel the command.
		return e.text + (e.cancel_command ? " (cancel)" : "");
	}
	return "(nothing)";
}

TEST_F(CheatScreenMenu, KeysPickEntriesInWalkOrder) {
	const Command first = std::make_shared<CheatScreen::MenuCommand>();
	const Command second = std::make_shared<CheatScreen::MenuCommand>();
	const Command third = std::make_shared<CheatScreen::MenuCommand>();
	const Command arrows = std::make_shared<CheatScreen::MenuCommand>();
	Entries list;
	list.emplace_front(Choice(0, 0, 'a', "first"), first);
	list.emplace_front(Choice(0, 9, 'b', "second"), second);
	list.emplace_front(Choice(0, 18, 'a', "third, same key"), third);
	Choice off_first(0, 27, 'x', "two keys", 'y');
	// With its first key off, the entry must refuse x and still answer to y.
	off_first.first_disabled = true;
	list.emplace_front(off_first, arrows);
	// A row of text has key 0 and no command.
	list.emplace_front(Choice(0, 36, 0, "a text"), nullptr);
	const auto menu = std::make_shared<CheatScreen::Menu>(list);
	EXPECT_TRUE(list.empty()) << "the menu took the list";

	// These are pointers to the menu's own entries, so they are valid as long as the menu is.
	std::vector<Choice*> shown;
	menu->collect_commands(shown);
	ASSERT_EQ(shown.size(), 5u);
	EXPECT_EQ(shown[0]->label, "a text");
	EXPECT_EQ(shown[4]->label, "first") << "pushed first, walked last";
	EXPECT_EQ(first->owner, menu.get());
	EXPECT_EQ(first->entry, shown[4]);
	EXPECT_EQ(first->owner_menu(), menu);

	struct Case {
		unsigned key;
		Command answer;
		std::string thrown;
	};
	const std::string refused = std::string(Message_table::message_text(1301));
	// Letters match in either case, and the shared 'a' goes to the third entry because it was
	// pushed later and is walked earlier. Keys 13 and 0x4000009E answer with the menu itself. Key
	// 0 is refused even though the text row carries a 0 as its key.
	const std::vector<Case> cases = {
	    {'a', third, ""},      {'A', third, ""},  {'B', second, ""},  {'y', arrows, ""}, {'Y', arrows, ""},
	    {'x', nullptr, refused}, {13, menu, ""}, {0x4000009E, menu, ""}, {0, nullptr, refused},
	    {'q', nullptr, refused},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.key);
		if (c.thrown.empty()) {
			EXPECT_EQ(menu->activate(c.key), c.answer);
		} else {
			EXPECT_EQ(thrown_text([&] { menu->activate(c.key); }), c.thrown);
		}
	}
	ASSERT_EQ(menu->inputs.size(), 1u);
	auto* key_input = dynamic_cast<CheatScreen::InputHandlers::KeyOnly*>(menu->inputs[0].get());
	ASSERT_NE(key_input, nullptr);
	EXPECT_EQ(key_input->prompt, Message_table::message_text(1297));
	EXPECT_TRUE(key_input->allow_empty);
}

TEST_F(CheatScreenMenu, TogglesAndLeftRightValuesShowTheirState) {
	static const char* const texts[2] = {" off", " on"};
	const auto toggle = std::make_shared<CheatScreen::ToggleCommand>(false, texts);
	int hooked = 0;
	toggle->activate_hook = [&](CheatScreen::MenuCommand*, unsigned) -> Command {
		++hooked;
		return nullptr;
	};
	// The range is 1 to 20 and the value starts at its maximum, so the raising key should be off
	// from the start.
	const auto rate = std::make_shared<CheatScreen::LeftRightIntegerCommand>(1, 20, 20, true);
	std::vector<int32_t> seen;
	rate->activate_hook = [&](CheatScreen::MenuCommand* self, unsigned) -> Command {
		seen.push_back(static_cast<CheatScreen::LeftRightIntegerCommand*>(self)->value);
		return nullptr;
	};
	Entries list;
	list.emplace_front(Choice(0, 0, 'g', "God"), toggle);
	list.emplace_front(Choice(0, 9, 0x40000050, "Rate", 0x4000004F), rate);
	const auto menu = std::make_shared<CheatScreen::Menu>(list);

	// No input has been started yet, so this update must leave the texts empty.
	menu->update();
	EXPECT_TRUE(toggle->entry->display_text.empty()) << "only while the menu waits for a key";
	ASSERT_TRUE(menu->start_next_input());
	menu->update();
	EXPECT_EQ(toggle->entry->display_text, "God off");
	EXPECT_EQ(rate->entry->display_text, "Rate  20");
	EXPECT_FALSE(rate->entry->first_disabled);
	EXPECT_TRUE(rate->entry->second_disabled);
	EXPECT_EQ(thrown_text([&] { menu->activate(0x4000004F); }), Message_table::message_text(1301))
	    << "the key of the maximum is off";

	EXPECT_EQ(toggle->activate('g'), nullptr);
	EXPECT_TRUE(toggle->state);
	EXPECT_EQ(hooked, 1);
	menu->update();
	EXPECT_EQ(toggle->entry->display_text, "God on");

	// The command is called directly here, past the menu's check for disabled keys. Raising from
	// 25 leaves 25, lowering brings it to 20, lowering from 1 stays at 1, and raising gives 2. The
	// hook runs even when the value has not changed.
	rate->value = 25; // set elsewhere above the range
	rate->activate(0x4000004F);
	rate->activate(0x40000050);
	rate->value = 1;
	menu->update();
	rate->activate(0x40000050);
	rate->activate(0x4000004F);
	EXPECT_EQ(seen, (std::vector<int32_t>{25, 20, 1, 2})) << "down to the maximum; no lower than 1";
	rate->value = -3;
	menu->update();
	rate->activate(0x4000004F);
	EXPECT_EQ(rate->value, 1) << "brought up to the minimum";
}

TEST_F(CheatScreenMenu, LeftRightWithOneKeyForBothWays) {
	auto both = std::make_shared<CheatScreen::LeftRightIntegerCommand>(0, 10, 5, false);
	Entries list;
	list.emplace_front(Choice(0, 0, 'k', "both", 'k'), both);
	const auto menu = std::make_shared<CheatScreen::Menu>(list);
	// Both directions match the one key: 5 goes down to 4 and back up to 5.
	both->activate('K');
	EXPECT_EQ(both->value, 5) << "lowered, then raised";
	ASSERT_TRUE(menu->start_next_input());
	menu->update();
	EXPECT_TRUE(both->entry->display_text.empty()) << "no value shown";
}

TEST_F(CheatScreenMenu, InputsAreAskedInOrderWithTheirHooks) {
	auto command = std::make_shared<CheatScreen::MenuCommand>();
	std::vector<std::string> calls;
	// The hooks log the index they see: "done 0" shows that the index moves on after the done hook
	// has run, not before.
	command->input_start_hook = [&](CheatScreen::MenuCommand* c) { calls.push_back("start " + std::to_string(c->input_index)); };
	command->input_done_hook = [&](CheatScreen::MenuCommand* c) { calls.push_back("done " + std::to_string(c->input_index)); };
	auto a = std::make_shared<CheatScreen::InputHandlers::String>(false, "a", "e");
	auto b = std::make_shared<CheatScreen::InputHandlers::String>(false, "b", "e");
	command->inputs = {a, b};
	a->set_text("stale");
	ASSERT_TRUE(command->start_next_input());
	EXPECT_EQ(a->length, 0u) << "asked afresh";
	EXPECT_TRUE(command->input_active);
	command->input_done();
	ASSERT_TRUE(command->start_next_input());
	command->input_done();
	EXPECT_FALSE(command->input_active);
	// False tells the caller that no input is left to ask.
	EXPECT_FALSE(command->start_next_input());
	EXPECT_EQ(calls, (std::vector<std::string>{"start 0", "done 0", "start 1", "done 1"}));
}

TEST_F(CheatScreenMenu, PaintAndCollectGoDownTheParents) {
	Entries list;
	auto plain = std::make_shared<CheatScreen::MenuCommand>();
	list.emplace_front(Choice(0, 0, 'p', "plain"), plain);
	const auto menu = std::make_shared<CheatScreen::Menu>(list);
	int painted = 0;
	menu->paint_hook = [&](CheatScreen::MenuCommand*) {
		++painted;
		return true;
	};
	auto above = std::make_shared<CheatScreen::MenuCommand>();
	// The chain is made by hand: above lies over plain, and plain over the menu. Neither command
	// has a paint hook, so painting the top one must reach the menu's hook, and just once.
	above->parent = plain;
	plain->parent = menu;
	EXPECT_TRUE(above->paint());
	EXPECT_EQ(painted, 1);
	std::vector<Choice*> shown;
	above->collect_commands(shown);
	ASSERT_EQ(shown.size(), 1u) << "a plain command shows the menu under it";
	EXPECT_EQ(shown[0]->label, "plain");
	EXPECT_EQ(above->owner_menu(), menu) << "the nearest menu down the parents";
	auto alone = std::make_shared<CheatScreen::MenuCommand>();
	EXPECT_FALSE(alone->paint());
	EXPECT_EQ(alone->owner_menu(), nullptr);
}

TEST_F(CheatScreenMenu, AMenuAndItsCommandsAreFreedTogether) {
	std::weak_ptr<CheatScreen::MenuCommand> watched_menu;
	std::weak_ptr<CheatScreen::MenuCommand> watched_entry;
	{
		// The menu holds the command through its entry while the command names the menu as owner
		// and parent. If both directions held strong references, neither would be freed at the end
		// of this block.
		auto sub = std::make_shared<CheatScreen::MenuCommand>();
		Entries list;
		list.emplace_front(Choice(0, 0, 's', "sub"), sub);
		auto menu = std::make_shared<CheatScreen::Menu>(list);
		// The loop sets the parent when it pushes the command.
		sub->parent = menu;
		watched_menu = menu;
		watched_entry = sub;
	}
	EXPECT_TRUE(watched_menu.expired());
	EXPECT_TRUE(watched_entry.expired());
}
} // namespace
