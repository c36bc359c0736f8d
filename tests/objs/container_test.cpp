/*
 * Checks what a container accepts, how it tracks volume and weight, how it searches nested
 * contents, and what becomes of those contents when it is deleted, emptied or destroyed. Further
 * tests cover its window, the shortcut bar's notice of changes and updates from the map editor.
 * The fixture owns a world whose shapes each break or bend one rule, and the tests build small
 * trees of containers from it. Ownership matters throughout: a container keeps its contents alive,
 * so tests use weak pointers to see whether an object was destroyed.
 */
#include "actors/actor.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "objs/container_game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "support/editor_record_fixtures.h"
#include "support/object_rules.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ws = test_support::world_shape;
using test_support::Rules_world;
using test_support::World_shape;

namespace {
constexpr int pebble = 130;     // volume 2, weight 1
constexpr int brick = 131;      // volume 3, weight 2
constexpr int container_chest = 132;      // locked container, volume 40
constexpr int backpack = 133;   // container, volume 6
constexpr int satchel = 134;    // container with no limit and no weight of contents
constexpr int container_torch = 135;      // burning
constexpr int urn = 136;        // container that refuses pebbles
constexpr int sealed = 137;     // container whose frame 1 never opens
constexpr int pouch = 138;      // container, volume 1

const std::vector<World_shape> container_shapes{
    {.shape = pebble, .weight = 1, .volume = 2},
    {.shape = brick, .weight = 2, .volume = 3},
    {.shape = container_chest, .shape_class = 6, .weight = 10, .volume = 40},
    {.shape = backpack, .shape_class = 6, .weight = 2, .volume = 6},
    {.shape = satchel, .shape_class = 6, .weight = 1, .volume = 5},
    {.shape = container_torch, .weight = 1, .volume = 1},
    {.shape = urn, .shape_class = 6, .weight = 3, .volume = 20},
    {.shape = sealed, .shape_class = 6, .weight = 3, .volume = 20, .frames = 2},
    {.shape = pouch, .shape_class = 6, .weight = 1, .volume = 1},
};

using Container_ptr = std::shared_ptr<Container_game_object>;

class Containers : public testing::Test {
protected:
	// The world is a member and exists before this body changes its shape records. The urn's
	// content rule refuses pebbles alone. The flag 0x800, which is bit 11, applies to frame 1 of
	// the sealed shape, so one object can be tried with and without it.
	Containers() {
		rules.info(container_chest).set_shape_flag(Shape_info::locked, true);
		rules.info(satchel).set_shape_flag(Shape_info::extradimensional_storage, true);
		rules.info(container_torch).set_shape_flag(Shape_info::on_fire, true);
		Content_rules refuse;
		refuse.shape = pebble;
		refuse.accept = 0;
		rules.info(urn).add_cntrules(refuse);
		Frame_flags_info closed;
		closed.frame = 1;
		closed.quality = 0xFFFF;
		closed.frame_flags = 0x800;
		rules.info(sealed).add_frflagsinf(closed);
		rules.info(ws::bag).set_gump_data(9, -1);
	}

	Container_ptr box(int shape = ws::bag) { return Game_object::create<Container_game_object>(shape, 0, 0, 0); }
	// A container from box has no place in the world. Moving it gives it a chunk and a tile, which
	// the tests about spilled contents and windows depend on.
	Container_ptr box_at(int shape, int x, int y) {
		auto c = box(shape);
		c->move(x, y, 0);
		return c;
	}
	Game_object_shared thing(int shape, int quality = 0, int frame = 0) {
		auto obj = Game_object::create<Ireg_game_object>(shape, frame, 0, 0);
		obj->set_quality(quality);
		return obj;
	}

	Rules_world rules{container_shapes};
};

// Counts direct contents only, and a stack as one object. The list is a ring, so the walk stops
// when it is back at the first object.
int count_in(const Container_game_object& c) {
	int n = 0;
	if (Game_object* first = c.get_first_content()) {
		Game_object* obj = first;
		do {
			n++;
			obj = obj->get_next();
		} while (obj != first);
	}
	return n;
}
} // namespace

TEST_F(Containers, WhatMayGoIn) {
	auto avatar = rules.make_avatar();
	struct Case {
		const char* what;
		int container;
		int content;
		bool dont_check;
		bool taken;
	};
	// Skipping the checks lifts the rules on a container's own shape, on locks and on burning
	// objects. It does not lift the shape's content rule: the urn refuses a pebble either way.
	const Case cases[] = {
	    {"a pebble", ws::bag, pebble, false, true},
	    {"a bag into a bag", ws::bag, ws::bag, false, false},
	    {"a bag into a bag, unchecked", ws::bag, ws::bag, true, true},
	    {"into a locked chest", container_chest, pebble, false, false},
	    {"into a locked chest, unchecked", container_chest, pebble, true, true},
	    {"a refused shape", urn, pebble, false, false},
	    {"a refused shape, unchecked", urn, pebble, true, false},
	    {"a burning torch", ws::bag, container_torch, false, false},
	    {"a burning torch, unchecked", ws::bag, container_torch, true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto holder = box(c.container);
		auto obj = thing(c.content);
		EXPECT_EQ(holder->add(obj.get(), c.dont_check), c.taken);
		EXPECT_EQ(obj->get_owner() == holder.get(), c.taken);
		EXPECT_EQ(holder->get_volume_used(), c.taken ? obj->get_volume() : 0);
	}
	// The avatar is refused even when the checks are skipped.
	EXPECT_FALSE(box()->add(avatar.get(), true));
}

TEST_F(Containers, NothingHoldsItsOwnHolder) {
	auto outer = box(backpack);
	auto inner = box(ws::bag);
	ASSERT_TRUE(outer->add(inner.get(), true));
	// Accepting the outer container here would close a loop of owners, so this is refused even
	// unchecked. The same goes for a container put into itself.
	EXPECT_FALSE(inner->add(outer.get(), true));
	EXPECT_FALSE(outer->add(outer.get(), true));
	EXPECT_EQ(outer->get_owner(), nullptr);
}

TEST_F(Containers, CheatsLiftTheBurningAndVolumeRules) {
	// Either cheat is enough by itself, and each is switched off again so that the second round
	// tests its own flag alone. The pouch has volume 1 but takes the torch and the brick, 1 + 3 =
	// 4.
	for (bool* mode : {&cheat.map_edit_mode, &cheat.hack_mover}) {
		*mode = true;
		auto holder = box(pouch);
		EXPECT_TRUE(holder->add(thing(container_torch).get()));
		EXPECT_TRUE(holder->add(thing(brick).get()));
		EXPECT_EQ(holder->get_volume_used(), 4);
		*mode = false;
	}
}

TEST_F(Containers, Volume) {
	auto holder = box(ws::bag); // capacity 10
	ASSERT_TRUE(holder->add(thing(pebble).get()));
	ASSERT_TRUE(holder->add(thing(pebble).get()));
	ASSERT_TRUE(holder->add(thing(pebble).get()));
	ASSERT_TRUE(holder->add(thing(pebble).get()));
	EXPECT_EQ(holder->get_volume_used(), 8);
	// Four pebbles use 8 of 10, and a brick would make 11. One more pebble reaches exactly 10 and
	// is accepted, so the limit itself is allowed. The unchecked brick then raises the count to
	// 13.
	EXPECT_FALSE(holder->add(thing(brick).get()));
	EXPECT_TRUE(holder->add(thing(pebble).get()));
	EXPECT_TRUE(holder->add(thing(brick).get(), true));
	EXPECT_EQ(holder->get_volume_used(), 13);
	auto endless = box(satchel);
	// A capacity of 0 means no limit here, not a full container: ten bricks of volume 3 go in
	// although the shape's own volume is 5.
	EXPECT_EQ(endless->capacity(), 0);
	for (int i = 0; i < 10; i++) {
		EXPECT_TRUE(endless->add(thing(brick).get()));
	}
}

TEST_F(Containers, WeightsAndDeepFlags) {
	auto pack = box(backpack);
	auto bag = box(ws::bag);
	auto bottomless = box(satchel);
	ASSERT_TRUE(pack->add(bag.get(), true));
	ASSERT_TRUE(bag->add(thing(brick).get()));
	ASSERT_TRUE(pack->add(bottomless.get(), true));
	ASSERT_TRUE(bottomless->add(thing(brick).get()));
	// The brick adds its weight of 2 to the bag. The satchel stays at 1 because its contents are
	// not weighed, so the backpack comes to 7, not 9.
	EXPECT_EQ(bag->get_weight(), 4);
	EXPECT_EQ(bottomless->get_weight(), 1);
	EXPECT_EQ(pack->get_weight(), 2 + 4 + 1);
	pack->set_flag_deep(Ireg_game_object::is_temporary);
	EXPECT_TRUE(bag->get_first_content()->get_flag(Ireg_game_object::is_temporary));
	EXPECT_TRUE(bottomless->get_first_content()->get_flag(Ireg_game_object::is_temporary));
	// Flag 11 passes to what goes in.
	auto taken = box(ws::bag);
	taken->set_flag(Ireg_game_object::okay_to_take);
	auto pebble_obj = thing(pebble);
	ASSERT_TRUE(taken->add(pebble_obj.get()));
	EXPECT_TRUE(pebble_obj->get_flag(Ireg_game_object::okay_to_take));
}

TEST_F(Containers, CombinedQuantitiesMergeIntoStacks) {
	struct Case {
		int stack; // 0: none
		int added;
		int stack_after;
		bool object_stays;
		int object_after;
	};
	// The stack of 80 takes 20, and the object enters with the remaining 30. The stack of 40 takes
	// all 50, so the object does not enter at all. Without a stack the object goes in whole.
	for (const Case& c : {Case{80, 50, 100, true, 30}, Case{40, 50, 90, false, 0}, Case{0, 50, 0, true, 50}}) {
		SCOPED_TRACE(c.stack);
		auto pack = box(backpack);
		Game_object_shared stack;
		if (c.stack > 0) {
			stack = thing(ws::coins, c.stack);
			ASSERT_TRUE(pack->add(stack.get()));
		}
		// Taken off the ground first, as the callers of add do.
		auto coins = rules.world().place(ws::coins, 20, 20);
		coins->set_quality(c.added);
		Game_object_shared picked;
		coins->remove_self(&picked);
		// The answer is true even when the stack absorbs everything and the object ends up with no
		// owner, so a caller cannot take true to mean that the object is inside.
		EXPECT_TRUE(pack->add(coins.get(), false, true));
		if (stack) {
			EXPECT_EQ(stack->get_quantity(), c.stack_after);
		}
		EXPECT_EQ(coins->get_owner() == pack.get(), c.object_stays);
		EXPECT_EQ(count_in(*pack), (stack ? 1 : 0) + (c.object_stays ? 1 : 0));
		if (c.object_stays) {
			EXPECT_EQ(coins->get_quantity(), c.object_after);
		}
	}
}

TEST_F(Containers, SearchesReachEveryLevel) {
	auto pack = box(backpack);
	auto bag = box(ws::bag);
	auto chest_obj = box(container_chest);
	// The finished tree is pack { bag { chest { c, d }, b }, a }, which the order of the collected
	// objects below follows.
	ASSERT_TRUE(pack->add(bag.get(), true));
	ASSERT_TRUE(bag->add(chest_obj.get(), true));
	auto a = thing(pebble, 1, 5);
	auto b = thing(pebble, 2, 37);
	auto c = thing(ws::coins, 30);
	auto d = thing(pebble, 1, 6);
	ASSERT_TRUE(pack->add(a.get(), true));
	ASSERT_TRUE(bag->add(b.get(), true));
	ASSERT_TRUE(chest_obj->add(c.get(), true));
	ASSERT_TRUE(chest_obj->add(d.get(), true));
	struct Case {
		int shape, quality, frame;
		int count;
	};
	// The frame of a content is compared by its low five bits: 37 counts as 5, so frame 5 finds
	// two pebbles. The frame asked for is not reduced, so 37 finds none. With wildcards
	// throughout, a stack counts by its quantity: bag, chest, 30 coins and three pebbles make 35.
	for (const Case& t : {Case{pebble, -359, -359, 3}, Case{pebble, -359, 5, 2}, Case{pebble, 1, -359, 2},
	                      Case{ws::coins, -359, -359, 30}, Case{-359, -359, -359, 35},
	                      Case{pebble, 2, 37, 0}, Case{brick, -359, -359, 0}}) {
		SCOPED_TRACE(testing::Message() << t.shape << " " << t.quality << " " << t.frame);
		EXPECT_EQ(pack->count_contents(t.shape, t.quality, t.frame), t.count);
	}
	EXPECT_EQ(pack->count_contents(backpack, -359, -359), 0); // its own shape is not sought
	EXPECT_EQ(pack->find_content(pebble, 2, 5), b.get());
	EXPECT_EQ(pack->find_content(pebble, 1, 6), d.get());
	EXPECT_EQ(pack->find_content(-359, 1, 6), nullptr); // no wildcard for the shape
	EXPECT_EQ(pack->find_content(backpack, -359, -359), nullptr);
	Game_object_vector all;
	// Collecting counts objects, not quantities, so the coins are one of the 6. Each container
	// comes just before its own contents.
	EXPECT_EQ(pack->collect_contents(all, -359, -359, -359), 6);
	EXPECT_EQ(all, (Game_object_vector{bag.get(), chest_obj.get(), c.get(), d.get(), b.get(), a.get()}));
	Game_object_vector pebbles;
	EXPECT_EQ(bag->collect_contents(pebbles, pebble, -359, -359), 2);
	auto empty = box();
	EXPECT_EQ(empty->count_contents(-359, -359, -359), 0);
	EXPECT_EQ(empty->find_content(pebble, -359, -359), nullptr);
	empty->remove(a.get()); // nothing happens
	EXPECT_EQ(a->get_owner(), pack.get());
	bag->remove(a.get()); // not its content: nothing happens either
	EXPECT_EQ(a->get_owner(), pack.get());
	EXPECT_EQ(pack->count_contents(pebble, -359, -359), 3);
	// The failed removal has not lowered the volume. Only direct contents count towards it: the
	// chest by its own volume, without what lies inside it.
	EXPECT_EQ(bag->get_volume_used(), chest_obj->get_volume() + b->get_volume());
}

TEST_F(Containers, AddingDuringAWalkIsReported) {
	// A content that puts something into its container while the container
	// counts it.
	class Meddler : public Ireg_game_object {
	public:
		using Ireg_game_object::Ireg_game_object;
		// The container calls this on its content in the middle of its own walk, so the add below
		// changes the list being walked. Returning 0 keeps this object out of the count.
		int count_contents(int, int, int) override {
			extra = Game_object::create<Ireg_game_object>(pebble, 0, 0, 0);
			get_owner()->add(extra.get(), true);
			return 0;
		}
		Game_object_shared extra;
	};
	auto bag = box();
	auto meddler = Game_object::create<Meddler>(pebble, 0, 0, 0);
	ASSERT_TRUE(bag->add(meddler.get()));
	testing::internal::CaptureStderr();
	bag->count_contents(-359, -359, -359);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Danger! Danger! Object list modified while being iterated.\n");
	testing::internal::CaptureStderr();
	// The walk is over, so the same kind of add gives no message. The earlier add went through
	// despite the warning, which makes three objects.
	bag->add(thing(pebble).get());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(count_in(*bag), 3);
}

TEST_F(Containers, DroppedOnAContainer) {
	auto ground_bag = box_at(ws::bag, 10, 10);
	auto coins = thing(ws::coins, 3);
	// A bag lying on the ground refuses a dropped object, while one held by another container
	// takes it.
	EXPECT_FALSE(ground_bag->accept_dropped(coins.get()));
	auto pack = box(backpack);
	auto carried = box(ws::bag);
	ASSERT_TRUE(pack->add(carried.get(), true));
	EXPECT_TRUE(carried->accept_dropped(coins.get()));
	EXPECT_EQ(coins->get_owner(), carried.get());
}

TEST_F(Containers, DeletingABagOnTheGroundLeavesItsContentsThere) {
	auto bag = box_at(ws::bag, 40, 50);
	auto a = thing(pebble);
	auto b = thing(brick);
	ASSERT_TRUE(bag->add(a.get()));
	ASSERT_TRUE(bag->add(b.get()));
	// Without a keep pointer, removal spills the contents. The bag has no holder, so they land on
	// its tile with no owner.
	bag->remove_self();
	EXPECT_EQ(bag->get_chunk(), nullptr);
	for (const auto& obj : {a, b}) {
		EXPECT_EQ(obj->get_owner(), nullptr);
		EXPECT_EQ(obj->get_tile_pos(), (Tile_pos{40, 50, 0}));
		EXPECT_NE(obj->get_chunk(), nullptr);
	}
}

TEST_F(Containers, DeletingABagInABackpackSpillsIntoItBeyondItsVolume) {
	auto pack = box_at(backpack, 5, 5);
	auto bag = box(ws::bag);
	ASSERT_TRUE(pack->add(bag.get(), true));
	auto a = thing(brick);
	auto b = thing(brick);
	auto c = thing(brick);
	for (const auto& obj : {a, b, c}) {
		ASSERT_TRUE(bag->add(obj.get()));
	}
	// The bag's contents move up to its holder without a volume check: three bricks of volume 3
	// make 9 in a backpack of 6.
	bag->remove_self();
	EXPECT_EQ(bag->get_owner(), nullptr);
	for (const auto& obj : {a, b, c}) {
		EXPECT_EQ(obj->get_owner(), pack.get());
	}
	EXPECT_EQ(pack->get_volume_used(), 9); // above the capacity of 6
}

TEST_F(Containers, RemovingWithAKeepPointerKeepsTheContentsInside) {
	auto pack = box(backpack);
	auto bag = box(ws::bag);
	ASSERT_TRUE(pack->add(bag.get(), true));
	auto a = thing(pebble);
	ASSERT_TRUE(bag->add(a.get()));
	Game_object_shared kept;
	// The keep pointer marks a move rather than a deletion, so the contents travel with the bag.
	bag->remove_self(&kept);
	EXPECT_EQ(kept, bag);
	EXPECT_EQ(a->get_owner(), bag.get());
	EXPECT_EQ(pack->get_first_content(), nullptr);
}

TEST_F(Containers, RefusedContentsLieDownAtTheTargetsPlace) {
	// The urn refuses pebbles: a pebble spilled into it lies at the tile of
	// the urn's outermost holder.
	auto crate_owner = box_at(container_chest, 70, 80);
	auto urn_obj = box(urn);
	ASSERT_TRUE(crate_owner->add(urn_obj.get(), true));
	auto bag = box(ws::bag);
	auto a = thing(pebble);
	auto b = thing(brick);
	ASSERT_TRUE(bag->add(a.get()));
	ASSERT_TRUE(bag->add(b.get()));
	// Spilling still obeys the target's content rule. The brick enters the urn; the refused pebble
	// lands on the tile of the chest, since the urn itself is only inside it.
	EXPECT_TRUE(bag->drop_contents(urn_obj.get()));
	EXPECT_EQ(b->get_owner(), urn_obj.get());
	EXPECT_EQ(a->get_owner(), nullptr);
	EXPECT_EQ(a->get_tile_pos(), (Tile_pos{70, 80, 0}));
	// A target nowhere in the world gives the refused object no place.
	auto loose_urn = box(urn);
	auto c = thing(pebble);
	const std::weak_ptr<Game_object> watch = c;
	ASSERT_TRUE(bag->add(c.get()));
	// The test gives up its own reference so that the bag holds the last one. The weak pointer can
	// then show that an object with no place to go is destroyed, which the answer false reports.
	c.reset();
	EXPECT_FALSE(bag->drop_contents(loose_urn.get()));
	EXPECT_TRUE(watch.expired());
	// So does a container nowhere without a target.
	auto d = thing(pebble);
	const std::weak_ptr<Game_object> watch_d = d;
	ASSERT_TRUE(bag->add(d.get()));
	d.reset();
	EXPECT_FALSE(bag->drop_contents(nullptr));
	EXPECT_TRUE(watch_d.expired());
	EXPECT_EQ(bag->get_first_content(), nullptr);
}

TEST_F(Containers, RemoveAllContentsDestroysTheNestedContents) {
	auto pack = box(backpack);
	auto bag = box(ws::bag);
	auto a = thing(pebble);
	auto b = thing(pebble);
	ASSERT_TRUE(pack->add(bag.get(), true));
	ASSERT_TRUE(bag->add(a.get()));
	ASSERT_TRUE(pack->add(b.get(), true));
	const std::weak_ptr<Game_object> watch_bag = bag;
	const std::weak_ptr<Game_object> watch_a = a;
	// Only the pack and the bag may keep these two alive now, or the weak pointers could not
	// expire.
	bag.reset();
	a.reset();
	pack->remove_all_contents();
	EXPECT_EQ(pack->get_first_content(), nullptr);
	EXPECT_EQ(pack->get_volume_used(), 0);
	EXPECT_TRUE(watch_bag.expired());
	EXPECT_TRUE(watch_a.expired());
	EXPECT_EQ(b->get_owner(), nullptr); // held by the test, so it lives on
}

TEST_F(Containers, TheContentsDieWithTheContainer) {
	auto pack = box(backpack);
	auto bag = box(ws::bag);
	ASSERT_TRUE(pack->add(bag.get(), true));
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(bag->add(thing(pebble).get()));
	}
	auto held = thing(brick);
	ASSERT_TRUE(pack->add(held.get(), true));
	const std::weak_ptr<Game_object> watch_bag = bag;
	// This takes a weak pointer from the raw one through a temporary shared pointer, so the test
	// adds no lasting reference to the pebble.
	const std::weak_ptr<Game_object> watch_pebble = bag->get_first_content()->shared_from_this();
	bag.reset();
	pack.reset();
	EXPECT_TRUE(watch_bag.expired());
	EXPECT_TRUE(watch_pebble.expired());
	// A content that outlives its container must lose its owner and its link in the list, as both
	// would point at destroyed objects.
	EXPECT_EQ(held->get_owner(), nullptr);
	EXPECT_EQ(held->get_next(), nullptr);
}

TEST_F(Containers, ReshapingAContentChangesTheVolumeUsed) {
	auto bag = box();
	auto obj = thing(pebble);
	ASSERT_TRUE(bag->add(obj.get()));
	EXPECT_EQ(bag->reshape_content(obj.get(), brick), 1);
	// The volume used is kept in step with the new shape: it goes from the pebble's 2 to the
	// brick's 3.
	EXPECT_EQ(obj->get_shapenum(), brick);
	EXPECT_EQ(bag->get_volume_used(), 3);
}

TEST_F(Containers, OpeningTheWindow) {
	Gump_handler& gumps = *rules.window().get_gump_handler();
	auto bag = box_at(ws::bag, 3, 3);
	bag->activate(1);
	EXPECT_NE(gumps.find_gump(bag.get(), 9), nullptr);
	EXPECT_TRUE(rules.usecode().calls.empty());
	// A locked chest without a gump shape opens only for a pickpocket.
	auto locked = box_at(container_chest, 4, 3);
	EXPECT_FALSE(locked->open_gump());
	// As the window cannot open, the double-click goes to usecode, with the chest as the item.
	locked->activate(1);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].item, locked.get());
	cheat.pick_pocket = true;
	EXPECT_TRUE(locked->open_gump());
	EXPECT_NE(gumps.find_gump(locked.get(), 1), nullptr);
	// Frame flag bit 11 never opens a window.
	rules.info(sealed).set_gump_data(9, -1);
	auto closed = box_at(sealed, 5, 3);
	// The shape has a gump by now, so the frame flag is what stops the window. Going back to frame
	// 0 opens it.
	closed->set_frame(1);
	EXPECT_FALSE(closed->open_gump());
	closed->set_frame(0);
	EXPECT_TRUE(closed->open_gump());
	// In map-edit mode a double-click opens nothing.
	cheat.map_edit_mode = true;
	const size_t open = gumps.get_open_gumps().size();
	auto other = box_at(ws::bag, 6, 3);
	// The answer is true although no window opened, so true does not promise a new gump.
	EXPECT_TRUE(other->open_gump());
	EXPECT_EQ(gumps.get_open_gumps().size(), open);
	// An open gump comes to the front instead of opening again.
	cheat.map_edit_mode = false;
	bag->open_gump();
	EXPECT_EQ(gumps.get_open_gumps().size(), open);
	EXPECT_EQ(gumps.get_open_gumps().back()->get_container(), bag.get());
}

TEST_F(Containers, TheGumpOfAnObjectShowsItsOwner) {
	Gump_handler& gumps = *rules.window().get_gump_handler();
	auto bag = box_at(ws::bag, 3, 3);
	auto obj = thing(pebble);
	ASSERT_TRUE(bag->add(obj.get()));
	// The lookup gives null while the owner's window is closed. Once it is open, the content and
	// the bag itself both lead to the same gump.
	EXPECT_EQ(gumps.find_gump_for_object(obj.get()), nullptr);
	bag->open_gump();
	EXPECT_EQ(gumps.find_gump_for_object(obj.get()), gumps.find_gump(bag.get(), -359));
	EXPECT_EQ(gumps.find_gump_for_object(bag.get()), gumps.find_gump(bag.get(), -359));
}

TEST_F(Containers, TheShortcutBarHearsOfItemsItCounts) {
	Shortcutbar_icon_info icon;
	icon.variants[0].present = true;
	icon.variants[0].tracks_item = true;
	icon.variants[0].file_code = 1;
	icon.variants[0].shape = pebble;
	set_shortcutbar_tables({{0, icon}}, {});
	ShortcutBar_gump bar;
	// Containers reach the bar through this global pointer. The tables are filled beforehand with
	// one slot that tracks pebbles.
	ShortcutBar_gump::self = &bar;
	// A new bar builds its slots again at its first update.
	bar.needs_rebuild = false;
	auto bag = box();
	auto b = thing(brick);
	ASSERT_TRUE(bag->add(b.get()));
	// No slot tracks bricks, so adding one leaves the bar alone. A pebble asks for a rebuild both
	// when it goes in and when it comes out.
	EXPECT_FALSE(bar.needs_rebuild);
	auto p = thing(pebble);
	ASSERT_TRUE(bag->add(p.get()));
	EXPECT_TRUE(bar.needs_rebuild);
	bar.needs_rebuild = false;
	bag->remove(p.get());
	EXPECT_TRUE(bar.needs_rebuild);
	// The bar is a local object, so the global pointer must be cleared before it goes out of
	// scope, or a later add could reach a destroyed bar.
	ShortcutBar_gump::self = nullptr;
	clear_shortcutbar_tables();
}


TEST_F(Containers, MapEditorUpdates) {
	auto bag = box_at(ws::bag, 8, 8);
	const auto run = [&](const std::vector<unsigned char>& bytes) {
		testing::internal::CaptureStdout();
		Container_game_object::apply_studio_update(bytes.data(), static_cast<int>(bytes.size()));
		return testing::internal::GetCapturedStdout();
	};
	const test_support::Editor_object_fixture fields{editor_object_handle(bag.get()), 9, 10, 2, backpack, 0, 4, "box"};
	const auto rec = test_support::editor_container_record(fields, 12, true, true);
	// A record one byte short is rejected as undecodable. The complete one is decoded but still
	// refused until the bag is set as the object being edited.
	EXPECT_EQ(run(std::vector<unsigned char>(rec.begin(), rec.end() - 1)), "Error decoding object\n");
	EXPECT_EQ(run(rec), "Obj from OrvanStudio is not being edited\n");
	studio_edit_object = bag;
	EXPECT_EQ(run(rec), "Object updated\n");
	EXPECT_EQ(bag->get_shapenum(), backpack);
	EXPECT_EQ(bag->get_quality(), 4);
	EXPECT_EQ(bag->get_durability(), 12);
	EXPECT_TRUE(bag->get_flag(Ireg_game_object::invisible));
	EXPECT_TRUE(bag->get_flag(Ireg_game_object::okay_to_take));
	EXPECT_EQ(bag->get_tile_pos(), (Tile_pos{9, 10, 2}));
	// The update did not end the edit, so a second record is accepted. It clears both flags, which
	// shows that false in a record overwrites a flag that was set.
	EXPECT_EQ(run(test_support::editor_container_record(fields, 12, false, false)), "Object updated\n");
	EXPECT_FALSE(bag->get_flag(Ireg_game_object::invisible));
	EXPECT_FALSE(bag->get_flag(Ireg_game_object::okay_to_take));
	// A failed send still answers the double-click.
	cheat.map_edit_mode = true;
	editor_client_state = 1;
	testing::internal::CaptureStdout();
	// The answer says that the double-click was dealt with, not that the editor got the object.
	// After the failed send no object is left marked as being edited.
	EXPECT_TRUE(bag->edit_in_studio());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error sending object to OrvanStudio\n");
	EXPECT_EQ(studio_edit_object.lock(), nullptr);
}
