// A holding member with a weapon strikes at a hostile in its reach: in
// combat, or when the hostile fights it, at most every 2000 ms.
#include "friend/friend_play.h"
#include "friend/party_hold.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

using test_support::Actor_world;
namespace gear = test_support::gear;

namespace {

TEST(Party_hold_strikes, InReachAtMostEveryTwoSeconds) {
	reset_party_hold();
	Ticks::Manual_clock clock{50000};
	Actor_world rules;
	rules.readies(gear::sword, 3);
	rules.weapon(gear::sword, 4, 1);
	auto avatar = rules.make_avatar();
	avatar->move(90, 90, 0);
	auto guard = rules.make_npc(1, "guard");
	guard->move(100, 100, 0);
	guard->set_alignment(Actor::friendly);
	guard->set_property_value(Actor::health, 20);
	rules.window().get_party_roster().add_member(guard.get());
	Game_object_shared sword = rules.item(gear::sword);
	ASSERT_TRUE(guard->add_readied(sword.get(), Actor::lhand, true, true));
	auto foe = rules.make_npc(2, "foe");
	foe->move(101, 100, 0);
	foe->set_alignment(Actor::hostile);
	foe->set_property_value(Actor::health, 200);
	set_party_hold(true);
	ASSERT_TRUE(is_holding_position(guard.get()));
	const auto struck_at = [&] {
		const auto found = party_hold_state().strike_times.find(1);
		return found != party_hold_state().strike_times.end() ? found->second : 0u;
	};
	// Out of combat a hostile that fights someone else is left alone.
	idle_npc_behaviour();
	EXPECT_EQ(struck_at(), 0u);
	foe->set_attack_target(guard.get(), false);
	clock.advance(250);
	idle_npc_behaviour();
	const uint32_t first = struck_at();
	EXPECT_EQ(first, static_cast<uint32_t>(clock.now()) + 2000) << "it fights the guard";
	for (int i = 0; i < 7; ++i) {
		clock.advance(250);
		guard->assign_action(nullptr);
		idle_npc_behaviour();
	}
	EXPECT_EQ(struck_at(), first) << "1750 ms on";
	clock.advance(250);
	guard->assign_action(nullptr);
	idle_npc_behaviour();
	EXPECT_EQ(struck_at(), first + 2000) << "2000 ms on";
	reset_party_hold();
}

} // namespace
