// The controller's vocabulary: binding texts, the tables read from
// orvan.cfg over the defaults, display names, and the button labels by pad
// family, with and without a pad, with south and east swapped.
#include "input/controller_bindings.h"

#include "conf/config_store.h"
#include "input/game_controller.h"
#include "support/controller_config.h"
#include "support/input_replay.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {

// Both ends of each test put the controller layer back to its start, because the labels depend on
// shared state: the swap test turns on swap_south_east and writes into the live bindings, and
// without the reset the label tests after it would see those changes. The loading tests fill
// tables of their own and leave the live ones alone.
class Controller_bindings_test : public testing::Test {
protected:
	void SetUp() override {
		set_engine_messages(6336, 6380);
		reset_controller_layer();
	}
	void TearDown() override { reset_controller_layer(); }

	// The two tables as a configuration of these keys leaves them.
	static void load(const std::vector<Controller_setting>& settings, Controller_bindings& normal,
	                 Controller_bindings& hold) {
		// The keys pass through real configuration text and its parser, so a mistake in how a key
		// is written shows up here too. A failed ASSERT_TRUE leaves load() but not the test that
		// called it; the two tables then stay as they were and the caller's own checks run on.
		Config_store store("config");
		ASSERT_TRUE(store.parse_text(controller_config_text(settings)));
		load_controller_bindings(store, normal, hold);
	}
	static Controller_binding key_action(const char* name) { return {Controller_action::KEY_ACTION, name}; }
	// Meant for ids that have a name, since the text is taken straight from name(), which is null
	// for an id such as 19. Key actions go through key_action() instead, because their text says
	// which action is meant.
	static Controller_binding action(int id) { return {id, Controller_action::name(id)}; }
};

TEST_F(Controller_bindings_test, TextsBecomeActionsOnlyByTheirExactName) {
	struct Case {
		const char* text;
		int action;
	};
	// The match is on the whole text, with case and spaces counted: "SHIFT" is the modifier, while
	// "shift" and " SHIFT" fall through to key actions. The parser does not look up whether a key
	// action exists, so "NO_SUCH_THING" is accepted here just as "INVENTORY" is.
	const Case cases[] = {
	        {"", Controller_action::NONE},
	        {"NONE", Controller_action::NONE},
	        {"SHIFT", Controller_action::SHIFT},
	        {"TARGET_ACT", Controller_action::TARGET_ACT},
	        {"ARRANGE_WINDOWS", Controller_action::ARRANGE_WINDOWS},
	        {"shift", Controller_action::KEY_ACTION},
	        {"Target_Act", Controller_action::KEY_ACTION},
	        {" SHIFT", Controller_action::KEY_ACTION},
	        {"INVENTORY", Controller_action::KEY_ACTION},
	        {"NO_SUCH_THING", Controller_action::KEY_ACTION},
	};
	for (const Case& c : cases) {
		const Controller_binding b = parse_controller_binding(c.text);
		EXPECT_EQ(b.action, c.action) << '"' << c.text << '"';
		EXPECT_EQ(b.name, c.text) << "the text is kept as it stands";
	}
	// An id outside the named actions gives null rather than an empty text, so a caller has to
	// test the result before making a string of it.
	EXPECT_EQ(Controller_action::name(19), nullptr);
	EXPECT_EQ(Controller_action::name(-1), nullptr);
}

TEST_F(Controller_bindings_test, DefaultsThenTheConfigurationsKeys) {
	Controller_bindings normal;
	Controller_bindings hold;
	load({}, normal, hold);
	struct Slot {
		int button;
		Controller_binding normal;
		Controller_binding hold;
	};
	// The slots are SDL's gamepad button numbers, 0 for south up to 15 for misc1. SDL's own
	// buttons end at 25, and the two triggers, which SDL reports as axes, take slots 26 and 27. An
	// empty binding means that the slot does nothing, which is the case for most of the hold
	// table.
	const Slot defaults[] = {
	        {0, action(Controller_action::TARGET_ACT), action(Controller_action::ITEM_MENU)},
	        {1, action(Controller_action::CLOSE_WINDOW), action(Controller_action::SORT_WINDOW)},
	        {2, action(Controller_action::SKILLS_RING), {}},
	        {3, action(Controller_action::UTILITIES_RING), {}},
	        {4, action(Controller_action::NEXT_WINDOW), action(Controller_action::PLAYER_LIST)},
	        {5, {}, {}},
	        {6, key_action("CLOSE_OR_MENU"), action(Controller_action::ARRANGE_WINDOWS)},
	        {7, action(Controller_action::TOGGLE_RUN), {}},
	        {8, key_action("TOGGLE_COMBAT"), {}},
	        {9, action(Controller_action::TARGET_PERSON), {}},
	        {10, action(Controller_action::TARGET_THING), {}},
	        {11, action(Controller_action::NEXT_CHARACTER), action(Controller_action::HOLD_FOLLOW)},
	        {12, key_action("STATS"), {}},
	        {13, key_action("INVENTORY"), {}},
	        {14, action(Controller_action::BACKPACK), {}},
	        {15, {}, {}},
	        {26, action(Controller_action::SHIFT), {}},
	        {27, action(Controller_action::ALT), {}},
	};
	for (const Slot& s : defaults) {
		EXPECT_EQ(normal[static_cast<size_t>(s.button)], s.normal) << s.button;
		EXPECT_EQ(hold[static_cast<size_t>(s.button)], s.hold) << s.button;
	}

	// Present, empty, odd case, unknown names and key actions; a button
	// without a name (guide) is never read.
	load({{"buttons/south", ""},
	      {"buttons/east", "target_act"},
	      {"buttons/dpup", "QUICKSAVE"},
	      {"buttons/lefttrigger", "ALT"},
	      {"buttons/misc1", "SORT_WINDOW"},
	      {"buttons/guide", "BACKPACK"},
	      {"hold/dpup", ""},
	      {"hold/north", "CHAT_PHRASES"},
	      {"hold/righttrigger", "SHOW_MAP"}},
	     normal, hold);
	// An empty value differs from an absent key: it overrides the default with nothing. The two
	// tables are read separately, so clearing buttons/south takes TARGET_ACT away but leaves
	// ITEM_MENU on the same button in the hold table.
	EXPECT_EQ(normal[0], Controller_binding{}) << "an empty value unbinds";
	EXPECT_EQ(hold[0], action(Controller_action::ITEM_MENU)) << "the hold default stays";
	// Wrong case is not an error and does not bring the default back: east loses CLOSE_WINDOW and
	// gets a key action with the text as written.
	EXPECT_EQ(normal[1], key_action("target_act"));
	EXPECT_EQ(normal[11], key_action("QUICKSAVE"));
	// The right trigger has ALT by default and keeps it, so two buttons may carry the same action;
	// loading does not take it from the other one.
	EXPECT_EQ(normal[26], action(Controller_action::ALT));
	EXPECT_EQ(normal[15], action(Controller_action::SORT_WINDOW));
	EXPECT_EQ(normal[5], Controller_binding{});
	EXPECT_EQ(hold[11], Controller_binding{});
	EXPECT_EQ(hold[3], action(Controller_action::CHAT_PHRASES));
	EXPECT_EQ(hold[27], key_action("SHOW_MAP"));
	EXPECT_EQ(normal[2], action(Controller_action::SKILLS_RING)) << "an absent key keeps the default";
}

TEST_F(Controller_bindings_test, DisplayNames) {
	struct Case {
		Controller_binding binding;
		std::string text;
	};
	// An action with its own id is named by the id, so {20, "SHIFT"} shows nothing although its
	// text is a valid name. A key action is named by its text: known ones get a proper wording,
	// and the others show the text itself with underscores turned into spaces. The lookup minds
	// case, so "inventory" comes back unchanged.
	const Case cases[] = {
	        {{}, ""},
	        {action(Controller_action::SHIFT), "Shift"},
	        {action(Controller_action::TARGET_ACT), "Act on the target"},
	        {action(Controller_action::ARRANGE_WINDOWS), "Arrange windows"},
	        {key_action("TOGGLE_COMBAT"), "Combat mode"},
	        {key_action("INVENTORY"), "Inventory"},
	        {key_action("STATS"), "Statistics"},
	        {key_action("CLOSE_OR_MENU"), "Close or game menu"},
	        {key_action("QUICK_SAVE_GAME"), "QUICK SAVE GAME"},
	        {key_action("inventory"), "inventory"},
	        {{20, "SHIFT"}, ""},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(action_display_name(c.binding), c.text) << c.binding.action << " " << c.binding.name;
	}
}

TEST_F(Controller_bindings_test, LabelsWithoutAPad) {
	struct Case {
		int button;
		const char* label;
	};
	// With no pad attached the labels are those of the standard family. Extra buttons such as 15,
	// 16 and 20 have no printed letter and show a plain name instead. The question mark stands for
	// the guide button and for numbers without a name, among them -1 and 28, the first past the
	// triggers, so odd input still gives a text.
	const Case cases[] = {{0, "A"},   {1, "B"},          {3, "Y"},         {4, "Back"},         {5, "?"},
	                      {6, "Start"}, {7, "LS"},       {8, "RS"},        {9, "LB"},           {10, "RB"},
	                      {11, "Up"},   {14, "Right"},   {15, "misc1"},    {16, "rightpaddle1"}, {20, "touchpad"},
	                      {21, "?"},    {26, "LT"},      {27, "RT"},       {28, "?"},           {-1, "?"}};
	for (const Case& c : cases) {
		EXPECT_EQ(gamepad_button_label(c.button), c.label) << c.button;
	}
}

TEST_F(Controller_bindings_test, LabelsByPadFamily) {
	using F = Virtual_pad::Family;
	struct Case {
		F family;
		int button;
		const char* label;
	};
	// A button number is a position and the label is what is printed there. Number 0 is the south
	// button on every pad, so it reads A on an Xbox pad, Cross on a PS4 pad and B on a Switch pad.
	// Button 4 shows why the families are told apart so finely: Back, View, Select, Share, Create
	// or a minus sign.
	const Case cases[] = {
	        {F::standard, 0, "A"},     {F::standard, 4, "Back"},   {F::standard, 6, "Start"},
	        {F::standard, 9, "LB"},    {F::standard, 26, "LT"},    {F::standard, 12, "Down"},
	        {F::xbox_one, 0, "A"},     {F::xbox_one, 3, "Y"},      {F::xbox_one, 4, "View"},
	        {F::xbox_one, 6, "Menu"},  {F::xbox_one, 10, "RB"},    {F::xbox_one, 27, "RT"},
	        {F::ps3, 4, "Select"},     {F::ps3, 6, "Start"},       {F::ps3, 7, "L3"},
	        {F::ps4, 0, "Cross"},      {F::ps4, 1, "Circle"},      {F::ps4, 2, "Square"},
	        {F::ps4, 3, "Triangle"},   {F::ps4, 4, "Share"},       {F::ps4, 6, "Options"},
	        {F::ps5, 4, "Create"},     {F::ps5, 8, "R3"},          {F::ps5, 9, "L1"},
	        {F::ps5, 26, "L2"},        {F::ps5, 27, "R2"},         {F::ps5, 13, "Left"},
	        {F::switch_pro, 0, "B"},   {F::switch_pro, 1, "A"},    {F::switch_pro, 4, "-"},
	        {F::switch_pro, 6, "+"},   {F::switch_pro, 9, "L"},    {F::switch_pro, 26, "ZL"},
	        {F::switch_pro, 20, "touchpad"}, {F::switch_pro, 5, "?"},
	};
	for (const Case& c : cases) {
		// The pad lives for one turn of the loop, so the next case starts with its own family as
		// the playing pad. The failure text adds the type SDL reports, which tells a pad taken for
		// the wrong family from a wrong label.
		const Playing_pad pad(false, c.family);
		EXPECT_EQ(gamepad_button_label(c.button), c.label)
		        << static_cast<int>(c.family) << " " << c.button << " type "
		        << SDL_GetGamepadType(playing_controller());
	}
}

TEST_F(Controller_bindings_test, ActionAndHoldLabelsFollowTheSwap) {
	const Playing_pad pad(false, Virtual_pad::Family::xbox_one);
	Controller_state& s = controller_state();
	EXPECT_EQ(action_button_label(Controller_action::TARGET_ACT), "A");
	EXPECT_EQ(action_button_label(Controller_action::CLOSE_WINDOW), "B");
	EXPECT_EQ(hold_button_label(Controller_action::ITEM_MENU), "A");
	EXPECT_EQ(hold_button_label(Controller_action::HOLD_FOLLOW), "Up");
	// Key actions share one id, so the search must compare the text as well: STATS sits on slot
	// 12, which is Down, while "stats" matches no slot. An empty result means that no button does
	// it.
	EXPECT_EQ(action_button_label(Controller_action::KEY_ACTION, "STATS"), "Down");
	EXPECT_EQ(action_button_label(Controller_action::KEY_ACTION, "stats"), "");
	EXPECT_EQ(action_button_label(Controller_action::KEY_ACTION), "") << "a key action needs its name";
	EXPECT_EQ(action_button_label(Controller_action::CHAT_PHRASES), "") << "not bound";
	EXPECT_EQ(hold_button_label(Controller_action::TARGET_ACT), "");

	// The bindings stay where they are; the swap changes which physical button fires slots 0 and
	// 1. TARGET_ACT is still in slot 0, but east fires it now, so a hint has to say B. The hold
	// table follows the same swap.
	s.swap_south_east = true;
	EXPECT_EQ(action_button_label(Controller_action::TARGET_ACT), "B") << "east now fires south's slot";
	EXPECT_EQ(action_button_label(Controller_action::CLOSE_WINDOW), "A");
	EXPECT_EQ(hold_button_label(Controller_action::ITEM_MENU), "B");
	EXPECT_EQ(hold_button_label(Controller_action::SORT_WINDOW), "A");

	// The first button in the name table's order wins.
	s.bindings[static_cast<size_t>(left_trigger_slot)] = parse_controller_binding("TARGET_THING");
	s.bindings[13] = parse_controller_binding("TARGET_THING");
	EXPECT_EQ(action_button_label(Controller_action::TARGET_THING), "RB");
	s.bindings[10] = Controller_binding{};
	EXPECT_EQ(action_button_label(Controller_action::TARGET_THING), "Left");
}

} // namespace
