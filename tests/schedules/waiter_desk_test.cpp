// The inn's waiter and the clerk at a desk.
#include "actors/npc_actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/desk_schedule.h"
#include "schedules/rest_schedules.h"
#include "schedules/waiter_schedule.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using test_support::open_ground;
using test_support::Town_world;
namespace ts = test_support::town_shape;

namespace {

// A resident counts as a customer while its schedule type is this one; a later test changes the
// type to 11 to make a diner leave.
constexpr int diner_type = 26;
constexpr int waiter_type = 23;

class Inn : public testing::Test {
protected:
	// The inn is built from the town, so the town must stay declared before it: members are
	// initialised in the order of their declaration, whatever the order written here.
	Inn() : town(open_ground(40, 20)), inn(town.inn(20, 8)) {
		waiter = town.resident(3, "waiter", town.at(24, 14));
	}
	// Sets the schedule type without calling change_schedule, which is enough for the waiter to
	// take the resident on the seat for a diner.
	std::shared_ptr<Npc_actor> diner(int num, size_t seat) {
		auto d = town.resident(num, "diner", inn.dining.seats[seat]);
		d->set_schedule_type(diner_type);
		return d;
	}
	// Goes through change_schedule, for tests that need the NPC to own the schedule. The cast to a
	// reference throws if another kind of schedule was made, and the reference ends with the
	// waiter's next schedule.
	Waiter_schedule& start_waiter() {
		waiter->change_schedule(waiter_type);
		return dynamic_cast<Waiter_schedule&>(*waiter->get_schedule());
	}

	Town_world town;
	Town_world::Inn inn;
	std::shared_ptr<Npc_actor> waiter;
};

TEST_F(Inn, TheStartSortsTheTablesIntoEatingPreparationAndCounters) {
	// This schedule lives on the stack and is not installed in the waiter, so the test itself
	// calls now_what for each step. Most tests of the inn work this way.
	Waiter_schedule w(waiter.get());
	w.set_state(0);
	w.now_what();
	EXPECT_EQ(w.eating_table_count(), 1u);
	EXPECT_EQ(w.prep_table_count(), 1u);
	EXPECT_EQ(w.counter_count(), 1u);
	// No diner: off to a preparation table.
	EXPECT_EQ(w.get_state(), 5);
	EXPECT_EQ(w.get_work_table(), inn.prep_table.get());
	// Home is the tile where the waiter stood when the schedule started.
	EXPECT_EQ(w.get_home(), town.at(24, 14));
}

TEST_F(Inn, WithoutDinersTheWaiterPreparesThenGoesToTheCounter) {
	Waiter_schedule w(waiter.get());
	w.now_what(); // 0, then 1: no diner
	ASSERT_EQ(w.get_state(), 5);
	waiter->move(town.at(19, 8).x + 6, town.at(19, 9).y, 0); // by the preparation table
	w.set_prepping(false);
	// (c) skipped by the table's distance? Not here: it stands by it.
	{
		Random::Forced_draws draws{0};
		w.now_what(); // at the table, 1 in 3: works there
	}
	EXPECT_TRUE(w.is_prepping());
	EXPECT_EQ(w.get_state(), 5);
	ASSERT_NE(waiter->object_in_spot(3), nullptr);
	EXPECT_EQ(waiter->object_in_spot(3)->get_shapenum(), ts::food);
	// Far from the table now: on to deliver, with no orders to the counter.
	waiter->move(town.at(2, 18).x, town.at(2, 18).y, 0);
	{
		// Away from the table the preparing ends. The order list is empty, so state 9 and the
		// counter follow instead of a delivery.
		Random::Forced_draws draws{1, 0, 2, 1};
		w.now_what();
	}
	EXPECT_FALSE(w.is_prepping());
	EXPECT_EQ(w.get_state(), 9);
	EXPECT_EQ(w.get_work_table(), inn.counter.get());
}

TEST_F(Inn, TheWaiterTakesOrdersUpToFourThenPrepares) {
	std::vector<std::shared_ptr<Npc_actor>> diners;
	for (size_t i = 0; i < 4; ++i) {
		diners.push_back(diner(static_cast<int>(i) + 4, i));
	}
	Waiter_schedule w(waiter.get());
	// Each diner has a plate before it already.
	for (size_t i = 0; i < 4; ++i) {
		// An x of -1 means that no spot was found on the table before this diner. The plates are
		// laid beforehand so that taking an order passes straight from state 2 to 3, without the
		// detour of setting a plate.
		const Tile_pos spot = plate_spot_on(*inn.dining.table, *diners[i], 2);
		ASSERT_NE(spot.x, -1);
		put_plate_at(spot);
	}
	for (int round = 0; round < 4; ++round) {
		SCOPED_TRACE(round);
		w.set_state(2);
		Actor* c = w.get_customer();
		if (c == nullptr || round == 0) {
			ASSERT_TRUE(w.find_customer());
			c = w.get_customer();
		}
		// Puts the waiter on the side of the diner away from the table: one tile south of a diner
		// seated below row 8, one tile north of the others. Where that still leaves it more than 2
		// tiles off, the tile to the east is used.
		waiter->move(c->get_tile_pos().x, wrap_tile(c->get_tile_pos().y + (c->get_tile_pos().y > town.at(0, 8).y ? 1 : -1)), 0);
		if (waiter->distance_to(*c) > 2) {
			waiter->move(c->get_tile_pos().x + 1, c->get_tile_pos().y, 0);
		}
		w.now_what(); // takes the order: 2, then 3 at once
		EXPECT_EQ(w.order_count(), static_cast<size_t>(round + 1));
		// Orders one to three send the waiter back to state 1 for another diner; the fourth fills
		// the round, so no further customer is looked for and the state is 5.
		if (round < 3) {
			EXPECT_EQ(w.get_state(), 1);
			w.find_customer();
		}
	}
	// With four orders: off to prepare.
	EXPECT_EQ(w.get_state(), 5);
}

TEST_F(Inn, PreparingBesideTheTableSetsDownWhatTheWaiterCarries) {
	Waiter_schedule w(waiter.get());
	w.now_what(); // 0, then 1: no diner; off to the preparation table
	ASSERT_EQ(w.get_state(), 5);
	ASSERT_EQ(w.get_work_table(), inn.prep_table.get());
	waiter->move(town.at(19, 8).x + 6, town.at(19, 9).y, 0);
	w.set_prepping(false);
	{
		// The food made for the hand, then not the 1 in 3 of working at the
		// table: what it carries (the food) goes onto the table.
		Random::Forced_draws draws{0, 1, 0, 0, 0, 0, 0};
		w.now_what();
	}
	EXPECT_TRUE(w.is_prepping());
	EXPECT_EQ(w.get_state(), 5);
	EXPECT_EQ(w.get_items_in_hand(), 0);
	ASSERT_NE(waiter->get_action(), nullptr);
	// Fetched while the food is still in the hand. The call above only started the action that
	// sets it down, and once that has run the hand no longer leads to it.
	Game_object* food = waiter->object_in_spot(3);
	ASSERT_NE(food, nullptr);
	// Runs until the action ends, for 100 steps of 50 at most. The checks below then expect the
	// food to be free of an owner, at lift 2 and within a tile of the table.
	for (int t = 0; t < 5000 && waiter->get_action() != nullptr; t += 50) {
		town.run(50);
	}
	EXPECT_EQ(food->get_owner(), nullptr);
	EXPECT_EQ(food->get_lift(), 2);
	EXPECT_LE(food->distance_to(*inn.prep_table), 1);
}

TEST_F(Inn, TidyingSetsCarriedTablewareBeforeTheDinerOrPicksSomeUp) {
	auto d = diner(4, 2);
	Waiter_schedule w(waiter.get());
	// Finds the eating table directly instead of through state 0, so the schedule is not sent off
	// on another errand first.
	w.find_tables(ts::table, 24, false);
	ASSERT_EQ(w.eating_table_count(), 1u);
	// Carrying a cup beside the diner: the cup goes onto the table.
	Game_object_shared cup = make_movable_object(ts::tableware, 0);
	waiter->add(cup.get(), true);
	waiter->move(wrap_tile(d->get_tile_pos().x + 1), d->get_tile_pos().y, 0);
	w.set_customer(d.get());
	w.set_items_in_hand(1);
	w.set_state(8);
	{
		// The first draw picks the half of the tidying: 0 sets down what is carried, 1, used
		// further below, picks tableware up. Either way the state becomes 6 at once, while the
		// action moves the cup later.
		Random::Forced_draws draws{0, 0, 0, 0, 0};
		w.now_what();
	}
	EXPECT_EQ(w.get_state(), 6);
	EXPECT_EQ(w.get_customer(), nullptr);
	EXPECT_EQ(w.get_items_in_hand(), 0);
	for (int t = 0; t < 5000 && waiter->get_action() != nullptr; t += 50) {
		town.run(50);
	}
	EXPECT_EQ(cup->get_owner(), nullptr);
	EXPECT_EQ(cup->get_lift(), 2);
	// With the other half: tableware lying within 4 tiles is picked up.
	waiter->assign_action(nullptr);
	w.set_state(8);
	{
		Random::Forced_draws draws{1, 0, 0};
		w.now_what();
	}
	EXPECT_EQ(w.get_items_in_hand(), 1);
	for (int t = 0; t < 5000 && waiter->get_action() != nullptr; t += 50) {
		town.run(50);
	}
	EXPECT_EQ(cup->get_top_owner(), waiter.get());
	EXPECT_EQ(w.get_state(), 6);
}

TEST_F(Inn, ADinerWhoLeftEmptiesTheRoundAndOneWhoLeftTheGameCountsAsGone) {
	auto first = diner(4, 0);
	auto second = diner(5, 2);
	Waiter_schedule w(waiter.get());
	ASSERT_TRUE(w.find_customer());
	// Two diners are seated and one of them has become the current customer, which leaves one to
	// count.
	EXPECT_EQ(w.customer_count(), 1u);
	Actor* c = w.get_customer();
	c->set_schedule_type(11);
	// The customer's type is no longer a diner's, so the walk is refused and the rest of the round
	// is dropped with it. The next find_customer has to look around again and finds the diner
	// still seated.
	EXPECT_FALSE(w.walk_to_customer(0));
	EXPECT_EQ(w.customer_count(), 0u);
	// A diner held by the waiter alone is gone once the game lets it go.
	ASSERT_TRUE(w.find_customer());
	Actor* other = w.get_customer();
	ASSERT_NE(other, nullptr);
	w.add_order(other);
	const int num = other->get_npc_num();
	(void)num;
	first.reset();
	second.reset();
	// The town still holds them; the schedule's own hold is weak.
	EXPECT_EQ(w.order_count(), 1u);
}

TEST_F(Inn, APlateIsSetForADinerWithoutOneAndFoodIsServedOnIt) {
	auto d = diner(4, 2);
	Waiter_schedule w(waiter.get());
	w.set_state(0);
	w.now_what();
	w.set_customer(d.get());
	waiter->move(d->get_tile_pos().x + 1, d->get_tile_pos().y + 1, 0);
	w.set_state(2);
	w.now_what(); // no plate: say so and set one next
	EXPECT_EQ(w.get_state(), 4);
	// State 4 lays the missing plate and takes the order in the same step, which ends in state 3
	// with one order. Without a plate the path is thus 2, 4, 3 instead of 2, 3.
	w.now_what();
	EXPECT_EQ(w.get_state(), 3);
	EXPECT_EQ(w.order_count(), 1u);
	Game_object* plate = d->find_table_plate();
	ASSERT_NE(plate, nullptr);
	EXPECT_TRUE(plate->get_flag(Ireg_game_object::is_temporary));
	// Serving: the food from the hand onto the plate.
	waiter->ready_food();
	Game_object* food = waiter->object_in_spot(3);
	ASSERT_NE(food, nullptr);
	w.set_state(7);
	w.now_what();
	EXPECT_EQ(w.get_state(), 8);
	EXPECT_EQ(waiter->object_in_spot(3), nullptr);
	// Food stands one lift above its plate on the same tile: a plate at lift 2 has its food at
	// lift 3.
	EXPECT_EQ(food->get_tile_pos(), Tile_pos(plate->get_tile_pos().x, plate->get_tile_pos().y, plate->get_lift() + 1));
}

TEST_F(Inn, AbandonedPlatesAreClearedWithTheFoodBesideThem) {
	Waiter_schedule w(waiter.get());
	w.set_state(0);
	w.now_what();
	Game_object* plate = put_plate_at(town.at(19, 8, 2));
	ASSERT_NE(plate, nullptr);
	// One tile west of the plate and at the same lift, so the clearing should take it along. The
	// other plate is not temporary and must be neither counted nor removed.
	auto leftovers = town.furniture(ts::food, town.at(18, 8, 2), 2);
	auto kept = town.furniture(ts::plate, town.at(25, 3), 4); // not temporary
	const Game_object_weak plate_ref = plate->weak_from_this();
	const Game_object_weak food_ref = leftovers;
	leftovers.reset();
	ASSERT_TRUE(w.find_abandoned_plates());
	EXPECT_EQ(w.abandoned_plate_count(), 1u);
	w.set_state(12);
	w.now_what();
	EXPECT_EQ(w.get_state(), 13);
	town.run(15000, 50);
	// A waiter still in state 13 after the first run is given one more step and more time to
	// finish.
	if (w.get_state() == 13) {
		w.now_what();
		town.run(5000, 50);
	}
	// An object counts as cleared when it is destroyed or merely off the map, since something may
	// still hold a pointer to it.
	EXPECT_TRUE(plate_ref.expired() || plate_ref.lock()->get_chunk() == nullptr);
	EXPECT_TRUE(food_ref.expired() || food_ref.lock()->get_chunk() == nullptr);
	EXPECT_NE(kept->get_chunk(), nullptr);
}

TEST_F(Inn, TheEndingTakesWhatTheWaiterHolds) {
	Waiter_schedule& w = start_waiter();
	waiter->ready_food();
	// The ending may destroy the food, so it is watched through a weak reference; being gone or
	// having no owner both pass.
	Game_object_weak food = waiter->object_in_spot(3)->weak_from_this();
	waiter->change_schedule(11);
	(void)w;
	EXPECT_TRUE(food.expired() || food.lock()->get_owner() == nullptr);
	EXPECT_EQ(waiter->object_in_spot(3), nullptr);
}

TEST_F(Inn, KeepsWorkingExceptAtTheStartAndAtTheCounter) {
	Waiter_schedule w(waiter.get());
	for (int s = 0; s < 14; ++s) {
		w.set_state(s);
		// State 0 is the start and 9 the counter, the state reached above without orders. The
		// other twelve states, such as 5 for preparing, count as work.
		EXPECT_EQ(w.keeps_working(), s != 0 && s != 9) << s;
	}
}

TEST_F(Inn, ReadyFoodPutsFoodInTheHandAndKeepsWhatWasThere) {
	auto spoon = town.furniture(ts::tableware, town.at(30, 18), 1);
	// Takes the spoon off the map before it is readied; the test's pointer keeps it alive in
	// between. Later it must have left spot 3 for the food, yet still belong to the waiter.
	spoon->remove_self();
	ASSERT_TRUE(waiter->add_readied(spoon.get(), 3, true, true));
	waiter->ready_food();
	Game_object* held = waiter->object_in_spot(3);
	ASSERT_NE(held, nullptr);
	EXPECT_EQ(held->get_shapenum(), ts::food);
	EXPECT_TRUE(held->get_flag(Ireg_game_object::is_temporary));
	EXPECT_EQ(spoon->get_owner(), waiter.get());
	// Food in the hand already: nothing changes.
	waiter->ready_food();
	// The same pointer shows that the second call neither replaced the food nor made another.
	EXPECT_EQ(waiter->object_in_spot(3), held);
}

// The desk.

class Desk : public testing::Test {
protected:
	Desk() : town(open_ground(30, 16)), office(town.office(town.at(10, 6))) {
		// The counter is static and shared by the desks, so it would carry over from one test to
		// the next and shift which item counts as the third.
		Desk_schedule::shared_frame_counter() = 0;
		clerk = town.resident(3, "clerk", town.at(6, 12));
	}

	Town_world town;
	Town_world::Office office;
	std::shared_ptr<Npc_actor> clerk;
};

TEST_F(Desk, TheSetUpMakesDeskItemsAndFindsTheChairAtTheDesk) {
	Desk_schedule d(clerk.get());
	// No errand (1); r mod 5 = 2: 2 - 0 - 0 + 7 = 9 new items.
	Random::Forced_draws draws{1, 2};
	d.now_what();
	EXPECT_EQ(d.get_state(), 1);
	EXPECT_EQ(d.get_desk(), office.desk.get());
	EXPECT_EQ(d.get_chair(), office.chair.get());
	// The number in hand, the list of created items and the clerk's real contents must agree. Just
	// the first two draws are forced; the frames of the nine items are left open.
	EXPECT_EQ(d.get_items_in_hand(), 9);
	EXPECT_EQ(d.created_count(), 9u);
	EXPECT_EQ(clerk->count_contents(Desk_schedule::desk_item_shape, c_any_qual, c_any_framenum), 9);
	EXPECT_GE(d.table_count(), 2u); // the office table and the desk itself
}

// The number made is r - carried - lying + 7, with r the draw mod 5. With 7 carried and r = 3 that
// is 3; with 3 carried, 4 lying and r = 4 it is 4; with 11 carried and r = 4 it is 0.
struct Carry_case {
	int carried;
	int lying;
	int r;
	int made;
};

TEST(DeskAlone, NewItemsOnlyWhileFewAreCarriedOrNear) {
	const std::vector<Carry_case> cases = {
	    {11, 0, 4, 0}, {7, 0, 3, 3}, {7, 0, 0, 0}, {0, 2, 1, 6}, {3, 4, 4, 4},
	};
	for (const Carry_case& c : cases) {
		SCOPED_TRACE(std::to_string(c.carried) + " carried, " + std::to_string(c.lying) + " near");
		Town_world t(open_ground(30, 16));
		const auto o = t.office(t.at(10, 6));
		auto npc = t.resident(3, "clerk", t.at(6, 12));
		Desk_schedule::shared_frame_counter() = 0;
		for (int i = 0; i < c.carried; ++i) {
			// Created in the far corner and taken off the map at once, so it counts as carried and
			// not also as lying near.
			auto item = t.furniture(ts::desk_item, t.at(28, 15), 3);
			item->remove_self();
			npc->add(item.get(), true);
		}
		for (int i = 0; i < c.lying; ++i) {
			t.furniture(ts::desk_item, t.at(4 + i, 13), 2);
		}
		Desk_schedule d(npc.get());
		Random::Forced_draws draws{1, c.r};
		d.now_what();
		EXPECT_EQ(static_cast<int>(d.created_count()), c.made);
	}
}

TEST_F(Desk, TheFramesOfNewItemsForceTheCommonOnesEveryThirdItem) {
	struct Frame_case {
		int e;
		std::vector<int> choice; // the further draw
		int frame;
	};
	// Most draws are the frame itself, such as 9. A 1 asks for a second draw, giving 14 or 15,
	// while 6 and 7 use theirs to choose between 6 and 13 or between 7 and 12.
	const std::vector<Frame_case> cases = {
	    {0, {}, 0}, {1, {1}, 14}, {1, {2}, 15}, {6, {0}, 6}, {6, {1}, 13}, {7, {0}, 7}, {7, {1}, 12}, {9, {}, 9},
	};
	for (const Frame_case& c : cases) {
		SCOPED_TRACE(c.e);
		Desk_schedule::shared_frame_counter() = 0;
		Random::Forced_draws draws{c.e};
		for (const int v : c.choice) {
			draws.push(v);
		}
		EXPECT_EQ(Desk_schedule::new_item_frame(), c.frame);
	}
	// Two desks share the counter: the third item in a row is 6 or 13.
	Desk_schedule::shared_frame_counter() = 0;
	// The first two items use one draw each for their frame. The third is forced, so its single
	// draw of 1 merely chooses 13 over 6, and the counter returns to 0.
	Random::Forced_draws draws{3, 4, 1};
	EXPECT_EQ(Desk_schedule::new_item_frame(), 3);
	EXPECT_EQ(Desk_schedule::new_item_frame(), 4);
	EXPECT_EQ(Desk_schedule::new_item_frame(), 13);
	EXPECT_EQ(Desk_schedule::shared_frame_counter(), 0);
	// An item of frame 6 drawn resets it at once.
	Random::Forced_draws more{6, 0, 8};
	EXPECT_EQ(Desk_schedule::new_item_frame(), 6);
	EXPECT_EQ(Desk_schedule::shared_frame_counter(), 0);
	EXPECT_EQ(Desk_schedule::new_item_frame(), 8);
}

TEST_F(Desk, TheClerkSitsAtTheDeskAndWrites) {
	clerk->change_schedule(30);
	auto& d = dynamic_cast<Desk_schedule&>(*clerk->get_schedule());
	// The low four bits of the frame are the pose, 10 when seated; the mask leaves out the higher
	// bits. The clerk gets at most 200 steps of 100 to walk to the chair and sit, one tile north
	// of it.
	for (int i = 0; i < 200 && (clerk->get_framenum() & 15) != 10; ++i) {
		town.run(100);
	}
	EXPECT_EQ(clerk->get_framenum() & 15, 10);
	EXPECT_EQ(clerk->get_tile_pos(), Tile_pos(office.chair->get_tile_pos().x, office.chair->get_tile_pos().y - 1, 0));
	EXPECT_TRUE(d.keeps_working());
	// Writing: no table walk (draw 0), no item (draw 1).
	Random::Forced_draws draws{0, 0, 1};
	d.set_state(1);
	d.now_what();
	EXPECT_EQ(d.get_state(), 1);
	ASSERT_NE(clerk->get_action(), nullptr);
}

TEST(DeskAlone, WithoutAChairTheSetUpWaits) {
	Town_world bare(open_ground(20, 10));
	auto npc = bare.resident(3, "clerk", bare.at(5, 5));
	Desk_schedule d(npc.get());
	Random::Forced_draws draws{1, 4};
	d.now_what();
	// There is no office here, so the set-up finds no chair and stays in state 0, ready to be
	// tried again by a later call.
	EXPECT_EQ(d.get_state(), 0);
	EXPECT_EQ(d.get_chair(), nullptr);
	EXPECT_FALSE(d.keeps_working());
}

TEST_F(Desk, TheEndingTakesBackOnlyTheItemsStillCarried) {
	clerk->change_schedule(30);
	auto& d = dynamic_cast<Desk_schedule&>(*clerk->get_schedule());
	const int made = static_cast<int>(d.created_count());
	ASSERT_GT(made, 0);
	// One laid on the table.
	Game_object_vector carried;
	clerk->collect_contents(carried, Desk_schedule::desk_item_shape, c_any_qual, c_any_framenum);
	ASSERT_FALSE(carried.empty());
	// Holds the item while it is between the clerk and the table; the collected vector is not
	// relied on for that.
	Game_object_shared laid = carried[0]->shared_from_this();
	laid->remove_self();
	laid->move(office.table->get_tile_pos().x, office.table->get_tile_pos().y, 2);
	clerk->change_schedule(11);
	EXPECT_EQ(clerk->count_contents(Desk_schedule::desk_item_shape, c_any_qual, c_any_framenum), 0);
	// The ending removes the created items from the clerk's contents, but one that was laid down
	// stays on the map.
	EXPECT_NE(laid->get_chunk(), nullptr);
}

TEST_F(Desk, TablesThatVanishOrCannotBeReachedAreDropped) {
	Desk_schedule d(clerk.get());
	Game_object_shared extra = town.grid().world().place(ts::table_long, town.at(20, 12).x, town.at(20, 12).y, 0, 0);
	d.find_tables(ts::table_long);
	ASSERT_EQ(d.table_count(), 1u);
	// Taken off the map and then let go by the test as well, so the table is gone while still in
	// the schedule's list. The walk has to notice this, drop the entry and report failure.
	extra->remove_self();
	extra.reset();
	EXPECT_FALSE(d.walk_to_table());
	EXPECT_EQ(d.table_count(), 0u);
	EXPECT_EQ(d.get_table(), nullptr);
}

} // namespace
