// The party roster's lists: joining, leaving, reordering, deaths and
// revivals, relinking a loaded party, lookups and the party order under
// companion control.
#include "actors/actor.h"
#include "actors/party_roster.h"
#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "objs/ireg_game_object.h"
#include "support/captured_output.h"
#include "support/object_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
constexpr int in_party = Ireg_game_object::in_party;
// The okay_to_take flag serves here as the mark of what belongs to the party, on members and on
// the things they carry.
constexpr int belongs = Ireg_game_object::okay_to_take;
constexpr int dead = Ireg_game_object::dead;

// An Avatar and twenty numbered actors stand ready, none of them in the party. Tests change the
// roster through its own calls, then compare the list of numbers with the index that each member
// keeps of its position; the two must agree after any change.
class Roster : public testing::Test {
protected:
	Roster() {
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		// Twenty are enough to fill the sixteen places of the dead list with 5 to 20 and still
		// have 1 to 4 left over.
		for (int n = 1; n <= 20; ++n) {
			npcs.push_back(rules.make_npc(n, ("npc" + std::to_string(n)).c_str()));
		}
	}
	Party_roster& party() { return rules.window().get_party_roster(); }
	// Numbers start at 1, so npc(1) is element 0. A 0 would turn into a huge index after the cast,
	// so pass 1 to 20.
	Actor* npc(int n) { return npcs[static_cast<size_t>(n - 1)].get(); }
	void join(std::initializer_list<int> numbers) {
		for (const int n : numbers) {
			// A fatal assertion leaves this helper, not the test that called it, so the checks
			// after a failed join still run.
			ASSERT_TRUE(party().add_member(npc(n))) << n;
		}
	}
	// Every listed member's party index names its own position.
	void expect_order(const std::vector<int>& numbers) {
		EXPECT_EQ(party().numbers(), numbers);
		for (size_t i = 0; i < numbers.size(); ++i) {
			EXPECT_EQ(npc(numbers[i])->get_party_index(), static_cast<int>(i)) << numbers[i];
		}
		// Positions past the end of the list must read as 0, so a number left behind by a removal
		// or a move shows up here.
		for (int i = static_cast<int>(numbers.size()); i < Party_roster::max_members; ++i) {
			EXPECT_EQ(party().get_member_number(i), 0);
		}
	}
	std::vector<int> dead_list() {
		std::vector<int> out;
		for (int i = 0; i < party().get_dead_count(); ++i) {
			out.push_back(party().get_dead_number(i));
		}
		return out;
	}

	// Declared first, so the world outlives the actors held below it.
	Rules_world rules;
	std::shared_ptr<Actor> avatar;
	std::vector<std::shared_ptr<Actor>> npcs;
};
} // namespace

TEST_F(Roster, JoiningMarksTheMemberAndItsBelongingsAndRefreshesThePortraits) {
	auto bag = Game_object::create<Container_game_object>(test_support::world_shape::bag, 0, 0, 0);
	npc(3)->add(bag.get(), true);
	// Both alignments begin hostile, which shows that joining changes the current one and leaves
	// the saved one alone.
	npc(3)->set_alignment(Actor::hostile);
	npc(3)->set_saved_alignment(Actor::hostile);
	// A bar of the old party, which knows no member yet.
	auto bar = std::make_unique<Face_stats>();
	// The roster is not handed the bar; joining has to find it through this static pointer to
	// refresh it.
	Face_stats::self = bar.get();
	ASSERT_EQ(bar->get_party_count(), 0);
	join({3});
	EXPECT_TRUE(npc(3)->get_flag(in_party));
	EXPECT_TRUE(npc(3)->get_flag(belongs));
	EXPECT_TRUE(bag->get_flag(belongs));
	EXPECT_EQ(npc(3)->get_alignment(), Actor::friendly);
	EXPECT_EQ(npc(3)->get_saved_alignment(), Actor::hostile);
	EXPECT_EQ(bar->get_party_count(), 1);
	// The first member is entry 1 of the bar, although its party index is 0.
	EXPECT_EQ(bar->get_npc_number(1), 3);
	expect_order({3});
}

TEST_F(Roster, AFullPartyAndAnActorWithTheFlagRefuseNewMembers) {
	join({1, 2, 3, 4, 5, 6, 7, 8});
	EXPECT_FALSE(party().add_member(npc(9)));
	EXPECT_FALSE(npc(9)->get_flag(in_party));
	EXPECT_EQ(npc(9)->get_party_index(), -1);
	expect_order({1, 2, 3, 4, 5, 6, 7, 8});

	// Frees a place first, so the refusal that follows comes from the flag and not from a full
	// party.
	ASSERT_TRUE(party().remove_member(npc(8)));
	npc(10)->set_flag(in_party); // flagged but never listed
	EXPECT_FALSE(party().add_member(npc(10)));
	EXPECT_FALSE(party().add_member(nullptr));
	expect_order({1, 2, 3, 4, 5, 6, 7});
}

TEST_F(Roster, RemovingClosesTheGapAndAMismatchChangesNothing) {
	join({1, 2, 3});
	ASSERT_TRUE(party().remove_member(npc(1)));
	EXPECT_FALSE(npc(1)->get_flag(in_party));
	EXPECT_EQ(npc(1)->get_party_index(), -1);
	expect_order({2, 3});
	// Actor 1 has already left, so a second removal is refused and the order stays 2, 3.
	EXPECT_FALSE(party().remove_member(npc(1)));

	// Removal compares the number listed at the member's index with the member itself. Index 0
	// holds 2, so asking for 3 is a mismatch: it prints the message and removes nothing.
	npc(3)->set_party_index(0); // says it stands where 2 does
	std::string out = printed_by([&] { EXPECT_FALSE(party().remove_member(npc(3))); });
	EXPECT_EQ(out, "Party mismatch!!\n");
	npc(3)->set_party_index(5); // past the list
	out = printed_by([&] { EXPECT_FALSE(party().remove_member(npc(3))); });
	EXPECT_EQ(out, "Party mismatch!!\n");
	// Puts back the true index, since expect_order compares it with the list.
	npc(3)->set_party_index(1);
	expect_order({2, 3});
	EXPECT_TRUE(npc(3)->get_flag(in_party));
}

TEST_F(Roster, MovesShiftTheMembersBetweenAndRenumberThem) {
	struct Case {
		int from;
		int to;
		bool done;
		std::vector<int> order;
	};
	// Moving from 2 to 0 takes actor 3 to the front and shifts 1 and 2 back by one; from 0 to 2
	// does the reverse. Equal positions and positions outside 0 to 2 are refused, including the -1
	// by which lookups name the Avatar.
	const Case cases[] = {
	    {2, 0, true, {3, 1, 2}}, {0, 2, true, {2, 3, 1}}, {1, 2, true, {1, 3, 2}}, {1, 1, false, {1, 2, 3}},
	    {3, 0, false, {1, 2, 3}}, {0, -1, false, {1, 2, 3}}, {-1, 1, false, {1, 2, 3}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
		// Empties the party so that each case starts again from 1, 2, 3.
		for (const int n : party().numbers()) {
			party().remove_member(npc(n));
		}
		join({1, 2, 3});
		EXPECT_EQ(party().move_member(c.from, c.to), c.done);
		expect_order(c.order);
	}
}

TEST_F(Roster, DeathsAndRevivalsMoveMembersBetweenTheLists) {
	join({1, 2, 3});
	npc(2)->put_flag_bit(dead, true);
	// The same call serves both directions and goes by the dead flag, so the flag has to be set or
	// cleared before it.
	party().update_for_death(npc(2));
	party().update_for_death(npc(2)); // dying twice lists it once
	expect_order({1, 3});
	EXPECT_EQ(dead_list(), std::vector<int>{2});
	EXPECT_EQ(party().dead_index(npc(2)), 0);

	npc(2)->put_flag_bit(dead, false);
	party().update_for_death(npc(2));
	// A revived member joins at the end and does not get its old place back: 1, 2, 3 has become 1,
	// 3, 2.
	expect_order({1, 3, 2});
	EXPECT_TRUE(dead_list().empty());

	// Revived without ever having been a member: nobody joins.
	party().update_for_death(npc(9));
	expect_order({1, 3, 2});
}

TEST_F(Roster, AFullDeadListStillLetsTheDeadLeave) {
	for (int n = 5; n <= 20; ++n) {
		ASSERT_TRUE(party().add_dead(npc(n)));
	}
	EXPECT_FALSE(party().add_dead(npc(1)));
	join({1});
	npc(1)->put_flag_bit(dead, true);
	// With no room on the dead list the member still leaves the party, but it is not recorded,
	// hence the index of -1 below.
	party().update_for_death(npc(1));
	EXPECT_TRUE(party().empty());
	EXPECT_EQ(party().get_dead_count(), 16);
	EXPECT_EQ(party().dead_index(npc(1)), -1);

	// Removal keeps the order and clears the freed entry.
	ASSERT_TRUE(party().remove_dead(npc(7)));
	EXPECT_FALSE(party().remove_dead(npc(7)));
	EXPECT_EQ(party().get_dead_count(), 15);
	EXPECT_EQ(party().get_dead_number(1), 6);
	EXPECT_EQ(party().get_dead_number(2), 8);
	EXPECT_EQ(party().get_dead_number(14), 20);
	// A dead former member who joins again leaves the dead list first.
	npc(8)->put_flag_bit(dead, false);
	join({8});
	EXPECT_EQ(party().dead_index(npc(8)), -1);
}

TEST_F(Roster, RelinkingALoadedPartyDropsRepeatsTheDeadAndUnknownNumbers) {
	npc(4)->put_flag_bit(dead, true);
	// An index left over from an earlier party names no position of this pass.
	npc(5)->set_party_index(0);
	// The 0 is an empty place, the second 2 a repeat, 4 is dead, and 99 and -3 name nobody. That
	// leaves 2, 5, 1 in their saved order.
	party().store_saved_members({2, 0, 2, 4, 99, -3, 5, 1});
	party().relink_after_load();
	// Actor 5 is kept in spite of its old index 0, so that index was not taken as a sign that it
	// was already listed.
	expect_order({2, 5, 1});
	EXPECT_EQ(dead_list(), std::vector<int>{4});
	EXPECT_EQ(npc(4)->get_party_index(), -1);
	EXPECT_FALSE(npc(4)->get_flag(in_party));
	for (const int n : {2, 5, 1}) {
		EXPECT_TRUE(npc(n)->get_flag(in_party)) << n;
		EXPECT_TRUE(npc(n)->get_flag(belongs)) << n;
	}
	EXPECT_TRUE(avatar->get_flag(in_party));
	EXPECT_TRUE(avatar->get_flag(belongs));

	// Loading again rebuilds the dead list rather than adding to it.
	party().store_saved_members({4, 1});
	party().relink_after_load();
	EXPECT_EQ(dead_list(), std::vector<int>{4});
	EXPECT_EQ(party().numbers(), std::vector<int>{1});
}

TEST_F(Roster, LookupsByPositionAndByTile) {
	join({1, 2});
	npc(1)->move(101, 100, 0);
	npc(2)->move(102, 100, 0);
	// Position -1 is the Avatar, and members count from 0; anything outside that range gives null.
	EXPECT_EQ(party().get_member(-1), avatar.get());
	EXPECT_EQ(party().get_member(0), npc(1));
	EXPECT_EQ(party().get_member(1), npc(2));
	EXPECT_EQ(party().get_member(2), nullptr);
	EXPECT_EQ(party().get_member(-2), nullptr);

	EXPECT_EQ(party().member_at_tile(Tile_pos(102, 100, 0), 0), npc(2));
	// The member's own lift is used: any lift of the tile finds it.
	EXPECT_EQ(party().member_at_tile(Tile_pos(101, 100, 9), 0), npc(1));
	EXPECT_EQ(party().member_at_tile(Tile_pos(101, 100, 0), 1), nullptr);
	EXPECT_EQ(party().member_at_tile(Tile_pos(102, 100, 0), 2), nullptr);
	// The Avatar stands on this tile but is not a listed member, so this lookup misses it, while
	// party_occupies_tile counts it.
	EXPECT_EQ(party().member_at_tile(Tile_pos(100, 100, 0), 0), nullptr);
	EXPECT_TRUE(party().party_occupies_tile(Tile_pos(100, 100, 0)));
	EXPECT_TRUE(party().party_occupies_tile(Tile_pos(102, 100, 0)));
	EXPECT_FALSE(party().party_occupies_tile(Tile_pos(103, 100, 0)));
}

TEST_F(Roster, OrderKeysPutTheSteeredCompanionFirstAndTheAvatarInItsPlace) {
	join({1, 2, 3});
	struct Case {
		Actor* actor;
		int alone;
		int steering_2;
	};
	// The columns are the key with the Avatar in control and the key while 2 is steered. Then 2
	// takes the Avatar's -1, the Avatar takes 2's place at 1, and the others keep their positions.
	const Case cases[] = {{npc(1), 0, 0}, {npc(2), 1, -1}, {npc(3), 2, 2}, {avatar.get(), -1, 1}};
	for (const Case& c : cases) {
		EXPECT_EQ(party().order_key(c.actor), c.alone) << c.actor->get_npc_num();
	}
	rules.window().set_controlled_actor(npc(2));
	for (const Case& c : cases) {
		EXPECT_EQ(party().order_key(c.actor), c.steering_2) << c.actor->get_npc_num();
	}
	// Taken with the override the Avatar stays the player's actor.
	rules.window().set_companion_override(true);
	// Actor 2 is still the controlled one, yet its key is back to its plain position of 1.
	EXPECT_EQ(party().order_key(npc(2)), 1);
}
