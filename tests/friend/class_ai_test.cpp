// The companions' classes fighting by themselves, and what their running
// effects change in a fight.
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/class_ai.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/skill_state.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "support/captured_output.h"
#include "support/party_world.h"
#include "support/shape_records.h"
#include "support/skill_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ts = test_support;
using Flag = Ireg_game_object;
namespace ws = ts::world_shape;

// Calls the companions' fight rules directly on a small party map with the clock moved by hand, so
// effects end exactly when a test says. Running effects live in shared lists as an actor, a value
// and an end time counted from class_clock(). A test plants such entries, calls the rule under
// test, and often moves the clock up to the end time. SetUp and TearDown both empty that state and
// the AI's own move and round times, because globals outlive a test and would leak into the next
// one.
class Class_ai : public testing::Test {
public:
	void SetUp() override {
		clear_class_state();
		ai_next_move.clear();
		// Zero lies far before the clock's start at 100000, so the first class_ai_tick of a test
		// is due at once.
		ai_skill_round_due = 0;
		saved_game = game_type;
		game_type = BLACK_GATE;
		ts::ready_party_for_skills(w, 2);
		ts::ready_skill_foe(w, foe, 'f');
		companion_class_options.class_items = false;
		ts::add_armor_record(w.grid.world().library(), ws::stone, 3);
		// The two weapons deal the same damage and differ in range: 8 makes this one count as
		// ranged, 1 makes the next one a melee weapon.
		ts::add_weapon_record(w.grid.world().library(), ws::block,
		                      ts::Weapon_fields{.damage = 4, .range = 8, .projectile = -1});
		ts::add_weapon_record(w.grid.world().library(), ws::tall,
		                      ts::Weapon_fields{.damage = 4, .range = 1, .projectile = -1});
	}
	void TearDown() override {
		clear_class_state();
		ai_next_move.clear();
		ai_skill_round_due = 0;
		game_type = saved_game;
		companion_class_options = Companion_class_options{};
		// toggle_combat flips the mode, so without this check a test that stayed out of combat
		// would leave it switched on.
		if (w.window().in_combat()) {
			w.window().toggle_combat();
		}
	}
	// Puts a new object of the shape into the actor's spot and fails the test if the spot refuses
	// it. A caller that takes the object off again later needs the returned pointer for that.
	Game_object_shared hold(Actor& a, int shape, int spot) {
		Game_object_shared obj = std::make_shared<Ireg_game_object>(shape, 0, 0, 0);
		EXPECT_TRUE(a.add_to_spot(obj.get(), spot, true));
		return obj;
	}

	// Declared before the world, so the manual clock is in place while the world is built and
	// still there when it is destroyed.
	Ticks::Manual_clock clock{100000};
	// Follower 1 is a ranged fighter, follower 2 fights as its schedule says.
	ts::Party_world w{{"...............", "......@12f.....", "..............."}};
	std::shared_ptr<Npc_actor> foe;
	Orvan_Game saved_game = NO_GAME;
};

TEST_F(Class_ai, BonusesChangeAHitsArmourAndDamage) {
	int damage = 10;
	int armour = 2;
	adjust_hit_by_bonuses(foe.get(), &w.follower(1), damage, armour);
	EXPECT_EQ(damage, 10);
	EXPECT_EQ(armour, 2) << "no bonuses: nothing";
	// The kinds act on different sides of a hit: 1001 adds to the target's armour, 1002 adds to
	// the damage it takes from a party member, and 1003 on the attacker lowers the armour met.
	add_stat_bonus(foe.get(), 1001, 3, 5000, -1);
	add_stat_bonus(foe.get(), 1002, 4, 5000, -1);
	add_stat_bonus(&w.follower(1), 1003, 9, 5000, -1);
	add_stat_bonus(&w.follower(1), 0, 6, 5000, -1);
	struct Case {
		Game_object* attacker;
		int damage;
		int armour;
	};
	// Follower 1 pierces: armour 2 + 3 - 9 would be -4 and stops at 0, while damage is 10 + 4.
	// Follower 2 has no piercing and meets 5. With no attacker the extra damage is missing too.
	// The strength bonus of 6 does not show in the damage.
	for (const Case& c : std::vector<Case>{{&w.follower(1), 14, 0}, {&w.follower(2), 14, 5}, {nullptr, 10, 5}}) {
		damage = 10;
		armour = 2;
		adjust_hit_by_bonuses(foe.get(), c.attacker, damage, armour);
		EXPECT_EQ(damage, c.damage);
		EXPECT_EQ(armour, c.armour);
	}
	// A foe's hit on a vulnerable party member does no extra damage.
	add_stat_bonus(&w.follower(2), 1002, 4, 5000, -1);
	damage = 10;
	armour = 0;
	adjust_hit_by_bonuses(&w.follower(2), foe.get(), damage, armour);
	EXPECT_EQ(damage, 10);
	// Kind 0 answers for strength. A property without a bonus and a null actor both give 0.
	EXPECT_EQ(skill_property_bonus(&w.follower(1), Actor::strength), 6);
	EXPECT_EQ(skill_property_bonus(&w.follower(1), Actor::health), 0);
	EXPECT_EQ(skill_property_bonus(nullptr, Actor::strength), 0);
}

TEST_F(Class_ai, AGuardWithAShieldTakesAMonstersBlowOnItsWard) {
	Actor& ward = w.follower(2);
	Actor& guard = w.follower(1);
	guards.push_back({ward.shared_from_this(), guard.shared_from_this(), 6, class_clock() + 10000});
	EXPECT_EQ(guard_intercept(&ward, foe.get()), nullptr) << "no shield";
	// Nothing but this shield changes between the two calls, so it alone turns null into the
	// guard.
	hold(guard, ws::stone, 8);
	EXPECT_EQ(guard_intercept(&ward, foe.get()), &guard);
	EXPECT_EQ(guard_intercept(&ward, &w.avatar()), nullptr) << "the Avatar's blow";
	EXPECT_EQ(guard_intercept(&ward, &guard), nullptr);
	EXPECT_EQ(guard_intercept(&w.avatar(), foe.get()), nullptr) << "not the ward";
	// The foe began next to the ward. It is put back afterwards so that the last check can fail on
	// time alone.
	foe->move(foe->get_tile_pos().x + 1, foe->get_tile_pos().y, 0);
	EXPECT_EQ(guard_intercept(&ward, foe.get()), nullptr) << "from 2 tiles away";
	foe->move(foe->get_tile_pos().x - 1, foe->get_tile_pos().y, 0);
	// Exactly the guard's 10000 ms: an effect no longer counts once the clock reaches its end
	// time.
	clock.advance(10000);
	EXPECT_EQ(guard_intercept(&ward, foe.get()), nullptr) << "ran out";
}

TEST_F(Class_ai, ARangedFighterStepsAwayOnlyWithARangedWeapon) {
	Actor& archer = w.follower(1);
	// Clears the tile beside the archer, where the foe is placed next.
	w.follower(2).move(archer.get_tile_pos().x, archer.get_tile_pos().y + 1, 0);
	foe->move(archer.get_tile_pos().x + 1, archer.get_tile_pos().y, 0);
	Game_object_shared sword = hold(archer, ws::tall, 3);
	EXPECT_FALSE(class_ai_move(&archer)) << "a melee weapon";
	archer.remove(sword.get());
	hold(archer, ws::block, 3);
	const std::string log = ts::printed_by([&] { EXPECT_TRUE(class_ai_move(&archer)); });
	EXPECT_EQ(log, "Friend Class: f1 keeps its distance\n");
	// The wait is kept by member number and set by the step itself, so the next call is refused
	// while the clock stands still.
	EXPECT_EQ(ai_next_move[1], class_clock() + 1500);
	EXPECT_FALSE(class_ai_move(&archer)) << "not again within 1500 ms";
	EXPECT_FALSE(class_ai_move(&w.follower(2))) << "role 2 does not move";
}

// Member 1 puts the monster to sleep when it goes for the wounded Avatar.
TEST_F(Class_ai, TheRoundUsesASkillWhenItsSituationHolds) {
	w.window().toggle_combat();
	ASSERT_TRUE(w.window().in_combat());
	foe->set_target(&w.follower(2));
	ts::printed_by([] { class_ai_tick(); });
	EXPECT_FALSE(foe->get_flag(Flag::asleep)) << "its target is not wounded";
	foe->set_target(&w.avatar());
	w.avatar().set_property_value(Actor::health, 9);
	// The first tick counted as a round although no skill fitted, so the next is due 500 ms after
	// it: 499 is too early, one more is enough.
	clock.advance(499);
	ts::printed_by([] { class_ai_tick(); });
	EXPECT_FALSE(foe->get_flag(Flag::asleep)) << "within the round";
	clock.advance(1);
	// Fixes the draw behind the hit roll, so the sleep does not land by chance.
	Random::Forced_draws draws{29};
	const std::string log = ts::printed_by([] { class_ai_tick(); });
	EXPECT_TRUE(foe->get_flag(Flag::asleep)) << log;
	EXPECT_NE(log.find("Friend Class: f1 uses skill 12 on 1 target (1 landed)"), std::string::npos) << log;
	companion_class_options.ai = false;
	// Skill 12 is made ready and the 500 ms below make a round due, so neither a cooldown nor the
	// wait accounts for the silence.
	set_skill_ready(1, 12, 0);
	clock.advance(500);
	EXPECT_EQ(ts::printed_by([] { class_ai_tick(); }), "") << "the AI is off";
}

TEST_F(Class_ai, SlowsAndTimedFlagsAroundASave) {
	EXPECT_FALSE(skill_effect_active(foe.get()));
	slowed_actors.push_back({foe->shared_from_this(), class_clock() + 3000});
	EXPECT_TRUE(skill_effect_active(foe.get()));
	EXPECT_FALSE(skill_effect_active(&w.follower(1)));
	EXPECT_FALSE(is_counter_strike(&w.follower(1)));
	skill_strike_range = 12;
	EXPECT_EQ(current_skill_strike_range(), 12);

	// A timed flag has two parts, the flag on the actor and the list entry with its end time, so
	// both are planted.
	w.follower(1).set_flag(Flag::paralyzed);
	timed_flags.push_back({w.follower(1).shared_from_this(), Flag::paralyzed, class_clock() + 5000});
	foe->set_flag(Flag::asleep);
	timed_flags.push_back({foe->shared_from_this(), Flag::asleep, class_clock() + 1000});
	// True takes the timed flags off the actors before a save, and false puts back those with time
	// left. After 1000 ms the paralysis has 4000 left and returns, while the sleep has reached its
	// end and stays off.
	class_state_for_save(true);
	EXPECT_FALSE(w.follower(1).get_flag(Flag::paralyzed)) << "saved without it";
	EXPECT_FALSE(foe->get_flag(Flag::asleep));
	clock.advance(1000);
	class_state_for_save(false);
	EXPECT_TRUE(w.follower(1).get_flag(Flag::paralyzed)) << "still running";
	EXPECT_FALSE(foe->get_flag(Flag::asleep)) << "ran out meanwhile";
}

// A missed blow on a companion in a counter stance is answered at once and
// without a hit roll; without the stance nothing happens.
TEST_F(Class_ai, AMissOnACounterStanceStrikesBack) {
	Actor& fighter = w.follower(2);
	hold(fighter, ws::tall, 3);
	counter_strike(foe.get(), &fighter);
	EXPECT_EQ(foe->property_value(Actor::health), 10) << "no stance";
	// Kind 1004 is the counter stance. It lasts 10000 ms and the clock does not move, so it holds
	// to the end of the test.
	add_stat_bonus(&fighter, 1004, 1, 10000, 60);
	const int frame = fighter.get_framenum();
	counter_strike(foe.get(), &fighter);
	EXPECT_LT(foe->property_value(Actor::health), 10) << "struck back";
	EXPECT_NE(fighter.get_framenum(), frame);
	// The mark is up only during the answering blow, although the stance itself still has time
	// left.
	EXPECT_FALSE(is_counter_strike(&fighter)) << "only while it runs";
	const int left = foe->property_value(Actor::health);
	// Two tiles off is beyond the weapon's range of 1, so even a running stance gives no answer.
	foe->move(foe->get_tile_pos().x + 1, foe->get_tile_pos().y, 0);
	counter_strike(foe.get(), &fighter);
	EXPECT_EQ(foe->property_value(Actor::health), left) << "out of reach";
}

} // namespace
