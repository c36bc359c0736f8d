// Farmers and miners: the tool given and taken away, the crop chosen, the
// harvest and the field's growing, the rock's wear and breaking and the ore
// it leaves.
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/tool_schedules.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using test_support::open_ground;
using test_support::Town_world;
namespace ts = test_support::town_shape;
namespace ws = test_support::world_shape;

namespace {

// Installs a schedule without going through change_schedule, so a test can place its forced draws
// before the first now_what. The NPC owns the schedule; the pointer returned is borrowed and must
// not be used after the NPC is given another one.
template <class S>
S* tool_schedules_give(const std::shared_ptr<Npc_actor>& npc, int type) {
	npc->set_schedule_type(type);
	auto owned = std::make_unique<S>(npc.get());
	S* raw = owned.get();
	npc->set_schedule(std::move(owned));
	return raw;
}

// Runs the town until the schedule's state is the one wanted.
template <class S>
bool run_until_state(Town_world& town, const S& s, int wanted, int most_steps = 4000) {
	// With the default limit this is at most 4000 steps of 25, or 100000 of town time, so a
	// schedule that gets stuck fails the test instead of hanging it.
	for (int i = 0; i < most_steps && s.get_state() != wanted; ++i) {
		town.run(25);
	}
	return s.get_state() == wanted;
}

TEST(Tools, TheToolReplacesWhatTheHandsHeldAndGoesWhenTheWorkEnds) {
	struct Case {
		const char* name;
		bool party;
		bool sword_kept;
	};
	for (const Case& c : {Case{"a townsman's sword goes", false, false}, Case{"a party member's is packed", true, true}}) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 12));
		town.avatar(town.at(2, 2));
		auto npc = town.resident(3, "farmer", town.at(10, 5));
		Game_object_shared sword = make_movable_object(ws::stone, 0);
		ASSERT_TRUE(npc->add_readied(sword.get(), Actor::lhand));
		// The test gives up its own hold on the sword, so the weak reference tells whether the NPC
		// still keeps it: expired for the townsman, alive and owned by him for the party member.
		const Game_object_weak sword_ref = sword;
		sword.reset();
		if (c.party) {
			npc->set_flag(Ireg_game_object::in_party);
		}
		npc->change_schedule(6);
		auto* farmer = dynamic_cast<Farmer_schedule*>(npc->get_schedule());
		ASSERT_NE(farmer, nullptr);
		Game_object* scythe = farmer->tool_object();
		ASSERT_NE(scythe, nullptr);
		EXPECT_EQ(scythe->get_shapenum(), ts::scythe);
		EXPECT_EQ(npc->object_in_spot(Actor::lhand), scythe);
		EXPECT_EQ(!sword_ref.expired(), c.sword_kept);
		if (c.sword_kept) {
			EXPECT_EQ(sword_ref.lock()->get_owner(), npc.get());
		}
		// Taken while the scythe surely exists. After the change to type 11 the raw pointer may
		// dangle, so the check goes through the weak reference.
		const Game_object_weak scythe_ref = scythe->weak_from_this();
		npc->change_schedule(11);
		EXPECT_TRUE(scythe_ref.expired());
		npc->clear_flag(Ireg_game_object::in_party);
	}
}

TEST(Tools, AToolTheAvatarTookIsNotTakenFromHim) {
	Town_world town(open_ground(30, 12));
	auto avatar = town.avatar(town.at(9, 5));
	auto npc = town.resident(3, "miner", town.at(10, 5));
	npc->change_schedule(8);
	auto* miner = dynamic_cast<Miner_schedule*>(npc->get_schedule());
	ASSERT_NE(miner, nullptr);
	Game_object* pick = miner->tool_object();
	ASSERT_NE(pick, nullptr);
	// Keeps the pick alive between leaving the miner's hand and entering the avatar's pack, when
	// no container owns it.
	Game_object_shared keep;
	pick->remove_self(&keep);
	// The qualified name calls the container's own add, bypassing an override in the avatar's
	// class. The miner's ending must then leave the pick with its new owner.
	avatar->Container_game_object::add(pick, true);
	npc->change_schedule(11);
	EXPECT_EQ(pick->get_owner(), avatar.get());
}

TEST(Farmer, AFieldOfGrownCropsLeavesTheFarmerLoitering) {
	Town_world town(open_ground(30, 12));
	auto npc = town.resident(3, "farmer", town.at(10, 5));
	// The low two bits of a crop's frame are its growth step and the rest its kind: 3 is kind 0 at
	// step 3, and 7 is kind 1 at step 3. Both rows are thus fully grown and offer nothing to
	// harvest.
	for (int x = 12; x < 16; ++x) {
		town.furniture(ts::crop, town.at(x, 5), 3);
		town.furniture(ts::crop, town.at(x, 7), 7);
	}
	Farmer_schedule* farmer = tool_schedules_give<Farmer_schedule>(npc, 6);
	Random::Forced_draws draws{1, 500};
	farmer->now_what();
	EXPECT_EQ(farmer->get_state(), 4);
	EXPECT_EQ(farmer->get_crop(), nullptr);
	EXPECT_FALSE(farmer->keeps_working());
}

// Crops are passed nearest first with one draw each, and a 0 takes the crop. Draws 1, 0 pass the
// first and take the second; 1, 2, 1 take none, so the third and last one passed is used.
TEST(Farmer, TheCropChoiceTakesOneInThreeOrElseTheLastPassed) {
	struct Case {
		const char* name;
		std::vector<int> draws; // one per growing crop, nearest first
		int chosen;             // index into the growing crops
	};
	const std::vector<Case> cases = {
	    {"the first", {0}, 0},
	    {"the second", {1, 0}, 1},
	    {"none drawn: the last", {1, 2, 1}, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 12));
		auto npc = town.resident(3, "farmer", town.at(10, 5));
		// Growth steps 0, 1, 2 (and 3, skipped) going east.
		auto row = town.crop_row(town.at(12, 5), 1);
		Farmer_schedule* farmer = tool_schedules_give<Farmer_schedule>(npc, 6);
		Random::Forced_draws draws{1};
		for (const int v : c.draws) {
			draws.push(v);
		}
		farmer->now_what();
		// No draw may be left over or missing: the choice stops at the first 0, and the fully
		// grown fourth crop costs no draw.
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(farmer->get_state(), 2);
		EXPECT_EQ(farmer->get_crop(), row[static_cast<size_t>(c.chosen)].get());
	}
}

TEST(Farmer, TheHarvestGrowsTheFarHalfOfTheFieldOfItsKindByOneStepUpToTheSecond) {
	Town_world town(open_ground(40, 20));
	auto npc = town.resident(3, "farmer", town.at(10, 5));
	// Near: the worked kind 1 and kind 3; far: kind 1 and kind 2.
	auto near_same = town.crop_row(town.at(11, 5), 1);
	auto near_other = town.crop_row(town.at(11, 7), 3);
	auto far_same = town.crop_row(town.at(11, 15), 1);
	auto far_other = town.crop_row(town.at(11, 16), 2);
	Farmer_schedule* farmer = tool_schedules_give<Farmer_schedule>(npc, 6);
	// The nearest, (11, 5), taken at once.
	{
		// The forced draws live in their own block, so they are gone before the town runs and the
		// walk to the crop draws as usual.
		Random::Forced_draws choose{1, 0};
		farmer->now_what();
	}
	ASSERT_TRUE(run_until_state(town, *farmer, 3));
	// Drops the action the farmer is still busy with, so the next step comes from the direct call
	// of now_what below, under the forced draws.
	npc->assign_action(nullptr);
	// No line; the harvest; on to 1; the spreading, every crop drawn.
	Random::Forced_draws draws{1, 0, 1, 1};
	for (int i = 0; i < 8; ++i) {
		draws.push(0);
	}
	draws.push(0);
	farmer->now_what();
	EXPECT_EQ(draws.left(), 0u);
	// Kind 1 begins at frame 4, so the harvested crop jumps from step 0 to step 3, frame 7.
	EXPECT_EQ(near_same[0]->get_framenum(), 4 + 3); // harvested
	EXPECT_EQ(farmer->get_spread_count(), 1);
	EXPECT_EQ(farmer->get_state(), 1);
	const std::vector<int> far_frames = {far_same[0]->get_framenum(), far_same[1]->get_framenum(),
	                                     far_same[2]->get_framenum(), far_same[3]->get_framenum()};
	// The far row of kind 1 began as 4, 5, 6, 7. Steps 0 and 1 go up by one, while step 2 stays,
	// since growing stops there, and step 3 is already full. The other kinds and the near crop of
	// the same kind keep their frames.
	EXPECT_EQ(far_frames, (std::vector<int>{5, 6, 6, 7}));
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(far_other[i]->get_framenum(), 8 + static_cast<int>(i));
		EXPECT_EQ(near_other[i]->get_framenum(), 12 + static_cast<int>(i));
	}
	EXPECT_EQ(near_same[1]->get_framenum(), 5);
}

TEST(Farmer, AtMostFourHarvestsMakeTheFieldGrow) {
	Town_world town(open_ground(40, 20));
	auto npc = town.resident(3, "farmer", town.at(10, 5));
	// Thirty-two crops, eight rows of four, each at frame 4: kind 1, step 0. The count of crops at
	// step 3 therefore starts at zero.
	std::vector<Game_object_shared> field;
	for (int y = 4; y < 12; ++y) {
		for (int x = 12; x < 20; x += 2) {
			field.push_back(town.furniture(ts::crop, town.at(x, y), 4));
		}
	}
	Random::seed(7);
	npc->change_schedule(6);
	auto* farmer = dynamic_cast<Farmer_schedule*>(npc->get_schedule());
	ASSERT_NE(farmer, nullptr);
	int harvests = 0;
	int last = 0;
	for (int i = 0; i < 40000; ++i) {
		town.run(25);
		int grown = 0;
		for (const auto& c : field) {
			grown += (c->get_framenum() & 3) == 3 ? 1 : 0;
		}
		harvests = std::max(harvests, grown);
		last = grown;
		// Growth never reaches the last step but by a harvest.
		EXPECT_LE(farmer->get_spread_count(), Farmer_schedule::most_spreads);
	}
	// Harvesting has to go on after the growing has reached its limit. A harvested crop stays at
	// step 3, so the final count must equal the highest one seen.
	EXPECT_GT(harvests, 4);
	EXPECT_EQ(last, harvests);
}

TEST(Miner, RocksWearAndBreakIntoOreByTheirWear) {
	struct Case {
		const char* name;
		int frame;
		std::vector<int> draws;
		int rock_frame; // -1: broken
		int ore_shape;
		int ore_frame;
		int state;
	};
	// A first draw of 1 leaves the rock alone; 0 goes on to the second, where 0 breaks the rock
	// and 1 wears it by one frame. When it breaks, the last draw is the ore's frame: 0, 0, 0, 7 at
	// wear 1 gives worn ore of frame 7. A rock that breaks or reaches frame 3 sends the miner back
	// to state 0.
	const std::vector<Case> cases = {
	    {"no wear", 0, {1, 1, 0}, 0, -1, -1, 1},
	    {"wears from 0", 0, {0, 1, 1, 0}, 1, -1, -1, 1},
	    {"breaks at 0: 1 in 4", 0, {0, 0, 0, 1}, -1, ts::ore, 1, 0},
	    {"breaks at 1: 1 in 6", 1, {0, 0, 0, 7}, -1, ts::ore_worn, 7, 0},
	    {"breaks at 2: 1 in 8", 2, {0, 0, 0, 9}, -1, ts::ore_worn, 9, 0},
	    {"wears out at 2", 2, {0, 1, 1, 0}, 3, -1, -1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 12));
		auto npc = town.resident(3, "miner", town.at(10, 5));
		auto rock = town.furniture(ts::rock, town.at(12, 5), 0);
		Miner_schedule* miner = tool_schedules_give<Miner_schedule>(npc, 8);
		{
			Random::Forced_draws choose{0};
			miner->now_what();
		}
		ASSERT_TRUE(run_until_state(town, *miner, 2));
		npc->assign_action(nullptr);
		// The wear under test is set only once the miner stands at the rock, so the choice and the
		// walk are the same in each case.
		rock->change_frame(c.frame);
		// Read before the blow, because a broken rock is off the map and its ore has to be looked
		// for on the tile where it stood.
		const Tile_pos at = rock->get_tile_pos();
		Random::Forced_draws draws{};
		for (const int v : c.draws) {
			draws.push(v);
		}
		miner->now_what();
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(miner->get_state(), c.state);
		if (c.rock_frame >= 0) {
			EXPECT_EQ(rock->get_framenum(), c.rock_frame);
			EXPECT_NE(rock->get_chunk(), nullptr);
		} else {
			// The test's own pointer keeps the broken rock alive, so it can still be asked for its
			// chunk.
			EXPECT_EQ(rock->get_chunk(), nullptr);
			Game_object_vector ore;
			Game_object::search_nearby_at(ore, at, c.ore_shape, 0, 0);
			ASSERT_EQ(ore.size(), 1u);
			EXPECT_EQ(ore[0]->get_framenum(), c.ore_frame);
			EXPECT_TRUE(ore[0]->get_flag(Ireg_game_object::is_temporary));
		}
	}
}

TEST(Miner, AWornOutRockIsNeverChosen) {
	Town_world town(open_ground(30, 12));
	auto npc = town.resident(3, "miner", town.at(10, 5));
	auto rocks = town.rock_row(town.at(12, 5));
	Miner_schedule* miner = tool_schedules_give<Miner_schedule>(npc, 8);
	for (int draw = 0; draw < 3; ++draw) {
		SCOPED_TRACE(draw);
		// The draw is an index into the rocks that can still be worked: 0, 1 and 2 name the rocks
		// of wear 0, 1 and 2, and the worn-out one has no index.
		Random::Forced_draws draws{draw};
		miner->now_what();
		// Three rocks of wear 0 to 2 to choose from, nearest first.
		EXPECT_EQ(miner->get_rock(), rocks[static_cast<size_t>(draw)].get());
		EXPECT_EQ(miner->get_state(), 1);
		npc->assign_action(nullptr);
		// A fresh schedule makes the next pass choose again from the start. The old pointer is
		// dead from here on, hence the new lookup.
		tool_schedules_give<Miner_schedule>(npc, 8);
		miner = dynamic_cast<Miner_schedule*>(npc->get_schedule());
	}
}

} // namespace
