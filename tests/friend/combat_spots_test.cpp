// The hand an item takes in a fight, over the shield shapes, the hand items
// that protect, weapons and food.
#include "friend/combat_spots.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>
#include <vector>

using namespace test_support;

TEST(Combat_spots, ReadySpotForCombat) {
	constexpr int bread = 595; // food in Black Gate by its shape
	constexpr int plain = 300;
	const std::vector<World_shape> extra = {
	    {.shape = 543},
	    {.shape = 545},
	    {.shape = 572},
	    {.shape = 578},
	    {.shape = 609},
	    {.shape = 663},
	    {.shape = bread, .weight = 1},
	    {.shape = plain, .weight = 1},
	};
	Actor_world rules(BLACK_GATE, extra);
	rules.readies(gear::sword, 3);
	rules.weapon(gear::sword, 4);
	rules.readies(gear::buckler, 3);
	rules.armour(gear::buckler, 2);
	rules.readies(gear::kite, 8);
	rules.readies(gear::bow, 18);
	rules.weapon(gear::bow, 3);
	rules.weapon(bread, 1); // a loaf one could throw is still food
	rules.readies(plain, 3);
	struct Case {
		int shape;
		int spot;
	};
	const std::vector<Case> cases = {
	    {543, 8},         {545, 8},         {572, 8},           {578, 8},
	    {609, 8},         {663, 8},         {gear::buckler, 8}, // protects, does no harm
	    {gear::kite, -1},                                       // a hand item with no armour
	    {plain, -1},      {gear::sword, 3}, {gear::bow, 3},     {bread, -1},
	};
	for (const Case& c : cases) {
		const Game_object_shared obj = rules.item(c.shape);
		EXPECT_EQ(ready_spot_for_combat(obj.get()), c.spot) << "shape " << c.shape;
	}
	EXPECT_EQ(ready_spot_for_combat(nullptr), -1);
}
