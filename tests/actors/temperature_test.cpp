// The cold: warming, cooling and freezing steps, the remark rolls and the
// damage at the coldest levels, on forced rolls.
#include "actors/npc_actor.h"
#include "files/random.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ws = test_support::world_shape;
namespace gear = test_support::gear;
using test_support::Actor_world;

namespace {

// Each case runs one temperature step on queued rolls. The number of rolls left over is checked as
// well, because it shows which rolls the step made and which it skipped.
TEST(Temperature, StepsRemarksAndColdDamage) {
	struct Case {
		const char* name;
		bool freezing;
		int warmth;          // total warmth, -75 with nothing worn
		int before;
		// Used in this order. In these cases a remark roll of 0 gives a remark and 1 or 2 gives
		// none; a damage roll of n costs n + 1 health, so 2 costs 3.
		std::vector<int> draws;  // remark roll, message choice, damage roll
		int after;
		int health_lost;
		size_t draws_left;
	};
	// At warmth 150 the cooling is 150 / 10 - 9 = 6, which takes 10 down to 4. Thawing takes off 5
	// but stops at 0, so 3 becomes 0.
	const std::vector<Case> cases{
	    {"capped at 63, coldest remark hurts 1 to 3", true, 20, 60, {0, 0, 2}, 63, 3, 0},
	    {"level 6, least damage", true, 20, 60, {0, 1, 0}, 63, 1, 0},
	    {"level 5 remark hurts 1", true, 20, 49, {0, 2}, 54, 1, 0},
	    {"level 4 remark does not hurt", true, 20, 40, {0, 0, 0}, 45, 0, 1},
	    {"no remark, no damage", true, 20, 60, {1, 0, 0}, 63, 0, 2},
	    {"naked in the snow", true, -75, 0, {2, 0}, 9, 0, 1},
	    {"warm enough: cools by warmth / 10 - 9", true, 150, 10, {0, 3}, 4, 0, 0},
	    {"warm and already at 0", true, 100, 0, {0}, 0, 0, 1},
	    {"thawing from 3", false, -75, 3, {0, 1}, 0, 0, 0},
	    {"thawing from 40 by 5", false, -75, 40, {1}, 35, 0, 0},
	    {"nothing to thaw", false, -75, 0, {0}, 0, 0, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Actor_world rules;
		std::vector<Game_object_shared> worn;
		// The cloak and the helm give the rest of the warmth.
		const int clothing = c.warmth + 75;
		if (clothing > 0) {
			rules.warmth(gear::cloak, 0, std::min(clothing, 100));
			rules.warmth(gear::helm, 0, clothing - std::min(clothing, 100));
			worn = {rules.item(gear::cloak), rules.item(gear::helm)};
		}
		auto npc = rules.npc(300, 300);
		if (!worn.empty()) {
			ASSERT_TRUE(npc->add_readied(worn[0].get(), 6, true, true));
			ASSERT_TRUE(npc->add_readied(worn[1].get(), 0, true, true));
		}
		// Checks the setup first, so that a wrong clothing sum is not mistaken for a wrong
		// temperature step.
		ASSERT_EQ(npc->total_warmth(), c.warmth);
		npc->set_property_value(Actor::health, 20);
		npc->set_temperature(c.before);
		// Queued only after the world and the NPC are ready, so that setting them up cannot use a
		// roll meant for the step.
		Random::Forced_draws draws;
		for (const int v : c.draws) {
			draws.push(v);
		}
		npc->update_temperature(c.freezing);
		EXPECT_EQ(npc->get_temperature(), c.after);
		EXPECT_EQ(npc->property_value(Actor::health), 20 - c.health_lost);
		EXPECT_EQ(draws.left(), c.draws_left);
	}
}

// Three separate reasons for not feeling the cold, one per case, each with the other two switched
// off.
TEST(Temperature, SomeNeverFeelTheCold) {
	struct Case {
		const char* name;
		uint32_t gear_powers;
		int actor_flags;
		int schedule;
	};
	const std::vector<Case> cases{
	    {"cold-proof gear", 0x100, 0, Actor::loiter_schedule},
	    {"a shape that is never cold", 0, 0x01, Actor::loiter_schedule},
	    {"waiting", 0, 0, Actor::wait_schedule},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Actor_world rules;
		rules.info(ws::person).set_actor_flags(static_cast<unsigned char>(c.actor_flags));
		auto npc = rules.npc(300, 300);
		Game_object_shared ring;
		if (c.gear_powers != 0) {
			rules.frame_flags(gear::ring, c.gear_powers);
			ring = rules.item(gear::ring);
			ASSERT_TRUE(npc->add_readied(ring.get(), 6, true, true));
		}
		npc->set_schedule_type(c.schedule);
		npc->set_temperature(30);
		Random::Forced_draws draws{0, 0, 0};
		npc->update_temperature(true);
		EXPECT_EQ(npc->get_temperature(), 30);
		// All three rolls remain, so the cold step ended before rolling for a remark, not merely
		// without changing the temperature.
		EXPECT_EQ(draws.left(), 3u);
		// Out of the cold they warm up all the same.
		npc->update_temperature(false);
		// The exemption covers only getting colder: 30 thaws by the usual 5 to 25.
		EXPECT_EQ(npc->get_temperature(), 25);
	}
}

} // namespace
