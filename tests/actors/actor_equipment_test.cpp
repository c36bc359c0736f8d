/*
 * Checks where an actor may wear or hold things and what follows from it: blocked spots, light,
 * armour, immunities, attack range and the choice of weapon, shield and ammunition. The fixture
 * first describes the gear shapes, then makes one strong NPC. Tests create objects with give(),
 * place them through add(), add_readied() or the equip methods, and read the result back from the
 * numbered spots. Spot 3 is the weapon hand, 8 the shield hand and 11 holds ammunition, while bags
 * in carrying spots take the overflow.
 */
#include "actors/npc_actor.h"
#include "objs/spellbook_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ws = test_support::world_shape;
namespace gear = test_support::gear;
using test_support::Actor_world;
using test_support::Recording_schedule;

namespace {

class Equipment : public testing::Test {
protected:
	Equipment() {
		rules.readies(gear::sword, 3);
		rules.weapon(gear::sword, 6, 1);
		rules.readies(gear::greatsword, 18);
		rules.weapon(gear::greatsword, 12, 2);
		// Shields share ready type 3 with the sword. Their paperdoll, which exists for spot 8
		// alone, is what sends them to the shield hand.
		for (const int shield : {gear::buckler, gear::kite}) {
			rules.readies(shield, 3);
			rules.paperdoll(shield, 8);
		}
		rules.armour(gear::buckler, 2);
		rules.armour(gear::kite, 4);
		rules.readies(gear::bow, 18);
		rules.weapon(gear::bow, 8, 10, 3, gear::arrows);
		rules.readies(gear::arrows, 11);
		rules.paperdoll(gear::arrows, 11);
		rules.ammo(gear::arrows, gear::arrows, 6);
		// Bolts are entered in the arrows' family, so a search for gear::arrows can return bolts.
		rules.ammo(gear::bolts, gear::arrows, 6);
		rules.readies(gear::torch, 3);
		rules.readies(gear::helm, 0);
		rules.paperdoll(gear::helm, 0);
		rules.armour(gear::helm, 3, 0x10);
		npc = rules.npc(50, 50);
		npc->set_property_value(Actor::strength, 20);
	}

	// The plain pointer stays valid after the object is taken off the NPC, because held keeps a
	// reference until the test ends. For ammunition the quality argument serves as the stack size.
	Game_object* give(int shape, int quality = 0) {
		held.push_back(rules.item(shape, 0, quality));
		return held.back().get();
	}
	// Forces the bag into spot 1 of the current npc, so a test that swaps npc has to do so first.
	Container_game_object* give_pack() {
		auto pack = rules.bag();
		held.push_back(pack);
		EXPECT_TRUE(npc->add_readied(pack.get(), 1, true, true));
		return pack.get();
	}

	Actor_world rules;
	std::shared_ptr<Npc_actor> npc;
	std::vector<Game_object_shared> held;
};

TEST_F(Equipment, ReadySpotsFollowTheReadyBytesAndPaperdolls) {
	int ready = 0;
	int alt1 = 0;
	int alt2 = 0;
	npc->get_ready_spots(give(gear::buckler), ready, alt1, alt2);
	EXPECT_EQ(ready, 8); // a paperdoll in the shield hand only
	EXPECT_EQ(alt1, 3);
	npc->get_ready_spots(give(gear::sword), ready, alt1, alt2);
	EXPECT_EQ(ready, 3);
	EXPECT_EQ(alt1, 8);
	EXPECT_EQ(alt2, 3);
}

TEST_F(Equipment, ReadinessOfEachSpot) {
	rules.readies(gear::ring, 19);
	rules.paperdoll(gear::ring, 4);
	rules.readies(gear::cloak, 6, 21);
	rules.paperdoll(gear::cloak, 12);
	// The cases only ask and ready nothing, so the spots stay empty and no case can influence the
	// next.
	struct Case {
		const char* name;
		int shape;
		int spot;
		bool expected;
	};
	const std::vector<Case> cases{
	    {"two-handed in the weapon hand", gear::greatsword, 3, true},
	    {"two-handed as its ready type", gear::greatsword, 18, true},
	    {"two-handed in the shield hand", gear::greatsword, 8, false},
	    {"a shield in the weapon hand", gear::buckler, 3, false},
	    {"a shield in the shield hand", gear::buckler, 8, true},
	    {"a weapon in the shield hand", gear::sword, 8, false},
	    {"a helm on its paperdoll spot", gear::helm, 0, true},
	    {"a helm without a paperdoll", gear::helm, 5, false},
	    {"type 19 on spot 4", gear::ring, 4, true},
	    {"type 19 on spot 16", gear::ring, 16, false},
	    {"alternate 21 on spot 2", gear::cloak, 2, true},
	    {"alternate 21 on spot 12", gear::cloak, 12, false},
	    {"past the spots", gear::helm, 22, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(npc->can_ready_in_spot(give(c.shape), c.spot), c.expected);
	}
	// Spot 2 takes what has the spell flag without a paperdoll.
	Game_object* spell = give(gear::book);
	// The flag is changed after the object was made, so the answer has to come from the shape's
	// data at the time of asking.
	EXPECT_FALSE(npc->can_ready_in_spot(spell, 2));
	rules.info(gear::book).set_spell_flag(true);
	EXPECT_TRUE(npc->can_ready_in_spot(spell, 2));
}

TEST_F(Equipment, PairBlocksComeAndGoWithTheirObjects) {
	Game_object* blade = give(gear::greatsword);
	// 18 names the pair of hands and is not where the object is found: the blade sits in spot 3
	// and blocks spot 8. Removing it has to free both, or the buckler would still be refused
	// afterwards. The cloak does the same with pair 21, sitting in spot 2 and blocking 13.
	EXPECT_EQ(npc->find_best_spot(blade), 18);
	ASSERT_TRUE(npc->add(blade));
	EXPECT_EQ(npc->object_in_spot(3), blade);
	EXPECT_TRUE(npc->is_two_handed());
	EXPECT_FALSE(npc->can_ready_in_spot(give(gear::buckler), 8));
	npc->remove(blade);
	EXPECT_FALSE(npc->is_two_handed());
	EXPECT_EQ(npc->spot_of(blade), -1);
	EXPECT_TRUE(npc->can_ready_in_spot(give(gear::buckler), 8));

	rules.readies(gear::cloak, 6, 21);
	Game_object* cloak = give(gear::cloak);
	ASSERT_TRUE(npc->add(cloak));
	EXPECT_EQ(npc->object_in_spot(2), cloak);
	EXPECT_TRUE(npc->is_pair21_worn());
	// The helm's paperdoll moves to 13 so that it would fit there; the refusal is then due to the
	// cloak's block.
	rules.paperdoll(gear::helm, 13);
	EXPECT_FALSE(npc->can_ready_in_spot(give(gear::helm), 13));
	npc->remove(cloak);
	EXPECT_FALSE(npc->is_pair21_worn());
	EXPECT_TRUE(npc->can_ready_in_spot(give(gear::helm), 13));
}

TEST_F(Equipment, AnObjectWithoutItsSpotsIsOfferedTheWeaponHand) {
	rules.readies(gear::ring, 5);
	Game_object* ring = give(gear::ring);
	EXPECT_EQ(npc->find_best_spot(ring), 3);
	ASSERT_TRUE(npc->add(ring));
	EXPECT_EQ(npc->object_in_spot(3), ring);
	// Then the shield hand, then nothing: without a bag it is refused
	// unless unchecked, when it lies loose in the contents.
	Game_object* second = give(gear::ring);
	ASSERT_TRUE(npc->add(second));
	EXPECT_EQ(npc->object_in_spot(8), second);
	Game_object* third = give(gear::ring);
	EXPECT_FALSE(npc->add(third));
	EXPECT_TRUE(npc->add(third, true));
	EXPECT_EQ(third->get_owner(), npc.get());
	EXPECT_EQ(npc->spot_of(third), -1);
	// A bag in a carrying spot takes the overflow.
	npc->remove(third);
	Container_game_object* pack = give_pack();
	EXPECT_TRUE(npc->add(third));
	EXPECT_EQ(third->get_owner(), pack);
}

TEST_F(Equipment, LightAndGearAreCountedFromTheSpots) {
	Game_object* torch = give(gear::torch);
	ASSERT_TRUE(npc->add(torch));
	EXPECT_EQ(npc->object_in_spot(3), torch);
	EXPECT_EQ(npc->get_light_count(), 3);
	npc->remove(torch);
	EXPECT_EQ(npc->get_light_count(), 0);
	// Forced into spot 5 it gives no light until the next recount.
	ASSERT_TRUE(npc->add_readied(torch, 5, true, true));
	EXPECT_EQ(npc->get_light_count(), 0);
	Game_object* helm = give(gear::helm);
	ASSERT_TRUE(npc->add(helm));
	EXPECT_EQ(npc->get_gear_immunities(), 0x10);
	rules.frame_flags(gear::ring, 0x200);
	Game_object* ring = give(gear::ring);
	ASSERT_TRUE(npc->add_readied(ring, 6, true, true));
	EXPECT_EQ(npc->get_gear_powers(), 0x200);
	// Taking the helm off triggers the recount. The torch forced into spot 5 now gives its light
	// of 3, the helm's immunity 0x10 goes, and the ring's power 0x200 stays because the ring is
	// still worn.
	npc->remove(helm);
	EXPECT_EQ(npc->get_light_count(), 3);
	EXPECT_EQ(npc->get_gear_immunities(), 0);
	EXPECT_EQ(npc->get_gear_powers(), 0x200);
	npc->drop_light_of(torch);
	// The second call finds the count at 0 already and must not push it below zero.
	npc->drop_light_of(torch);
	EXPECT_EQ(npc->get_light_count(), 0);
	EXPECT_EQ(npc->armor_points(), 0);
	ASSERT_TRUE(npc->add(helm));
	ASSERT_TRUE(npc->add_readied(give(gear::kite), 8));
	// The helm's 3 and the kite's 4 add up.
	EXPECT_EQ(npc->armor_points(), 7);
}

TEST_F(Equipment, TheAttackRangeOfEachKindOfWeapon) {
	struct Case {
		int shape;
		int uses;
		int range;
		int strength;
		int combat;
		int expected;
	};
	// The expected values fit this rule: uses 1 and 2 multiply the lesser of strength and combat,
	// with 31 as the upper limit and the weapon's range as the lower. The bolts give 2 * 6 = 12,
	// the ring 2 * 18 = 36 cut to 31, and the helm 18 raised to 25. With uses 0 or 3 the weapon's
	// range stands unchanged.
	const std::vector<Case> cases{
	    {gear::ring, 2, 5, 20, 18, 31}, {gear::cloak, 1, 5, 20, 18, 18}, {gear::helm, 1, 25, 20, 18, 25},
	    {gear::torch, 0, 5, 20, 18, 5}, {gear::book, 3, 9, 20, 18, 9},   {gear::bolts, 2, 5, 6, 9, 12},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.shape);
		rules.weapon(c.shape, 6, c.range, c.uses);
		npc->set_property_value(Actor::strength, c.strength);
		npc->set_property_value(Actor::combat, c.combat);
		npc->set_property_value(Actor::health, 10);
		const Weapon_info* winf = rules.info(c.shape).get_weapon_info();
		// A reach of -1 means none is given, so the range comes from the weapon.
		EXPECT_EQ(npc->get_attack_range(winf, -1), c.expected);
	}
	EXPECT_EQ(npc->get_attack_range(nullptr, -1), 3); // the default monster reach
	EXPECT_EQ(npc->get_attack_range(nullptr, 7), 7);
	// The last case left the strength at 6, and the limit here is twice that.
	EXPECT_EQ(npc->weight_limit(), 12);
}

TEST_F(Equipment, TheBestAmmunitionWeighsItsStackSize) {
	Container_game_object* pack = give_pack();
	for (const int quantity : {4, 9, 10}) {
		ASSERT_TRUE(pack->add(give(gear::bolts, quantity), true));
	}
	Game_object* best = npc->find_best_ammo(gear::arrows, 1);
	ASSERT_NE(best, nullptr);
	EXPECT_EQ(best->get_quantity(), 10);
	// The three stacks hold 23 together, but a single stack has to meet the need and the largest
	// has 10.
	EXPECT_EQ(npc->find_best_ammo(gear::arrows, 11), nullptr);
	EXPECT_EQ(npc->find_best_ammo(gear::torch, 1), nullptr);
}

TEST_F(Equipment, AnNpcReadiesItsBestWeaponShieldAndAmmunition) {
	struct Case {
		const char* name;
		std::vector<int> carried;
		int weapon;
		int shield;  // -1: none
		bool arrows; // readied in the ammunition spot
	};
	// Without arrows the bow is passed over. With them it beats the greatsword, although its own
	// weapon figure is 8 against 12. The greatsword fills both hands, so the kite stays packed;
	// the sword leaves the shield hand free, and the kite's armour of 4 beats the buckler's 2.
	const std::vector<Case> cases{
	    {"the bow with arrows", {gear::sword, gear::greatsword, gear::bow, gear::arrows, gear::kite}, gear::bow, -1,
	     true},
	    {"no arrows for the bow", {gear::sword, gear::greatsword, gear::bow, gear::kite}, gear::greatsword, -1, false},
	    {"one hand and the better shield", {gear::buckler, gear::sword, gear::bow, gear::kite}, gear::sword,
	     gear::kite, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A new NPC starts with empty spots, and it must replace npc before give_pack() readies
		// the bag on it.
		npc = rules.npc(60, 60);
		Container_game_object* pack = give_pack();
		for (const int shape : c.carried) {
			ASSERT_TRUE(pack->add(give(shape, shape == gear::arrows ? 20 : 0), true));
		}
		EXPECT_TRUE(npc->equip_best_weapon());
		ASSERT_NE(npc->object_in_spot(3), nullptr);
		EXPECT_EQ(npc->object_in_spot(3)->get_shapenum(), c.weapon);
		const Game_object* shield = npc->object_in_spot(8);
		EXPECT_EQ(shield != nullptr ? shield->get_shapenum() : -1, c.shield);
		const Game_object* ammo = npc->object_in_spot(11);
		EXPECT_EQ(ammo != nullptr && ammo->get_shapenum() == gear::arrows, c.arrows);
		// Bow and greatsword both have ready type 18, so in these cases a missing shield goes with
		// a two-handed weapon.
		EXPECT_EQ(npc->is_two_handed(), c.shield == -1);
		EXPECT_TRUE(npc->weapon_is_usable());
		npc->remove_self();
	}
}

TEST_F(Equipment, TheOldWeaponHandObjectIsPutBackWhereItFits) {
	Container_game_object* pack = give_pack();
	Game_object* torch = give(gear::torch);
	ASSERT_TRUE(npc->add(torch));
	Game_object* sword = give(gear::sword);
	ASSERT_TRUE(pack->add(sword, true));
	EXPECT_TRUE(npc->equip_best_weapon());
	EXPECT_EQ(npc->object_in_spot(3), sword);
	// Its next spot is the free shield hand, where it still gives light.
	EXPECT_EQ(npc->object_in_spot(8), torch);
	EXPECT_EQ(npc->get_light_count(), 3);
	// With a shield at hand the torch goes into the pack instead.
	npc->remove(torch);
	npc->remove(sword);
	ASSERT_TRUE(pack->add(sword, true));
	ASSERT_TRUE(pack->add(give(gear::kite), true));
	// Readied straight into the weapon hand, so that the sword and the kite from the pack compete
	// with it for both hands. Once packed, the torch no longer counts as light.
	ASSERT_TRUE(npc->add_readied(torch, 3));
	EXPECT_TRUE(npc->equip_best_weapon());
	EXPECT_EQ(npc->object_in_spot(8)->get_shapenum(), gear::kite);
	EXPECT_EQ(torch->get_owner(), pack);
	EXPECT_EQ(npc->get_light_count(), 0);
}

TEST_F(Equipment, AnUnstowableSpellbookStaysInTheShieldHand) {
	auto book = Game_object::create<Spellbook_object>(gear::book, 0, 0, 0, 0, nullptr, 255);
	held.push_back(book);
	ASSERT_TRUE(npc->add_readied(book.get(), 8, true, true));
	// Gives the NPC a shield to choose, so that the failure below is due to the book and not to a
	// lack of shields.
	ASSERT_TRUE(npc->add(give(gear::kite), true));
	EXPECT_TRUE(npc->cannot_stow_spellbook(book.get()));
	EXPECT_FALSE(npc->equip_best_shield());
	EXPECT_EQ(npc->object_in_spot(8), book.get());
	// With room in a pack it would go.
	give_pack();
	EXPECT_FALSE(npc->cannot_stow_spellbook(book.get()));
}

TEST_F(Equipment, APartyMemberTakesWhatIsDroppedOnItAndReadiesIt) {
	rules.info(gear::helm).set_shape_flag(Shape_info::usecode_events, true);
	Game_object* helm = give(gear::helm);
	EXPECT_FALSE(npc->accept_dropped(helm));
	// A refused drop leaves the helm without an owner, so the same object can be offered again.
	EXPECT_EQ(helm->get_owner(), nullptr);
	npc->set_flag(Ireg_game_object::in_party);
	EXPECT_TRUE(npc->accept_dropped(helm));
	EXPECT_EQ(npc->object_in_spot(0), helm);
	int readied = 0;
	for (const auto& call : rules.usecode().calls) {
		readied += call.item == helm && call.event == 5 ? 1 : 0;
	}
	// One drop is expected to raise event 5 twice for the helm.
	EXPECT_EQ(readied, 2);
	npc->remove(helm);
	EXPECT_EQ(rules.usecode().calls.back().event, 6);
}

TEST_F(Equipment, TheScheduleHearsOfTheWeaponHand) {
	auto schedule = std::make_unique<Recording_schedule>(npc.get());
	// The NPC takes over the schedule, so this plain pointer is good only while that schedule
	// stays in place.
	Recording_schedule* log = schedule.get();
	npc->set_schedule(std::move(schedule));
	Game_object* blade = give(gear::sword);
	ASSERT_TRUE(npc->add_readied(blade, 3));
	npc->remove(blade);
	ASSERT_TRUE(npc->add_readied(blade, 3, false, false, true));
	// Three changes of the weapon hand leave two entries, so one of them goes unreported.
	EXPECT_EQ(log->weapon_calls, (std::vector<bool>{false, true}));
}

TEST_F(Equipment, WhatHasNoPlaceOnAFullActorGoesDownBesideIt) {
	ASSERT_TRUE(npc->add_readied(give(gear::sword), 3));
	ASSERT_TRUE(npc->add_readied(give(gear::buckler), 8));
	Game_object* ring = give(gear::ring);
	npc->put_back_or_drop(ring);
	EXPECT_EQ(ring->get_owner(), nullptr);
	ASSERT_NE(ring->get_chunk(), nullptr);
	EXPECT_LE(ring->get_tile_pos().distance(npc->get_tile_pos()), 1);
	// Stowing the hands fills the free carrying spot 2 regardless of the
	// rules, then the pack readied in spot 1.
	Container_game_object* pack = give_pack();
	npc->stow_hand_items();
	EXPECT_EQ(npc->object_in_spot(3), nullptr);
	EXPECT_EQ(npc->object_in_spot(8), nullptr);
	ASSERT_NE(npc->object_in_spot(2), nullptr);
	// The single free spot goes to the sword from the weapon hand, which leaves the pack for the
	// buckler.
	EXPECT_EQ(npc->object_in_spot(2)->get_shapenum(), gear::sword);
	EXPECT_EQ(pack->count_contents(gear::buckler, c_any_qual, c_any_framenum), 1);
}

} // namespace
