// The targeting classes of world objects and the reading order of the open
// container windows.
#include "input/action_classes.h"

#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace ws = test_support::world_shape;

namespace {
// What give_record() adds to a cleared shape. A plain shape gets nothing, and "never" gets the
// body flag.
enum Record { plain, container, door, never, weapon, armour, ammo };

// One row: the reason shown on failure, the shape, frame and record to build, and the class
// expected. The movable flag is both set and checked.
struct Class_case {
	const char* why;
	int shape;
	int frame;
	Record record;
	bool movable;
	Action_class expected;
};

// A record of the kind asked for, on a shape that has none.
void give_record(Actor_world& w, int shape, Record record, bool movable) {
	Shape_info& info = w.info(shape);
	// Clears the flags before the switch sets any. Done after it, this would wipe the byte that
	// the container and door cases write.
	info.set_tfa(0, 0, 0);
	info.set_3d(1, 1, 1);
	// The weight decides whether an object can be moved: 0 fixes it in place, 1 lets it move.
	info.set_weight_volume(static_cast<unsigned char>(movable ? 1 : 0), 1);
	switch (record) {
	case container:
		info.set_tfa_byte(1, 6);
		break;
	case door:
		info.set_tfa_byte(1, 0x20);
		break;
	case never:
		info.set_shape_flag(Shape_info::is_body, true);
		break;
	case weapon:
		w.weapon(shape, 4);
		break;
	case armour:
		w.armour(shape, 2);
		break;
	case ammo:
		w.ammo(shape, shape, 1);
		break;
	case plain:
		break;
	}
}
} // namespace

// Several rows satisfy more than one rule, and their results pin the order. Shape 150 is a lever
// when plain but has no class as a container, so the container rule comes before the lever set.
// Shape 873 with a weapon record is furniture, so that set comes before loot.
TEST(Action_classes, EachRuleInTurnFirstOneWins) {
	const Class_case cases[] = {
	    {"a chest among the levers is a container", 150, 0, container, false, action_class_none},
	    {"a shape never targeted, though a lever", 251, 0, never, false, action_class_none},
	    {"a lever of the set", 150, 0, plain, false, action_class_levers},
	    {"the set holds movable levers too", 1011, 3, plain, true, action_class_levers},
	    {"the bell's frame 0 is a lever", 675, 0, plain, false, action_class_levers},
	    {"the bell's other frames are decor", 675, 1, plain, false, action_class_decor},
	    {"863 frame 0", 863, 0, plain, false, action_class_levers},
	    {"863 frame 8", 863, 8, plain, false, action_class_levers},
	    {"863 frame 9", 863, 9, plain, false, action_class_levers},
	    {"863 frame 3 falls through", 863, 3, plain, false, action_class_decor},
	    {"932 frame 2", 932, 2, plain, false, action_class_levers},
	    {"932 frame 1 falls through to the door flag", 932, 1, door, false, action_class_doors_and_lamps},
	    {"a sign", 379, 0, plain, false, action_class_signs},
	    {"another sign", 820, 4, plain, true, action_class_signs},
	    {"the door flag", 500, 0, door, true, action_class_doors_and_lamps},
	    {"a lamp of the set", 889, 0, plain, true, action_class_doors_and_lamps},
	    {"701 fixed in place", 701, 0, plain, false, action_class_doors_and_lamps},
	    {"595 fixed in place", 595, 0, plain, false, action_class_doors_and_lamps},
	    {"701 when movable is decor", 701, 0, plain, true, action_class_decor},
	    {"a weapon that lies in the furniture set is furniture", 873, 0, weapon, true, action_class_furniture},
	    {"loot of the set", 644, 0, plain, true, action_class_loot},
	    {"203 frame 10 is loot", 203, 10, plain, true, action_class_loot},
	    {"203 frame 9 is decor", 203, 9, plain, true, action_class_decor},
	    {"a weapon", 501, 0, weapon, true, action_class_loot},
	    {"armour", 502, 0, armour, true, action_class_loot},
	    {"ammunition", 506, 0, ammo, true, action_class_loot},
	    {"nothing at all is decor", 505, 0, plain, true, action_class_decor},
	};
	for (const Class_case& c : cases) {
		// A new world for each row, because records stay on the shape: 150 is a container in one
		// row and plain in another.
		Actor_world w;
		give_record(w, c.shape, c.record, c.movable);
		const auto obj = w.world().place(c.shape, 40, 40, 0, c.frame);
		// Several rules depend on this, so a wrong setup stops the test here and is not mistaken
		// for a wrong class.
		ASSERT_EQ(obj->is_movable(), c.movable) << c.why;
		EXPECT_EQ(action_class(obj.get()), c.expected) << c.why;
	}
	EXPECT_EQ(action_class(nullptr), action_class_none);
}

namespace {
// Stones are 12 x 12 pictures with their hot spot at the lower right, so a
// stone placed at (gx, gy) in a gump's object area has its top at gy - 11.
constexpr int stone_origin = 11;

// Builds containers, items and windows for the order tests. Its helpers return bare pointers,
// which stay valid as long as this object lives and, for windows, until they are closed.
struct Gump_world {
	Rules_world w;
	// Keeps a share of everything made here. Declared after the world, so these shares are
	// released before the world is destroyed.
	std::vector<Game_object_shared> held;
	Gump_handler& gumps() { return *w.window().get_gump_handler(); }

	Container_game_object* box(int shape = ws::bag) {
		auto made = Game_object::create<Container_game_object>(shape, 0, 0, 0);
		held.push_back(made);
		return made.get();
	}
	// Takes the top before the left, the reverse of set_gump_place(). The stored place is the hot
	// spot, so 11 is added to both: top 20 and left 5 are stored as (16, 31), and the picture's
	// top is 31 - 11 = 20 again.
	Game_object* put(Container_game_object* into, int top, int left) {
		auto obj = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
		held.push_back(obj);
		EXPECT_TRUE(into->add(obj.get(), true));
		obj->set_gump_place(left + stone_origin, top + stone_origin);
		return obj.get();
	}
	Gump* open(Game_object* shown) {
		auto gump = std::make_unique<Gump>(shown, 0, 0, -1);
		gump->set_object_area(Gump::Rect{0, 0, 200, 200});
		// The bare pointer is taken before the move, as the handler owns the window afterwards.
		Gump* raw = gump.get();
		gumps().add_gump(std::move(gump));
		return raw;
	}
	// Runs before the members are destroyed, so the windows go while the containers they show
	// still exist.
	~Gump_world() { gumps().close_all_gumps(true); }
};
} // namespace

TEST(Action_classes, ContainerItemsInReadingOrder) {
	Gump_world g;
	Container_game_object* bag = g.box();
	// Added in this order; tops 10 and 17 share a row (7 apart), 20 starts
	// the next one (10 below the row's first).
	Game_object* c = g.put(bag, 20, 5);
	Game_object* b = g.put(bag, 17, 40);
	Game_object* a = g.put(bag, 10, 60);
	Game_object* d = g.put(bag, 20, 1);
	Gump* gump = g.open(bag);
	// In the first row b (left 40) comes before a (left 60), though a is higher up. In the second,
	// d (left 1) comes before c (left 5). Top 20 is just 3 below 17, so a row is measured from its
	// first item and not from the last one added.
	const std::vector<Game_object*> expected{b, a, d, c};
	EXPECT_EQ(gump_items_in_order(gump), expected);
	EXPECT_TRUE(gump_items_in_order(nullptr).empty());
}

// The index counts through the joined list of all open windows, so the older window's items follow
// those of the newer one: o2 is at 1 + 1 = 2.
TEST(Action_classes, OpenWindowsNewestFirstAndTheIndexOfAnItem) {
	Gump_world g;
	Container_game_object* older = g.box();
	Container_game_object* newer = g.box();
	Game_object* o1 = g.put(older, 0, 0);
	Game_object* o2 = g.put(older, 0, 30);
	Game_object* n1 = g.put(newer, 0, 0);
	g.open(older);
	g.open(newer);
	const std::vector<Game_object*> expected{n1, o1, o2};
	EXPECT_EQ(open_gump_items(), expected);
	EXPECT_EQ(open_gump_item_index(o2), 2);
	EXPECT_EQ(open_gump_item_index(n1), 0);
	auto loose = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
	// 0 is also the index of n1, so the number alone does not tell whether the item was found.
	EXPECT_EQ(open_gump_item_index(loose.get()), 0) << "an item in no window counts as the first";
}

TEST(Action_classes, ActorWindowsFollowTheStoredPlaces) {
	Gump_world g;
	auto npc = g.w.make_npc(5, "Holder");
	std::vector<Game_object*> items;
	// Stored places (x, y): the order is by y, then x, whatever the rectangle.
	const int places[][2] = {{9, 2}, {3, 1}, {1, 2}};
	for (const auto& p : places) {
		auto obj = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0, 0);
		g.held.push_back(obj);
		ASSERT_TRUE(npc->add(obj.get(), true));
		obj->set_gump_place(p[0], p[1]);
		items.push_back(obj.get());
	}
	Gump* gump = g.open(npc.get());
	const std::vector<Game_object*> expected{items[1], items[2], items[0]};
	EXPECT_EQ(gump_items_in_order(gump), expected);
}
