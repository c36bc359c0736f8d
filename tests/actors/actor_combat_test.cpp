/*
 * Checks how a fight is worked out on an actor, from the roll to hit down to death, experience and
 * the cries of witnesses. The tests enter at different depths: try_hit for the roll, on_attacked
 * and figure_weapon_damage for a blow with a weapon, deal_damage for points against armour,
 * lose_health for what the loss brings about. Chance is fixed by lists of forced draws, taken in
 * the order in which the rules roll, so a rule that rolls earlier, later or once more shifts what
 * follows. Points are one more than their draw: 0 gives 1. Cheat, difficulty and trace settings
 * are globals shared between tests.
 */
#include "actors/actor.h"
#include "actors/npc_timers.h"
#include "app/run_program.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/shape_records.h"
#include "tools/cheat.h"

#include <gtest/gtest.h>

#include <string>

using test_support::Actor_world;
using test_support::Weapon_fields;
namespace gear = test_support::gear;
namespace ws = test_support::world_shape;

namespace {
constexpr int charm_staff = 120;  // a weapon shape the tests give powers
// Has no fixed nature: a test that uses it first writes its weapon record, be it harmless, with
// usecode or exploding.
constexpr int fire_wand = 121;
constexpr int met_flag = 28;

// The stage for the fights: the Avatar and a bandit three tiles apart, with known stats that the
// worked numbers in the tests rest on. Changing the bandit's strength or health of 12 here changes
// expected damage, death limits and experience further down.
class Hits : public testing::Test {
protected:
	Hits() {
		// Done before the actors are made as well as after the test, so that a setting left on
		// elsewhere cannot bend the first blow.
		reset_globals();
		avatar = rules.make_avatar();
		avatar->move(100, 100, 0);
		set_stats(*avatar, 9, 10, 20, 10, 9);
		avatar->set_alignment(Actor::friendly);
		foe = rules.make_npc(1, "Bandit");
		foe->move(103, 100, 0);
		set_stats(*foe, 12, 10, 10, 10, 12);
		// On the Avatar's side unless a test says otherwise, so that no cry
		// for the guards draws on the forced rolls.
		foe->set_alignment(Actor::friendly);
		// Met, so that the traces and texts name them.
		avatar->set_flag(met_flag);
		foe->set_flag(met_flag);
		// Spot 3 is where the tests ready the sword. Its 4 points of damage make draws 0-3 give
		// 1-4; the other 4 is its range, which counts in the experience for a kill.
		rules.readies(gear::sword, 3);
		rules.weapon(gear::sword, 4, 4);
		rules.readies(gear::helm, 0);
		// Each text carries its own number, so a test that reads the words over an actor knows
		// which message was chosen.
		for (int n : {41, 42, 43, 44, 48, 49, 50, 51, 105, 106, 107, 108, 109, 155, 156, 157, 204, 210}) {
			Message_table::set_message(static_cast<uint32_t>(n), "message " + std::to_string(n));
		}
	}
	~Hits() override { reset_globals(); }

	static void reset_globals() {
		cheat.god_mode = false;
		combat_difficulty = 0;
		show_hits = false;
		combat_trace_flag = false;
		// The time of the last cry outlives a test. Kept, it could silence the first cry of the
		// next one, as cries are held ten seconds apart.
		Actor::forget_last_guard_cry();
	}

	// The values come in the order strength, dexterity, intelligence, combat, health; the plain
	// ints give no warning when two are swapped.
	static void set_stats(Actor& a, int str, int dex, int intel, int cmb, int health) {
		a.set_property_value(Actor::strength, str);
		a.set_property_value(Actor::dexterity, dex);
		a.set_property_value(Actor::intelligence, intel);
		a.set_property_value(Actor::combat, cmb);
		a.set_property_value(Actor::health, health);
	}

	void weapon(int shape, const Weapon_fields& w) { test_support::add_weapon_record(rules.world().library(), shape, w); }

	// Readies a new object of the shape on the actor. The local reference ends on return, so the
	// pointer handed back is good only while the actor, or another owner, keeps the object.
	Game_object* give(Actor& a, int shape, int spot) {
		Game_object_shared obj = rules.item(shape);
		EXPECT_TRUE(a.add_readied(obj.get(), spot, true, true));
		return obj.get();
	}

	// The record belongs to the shape and not to one actor: a field changed through the reference
	// counts for each actor of that shape, the bandit included, without touching the actor itself.
	Monster_info& monster_record(int shape) {
		test_support::add_monster_record(rules.world().library(), shape, {{4, 40}});
		return *rules.info(shape).get_monster_info();
	}

	// Answers an empty string when no text hangs over the object, which lets a test compare with
	// "" to check for silence.
	std::string text_over(const Game_object* obj) {
		const Text_effect* t = rules.window().get_effects()->text_over(obj);
		return t != nullptr ? t->get_text() : "";
	}

	// Declared before the actors, so it is destroyed after them: their references are let go while
	// the world still exists.
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> foe;
};
} // namespace

// The hit rule: a roll r of 1-29 hits when attack + r - defence > 13, and 29
// always hits; the trace gives the chance the rule stands for.
TEST_F(Hits, TheAttackRollFollowsTheRuleAndTheTraceGivesItsChance) {
	struct Case {
		int defence;
		int attack;
		bool protect;
		int roll;
		bool hit;
		// Text, as the trace prints it with six significant digits.
		const char* chance;
	};
	// The chance counts the rolls that hit out of the 30 from 0 to 29. With 10 against 10 a roll
	// must exceed 13, so 14-29 hit: 16 / 30 = 53.3333%. Protection is worth 3 points of defence:
	// now 17-29 hit, 13 / 30 = 43.3333%. Roll 0 misses whatever the attack, which is why 30
	// against 2 stops at 29 / 30.
	const Case cases[] = {
	        {10, 10, false, 13, false, "53.3333"}, {10, 10, false, 14, true, "53.3333"},
	        {10, 10, false, 0, false, "53.3333"},  {10, 10, false, 29, true, "53.3333"},
	        // A defence 14 above the attack still leaves 28 and 29.
	        {24, 10, false, 27, false, "6.66667"}, {24, 10, false, 28, true, "6.66667"},
	        {25, 10, false, 28, false, "3.33333"}, {25, 10, false, 29, true, "3.33333"},
	        {10, 10, true, 16, false, "43.3333"},  {10, 10, true, 17, true, "43.3333"},
	        {2, 30, false, 1, true, "96.6667"},    {30, 2, false, 28, false, "3.33333"},
	};
	combat_trace_flag = true;
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "defence " << c.defence << " attack " << c.attack << " roll " << c.roll);
		// The defender's combat stands as the defence, while the attack is the argument of
		// try_hit.
		foe->set_property_value(Actor::combat, c.defence);
		if (c.protect) {
			foe->set_flag(Actor::protection);
		} else {
			// The same bandit serves all cases, so protection from one row would otherwise linger
			// into the next.
			foe->clear_flag(Actor::protection);
		}
		Random::Forced_draws roll{c.roll};
		testing::internal::CaptureStdout();
		const bool hit = foe->try_hit(avatar.get(), c.attack);
		const std::string line = testing::internal::GetCapturedStdout();
		EXPECT_EQ(hit, c.hit);
		EXPECT_EQ(line, std::string("Avatar is attacking Bandit with hit probability ") + c.chance + "%\n");
	}
	testing::internal::CaptureStdout();
	Random::Forced_draws roll{5};
	foe->try_hit(nullptr, 10);
	// Searching backwards from position 0 can only match at the start, so this asks whether the
	// output begins with the words.
	EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("<trap> is attacking Bandit", 0), 0u);
}

TEST_F(Hits, AHitIsTracedAndShownOverTheDefender) {
	// The blow below passes -1 as the weapon shape, and the sword readied here is what strikes: 2
	// from strength and 3 from the sword make the 5 in the trace.
	give(*avatar, gear::sword, 3);
	combat_trace_flag = true;
	show_hits = true;
	// Strength 9 adds 1-3 (roll 1 gives 2), the sword 1-4 (roll 2 gives 3),
	// and the blood roll misses.
	Random::Forced_draws rolls{1, 2, 9};
	testing::internal::CaptureStdout();
	Game_object* answer = foe->on_attacked(avatar.get(), -1, -1, false);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Avatar hits Bandit for 5 hit points; 7 hit points are left.\n");
	EXPECT_EQ(answer, foe.get());
	EXPECT_EQ(foe->property_value(Actor::health), 7);
	EXPECT_EQ(text_over(foe.get()), "-5(7)");
	// An oppressor is kept as an NPC number: 0 is the Avatar, the bandit is 1, and -1 means none.
	EXPECT_EQ(foe->get_oppressor(), 0);
	// The victim fights back.
	EXPECT_EQ(foe->get_target(), avatar.get());
	EXPECT_EQ(foe->get_schedule_type(), Actor::combat_schedule);
	EXPECT_TRUE(foe->was_hit());

	// 3 - 5 = -2, so the same blow now defeats the bandit. The trace changes its ending and the
	// answer becomes null, though the bandit is only unconscious.
	foe->set_property_value(Actor::health, 3);
	Random::Forced_draws again{1, 2, 9};
	testing::internal::CaptureStdout();
	answer = foe->on_attacked(avatar.get(), -1, -1, false);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Avatar hits Bandit for 5 hit points; Bandit is defeated.\n");
	EXPECT_EQ(answer, nullptr) << "below 0 health after an attacker's hit";
	EXPECT_EQ(foe->property_value(Actor::health), -2);
	EXPECT_TRUE(foe->get_flag(Actor::asleep)) << "-2 is above the death limit of -4";
	EXPECT_FALSE(foe->get_flag(Actor::dead));
}

TEST_F(Hits, NoAttackerAlwaysGetsTheActorBackAndTracesAsATrap) {
	// With no damage in the record, the trace takes its other ending in place of the points and
	// the health left.
	weapon(fire_wand, {.damage = 0, .powers = 0});
	combat_trace_flag = true;
	testing::internal::CaptureStdout();
	EXPECT_EQ(foe->on_attacked(nullptr, fire_wand, -1, false), foe.get());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "<trap> hits Bandit to no damage.\n");
}

TEST_F(Hits, DeadDefendersAndThePartyOfADeadAvatarAreNotHit) {
	foe->set_flag(Actor::dead);
	EXPECT_EQ(foe->on_attacked(avatar.get(), gear::sword, -1, false), nullptr);
	// Cleared so that the second null answer can only come from the other rule: the bandit joins
	// the party and the Avatar is dead. A missing attacker alone would give the actor back.
	foe->clear_flag(Actor::dead);
	foe->set_party_index(0);
	avatar->set_flag(Actor::dead);
	EXPECT_EQ(foe->on_attacked(nullptr, gear::sword, -1, false), nullptr);
	EXPECT_EQ(foe->property_value(Actor::health), 12);
}

TEST_F(Hits, AnAttackerInADuelDoesNoDamage) {
	avatar->set_schedule_type(27);
	Random::Forced_draws none{};
	EXPECT_EQ(foe->on_attacked(avatar.get(), gear::sword, -1, false), foe.get());
	EXPECT_EQ(foe->property_value(Actor::health), 12);
	// The attacker is noted as oppressor even though the blow does nothing.
	EXPECT_EQ(foe->get_oppressor(), 0);
}

// Powers roll in the order poison, curse, charm, sleep, paralysis; each hits
// on 29, or on a roll r of 1-28 with r + attacker's intelligence - the
// defender's strength (poison, paralysis) or intelligence > 13.
TEST_F(Hits, PowersRollInTheirOrderAgainstStrengthOrIntelligence) {
	// 0x1f asks for the five rolled powers, and 0x80 makes this a weapon of powers only: its
	// damage of 1 is not dealt, so health stays at 12 throughout.
	weapon(charm_staff, {.damage = 1, .powers = 0x80 | 0x1f});
	foe->set_property_value(Actor::strength, 14);
	foe->set_property_value(Actor::intelligence, 12);
	struct Case {
		int poison, curse, charm, sleep, paralyse;
		bool poisoned, cursed, charmed, asleep, paralysed;
	};
	// Intelligence 20: poison and paralysis need r > 7, the others r > 5.
	const Case cases[] = {
	        {8, 6, 6, 6, 8, true, true, true, true, true},
	        {7, 5, 5, 5, 7, false, false, false, false, false},
	        {0, 29, 0, 29, 0, false, true, false, true, false},
	        {29, 0, 29, 0, 29, true, false, true, false, true},
	};
	// In the first row poison has 8 + 20 - 14 = 14 and takes; in the second 7 gives 13 and fails.
	// Curse works against intelligence: 6 + 20 - 12 = 14 takes, 5 gives 13 and fails.
	for (const Case& c : cases) {
		// The casts give the braced list one element type, without which the loop would not
		// compile.
		for (int f : {Actor::poisoned, Actor::cursed, static_cast<int>(Actor::charmed), static_cast<int>(Actor::asleep),
		              static_cast<int>(Actor::paralyzed)}) {
			// A condition left from the row before would make a miss look like a hit: the second
			// row expects none right after the first sets all five.
			foe->clear_flag(f);
		}
		// A condition that takes hold starts its timer, which rolls its
		// length right after the power's roll.
		Random::Forced_draws rolls;
		const std::pair<int, bool> draws[] = {{c.poison, c.poisoned},
		                                      {c.curse, c.cursed},
		                                      {c.charm, c.charmed},
		                                      {c.sleep, c.asleep},
		                                      {c.paralyse, c.paralysed}};
		// Builds the list as the rules will use it. The third row becomes 0, 29, 0, 0, 29, 0, 0: a
		// miss takes one draw, a hit takes a second for its timer.
		for (const auto& [roll, takes] : draws) {
			rolls.push(roll);
			if (takes) {
				rolls.push(0);
			}
		}
		EXPECT_EQ(foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false), 0);
		// An empty list at the end shows that no power was skipped and no timer failed to start.
		EXPECT_EQ(rolls.left(), 0u);
		EXPECT_EQ(foe->get_flag(Actor::poisoned), c.poisoned);
		EXPECT_EQ(foe->get_flag(Actor::cursed), c.cursed);
		EXPECT_EQ(foe->get_flag(Actor::charmed), c.charmed);
		EXPECT_EQ(foe->get_flag(Actor::asleep), c.asleep);
		EXPECT_EQ(foe->get_flag(Actor::paralyzed), c.paralysed);
		EXPECT_EQ(foe->property_value(Actor::health), 12) << "powers only never hurt";
	}
	EXPECT_EQ(foe->get_saved_alignment(), Actor::friendly) << "charmed to the attacker's side";
}

TEST_F(Hits, PowersRidingOnABlowRollAgainstAFixedMindAndProtectionStopsThemAll) {
	// Without 0x80 the weapon deals its damage and rolls the power afterwards, so the poison roll
	// comes last, behind strength, weapon and blood.
	weapon(charm_staff, {.damage = 2, .powers = 0x08});
	foe->set_property_value(Actor::strength, 12);
	// Strength 9: 1 + 1; weapon 1 + 1; no blood; poison roll 9 + 16 - 12 = 13
	// misses.
	{
		Random::Forced_draws rolls{0, 0, 9, 9};
		EXPECT_EQ(foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false), 2);
		EXPECT_FALSE(foe->get_flag(Actor::poisoned));
	}
	{
		// One more on the last roll gives 10 + 16 - 12 = 14 and poisons. The fixed 16 takes the
		// place of the Avatar's own intelligence of 20, with which the 9 above would have passed.
		Random::Forced_draws rolls{0, 0, 9, 10};
		foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false);
		EXPECT_TRUE(foe->get_flag(Actor::poisoned));
	}
	foe->clear_flag(Actor::poisoned);
	foe->set_flag(Actor::protection);
	// 0x3f is the five rolled powers with magebane, 0x20, added. The mana of 9 gives magebane
	// something to take if protection let it through.
	weapon(charm_staff, {.damage = 0, .powers = 0x80 | 0x3f});
	foe->set_property_value(Actor::mana, 9);
	Random::Forced_draws none{};
	foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false);
	EXPECT_FALSE(foe->get_flag(Actor::poisoned) || foe->get_flag(Actor::charmed) || foe->get_flag(Actor::asleep));
	EXPECT_EQ(foe->property_value(Actor::mana), 9) << "magebane is a power too";
}

TEST_F(Hits, MagebaneTakesManaAndSpellItemsAndTheSchedulePicksAWeaponAgain) {
	weapon(charm_staff, {.damage = 0, .powers = 0x80 | 0x20});
	// The flag marks shapes, not single objects. The book lies inside the bag and the ring
	// directly on the bandit, so the search must go into containers; the unmarked helm beside the
	// book must stay.
	rules.info(gear::book).set_spell_flag(true);
	rules.info(gear::ring).set_spell_flag(true);
	auto bag = rules.bag();
	ASSERT_TRUE(foe->add_readied(bag.get(), 1, true, true));
	Game_object_shared book = rules.item(gear::book);
	Game_object_shared ring = rules.item(gear::ring);
	Game_object_shared helm = rules.item(gear::helm);
	ASSERT_TRUE(bag->add(book.get(), true));
	ASSERT_TRUE(foe->add(ring.get(), true));
	ASSERT_TRUE(bag->add(helm.get(), true));
	auto schedule = std::make_unique<test_support::Recording_schedule>(foe.get());
	// Taken before the move, which hands the schedule to the bandit; the pointer is good as long
	// as the bandit keeps that schedule.
	auto* recorded = schedule.get();
	foe->set_schedule(std::move(schedule));
	foe->set_property_value(Actor::mana, 9);
	// Counted just before the blow, since readying things and setting the schedule may already
	// have led to calls.
	const size_t weapon_calls = recorded->weapon_calls.size();
	Random::Forced_draws remark{1};
	EXPECT_EQ(foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false), 0);
	EXPECT_EQ(foe->property_value(Actor::mana), 0);
	// The test's own references keep the book and the ring alive after the bandit loses them, so
	// their owner can still be asked for.
	EXPECT_EQ(book->get_owner(), nullptr);
	EXPECT_EQ(ring->get_owner(), nullptr);
	EXPECT_EQ(helm->get_owner(), bag.get());
	EXPECT_TRUE(foe->get_flag(31));
	EXPECT_EQ(text_over(foe.get()), "message 156");
	ASSERT_GT(recorded->weapon_calls.size(), weapon_calls);
	EXPECT_TRUE(recorded->weapon_calls.back());
	const size_t after_strip = recorded->weapon_calls.size();

	// Without spell items only the mana goes.
	foe->clear_flag(31);
	// Mana is filled again so that the second blow has something to take. Flag 31 and the new
	// choice of weapon go with the loss of spell items, not with the loss of mana.
	foe->set_property_value(Actor::mana, 9);
	foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false);
	EXPECT_EQ(foe->property_value(Actor::mana), 0);
	EXPECT_FALSE(foe->get_flag(31));
	EXPECT_EQ(recorded->weapon_calls.size(), after_strip);
}

TEST_F(Hits, PowersOnlyHitsRunTheCarriersUsecodeAndWeaponsTheirOwn) {
	weapon(charm_staff, {.damage = 0, .powers = 0x80});
	test_support::add_on_hit_usecode(rules.world().library(), charm_staff, 0x640);
	weapon(fire_wand, {.damage = 3, .usecode = 0x700});
	// With 0x80 and no power bits there is nothing to roll or deal, yet the usecode attached to
	// the shape runs on the victim with event 4. The wand's function comes from its weapon record
	// instead.
	foe->figure_weapon_damage(avatar.get(), charm_staff, -1, false);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].function, 0x640);
	EXPECT_EQ(rules.usecode().calls[0].item, foe.get());
	EXPECT_EQ(rules.usecode().calls[0].event, 4);
	Random::Forced_draws rolls{0, 0, 9};
	foe->figure_weapon_damage(avatar.get(), fire_wand, -1, false);
	ASSERT_EQ(rules.usecode().calls.size(), 2u);
	EXPECT_EQ(rules.usecode().calls[1].function, 0x700);
	EXPECT_EQ(foe->get_oppressor(), 0);
}

TEST_F(Hits, AnExplodingWeaponStartsAnExplosionInstead) {
	weapon(fire_wand, {.damage = 3, .explodes = true});
	// The answer -1 tells a blow that became an explosion from one that did 0 damage. No points
	// have been dealt at this moment, so health is untouched.
	EXPECT_EQ(foe->figure_weapon_damage(avatar.get(), fire_wand, -1, false), -1);
	EXPECT_EQ(rules.window().get_effects()->get_effects().size(), 1u);
	EXPECT_EQ(foe->property_value(Actor::health), 12);
}

TEST_F(Hits, GodModeProtectsThePartyAndMakesItsHitsDeadly) {
	cheat.god_mode = true;
	auto companion = rules.make_npc(2, "Iolo");
	// Membership in the party is what brings the companion under the protection.
	companion->set_party_index(0);
	set_stats(*companion, 20, 10, 10, 10, 20);
	Random::Forced_draws none{};
	EXPECT_EQ(companion->figure_weapon_damage(foe.get(), gear::sword, -1, false), 0);
	EXPECT_EQ(avatar->lose_health(5, 0, foe.get()), 0);
	EXPECT_EQ(avatar->property_value(Actor::health), 9);
	// The party's hit: 127 points, armour ignored, then the -50 floor.
	Game_object* helm = give(*foe, gear::helm, 0);
	rules.armour(gear::helm, 10);
	(void)helm;
	Random::Forced_draws blood{9};
	// The answer is the health really lost, not the 127 points: from 12 down to the floor of -50
	// is 62. Only the blood is drawn, as strength, weapon and armour are not rolled.
	EXPECT_EQ(foe->figure_weapon_damage(avatar.get(), gear::sword, -1, false), 62);
	EXPECT_EQ(foe->property_value(Actor::health), -50);
	EXPECT_TRUE(foe->get_flag(Actor::dead));
}

TEST_F(Hits, DifficultyWeighsOnBothSides) {
	combat_difficulty = 2;
	// Against the party: +2 damage; strength 12 of the bandit: roll 0 gives 1.
	Random::Forced_draws rolls{0, 0, 9};
	// Strength 1, sword 1 and the 2 from difficulty make 4. The Avatar wears no armour, so the
	// third draw goes to the blood.
	EXPECT_EQ(avatar->figure_weapon_damage(foe.get(), gear::sword, -1, false), 4);
	// By the party: -2 damage and +2 armour; 1 + 1 - 2 = 0 and the defender
	// can act, so nothing.
	Random::Forced_draws rolls2{0, 0, 0};
	// The third draw is for armour here: the bandit wears none, but the 2 points lent by the
	// difficulty are rolled for.
	EXPECT_EQ(foe->figure_weapon_damage(avatar.get(), gear::sword, -1, false), 0);
	EXPECT_EQ(foe->property_value(Actor::health), 12);
}

// deal_damage with strength 0: the weapon's roll less the armour's.
TEST_F(Hits, ArmourImmunityAndDamageTypes) {
	// The immunity is a mask with one bit for each damage type: 0x02 is 1 << 1, hence type 1.
	rules.armour(gear::helm, 3, 0x02);
	give(*foe, gear::helm, 0);
	struct Case {
		int type;
		int points_roll;
		int armour_roll; // -1: armour is not rolled
		int damage;
	};
	const Case cases[] = {
	        {0, 5, 2, 3},   // 6 - 3
	        {0, 1, 2, 0},   // 2 - 3: nothing
	        {1, 5, -1, 0},  // the helm makes immune to type 1
	        {3, 5, -1, 6},  // types 3-5 pierce armour
	        {4, 5, -1, 6},
	        {5, 5, -1, 6},
	        {6, 5, 0, 5},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "type " << c.type);
		// Filled up again because the rows strike the same bandit; the losses would otherwise add
		// up.
		foe->set_property_value(Actor::health, 12);
		Random::Forced_draws rolls{c.points_roll};
		if (c.armour_roll >= 0) {
			rolls.push(c.armour_roll);
		}
		rolls.push(9); // no blood
		EXPECT_EQ(foe->deal_damage(nullptr, 0, 6, c.type, 0), c.damage);
		EXPECT_EQ(foe->property_value(Actor::health), 12 - c.damage);
	}
}

TEST_F(Hits, TypeThreeGetsNoStrengthBonusAndAMonstersArmourCounts) {
	Monster_info& m = monster_record(ws::person);
	m.armor = 2;
	{
		// Strength 30 would add 1-10, but not to type 3 (which also
		// pierces the armour).
		Random::Forced_draws rolls{3};
		// The one draw is the weapon's, and 3 gives 4. A strength or armour roll creeping in for
		// type 3 would take it first.
		EXPECT_EQ(foe->deal_damage(nullptr, 30, 6, 3, 0), 4);
	}
	{
		// The draws go to strength, weapon, armour and blood in turn: 9 gives 10, 3 gives 4, and 1
		// gives 2 from the armour in the monster record.
		Random::Forced_draws rolls{9, 3, 1, 9};
		EXPECT_EQ(foe->deal_damage(nullptr, 30, 6, 0, 0), 10 + 4 - 2);
	}
}

TEST_F(Hits, AnActorThatCannotActTakesTheStrengthRollAnyway) {
	foe->set_flag(Actor::paralyzed);
	rules.armour(gear::helm, 10);
	give(*foe, gear::helm, 0);
	// Strength 1 + weapon 1 - armour 3 leaves nothing; then strength 3.
	Random::Forced_draws rolls{0, 2, 2, 9};
	// A weapon of one point takes no draw, so the four are strength 1, armour 3, strength again
	// for 3, and blood. A victim able to act would have come away unhurt.
	EXPECT_EQ(foe->deal_damage(nullptr, 9, 1, 0, 0), 3);
}

TEST_F(Hits, MonsterImmunityVulnerabilityAndTheCannotBeHurtMark) {
	Monster_info& m = monster_record(ws::person);
	// Masks by damage type, as for armour: 0x04 is type 2, whose 5 points come to nothing, and
	// 0x02 is type 1, whose 2 points are doubled to 4. The mark set further down stops even type
	// 0, which neither mask names.
	m.immune = 0x04;
	m.vulnerable = 0x02;
	EXPECT_EQ(foe->lose_health(5, 2, nullptr), 0);
	EXPECT_EQ(foe->property_value(Actor::health), 12);
	Random::Forced_draws none{};
	EXPECT_EQ(foe->lose_health(2, 1, nullptr), 4);
	EXPECT_EQ(foe->property_value(Actor::health), 8);
	m.cant_be_hurt = true;
	EXPECT_EQ(foe->lose_health(5, 0, nullptr), 0);
	EXPECT_EQ(foe->property_value(Actor::health), 8);
}

TEST_F(Hits, TheFloorOfMinusFiftyAndTheDeathLimit) {
	set_stats(*foe, 30, 10, 10, 10, 5);
	Random::Forced_draws blood{9};
	// 5 - 85 would be -80; the floor holds it at -50, and the answer is the 55 that really went.
	EXPECT_EQ(foe->lose_health(85, 1, avatar.get()), 55);
	EXPECT_EQ(foe->property_value(Actor::health), -50);
	EXPECT_TRUE(foe->get_flag(Actor::dead));

	struct Case {
		int health;
		int damage;
		bool dead;
		bool asleep;
	};
	// The death limit is a third of strength below zero, here -10, and must be passed: 5 - 15 =
	// -10 only knocks out, 5 - 16 = -11 kills. At exactly 0 the victim already falls unconscious,
	// while 1 leaves it standing.
	const Case cases[] = {{5, 15, false, true}, {5, 16, true, false}, {8, 8, false, true}, {8, 7, false, false}};
	for (const Case& c : cases) {
		// The loop variable refers into the array, so the pointer difference is the row's index
		// and each victim gets an NPC number of its own, from 3 to 6.
		auto victim = rules.make_npc(3 + static_cast<int>(&c - cases), "Victim");
		victim->move(110, 110, 0);
		set_stats(*victim, 30, 10, 10, 10, c.health);
		Random::Forced_draws rolls{1, 9};
		victim->lose_health(c.damage, 1, nullptr);
		EXPECT_EQ(victim->get_flag(Actor::dead), c.dead) << c.health << " - " << c.damage;
		EXPECT_EQ(victim->get_flag(Actor::asleep), c.asleep) << c.health << " - " << c.damage;
	}
}

TEST_F(Hits, FallingUnconsciousMakesEveryAttackerDropTheTarget) {
	set_stats(*foe, 30, 10, 10, 10, 8);
	auto other = rules.make_npc(2, "Other");
	// A second attacker that does not strike the blow, to show that the target is cleared for
	// others besides the one who did.
	other->set_target(foe.get());
	avatar->set_target(foe.get());
	Random::Forced_draws rolls{1, 9};
	EXPECT_EQ(foe->lose_health(8, 0, avatar.get()), 8);
	EXPECT_EQ(foe->property_value(Actor::health), 0);
	EXPECT_TRUE(foe->get_flag(Actor::asleep));
	EXPECT_EQ(other->get_target(), nullptr);
	EXPECT_EQ(avatar->get_target(), nullptr);
}

TEST_F(Hits, FlagTwentyNineHandsTheDefeatToUsecode) {
	foe->set_flag(29);
	foe->set_usecode_function(0x455, "");
	avatar->set_target(foe.get());
	foe->set_property_value(Actor::health, 5);
	Random::Forced_draws rolls{1, 9};
	// 5 - 6 would be a defeat. With flag 29 the loss is called off instead: the answer is 0,
	// health stays at 5, the attacker drops its target and the usecode gets event 7.
	EXPECT_EQ(foe->lose_health(6, 0, avatar.get()), 0);
	EXPECT_EQ(foe->property_value(Actor::health), 5);
	EXPECT_EQ(foe->get_oppressor(), 0);
	EXPECT_EQ(avatar->get_target(), nullptr);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].item, foe.get());
	EXPECT_EQ(rules.usecode().calls[0].event, 7);
}

TEST_F(Hits, HeavyHitsRemarksAndBleeding) {
	// From 12 to 5 of strength 12 crosses half: a remark on roll 0.
	Random::Forced_draws rolls{0, 2, 9};
	foe->lose_health(7, 0, nullptr);
	// The draw of 2 picks the third message of 41-44; the 9 after it is the blood roll.
	EXPECT_EQ(text_over(foe.get()), "message 43");
	EXPECT_FALSE(foe->get_type_flag(Actor::tf_bleeding));
	{
		foe->set_property_value(Actor::health, 12);
		// 12 - 5 = 7 stays above half of strength, so no remark is rolled and the single draw
		// decides on blood: 4 starts the bleeding where 9 did not.
		Random::Forced_draws bleed{4};
		foe->lose_health(5, 0, nullptr);
		EXPECT_TRUE(foe->get_type_flag(Actor::tf_bleeding));
		EXPECT_TRUE(foe->get_timers().bleeding_running());
	}
	// Two stains around already: no more bleeding; nor for other types.
	foe->clear_type_flag(Actor::tf_bleeding);
	foe->set_property_value(Actor::health, 12);
	rules.world().place(gear::stain, 103, 101, 0);
	rules.world().place(gear::stain, 104, 100, 0);
	Random::Forced_draws bleed{0};
	foe->lose_health(5, 0, nullptr);
	EXPECT_FALSE(foe->get_type_flag(Actor::tf_bleeding));
	Random::Forced_draws none{};
	foe->lose_health(1, 1, nullptr);
	EXPECT_FALSE(foe->get_type_flag(Actor::tf_bleeding));
}

TEST_F(Hits, ExperienceForAKillFollowsItsFormula) {
	rules.armour(gear::helm, 3, 0x02);
	give(*foe, gear::helm, 0);
	give(*foe, gear::sword, 3);
	set_stats(*foe, 12, 10, 10, 8, 1);
	// 12 + 8 + 11 / 3 + 10 / 5 = 25; the helm 3 and one immunity; the sword
	// 4 + 1 for range 4: (25 + 3 + 5 + 1) / 2 = 17.
	EXPECT_EQ(foe->kill_experience(), 17);
	Monster_info& m = monster_record(ws::person);
	m.vulnerable = 0x06;
	// 0x06 names types 1 and 2, and the helm already covers type 1; the sum loses a single point.
	EXPECT_EQ(foe->kill_experience(), (25 + m.compute_base_value() + 3 + 5 + 1 - 1) / 2);
	m.vulnerable = 0;
	// Taken before the blow, while the bandit still has the stats and gear the sum is made from.
	const int worth = foe->kill_experience();
	avatar->set_property_value(Actor::exp, 40);
	// 1 + 4 less the helm's 1.
	Random::Forced_draws rolls{0, 3, 0, 9};
	foe->figure_weapon_damage(avatar.get(), gear::sword, -1, false);
	// 1 - 4 = -3 is still within the limit of -4 for strength 12: the experience comes with the
	// defeat, not only with death.
	EXPECT_EQ(foe->property_value(Actor::health), -3);
	EXPECT_EQ(avatar->property_value(Actor::exp), 40 + worth);
	// No experience for hurting one that is asleep.
	int exp = -1;
	auto sleeper = rules.make_npc(2, "Sleeper");
	set_stats(*sleeper, 12, 10, 10, 8, 3);
	sleeper->set_flag(Actor::asleep);
	Random::Forced_draws more{9};
	sleeper->lose_health(5, 1, avatar.get(), &exp);
	EXPECT_EQ(exp, 0);
}

TEST_F(Hits, AVictimInThePartyCallsThePartyToArms) {
	auto companion = rules.make_npc(2, "Iolo");
	companion->set_party_index(0);
	// The list holds NPC numbers and must name the companion's, 2, for the call to arms to reach
	// it.
	rules.window().set_party_numbers({2});
	companion->set_schedule_type(31);
	avatar->set_schedule_type(31);
	avatar->set_flag(Actor::asleep);
	foe->set_alignment(Actor::hostile);
	companion->set_alignment(Actor::friendly);
	companion->react_to_attacker(foe.get());
	EXPECT_TRUE(rules.window().in_combat()) << "the Avatar cannot act";
	EXPECT_EQ(companion->get_schedule_type(), Actor::combat_schedule);
	EXPECT_EQ(avatar->get_schedule_type(), Actor::combat_schedule);
	EXPECT_EQ(companion->get_target(), nullptr) << "the party never picks its own target";
}

TEST_F(Hits, SetAttackTargetKeepsTheOppressorOnlyWhileItStillFights) {
	auto other = rules.make_npc(2, "Other");
	foe->set_oppressor(2);
	// Being the oppressor is not enough: the other must have this actor as target and be on the
	// combat schedule to count as still fighting.
	other->set_target(foe.get());
	other->set_schedule_type(Actor::combat_schedule);
	foe->set_attack_target(avatar.get(), true);
	EXPECT_EQ(foe->get_schedule_type(), Actor::combat_schedule);
	EXPECT_EQ(avatar->get_oppressor(), 1);
	EXPECT_EQ(foe->get_oppressor(), 2);
	// The target is still set, but the other has left combat, so its claim ends and the oppressor
	// goes back to -1.
	other->set_schedule_type(Actor::loiter_schedule);
	foe->set_attack_target(avatar.get(), false);
	EXPECT_EQ(foe->get_oppressor(), -1);
}

TEST_F(Hits, WitnessesCryForTheGuardsTenSecondsApart) {
	// Time in milliseconds that moves only when told to, so the ten seconds between cries are
	// exact.
	Ticks::Manual_clock clock(50000);
	foe->set_alignment(Actor::neutral);
	const auto cry = [&](std::initializer_list<int> draws) {
		// Old texts are removed first; a cry from the step before would otherwise be read as a new
		// one.
		rules.window().get_effects()->remove_texts();
		Random::Forced_draws rolls(draws);
		foe->react_to_attacker(avatar.get());
		return text_over(foe.get());
	};
	// The first cry: a message 105-109 and one or two guards called.
	EXPECT_EQ(cry({2, 0}), "message 107");
	clock.advance(5000);
	EXPECT_EQ(cry({1}), "") << "5 s later, unless the 1 in 20";
	// Within the ten seconds a first draw decides whether to cry at all: 0 is the 1 in 20. Then 4
	// picks 105 + 4 = 109, and 1 calls two guards.
	EXPECT_EQ(cry({0, 4, 1}), "message 109");
	clock.advance(10001);
	// Past the ten seconds that extra draw is gone, so the first 0 already picks the message.
	EXPECT_EQ(cry({0, 0}), "message 105");
	// In a dungeon nobody calls guards: the other cry, 48-51.
	clock.advance(10001);
	rules.window().set_dungeon_level(1);
	EXPECT_EQ(cry({3}), "message 51");
	// Not by a companion's victim of the party, nor a dull creature.
	clock.advance(10001);
	rules.window().set_dungeon_level(0);
	Monster_info& m = monster_record(ws::person);
	m.intelligence = 5;
	// Time has passed and the dungeon level is back to 0, so the silence comes from the
	// intelligence of 5 in the monster record.
	EXPECT_EQ(cry({}), "");
}
