// Spent missiles of the party stay on the ground by chance and are gathered
// by a member with a weapon for them once the fight is over.
#include "friend/ammo_recovery.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "support/actor_fixtures.h"
#include "support/captured_output.h"

#include <gtest/gtest.h>

using test_support::Actor_world;
namespace gear = test_support::gear;

namespace {

// Sets up an avatar and an archer on one tile, the archer with a readied bow that fires the
// arrows. A test drops a pile, moves the clock on and gathers; the pile's owner then tells the
// outcome: null while it lies on the ground, the archer once it is picked up.
class Ammo_recovery : public ::testing::Test {
protected:
	Ammo_recovery() {
		// The list of dropped ammunition outlives a fixture, so it is reset both here and in the
		// destructor.
		reset_ammo_recovery();
		Message_table::set_item_name(gear::arrows, "Arrows");
		Message_table::set_message(4355 - 1024, "gathered %s");
		rules.readies(gear::bow, 3);
		rules.weapon(gear::bow, 3, 8, 0, gear::arrows);
		rules.ammo(gear::arrows, gear::arrows, 1);
		rules.paperdoll(gear::arrows, Actor::ammo_spot);
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		archer = rules.make_npc(1, "archer");
		archer->move(100, 100, 0);
		archer->set_flag(28); // met: named in the lines
		archer->set_property_value(Actor::strength, 20);
		archer->set_property_value(Actor::health, 20);
		rules.window().get_party_roster().add_member(archer.get());
		bow = rules.item(gear::bow);
		EXPECT_TRUE(archer->add_readied(bow.get(), Actor::lhand, true, true));
	}
	~Ammo_recovery() override {
		friend_session().set_role(0);
		reset_ammo_recovery();
		Message_table::clear();
	}
	// A pile of arrows dropped after the archer's shot.
	Game_object_shared drop(int x, int y, int count = 1) {
		Game_object_shared pile = rules.item(gear::arrows);
		if (count > 1) {
			// change_quantity adds to what is there: a pile of 10 starts as one arrow and gains 9.
			pile->change_quantity(count - 1);
		}
		pile->set_flag(Ireg_game_object::okay_to_take);
		pile->move(x, y, 0);
		queue_ammo_recovery(pile.get(), archer.get());
		return pile;
	}
	// Runs the gathering at the next due time.
	void gather() {
		// The clock is moved by hand, so the gathering comes due without real waiting.
		clock.advance(500);
		gather_dropped_ammo();
	}

	Ticks::Manual_clock clock{10000};
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> archer;
	Game_object_shared bow;
};

TEST_F(Ammo_recovery, OnlyTheArrowsOfShape723StayByHalfChance) {
	{
		// A draw of 49 keeps the arrow and 50 loses it, so 50 of the 100 draws from 0 to 99
		// succeed.
		Random::Forced_draws rolls{49, 50};
		EXPECT_TRUE(ammo_recovery_chance(723));
		EXPECT_FALSE(ammo_recovery_chance(723));
	}
	Random::Forced_draws rolls{0};
	EXPECT_FALSE(ammo_recovery_chance(722));
	EXPECT_EQ(rolls.left(), 1u) << "no draw for another shape";
	// A guest neither keeps a missile nor lists or gathers one.
	friend_session().set_role(2);
	// The forced 0 is still unused and would pass for shape 723, so this refusal comes from the
	// guest role and not from chance.
	EXPECT_FALSE(ammo_recovery_chance(723));
	Game_object_shared pile = drop(101, 100);
	EXPECT_TRUE(dropped_ammo_list().empty());
	gather();
	EXPECT_EQ(pile->get_owner(), nullptr);
	friend_session().set_role(0);
}

TEST_F(Ammo_recovery, OnlyThePartysShotsAreListedAndTheOldestGoes) {
	auto stranger = rules.make_npc(2, "stranger");
	Game_object_shared loose = rules.item(gear::arrows);
	// An archer outside the party, no archer at all and no pile are each ignored without an entry
	// in the list.
	queue_ammo_recovery(loose.get(), stranger.get());
	queue_ammo_recovery(loose.get(), nullptr);
	queue_ammo_recovery(nullptr, archer.get());
	EXPECT_TRUE(dropped_ammo_list().empty());
	// The list holds only weak references, so this vector keeps the piles alive for the
	// comparisons below.
	std::vector<Game_object_shared> piles;
	for (int i = 0; i < 201; ++i) {
		piles.push_back(rules.item(gear::arrows));
		queue_ammo_recovery(piles.back().get(), archer.get());
	}
	// The 201st pile pushes out piles[0], which leaves piles[1] at the front and piles[200] at the
	// back.
	ASSERT_EQ(dropped_ammo_list().size(), 200u);
	EXPECT_EQ(dropped_ammo_list().front().lock(), piles[1]);
	EXPECT_EQ(dropped_ammo_list().back().lock(), piles[200]);
}

TEST_F(Ammo_recovery, GatheredWithinThreeTilesAcrossTheWrap) {
	struct Case {
		int member_x;
		int arrow_x;
		bool taken;
	};
	// The world is 3072 tiles wide and distance is taken the short way round. From 3071 to 2 is
	// 3072 - 3071 + 2 = 3 tiles, just in reach, while from 3070 it is 4. The last case crosses the
	// edge in the other direction.
	const Case cases[] = {{100, 103, true}, {100, 104, false}, {3071, 2, true}, {3070, 2, false}, {2, 3071, true}};
	for (const Case& c : cases) {
		archer->move(c.member_x, 100, 0);
		Game_object_shared pile = drop(c.arrow_x, 100);
		test_support::Captured_stream out(std::cout);
		gather();
		EXPECT_EQ(pile->get_owner() != nullptr, c.taken) << c.member_x << " to " << c.arrow_x;
		if (c.taken) {
			EXPECT_NE(out.text().find("Friend Mode: ammo 110 near archer picked up"), std::string::npos);
		}
		// Whether taken or not, the pile must be gone before the next case, which expects to deal
		// with its own pile alone.
		pile->remove_self();
		reset_ammo_recovery();
	}
}

TEST_F(Ammo_recovery, NothingIsGatheredInAFight) {
	Game_object_shared pile = drop(101, 100);
	rules.window().set_in_combat(true);
	gather();
	EXPECT_EQ(pile->get_owner(), nullptr);
	rules.window().set_in_combat(false);
	// Nothing queues the pile a second time, so the pass refused during the fight must have left
	// it in the list.
	gather();
	EXPECT_EQ(pile->get_owner(), archer.get());
}

TEST_F(Ammo_recovery, AQuiverTakesWhatFitsThePackTheRest) {
	Game_object_shared quiver = rules.item(gear::arrows);
	quiver->change_quantity(94); // 95 arrows
	ASSERT_TRUE(archer->add_readied(quiver.get(), 11, true, true));
	Game_object_shared pile = drop(101, 100, 10);
	gather();
	// The quiver holds at most 100, so 95 takes 5 of the 10. The pile object itself, cut down to
	// 5, then goes to the archer.
	EXPECT_EQ(quiver->get_quantity(), 100);
	EXPECT_EQ(pile->get_owner(), archer.get()) << "the other 5 in the pack";
	EXPECT_EQ(pile->get_quantity(), 5);
	EXPECT_NE(archer->object_in_spot(11), pile.get());
}

TEST_F(Ammo_recovery, OneNoticePerEightSeconds) {
	test_support::Captured_stream out(std::cout);
	drop(101, 100);
	gather();
	drop(101, 101);
	gather();
	const std::string said = out.text();
	const std::string notice = "Friend Mode: archer shows gathered arrows";
	const size_t first = said.find(notice);
	ASSERT_NE(first, std::string::npos) << said;
	EXPECT_EQ(said.find(notice, first + 1), std::string::npos) << "twice within 8 s";
	// The notice came at 10500 and the silent gathering at 11000. This step and the 500 in
	// gather() bring the next one to 19500, 9 s after the notice.
	clock.advance(8000);
	drop(101, 99);
	gather();
	EXPECT_NE(out.text().find(notice, first + 1), std::string::npos) << "8 s later";
}

TEST_F(Ammo_recovery, NoticeNames) {
	EXPECT_EQ(ammo_notice_name(gear::arrows), "arrows") << "\"2 Arrows\" loses its count";
	Message_table::set_item_name(gear::bolts, "12");
	// A name with nothing but digits leaves no word to show, so a general one takes its place.
	EXPECT_EQ(ammo_notice_name(gear::bolts), "ammunition");
	Message_table::set_item_name(gear::arrows, "Darts");
	// The name is kept after the first call for a shape, so a later change in the message table
	// does not show.
	EXPECT_EQ(ammo_notice_name(gear::arrows), "arrows") << "made once";
}

} // namespace
