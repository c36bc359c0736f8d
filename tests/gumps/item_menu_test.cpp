// The item menu on the synthetic Black Gate game in a headless window: the
// list of the objects under a click with its fitting to the screen, the
// actions offered for an object, the mouse protocol, and each action carried
// out on the world once the menu's run is over.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_button.h"
#include "gumps/itemmenu_gump.h"
#include "gumps/text_button.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Entry i of the result is the text of button i, so an index found here also serves entry_point.
// The cast is unchecked and relies on each button of the menu being a Text_button.
std::vector<std::string> texts_of(const Itemmenu_gump& menu) {
	std::vector<std::string> out;
	for (const auto& b : menu.get_buttons()) {
		out.push_back(static_cast<const Text_button*>(b.get())->get_text());
	}
	return out;
}

// The middle of entry i on screen (a widget's rectangle is on screen).
void entry_point(const Itemmenu_gump& menu, size_t i, int& x, int& y) {
	// The index is not checked, so a caller must know the menu has that many entries. The get_x
	// and get_y of a button count from the menu's corner, so they would not do as a click point.
	const Gump_widget::Rect r = menu.get_buttons()[i]->get_rect();
	x = r.x + r.w / 2;
	y = r.y + r.h / 2;
}

// Gives each test a freshly started game of its own, with the entry texts and item names the tests
// compare against. The message table, the cheat flags and the click-wait hooks are globals that
// outlive the game, so SetUp puts the first two in a known state and TearDown clears the table and
// the hooks.
class Item_menu : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		g = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		g->start();
		const char* texts[] = {"Inventory", "Talk", "Open", "Use", "Take", "Move", "Back"};
		// The menu's texts are consecutive messages from inventory_message on, so the order of the
		// array matters: i = 0 stores "Inventory", i = 4 stores "Take" and i = 6 stores "Back".
		for (int i = 0; i < 7; ++i) {
			Message_table::set_message(static_cast<uint32_t>(Itemmenu_gump::inventory_message + i), texts[i]);
		}
		Message_table::set_message(Itemmenu_gump::list_cancel_message, "Close");
		Message_table::set_item_name(world_shape::stone, "stone");
		Message_table::set_item_name(world_shape::bag, "bag");
		// The empty name makes the block the object that the list is expected to leave out.
		Message_table::set_item_name(world_shape::block, "");
		// Reset here and not only at the end of a test, because a failed ASSERT returns early and
		// would leave a cheat on for the next test.
		cheat.pick_pocket = false;
		cheat.hack_mover = false;
		cheat.map_edit_mode = false;
	}
	void TearDown() override {
		// The hooks go before the game does, since the observer set by the move test reaches for
		// the game window.
		wait_for_click_observer = nullptr;
		wait_for_click_idle_limit_ms = 0;
		Message_table::clear();
		g.reset();
	}
	Game_window& gwin() { return g->window(); }
	// The bag of the start view and the point it shows at.
	Game_object* find_bag(int& x, int& y) {
		// Searches around a fixed point of the start view. The caller gets the point the list
		// pairs with the bag, which need not be 124, 124. Without a bag the result is null and x
		// and y stay as they were, so callers assert on the result first.
		Itemmenu_gump::Object_list near;
		gwin().objects_near_point_ordered(near, 124, 124);
		for (const auto& [obj, point] : near) {
			if (obj->get_shapenum() == world_shape::bag) {
				x = point.first;
				y = point.second;
				return obj;
			}
		}
		return nullptr;
	}
	std::unique_ptr<Synthetic_game> g;
};
} // namespace

TEST_F(Item_menu, TheListTakesWhatFitsInTheCallersOrderAndStaysOnScreen) {
	// The counts and positions below hold for a screen 200 pixels high.
	ASSERT_EQ(gwin().get_game_height(), 200);
	// The list holds bare pointers, so these owners must live as long as the menus built from it.
	std::vector<std::shared_ptr<Game_object>> kept;
	Itemmenu_gump::Object_list list;
	auto unnamed = Game_object::create<Ireg_game_object>(world_shape::block, 0, 0, 0);
	list.push_back({unnamed.get(), {1, 1}});
	for (int i = 0; i < 10; ++i) {
		kept.push_back(Game_object::create<Ireg_game_object>(world_shape::stone, 0, 0, 0));
		// Each stone gets a different point, so a mix-up of object and point would show: stone 2
		// carries 2, 4.
		list.push_back({kept.back().get(), {i, 2 * i}});
	}
	Itemmenu_gump menu(list, 40, 150);
	// Entries stand 22 pixels apart. The eighth starts at 154, still below 156; a ninth object
	// would start at 176, and that row goes to the cancel entry.
	ASSERT_EQ(menu.get_buttons().size(), 9u) << "eight objects while below 156, then the cancel entry";
	for (size_t i = 0; i < 9; ++i) {
		EXPECT_EQ(menu.get_buttons()[i]->get_y(), static_cast<int>(22 * i));
		EXPECT_EQ(menu.get_buttons()[i]->get_x(), 10);
		EXPECT_GE(menu.get_buttons()[i]->get_rect().w, 59);
		EXPECT_GE(menu.get_buttons()[i]->get_rect().h, 20);
	}
	EXPECT_EQ(texts_of(menu).back(), "Close");
	ASSERT_EQ(menu.get_objects().size(), 8u);
	for (size_t i = 0; i < 8; ++i) {
		EXPECT_EQ(menu.get_objects()[i].first, kept[i].get()) << "the order given, the unnamed one left out";
	}
	// Nine rows of 22 pixels take 198 of the 200, so the menu asked for at 150 has to move up to 2
	// or less, while its x of 40 can stay.
	EXPECT_LE(menu.get_y(), 2);
	EXPECT_EQ(menu.get_x(), 40);
	// Both coordinates start outside the screen, one past the right edge and one above the top,
	// and each is pulled back by itself.
	Itemmenu_gump far(list, 500, -20);
	EXPECT_EQ(far.get_x(), 220);
	EXPECT_EQ(far.get_y(), 0);
	// Picking an entry chooses its object with its point.
	int x = 0;
	int y = 0;
	// Entry 2 is stone 2 although that stone is fourth in the list passed in, because the unnamed
	// block takes no entry.
	entry_point(menu, 2, x, y);
	EXPECT_TRUE(menu.mouse_down(x, y, 1));
	EXPECT_TRUE(menu.mouse_up(x, y, 1));
	EXPECT_TRUE(menu.is_done());
	EXPECT_EQ(menu.get_chosen(), kept[2].get());
	EXPECT_EQ(menu.get_chosen_point(), (Itemmenu_gump::Point{2, 4}));
}

TEST_F(Item_menu, TheActionsOfferedDependOnTheObject) {
	Actor* avatar = gwin().get_main_actor();
	Actor* member = gwin().npc_by_number(1);
	ASSERT_NE(member, nullptr);
	int bx = 0;
	int by = 0;
	Game_object* bag = find_bag(bx, by);
	ASSERT_NE(bag, nullptr);
	auto stone = Game_object::create<Ireg_game_object>(world_shape::stone, 0, 0, 0);
	struct Case {
		const char* what;
		Game_object* obj;
		bool pick_pocket;
		std::vector<std::string> texts;
	};
	const std::vector<std::string> take_move = {"Take", "Move"};
	// The head is taken by value, so joining the parts never changes the shared take_move.
	auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
		head.insert(head.end(), tail.begin(), tail.end());
		return head;
	};
	// Whether an actor can be moved is asked of the game, so the expected texts follow its data
	// instead of fixing an answer here.
	const std::vector<std::string> avatar_moves = avatar->is_movable() ? take_move : std::vector<std::string>{};
	const std::vector<std::string> member_moves = member->is_movable() ? take_move : std::vector<std::string>{};
	// The order of the entries is part of what is checked: Inventory, then Talk or Open, then Take
	// and Move, then Back. A member has Talk without pick-pocketing in any case, but with it only
	// when has_usecode is true.
	const Case cases[] = {
	    {"the Avatar: no use", avatar, false, with(with({"Inventory"}, avatar_moves), {"Back"})},
	    {"a member: talk", member, false, with(with({"Inventory", "Talk"}, member_moves), {"Back"})},
	    {"a member, pick-pocketing: use only with usecode", member, true,
	     with(with({"Inventory"}, member->has_usecode() ? std::vector<std::string>{"Talk"}
	                                                     : std::vector<std::string>{}),
	          with(member_moves, {"Back"}))},
	    {"a bag: open", bag, false, with(with({"Open"}, bag->is_movable() ? take_move : std::vector<std::string>{}),
	                                     {"Back"})},
	    {"a stone without usecode", stone.get(), false,
	     with(stone->is_movable() ? take_move : std::vector<std::string>{}, {"Back"})},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The flag has to be set before the menu is built, since the entries are already there
		// when the constructor returns.
		cheat.pick_pocket = c.pick_pocket;
		Itemmenu_gump menu(c.obj, {3, 4}, 30, 30);
		EXPECT_EQ(texts_of(menu), c.texts);
		EXPECT_FALSE(menu.is_draggable());
		EXPECT_EQ(menu.get_action(), Itemmenu_gump::no_action);
	}
	cheat.pick_pocket = false;
	cheat.hack_mover = true;
	Itemmenu_gump hacked(avatar, {0, 0}, 0, 0);
	EXPECT_EQ(texts_of(hacked), (std::vector<std::string>{"Inventory", "Take", "Move", "Back"}))
	    << "the hack mover moves anything";
	cheat.hack_mover = false;
}

TEST_F(Item_menu, OnlyTheLeftButtonActsAndAReleaseOutsideCloses) {
	auto stone = Game_object::create<Ireg_game_object>(world_shape::stone, 0, 0, 0);
	const Itemmenu_gump::Object_list list{{stone.get(), {5, 6}}};
	{
		Itemmenu_gump menu(list, 20, 20);
		// A false return alone does not mean the menu closed: here it comes with is_done, while
		// the mismatched releases further down also return false and leave the menu open.
		EXPECT_FALSE(menu.mouse_up(0, 0, 1)) << "nothing pressed: the menu closes";
		EXPECT_TRUE(menu.is_done());
		EXPECT_EQ(menu.get_chosen(), nullptr);
	}
	Itemmenu_gump menu(list, 20, 20);
	int x = 0;
	int y = 0;
	entry_point(menu, 0, x, y);
	EXPECT_FALSE(menu.mouse_down(x, y, 2)) << "the middle button is not the menu's";
	// The right button's press and release are both taken by the menu, yet they choose nothing.
	EXPECT_TRUE(menu.mouse_down(x, y, 3));
	EXPECT_TRUE(menu.mouse_up(x, y, 3));
	EXPECT_FALSE(menu.is_done()) << "a right click calls no entry";
	EXPECT_EQ(menu.get_chosen(), nullptr);
	// Pressed with one button, released with another: let go.
	EXPECT_TRUE(menu.mouse_down(x, y, 1));
	EXPECT_FALSE(menu.mouse_up(x, y, 3));
	EXPECT_FALSE(menu.is_done());
	// Pressed and released elsewhere: nothing.
	EXPECT_TRUE(menu.mouse_down(x, y, 1));
	// The press was on an entry, so letting go far from it only drops that press; a release closes
	// the menu only when no press came before it.
	EXPECT_FALSE(menu.mouse_up(x + 200, y + 100, 1));
	EXPECT_FALSE(menu.is_done());
	// The cancel entry.
	entry_point(menu, 1, x, y);
	EXPECT_TRUE(menu.mouse_down(x, y, 1));
	EXPECT_TRUE(menu.mouse_up(x, y, 1));
	EXPECT_TRUE(menu.is_done());
	EXPECT_EQ(menu.get_chosen(), nullptr);
	// The cancel entry leaves no object and no action, and both calls still have to return in that
	// state.
	menu.carry_out_action();
	menu.paint();
}

TEST_F(Item_menu, UseRunsTheObjectsUsecode) {
	int bx = 0;
	int by = 0;
	Game_object* bag = find_bag(bx, by);
	ASSERT_NE(bag, nullptr);
	// Flag 100 is the trace the bag's usecode leaves, so it must be clear beforehand for the later
	// check to prove anything.
	ASSERT_FALSE(gwin().get_usecode()->global_flag(100));
	Itemmenu_gump menu(bag, {bx, by}, 10, 10);
	const std::vector<std::string> texts = texts_of(menu);
	ASSERT_EQ(texts.front(), "Open");
	int x = 0;
	int y = 0;
	entry_point(menu, 0, x, y);
	menu.mouse_down(x, y, 1);
	menu.mouse_up(x, y, 1);
	// The click only records the action; carry_out_action is the step that changes the world.
	EXPECT_EQ(menu.get_action(), Itemmenu_gump::use);
	EXPECT_FALSE(gwin().get_usecode()->global_flag(100)) << "nothing happens before the run is over";
	menu.carry_out_action();
	EXPECT_TRUE(gwin().get_usecode()->global_flag(100)) << "the bag's function ran";
}

// The take drops on the Avatar's tile only where the Avatar itself shows
// there; on the synthetic world the members standing by it cover that point.
TEST_F(Item_menu, TakeDoesNothingWhereAnotherObjectShowsAtTheAvatarsPoint) {
	int bx = 0;
	int by = 0;
	Game_object* bag = find_bag(bx, by);
	ASSERT_NE(bag, nullptr);
	Actor* avatar = gwin().get_main_actor();
	const Tile_pos t = avatar->get_tile_pos();
	// A tile is 8 pixels wide, so the distance from the scroll position times 8 gives the point in
	// game pixels.
	Game_object* there = gwin().object_at_screen_point((t.x - gwin().get_scrolltx()) * 8,
	                                                   (t.y - gwin().get_scrollty()) * 8);
	ASSERT_NE(there, nullptr);
	// If the Avatar showed at its own point the take would go through, so the test first makes
	// sure that something else is there.
	ASSERT_NE(there, avatar);
	const Tile_pos before = bag->get_tile_pos();
	Itemmenu_gump menu(bag, {bx, by}, 10, 10);
	// Calls the choice directly instead of clicking its entry; it ends the menu but leaves the bag
	// alone until carry_out_action.
	menu.choose_take();
	EXPECT_TRUE(menu.is_done());
	menu.carry_out_action();
	// An object that is its own top owner lies in no container and is carried by nobody.
	EXPECT_EQ(bag->get_top_owner(), bag);
	EXPECT_EQ(bag->get_tile_pos().x, before.x);
	EXPECT_EQ(bag->get_tile_pos().y, before.y);
}

TEST_F(Item_menu, MoveDragsTheObjectToTheClickedPlace) {
	int bx = 0;
	int by = 0;
	Game_object* bag = find_bag(bx, by);
	ASSERT_NE(bag, nullptr);
	const Tile_pos before = bag->get_tile_pos();
	// The place is clicked when the wait shows its first frame: three tiles
	// right of the Avatar's feet, in window pixels (scale 2).
	static int target_x = 0;
	static int target_y = 0;
	const Tile_pos a = gwin().get_main_actor()->get_tile_pos();
	// With the Avatar 20 tiles from the left edge of the view this gives (20 - 3) * 8 - 4 = 132
	// game pixels, which the event doubles to 264 window pixels. Taking off 4 lands in the middle
	// of a tile, not on its border.
	target_x = (a.x - gwin().get_scrolltx() - 3) * 8 - 4;
	target_y = (a.y - gwin().get_scrollty() + 3) * 8 - 4;
	wait_for_click_observer = [] {
		Game_window* w = Game_window::get_instance();
		const SDL_WindowID id = SDL_GetWindowID(w->get_win()->get_window());
		// Press and release are queued together, the press first, so one call of the observer
		// delivers a whole click.
		for (bool down : {true, false}) {
			SDL_Event e{};
			e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
			e.button.windowID = id;
			e.button.button = SDL_BUTTON_LEFT;
			e.button.down = down;
			e.button.clicks = 1;
			e.button.x = static_cast<float>(2 * target_x);
			e.button.y = static_cast<float>(2 * target_y);
			// SDL copies the event into its queue, so the local one may end with each pass of the
			// loop.
			SDL_PushEvent(&e);
		}
	};
	wait_for_click_idle_limit_ms = 2000;
	Itemmenu_gump menu(bag, {bx, by}, 10, 10);
	menu.choose_move();
	// The wait for the click runs inside this call, so the observer and the limit have to be set
	// before it.
	menu.carry_out_action();
	const Tile_pos after = bag->get_tile_pos();
	// A change in either coordinate is enough; the exact tile the bag lands on is not checked.
	EXPECT_TRUE(after.x != before.x || after.y != before.y) << "the bag lies where the click was";
	EXPECT_EQ(bag->get_top_owner(), bag) << "on the ground";
}

TEST_F(Item_menu, NearObjectsComeInAFixedOrderWithTheOneUnderThePointFirst) {
	int bx = 0;
	int by = 0;
	ASSERT_NE(find_bag(bx, by), nullptr);
	Itemmenu_gump::Object_list first;
	Itemmenu_gump::Object_list second;
	gwin().objects_near_point_ordered(first, bx, by);
	gwin().objects_near_point_ordered(second, bx, by);
	ASSERT_FALSE(first.empty());
	// Compares the points as well as the objects, so a repeated call must agree in both.
	EXPECT_EQ(first, second);
	// The front of the list has to be the object a plain lookup at the same point finds, so the
	// menu's first entry agrees with what a click there would hit.
	EXPECT_EQ(first.front().first, gwin().object_at_screen_point(bx, by));
	for (size_t i = 0; i < first.size(); ++i) {
		for (size_t j = i + 1; j < first.size(); ++j) {
			EXPECT_NE(first[i].first, first[j].first) << "each object once";
		}
	}
}
