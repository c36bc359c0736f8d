// The party told to hold its position: the members wait, idle round their
// spots, strike at hostiles in reach, and go back to following when the
// hold ends; and the remarks on a change of the weather.
#include "friend/notices.h"
#include "friend/friend_play.h"
#include "friend/party_hold.h"
#include "friend/player_orders.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "support/party_world.h"

#include <gtest/gtest.h>

using test_support::Party_world;

namespace {

// Fixture for the hold tests. The hold and the kept notices are global state, so the constructor
// clears both and the destructor clears the hold again. The followers are healthy and friendly,
// with texts named by their numbers so that a check can tell which one was shown.
class Party_hold : public ::testing::Test {
protected:
	Party_hold() {
		reset_party_hold();
		friend_notices().clear();
		for (const int n : {6154, 6155, 6156, 6157}) {
			Message_table::set_message(static_cast<uint32_t>(n), "text " + std::to_string(n));
		}
		w.avatar().set_property_value(Actor::health, 20);
		for (int i = 1; i <= 2; ++i) {
			w.follower(i).set_alignment(Actor::friendly);
			w.follower(i).set_property_value(Actor::health, 20);
		}
	}
	~Party_hold() override {
		reset_party_hold();
		Message_table::clear();
	}
	Npc_actor& f(int n) { return w.follower(n); }

	// Declared before the world, so the manual time is already in place while the world is built
	// and outlasts it.
	Ticks::Manual_clock clock{100000};
	Party_world w{{
	                  "..........",
	                  "..@.1.....",
	                  "....2.....",
	                  "..........",
	              },
	              100, 100};
};

TEST_F(Party_hold, HoldingTwiceDoesNothingAndTheReleaseFollowsOrFights) {
	set_party_hold(true);
	ASSERT_TRUE(party_holds_position());
	EXPECT_TRUE(party_hold_active());
	EXPECT_EQ(friend_play_state().holding_members, (std::vector<int>{1, 2, 0}));
	EXPECT_EQ(f(1).get_schedule_type(), Actor::wait_schedule);
	EXPECT_TRUE(is_holding_position(&f(2)));
	ASSERT_EQ(friend_notices().size(), 1u);
	// A second order must neither repeat the notice nor enter the members again, so the list still
	// has three entries.
	set_party_hold(true);
	EXPECT_EQ(friend_notices().size(), 1u) << "held already";
	EXPECT_EQ(friend_play_state().holding_members.size(), 3u);

	struct Case {
		bool combat;
		int schedule;
	};
	for (const Case c : {Case{false, Actor::follow_avatar_schedule}, Case{true, Actor::combat_schedule}}) {
		set_party_hold(true);
		// The combat state is set before the release because the release picks the schedule by it:
		// follow the avatar in peace, fight in combat.
		w.window().set_in_combat(c.combat);
		set_party_hold(false);
		EXPECT_FALSE(party_holds_position());
		EXPECT_FALSE(is_holding_position(&f(1)));
		EXPECT_EQ(f(1).get_schedule_type(), c.schedule) << c.combat;
		EXPECT_EQ(f(2).get_schedule_type(), c.schedule) << c.combat;
		EXPECT_EQ(friend_notices().back(), "text 6157");
	}
	w.window().set_in_combat(false);
}

TEST_F(Party_hold, AWalkingMemberWalksOnThreeOrFourStepsAStandingOneStays) {
	for (const int extra : {0, 1}) {
		reset_party_hold();
		// f1 walks east in the formation; f2 stands.
		f(1).stop_action();
		// The target is six tiles off, farther than either shortened walk, so a member that merely
		// finished its old walk would fail the check.
		f(1).walk_straight_to_tile(Tile_pos(f(1).get_tile_pos().x + 6, f(1).get_tile_pos().y, 0), 100, 0);
		f(1).set_schedule_type(Actor::follow_avatar_schedule);
		f(1).change_frame(0x30); // facing east
		const Tile_pos from = f(1).get_tile_pos();
		// The first forced draw is added to three steps: 0 stops the member three tiles on, 1 four
		// tiles on.
		Random::Forced_draws rolls{extra, 0}; // the steps; the next remark
		set_party_hold(true);
		EXPECT_EQ(f(1).destination_tile(), Tile_pos(from.x + 3 + extra, from.y, 0)) << extra;
		EXPECT_EQ(f(2).get_action(), nullptr) << "f2 stood still";
		set_party_hold(false);
		f(1).move(from.x, from.y, 0);
	}
}

TEST_F(Party_hold, TravellingToAnotherMapEndsTheHold) {
	set_party_hold(true);
	// The recorded map is changed instead of the party travelling; the next idle pass finds that
	// it differs from the current map and drops the hold.
	party_hold_state().map = 3;
	idle_npc_behaviour();
	EXPECT_FALSE(party_holds_position());
}

// A member idles round its spot: never more than a tile off on its own,
// back to it when pushed away, and no member speaks within 25 s of the
// last line.
TEST_F(Party_hold, IdlingStaysByTheSpotAndLinesComeSeldom) {
	for (int n = 3344; n <= 3349; ++n) {
		Message_table::set_message(static_cast<uint32_t>(n), "line " + std::to_string(n));
	}
	// The fixed seed makes the run repeatable, which the counts of walks and lines at the end
	// depend on.
	Random::seed(11);
	set_party_hold(true);
	Effect_list& effects = *w.window().get_effects();
	idle_npc_behaviour(); // the spots are taken
	const Tile_pos spot = f(1).get_tile_pos();
	std::vector<uint64_t> lines;
	int walks = 0;
	for (int pass = 0; pass < 2400; ++pass) { // 20 minutes
		clock.advance(500);
		if (pass == 1200) {
			f(1).move(spot.x + 3, spot.y, 0); // pushed away
		}
		idle_npc_behaviour();
		for (Npc_actor* m : {&f(1), &f(2)}) {
			if (effects.text_over(m) != nullptr) {
				lines.push_back(clock.now());
				// A line is removed as soon as it is noted, or the same text would be counted
				// again on the next pass, 500 ms later.
				effects.remove_texts();
			}
		}
		if (f(1).get_action() != nullptr) {
			const Tile_pos to = f(1).destination_tile();
			++walks;
			if (pass != 1200) {
				EXPECT_LE(std::max(std::abs(to.x - spot.x), std::abs(to.y - spot.y)), 1) << "pass " << pass;
			} else {
				EXPECT_EQ(to, spot) << "back to its spot";
			}
			// The walk is not played out. The member is put on its destination with no action
			// left, so the next pass finds it idle there.
			f(1).stop_action();
			f(1).assign_action(nullptr);
			f(1).move(to.x, to.y, to.z);
		}
	}
	EXPECT_GT(walks, 3);
	ASSERT_GE(lines.size(), 2u);
	for (size_t i = 1; i < lines.size(); ++i) {
		EXPECT_GE(lines[i] - lines[i - 1], 25000u);
	}
}

TEST_F(Party_hold, AWeatherChangeBringsOneRemarkSoonAfter) {
	for (int n = 3600; n < 3603; ++n) {
		Message_table::set_message(static_cast<uint32_t>(n), "storm " + std::to_string(n));
	}
	Effect_list& effects = *w.window().get_effects();
	// This first call takes the clear weather as the starting point, so that only a later change
	// counts.
	ambient_party_remark(); // clear weather at the start: no remark
	clock.advance(20000);
	ambient_party_remark();
	EXPECT_EQ(effects.text_over(&f(1)), nullptr);
	EXPECT_EQ(effects.text_over(&f(2)), nullptr);
	effects.add_effect(std::make_unique<Holder_weather>(60, 0, 2));
	ASSERT_EQ(effects.current_weather(), 2);
	// With the wait fixed by the forced draw, 3400 ms is still too early and the 100 ms after it
	// make up the 3500.
	Random::Forced_draws rolls{1000}; // the window opens 3500 ms on
	ambient_party_remark();
	clock.advance(3400);
	ambient_party_remark();
	EXPECT_EQ(effects.text_over(&f(1)), nullptr);
	EXPECT_EQ(effects.text_over(&f(2)), nullptr);
	clock.advance(100);
	ambient_party_remark();
	// Either follower may be the one to speak, and any of the three storm texts will do, so the
	// check looks at their common beginning.
	const Text_effect* said = effects.text_over(&f(1)) != nullptr ? effects.text_over(&f(1)) : effects.text_over(&f(2));
	ASSERT_NE(said, nullptr);
	EXPECT_EQ(said->get_text().rfind("storm 36", 0), 0u) << said->get_text();
	effects.remove_texts();
	clock.advance(1000);
	ambient_party_remark();
	EXPECT_EQ(effects.text_over(&f(1)), nullptr) << "one remark";
	EXPECT_EQ(effects.text_over(&f(2)), nullptr);
}

} // namespace
