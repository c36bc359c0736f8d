// What the target line announces for Space, Shift+Space and the menu key,
// and what those keys then do, over one table of situations in the party's
// item world: a thing in the Avatar's pack, in Member 1's pack picked in its
// window, in a shop chest's window, in the world by lock state and class,
// and persons by role and combat mode, on a host and a guest. Each key is
// pressed in a world of its own, so that the rows cannot lean on each
// other. Message texts are marked with their numbers ("#3968:#3851:#6240"),
// so every hint names the texts it was made of.
#include "actors/actor.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/hint_line.h"
#include "input/key_actions.h"
#include "input/keyboard_target.h"
#include "input/object_texts.h"
#include "input/player_action.h"
#include "input/prompted_commands.h"
#include "input/targeting.h"
#include "objs/container_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "support/item_world.h"
#include "support/usecode_recorder.h"
#include "tools/cheat.h"

#include <gtest/gtest.h>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace is = test_support::item_shape;

namespace {

// The texts and names these tests read, marked by number.
void player_action_mark_test_texts() {
	// Each pair is a message number and how many arguments the text takes. 3968 takes two, so it
	// comes out as its number followed by both, joined by colons.
	std::vector<std::pair<int, int>> texts = {
	    {3968, 2}, {3970, 1}, {3872, 1}, {3873, 1}, {3973, 1}, {3974, 1}, {3975, 1}, {3976, 1}, {3977, 1},
	    {4103, 1}, {4113, 1}, {4114, 1}, {4115, 1}, {4120, 1}, {4133, 0}, {4104, 0}, {4125, 0}, {4152, 0},
	    {4154, 0}, {4162, 0}, {4121, 0}, {5112, 1}, {4097, 1}, {4096, 1}, {4174, 2},
	};
	for (int n = 3840; n <= 3877; ++n) {
		// These two take an argument and are already listed above. A second entry with 0 would
		// contradict the first.
		if (n != 3872 && n != 3873) {
			texts.emplace_back(n, 0);
		}
	}
	for (const int n : {3969, 3971, 3972, 6240, 6241, 6242, 6243, 6244}) {
		texts.emplace_back(n, 0);
	}
	mark_texts(texts, {{gear::greatsword, "greatsword"},
	                   {world_shape::stone, "stone"},
	                   {is::chest, "chest"},
	                   {is::key, "key"},
	                   {is::stool, "stool"}});
}

// The keyboard's hint of one action: "#3968:" the action's text, ":" the
// key's label text.
std::string player_action_key(int action, int label) {
	// For example, (3851, 6240) gives "#3968:#3851:#6240".
	return "#3968:#" + std::to_string(action) + ":#" + std::to_string(label);
}
// Numbers of the label texts, not key codes.
constexpr int space = 6240;
constexpr int shift_space = 6241;
// The label that goes with the third key, which the tests press by passing true as
// player_action_menu()'s second argument.
constexpr int ctrl_space = 6244;

// A fresh world for each test, with the global state cleared both before and after it, since the
// hint, the target, the cheats and the role outlive the world.
class Player_action : public testing::Test {
protected:
	Player_action() {
		player_action_mark_test_texts();
		reset();
		// Awake and well, so that the party can act.
		for (Actor* each : {w.avatar.get(), w.member.get(), w.bare.get(), w.townsperson.get()}) {
			each->set_property_value(Actor::health, 10);
		}
		// The rows expect these two under their names, as in "#4113:Townsperson".
		constexpr int name_shown = 28;
		w.townsperson->set_flag(name_shown);
		w.member->set_flag(name_shown);
		// The chest opens in a window of its own.
		w.rules.info(is::chest).set_gump_data(10, 0);
	}
	// The body runs before the members are destroyed, so the window is still there for closing the
	// gumps that a press opened.
	~Player_action() override {
		reset();
		if (Gump_handler* gumps = gwin().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
	}
	void reset() {
		friend_session().set_role(0);
		hint_line() = Hint_line();
		clear_keyboard_target();
		cheat = Cheat_state{};
		combat_paused = false;
		// Called for its side effect: taking the requests empties the queue, and the result is
		// dropped.
		take_guest_item_requests();
	}
public:
	// These helpers are public because the table's lambdas are not members and reach the fixture
	// from outside. The world is protected, so they are handed it as an argument of its own.
	Game_window& gwin() { return w.rules.window(); }
	// 0 is the Avatar's backpack and 1 is Member 1's.
	Container_game_object* pack(int who) { return w.packs[static_cast<size_t>(who)].get(); }
	bool window_open(const Game_object* obj) { return gwin().get_gump_handler()->find_gump(obj, -359) != nullptr; }
	static std::string hint() { return hint_line().last_text; }

protected:
	// Declared before the world, so it is set up first and destroyed last, and the world never
	// sees real time.
	Ticks::Manual_clock clock{100000};
	Item_world w;
};

// One key's press and what it left: the hint line, the usecode functions
// run (by the item's name), and the state the row reads.
struct Outcome {
	std::string hint;
	std::string used;
	std::string state;
};

// The setup chooses the target, announced is the whole target line before any press, and the three
// outcomes are what one press of each key leaves. The state function reduces the row's interest to
// a short word that can be compared.
struct Situation {
	const char* name;
	std::function<void(Player_action&, Item_world&)> setup;
	std::function<std::string(Player_action&, Item_world&)> state;
	std::string announced;
	Outcome space;
	Outcome shift;
	Outcome alt;
};

// Joins the calls in the order they ran. A use on something reads "key on chest", and a call
// without an item shows as "?". An empty result means that no usecode ran.
std::string used_names(Usecode_recorder& usecode) {
	std::string out;
	for (const Usecode_recorder::Call& call : usecode.calls) {
		out += (out.empty() ? "" : " ") + (call.item != nullptr ? call.item->get_name() : std::string("?"));
		if (call.clicked != nullptr) {
			out += " on " + call.clicked->get_name();
		}
	}
	return out;
}

// Looks at the direct owner only, so a thing in a bag inside the pack counts as "elsewhere".
// Without an owner, the chunk tells a thing lying in the world from one that was taken out of it.
std::string where(Item_world& w, const Game_object* obj) {
	const Game_object* owner = obj->get_owner();
	if (owner == nullptr) {
		return obj->get_chunk() != nullptr ? "world" : "gone";
	}
	if (owner == w.packs[0].get()) {
		return "pack";
	}
	if (owner == w.avatar.get()) {
		return "worn";
	}
	if (owner == w.member.get()) {
		return "member worn";
	}
	if (owner == w.packs[1].get()) {
		return "member's pack";
	}
	if (owner == w.shop_chest.get()) {
		return "chest";
	}
	return "elsewhere";
}

// Who holds the shop's stone: the chest or the Avatar's pack.
std::string stone_holder(Item_world& w) {
	// Searches by shape, so it needs no pointer to the stone, which the row's setup only fetches
	// in passing.
	for (const auto& [box, name] : {std::pair<Game_object*, const char*>{w.shop_chest.get(), "chest"},
	                                {w.packs[0].get(), "pack"}}) {
		for (const Game_object* each : container_items(box)) {
			if (each->get_shapenum() == world_shape::stone) {
				return name;
			}
		}
	}
	return "nowhere";
}

class Player_action_table : public Player_action, public testing::WithParamInterface<Situation> {};

// Reads the target line without pressing anything. What the line promises is checked by the press
// test over the same rows.
TEST_P(Player_action_table, WhatIsAnnouncedIsDone) {
	const Situation& row = GetParam();
	Usecode_recorder& usecode = w.rules.usecode();
	// Everyone and the chest answer a double-click; the items do not.
	usecode.existing.insert(w.townsperson->get_usecode_id());
	usecode.existing.insert(is::chest);
	usecode.existing.insert(is::key);
	row.setup(*this, w);
	EXPECT_EQ(target_action_text(), row.announced) << row.name;
}

// The press itself runs in a fresh world per key.
class Player_action_press : public Player_action, public testing::WithParamInterface<std::pair<Situation, int>> {};

// The line and the deed are tested apart: here one key is pressed once, and its hint, its usecode
// and the state are compared with the outcome for that key.
TEST_P(Player_action_press, EachKeyDoesWhatItsHintSaid) {
	const auto& [row, which] = GetParam();
	Usecode_recorder& usecode = w.rules.usecode();
	usecode.existing.insert(w.townsperson->get_usecode_id());
	usecode.existing.insert(is::chest);
	usecode.existing.insert(is::key);
	row.setup(*this, w);
	// The setup may itself run usecode or write a hint, for instance by opening a chest. Both are
	// cleared after it, so that what is found belongs to the press.
	usecode.calls.clear();
	hint_line().last_text.clear();
	// Which key: 0 is plain Space, 1 is Shift, 2 is alt. This order must match presses() and the
	// names in press_name().
	const bool shift = which == 1;
	const bool alt = which == 2;
	const Outcome& expected = which == 0 ? row.space : (shift ? row.shift : row.alt);
	// In every row the key counts as taken, even where it only warns or does nothing.
	EXPECT_TRUE(player_action_menu(shift, alt)) << row.name;
	EXPECT_EQ(hint(), expected.hint) << row.name << " key " << which;
	EXPECT_EQ(used_names(usecode), expected.used) << row.name << " key " << which;
	EXPECT_EQ(row.state(*this, w), expected.state) << row.name << " key " << which;
}

// Built on the first call, when the test parameters are made and no world exists yet. That is why
// each lambda is handed its fixture and world when it runs.
const std::vector<Situation>& situations() {
	// The first row reads: Space does 3851 and the sword ends up "worn"; Shift+Space leaves the
	// hint "#4133" with the sword still in the pack; the third key leaves no hint and the sword
	// where it was. An empty hint means that the press wrote none.
	static const std::vector<Situation> rows = {
	    {"a weapon in the Avatar's own pack",
	     [](Player_action&, Item_world& w) { set_keyboard_target(w.greatsword, false); },
	     [](Player_action&, Item_world& w) { return where(w, w.greatsword); },
	     player_action_key(3851, space) + "  " + player_action_key(3856, shift_space) + "  " + player_action_key(3854, ctrl_space),
	     {"", "", "worn"},
	     {"#4133", "", "pack"},
	     {"", "", "pack"}},
	    {"a key in Member 1's pack, picked in its window",
	     [](Player_action&, Item_world& w) {
		     // True marks a thing picked in an open window. Space then equips the member whose
		     // pack held it, hence "member worn" and not "worn".
		     set_keyboard_target(w.keys[3], true);
	     },
	     [](Player_action&, Item_world& w) { return where(w, w.keys[3]); },
	     player_action_key(3851, space) + "  " + player_action_key(3869, shift_space) + "  " + player_action_key(3874, ctrl_space),
	     {"", "", "member worn"},
	     {"#4162", "", "gone"},
	     {"#4133", "", "member's pack"}},
	    {"a stone in the shop chest's window",
	     [](Player_action&, Item_world& w) {
		     // The stone is targeted as a thing shown in a window, so the window is opened first.
		     w.shop_chest->open_gump();
		     // The stone belongs to a shop, so a single press only warns and it stays in the chest
		     // whichever key is used. The warning's last number names the key pressed: 6240, 6241
		     // or 6244. The third key warns although the target line does not offer it.
		     set_keyboard_target(w.shop_chest->get_first_content(), true);
	     },
	     [](Player_action&, Item_world& w) { return stone_holder(w); },
	     player_action_key(3849, space) + "  " + player_action_key(3850, shift_space),
	     {"#4114:#6240", "", "chest"},
	     {"#4115:#6241", "", "chest"},
	     {"#4114:#6244", "", "chest"}},
	    {"the locked chest whose key Member 1 carries",
	     [](Player_action&, Item_world& w) { set_keyboard_target(w.locked_chest.get(), false); },
	     [](Player_action&, Item_world& w) { return std::to_string(w.locked_chest->get_framenum()); },
	     player_action_key(3865, space) + "  " + player_action_key(3849, ctrl_space),
	     {"", "key on chest", "2"},
	     {"", "", "2"},
	     {"#4114:#6244", "", "2"}},
	    {"the shop chest in the world",
	     [](Player_action&, Item_world& w) { set_keyboard_target(w.shop_chest.get(), false); },
	     [](Player_action& t, Item_world& w) {
		     // Space has to do two things, open the window and mark the chest as the pending
		     // container, so the state reports both. Neither gives "-", which is what the other
		     // two keys leave.
		     const bool pending = pending_container() == w.shop_chest.get();
		     return std::string(pending ? "pending" : "-") + (t.window_open(w.shop_chest.get()) ? " open" : "");
	     },
	     player_action_key(3845, space) + "  " + player_action_key(3849, ctrl_space),
	     {"", "", "pending open"},
	     {"", "", "-"},
	     {"#4114:#6244", "", "-"}},
	    {"a townsperson, outside combat",
	     [](Player_action&, Item_world& w) { w.rules.window().set_player_target(w.townsperson.get()); },
	     [](Player_action&, Item_world& w) { return w.rules.window().in_combat() ? "combat" : "peace"; },
	     player_action_key(3840, space) + "  " + player_action_key(3841, shift_space),
	     {"", "Townsperson", "peace"},
	     {"#4113:Townsperson", "", "peace"},
	     {"", "Townsperson", "peace"}},
	    {"Member 1 on the host",
	     [](Player_action&, Item_world& w) { w.rules.window().set_player_target(w.member.get()); },
	     [](Player_action& t, Item_world& w) { return t.window_open(w.member.get()) ? "open" : "closed"; },
	     player_action_key(3840, space) + "  " + player_action_key(3842, shift_space),
	     {"", "Member 1", "closed"},
	     {"", "", "open"},
	     {"", "Member 1", "closed"}},
	    {"Member 1 on a guest",
	     [](Player_action&, Item_world& w) {
		     // The role is all that differs from the row before. On a guest the Shift part is gone
		     // from the line, and pressing it opens no window.
		     friend_session().set_role(2);
		     w.rules.window().set_player_target(w.member.get());
	     },
	     [](Player_action& t, Item_world& w) { return t.window_open(w.member.get()) ? "open" : "closed"; },
	     player_action_key(3840, space),
	     {"", "Member 1", "closed"},
	     {"", "", "closed"},
	     {"", "Member 1", "closed"}},
	    {"the Avatar itself",
	     [](Player_action&, Item_world& w) { w.rules.window().set_player_target(w.avatar.get()); },
	     [](Player_action& t, Item_world& w) { return t.window_open(w.avatar.get()) ? "open" : "closed"; },
	     player_action_key(3842, space),
	     {"", "", "open"},
	     {"", "", "open"},
	     {"", "", "open"}},
	};
	return rows;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// "Member 1 on a guest" becomes "Member_1_on_a_guest". Two rows that differ only in punctuation
// would collide.
std::string row_name(const Situation& row) {
	std::string name;
	for (const char* c = row.name; *c != '\0'; ++c) {
		// The cast matters because isalnum() is undefined for a negative char.
		name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Situations, Player_action_table, testing::ValuesIn(situations()),
                         [](const testing::TestParamInfo<Situation>& info) { return row_name(info.param); });

// Pairs each of the nine rows with the three keys, which makes 27 tests, each with a world of its
// own.
std::vector<std::pair<Situation, int>> presses() {
	std::vector<std::pair<Situation, int>> all;
	for (const Situation& row : situations()) {
		for (int which = 0; which < 3; ++which) {
			all.emplace_back(row, which);
		}
	}
	return all;
}

// Yields names such as "the_Avatar_itself_Alt".
std::string press_name(const testing::TestParamInfo<std::pair<Situation, int>>& info) {
	static const char* const keys[] = {"Space", "Shift", "Alt"};
	return row_name(info.param.first) + "_" + keys[info.param.second];
}

INSTANTIATE_TEST_SUITE_P(Situations, Player_action_press, testing::ValuesIn(presses()), press_name);

// The second half of the shop stone's row, which needs two presses in one world: the first warns
// and the second, a little later, takes.
TEST_F(Player_action, TheftIsWarnedThenTaken) {
	Game_object* stone = w.shop_chest->get_first_content();
	ASSERT_EQ(stone->get_shapenum(), world_shape::stone);
	// False this time: the same stone in the same chest, but not picked in a window.
	set_keyboard_target(stone, false);
	EXPECT_TRUE(player_action_menu(false, false));
	EXPECT_EQ(hint(), "#4114:#6240");
	EXPECT_EQ(stone->get_owner(), w.shop_chest.get()) << "the first press only warns";
	// The clock stands still unless moved. After 1000 the warning must still count, so the second
	// press confirms it.
	clock.advance(1000);
	EXPECT_TRUE(player_action_menu(false, false));
	EXPECT_EQ(hint(), "#4120:stone");
	EXPECT_EQ(stone->get_owner(), pack(0)) << "into the Avatar's backpack";
	EXPECT_EQ(keyboard_target(), nullptr) << "a world thing taken is no target any more";
}

TEST_F(Player_action, AStackTakenInPartIsNamedByItsCount) {
	const Game_object_shared coins = w.rules.world().place(world_shape::coins, 101, 101, 0);
	// The pile starts as one coin and nine are added, as the next check makes sure.
	coins->change_quantity(9);
	coins->set_flag(11); // free to take
	ASSERT_EQ(coins->get_quantity(), 10);
	// Answers the question of how many to take with 4. It must also clear cancelled, as that is
	// how a dismissed question is told from an answer.
	gwin().get_gump_handler()->set_number_chooser([](int, int, int, int, bool& cancelled) {
		cancelled = false;
		return 4;
	});
	set_keyboard_target(coins.get(), false);
	EXPECT_EQ(target_action_text(), player_action_key(3847, space) + "  " + player_action_key(3858, ctrl_space));
	// Taken while the pile still holds all ten, because the hint is worded before any coin moves.
	const std::string name = item_display_name(coins.get());
	EXPECT_TRUE(player_action_menu(false, true));
	EXPECT_EQ(hint(), "#4120:#4174:4:" + name) << "named before it moved";
	EXPECT_EQ(coins->get_quantity(), 6) << "the rest stays";
	int carried = 0;
	// Adds up all coins in the pack, so it does not matter whether they arrived as one stack.
	for (const Game_object* each : container_items(pack(0))) {
		carried += each->get_shapenum() == world_shape::coins ? each->get_quantity() : 0;
	}
	EXPECT_EQ(carried, 4);
	gwin().get_gump_handler()->set_number_chooser(nullptr);
}

// The warning press must change nothing: no combat mode, no attack flag. Only the second Shift,
// 500 later, sets the Avatar's target and starts the fight.
TEST_F(Player_action, AShiftOnAPeacefulPersonWarnsAndTheSecondAttacks) {
	gwin().set_player_target(w.townsperson.get());
	EXPECT_TRUE(player_action_menu(true, false));
	EXPECT_EQ(hint(), "#4113:Townsperson");
	EXPECT_FALSE(gwin().in_combat());
	EXPECT_FALSE(coop_flags().attacking);
	clock.advance(500);
	EXPECT_TRUE(player_action_menu(true, false));
	EXPECT_TRUE(gwin().in_combat()) << "combat mode goes on";
	EXPECT_TRUE(coop_flags().attacking);
	EXPECT_EQ(w.avatar->get_target(), w.townsperson.get());
	// Cleared by hand, as this flag is global and the fixture's reset() does not touch it.
	coop_flags().attacking = false;
}

// For a hostile person plain Space carries the action 3841 that sits on Shift+Space for a peaceful
// one, and it works at the first press without a warning. Once the attack runs, Space offers 3843
// instead.
TEST_F(Player_action, SpaceOnAHostileOneStartsTheFight) {
	w.townsperson->set_alignment(2);
	gwin().set_player_target(w.townsperson.get());
	EXPECT_EQ(target_action_text(), player_action_key(3841, space));
	EXPECT_TRUE(player_action_menu(false, false));
	EXPECT_TRUE(gwin().in_combat());
	EXPECT_EQ(w.avatar->get_target(), w.townsperson.get());
	EXPECT_EQ(target_action_text(), player_action_key(3843, space)) << "already the Avatar's target";
	coop_flags().attacking = false;
}

// The two ways of doing nothing differ in the result. Paused combat, or no target, gives false, so
// the key may serve something else. A usecode hold gives true: the key is used up and nothing
// runs.
TEST_F(Player_action, NothingActsWhileHeldOrPaused) {
	gwin().set_player_target(w.townsperson.get());
	combat_paused = true;
	EXPECT_FALSE(player_action_menu(false, false)) << "the key may serve otherwise";
	combat_paused = false;
	gwin().set_usecode_hold(true);
	Usecode_recorder& usecode = w.rules.usecode();
	// The townsperson's function is registered, so an empty list of calls can only come from the
	// hold.
	usecode.existing.insert(w.townsperson->get_usecode_id());
	usecode.calls.clear();
	EXPECT_TRUE(player_action_menu(false, false)) << "taken, but nothing runs";
	EXPECT_TRUE(usecode.calls.empty());
	gwin().set_usecode_hold(false);
	gwin().set_player_target(nullptr);
	EXPECT_FALSE(player_action_menu(false, false)) << "no target";
}

TEST_F(Player_action, ALockedChestWithoutItsKey) {
	// Member 1 loses the key: locked, and nothing opens it.
	w.packs[1]->remove(w.keys[3]);
	set_keyboard_target(w.locked_chest.get(), false);
	// The first part is the bare text 4152 and not an action with its key, since Space has nothing
	// to offer here. The third key's action stays.
	EXPECT_EQ(target_action_text(), "#4152  " + player_action_key(3849, ctrl_space));
	EXPECT_TRUE(player_action_menu(false, false));
	EXPECT_EQ(hint(), "#4152");
	// Frame 2 is also what the chest shows in the table's row where the key is carried, and the
	// press must leave it so.
	EXPECT_EQ(w.locked_chest->get_framenum(), 2);
}

// Fills in the prompt's state by hand. Going through the real command would wait for a click.
TEST_F(Player_action, ThePlacePromptSaysWhereTheItemWouldGo) {
	placing_object = true;
	// A weak reference, so the prompt does not keep the item alive.
	placing_item = w.arrows->weak_from_this();
	placement_start = {0, 0};
	const std::string text = target_action_text();
	// The text is kept first and the globals put back before the comparison, as the fixture's
	// reset() leaves them alone.
	placing_object = false;
	placing_item.reset();
	EXPECT_EQ(text, "#3968:#3969:#6240  #3970:#3972") << "the pointer rests where it began";
}

} // namespace
