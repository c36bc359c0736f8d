// The timed state skills leave behind, and the tick that retires it.
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/class_settings.h"
#include "friend/class_table.h"
#include "friend/companion_classes.h"
#include "friend/friend_session.h"
#include "friend/skill_state.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "support/captured_output.h"
#include "support/party_world.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

namespace ts = test_support;
using Flag = Ireg_game_object;

// Tests the timed lists that skills leave behind: cooldowns, stat bonuses, flags, taunts, guards,
// slowed actors, summons, rings and delayed actions. Tests fill a list through its helper or by
// pushing entries directly, move the manual clock, call class_effects_tick and look at what ran,
// what was undone and what stayed. The lists are global, so the fixture clears them before and
// after each test. Its party starts at strength 20 and full health with no experience, which the
// expected numbers build on. The last test calls the delayed actions directly instead of waiting
// for the tick.
class Skill_state : public testing::Test {
protected:
	void SetUp() override {
		clear_class_state();
		saved_game = game_type;
		game_type = BLACK_GATE;
		// The casts give the braced list one element type, which a range-for over it requires.
		for (Actor* a : {static_cast<Actor*>(&w.avatar()), static_cast<Actor*>(&w.follower(1)),
		                 static_cast<Actor*>(&w.follower(2)), static_cast<Actor*>(&w.follower(3))}) {
			a->set_property_value(Actor::strength, 20);
			a->set_property_value(Actor::health, 20);
			a->set_property_value(Actor::exp, 0);
		}
		foe = w.grid.add_npc(w.grid.mark('f'));
		// The foe has a number outside the party and a strength of 10, so its maximum health is 10
		// where the members have 20.
		foe->set_npc_num(40);
		foe->set_alignment(Actor::hostile);
		foe->set_property_value(Actor::strength, 10);
		foe->set_property_value(Actor::health, 10);
	}
	// The options and the role are reset here because tests change them, and a role of 2 left
	// behind would stop the tick in whatever runs next.
	void TearDown() override {
		clear_class_state();
		game_type = saved_game;
		companion_class_options = Companion_class_options{};
		friend_session().set_role(0);
	}
	int exp_of(Actor& a) { return a.property_value(Actor::exp); }

	Ticks::Manual_clock clock{100000};
	// The party of three stands together; 'f' is a foe near them, 'y' a
	// tile far away.
	ts::Party_world w{{"@123...f.........................y"}};
	std::shared_ptr<Npc_actor> foe;
	Orvan_Game saved_game = NO_GAME;
};

TEST_F(Skill_state, WaitsAreWholeSecondsRoundedUp) {
	struct Case {
		int64_t ready_in;
		int seconds;
	};
	for (const Case& c : std::vector<Case>{{1500, 2}, {1000, 1}, {1, 1}, {0, 0}, {-5, 0}, {90000, 90}}) {
		// ready_in is signed, so -5 gives a moment already past, 99995 against a clock of 100000,
		// and the wait is 0 rather than a huge unsigned number.
		set_skill_ready(1, 12, static_cast<uint32_t>(clock.now() + c.ready_in));
		set_shared_ready(1, static_cast<uint32_t>(clock.now() + c.ready_in));
		EXPECT_EQ(skill_wait_seconds(1, 12), c.seconds) << c.ready_in;
		EXPECT_EQ(shared_wait_seconds(1), c.seconds) << c.ready_in;
	}
	// A skill's cooldown belongs to one NPC and one skill, the shared wait to the NPC alone.
	EXPECT_EQ(skill_wait_seconds(1, 11), 0) << "another skill";
	EXPECT_EQ(skill_wait_seconds(2, 12), 0) << "another NPC";
	EXPECT_EQ(shared_wait_seconds(2), 0);
}

// The class clock is 32 bits wide and wraps after 49.7 days: a cooldown,
// a bonus or a delayed action that ends past the wrap still lies ahead.
TEST_F(Skill_state, TimesPastTheClocksWrapStillLieAhead) {
	// The 32-bit clock now stands 500 ms before its wrap. A cooldown of 2000 ms therefore ends at
	// 1500, a smaller number than the present time; comparing the two directly would call it long
	// past.
	clock.set(uint64_t{std::numeric_limits<uint32_t>::max()} - 499);
	set_skill_ready(1, 12, class_clock() + 2000);
	EXPECT_EQ(skill_wait_seconds(1, 12), 2);
	add_stat_bonus(&w.follower(1), 0, 5, 2000, -1);
	EXPECT_EQ(stat_bonus(&w.follower(1), 0), 5);
	bool ran = false;
	// Due at 500 after the wrap, so the first tick must leave it waiting.
	schedule_action(1000, [&ran] { ran = true; });
	class_effects_tick();
	EXPECT_FALSE(ran) << "due after the wrap";
	EXPECT_EQ(skill_cooldowns.size(), 1u);
	EXPECT_EQ(stat_bonuses.size(), 1u);
	clock.advance(1000);
	class_effects_tick();
	EXPECT_TRUE(ran);
	// The clock now reads 500 and the cooldown ends at 1500: 1000 ms, or 1 s, remains.
	EXPECT_EQ(skill_wait_seconds(1, 12), 1);
	// Brings the clock to exactly 1500; an entry whose end equals the present time counts as over.
	clock.advance(1000);
	class_effects_tick();
	EXPECT_TRUE(skill_cooldowns.empty());
	EXPECT_TRUE(stat_bonuses.empty());
}

TEST_F(Skill_state, BonusesAddUpWhileTheyLastAndRaiseTheMaximumHealth) {
	Actor& member = w.follower(1);
	add_stat_bonus(&member, 0, 5, 1000, -1);
	add_stat_bonus(&member, 0, 3, 3000, -1);
	// Stat 1 lowers dexterity as stat 0 raises strength: 18 - 10 is 8, while 5 + 3 lifts strength
	// and maximum health from 20 to 28. Follower 2's bonus of 7 must not count for this member.
	add_stat_bonus(&member, 1, -10, 2000, -1);
	add_stat_bonus(&w.follower(2), 0, 7, 3000, -1);
	const int dexterity = member.effective_property(Actor::dexterity);
	member.set_property_value(Actor::dexterity, 18);
	EXPECT_EQ(stat_bonus(&member, 0), 8);
	EXPECT_EQ(max_health(&member), 28);
	EXPECT_EQ(member.effective_property(Actor::dexterity), 8) << "a dexterity penalty of 10";
	EXPECT_EQ(member.effective_property(Actor::strength), 28);
	clock.advance(1000);
	// No tick has run, so reading a bonus must itself skip entries that have expired.
	EXPECT_EQ(stat_bonus(&member, 0), 3) << "the first ended at its expiry";
	clock.advance(1000);
	EXPECT_EQ(member.effective_property(Actor::dexterity), 18);
	EXPECT_EQ(stat_bonus(nullptr, 0), 0);
	(void)dexterity;

	member.set_property_value(Actor::strength, 0);
	// Past the end of every bonus, so strength 0 stands alone and shows the lower limit of the
	// maximum.
	clock.advance(5000);
	EXPECT_EQ(max_health(&member), 1) << "never below 1";

	auto loose = std::make_unique<Npc_actor>("loose", ts::world_shape::person);
	// A bonus keeps a weak reference to its actor, which needs a shared owner; an actor held by a
	// unique_ptr has none, and asking for one throws.
	EXPECT_THROW(add_stat_bonus(loose.get(), 0, 1, 100, -1), std::bad_weak_ptr);
}

TEST_F(Skill_state, ARingReplacesTheNPCsRingAndGroundsAddUp) {
	const Class_skill& sleep = *find_class_skill(12);
	const Class_skill& fire = *find_class_skill(83);
	mark_skill_range(1, sleep, 2000);
	// A shorter ring still replaces the longer one: the end moves from 2000 ms back to 100 ms, and
	// the entry keeps its place at the front of the list.
	mark_skill_range(1, sleep, 100);
	mark_skill_range(2, sleep, 100);
	ASSERT_EQ(range_rings.size(), 2u);
	EXPECT_EQ(range_rings[0].npc, 1) << "NPC 1's second ring replaced its first";
	EXPECT_EQ(range_rings[0].until, static_cast<uint32_t>(clock.now() + 100));
	EXPECT_EQ(range_rings[0].radius, 12);
	EXPECT_EQ(range_rings[1].npc, 2);
	const Tile_pos ground(10, 20, 0);
	mark_skill_ground(8, fire, ground);
	mark_skill_ground(8, fire, ground);
	// NPC 8's ring must not replace its two grounds either, which makes 2 + 2 + 1 entries.
	mark_skill_range(8, fire, 2000);
	ASSERT_EQ(range_rings.size(), 5u) << "grounds stay beside the ring";
	EXPECT_EQ(range_rings[2].centre, ground);
	// A ground is given no time here; its 5000 ms and radius of 2 come from the skill.
	EXPECT_EQ(range_rings[2].until, static_cast<uint32_t>(clock.now() + 5000));
	EXPECT_EQ(range_rings[2].radius, 2);
	// The -1 centre tells a ring that goes with its NPC from a ground fixed to a tile.
	EXPECT_EQ(range_rings[4].centre, Tile_pos(-1, -1, -1));
}

TEST_F(Skill_state, ATimedFlagTakesHoldOnAHitAndIsRefusedWhenItIsThere) {
	Message_table::set_message(4482 - 1024, "sleeps");
	Message_table::set_message(4483 - 1024, "held");
	Message_table::set_message(4484 - 1024, "resists");
	Actor& user = w.follower(1);
	user.set_property_value(Actor::combat, 30);
	struct Case {
		int flag;
		int draw;
		int text;
		bool took;
	};
	// The rows build on one another. The second finds the foe already asleep and is refused; the
	// third is lost to a draw of 0, so paralysis is still free to take hold in the fourth. Flags
	// 64 and -1 are no valid flags.
	for (const Case& c : std::vector<Case>{{Flag::asleep, 29, 0, true},
	                                       {Flag::asleep, 29, 0, false},
	                                       {Flag::paralyzed, 0, 0, false},
	                                       {Flag::paralyzed, 29, 0, true},
	                                       {64, 29, 0, false},
	                                       {-1, 29, 0, false}}) {
		const size_t entries = timed_flags.size();
		// Lives for one row, so each attempt gets exactly the draw its row names.
		Random::Forced_draws draws{c.draw};
		EXPECT_EQ(apply_timed_flag(&user, foe.get(), c.flag, 5000, c.text), c.took) << c.flag;
		EXPECT_EQ(timed_flags.size(), entries + (c.took ? 1 : 0)) << c.flag;
	}
	ASSERT_EQ(timed_flags.size(), 2u);
	EXPECT_EQ(timed_flags[0].flag, Flag::asleep);
	EXPECT_EQ(timed_flags[0].expiry, static_cast<uint32_t>(clock.now() + 5000));
	// Flag 9 is not yet on the foe, so its death is what refuses this one.
	foe->set_flag(Flag::dead);
	EXPECT_FALSE(apply_timed_flag(&user, foe.get(), 9, 5000, 0)) << "the dead take nothing";
	EXPECT_FALSE(apply_timed_flag(&user, nullptr, 9, 5000, 0));
	EXPECT_EQ(timed_flags.size(), 2u);
	for (const int n : {4482, 4483, 4484}) {
		Message_table::set_message(static_cast<uint32_t>(n - 1024), "");
	}
}

// Four sharers: 100 x 145 / 100 is 145, 36 each, and the 1 left over makes the earner 37. Two:
// 115, so 57 and 58. Three without the earner: 130, so 43 each, and the Avatar as first sharer
// gets 44.
TEST_F(Skill_state, ExperienceIsSharedByThePartyNearTheSource) {
	struct Case {
		const char* what;
		bool shared;
		std::vector<int> far;  // followers standing more than 20 tiles away
		std::vector<int> gained;  // Avatar, followers 1, 2, 3
	};
	// n sharers share amount x (85 + 15 n) / 100; the remainder goes to the
	// earner (follower 1) when it shares, else to the first sharer.
	const std::vector<Case> cases = {
	    {"four sharers", true, {}, {36, 37, 36, 36}},
	    {"sharing off", false, {}, {0, 100, 0, 0}},
	    {"two far away", true, {2, 3}, {57, 58, 0, 0}},
	    {"the earner far from the source", true, {1}, {44, 0, 43, 43}},
	};
	const Tile_pos far = w.grid.mark('y');
	for (const Case& c : cases) {
		companion_class_options.shared_exp = c.shared;
		std::vector<Tile_pos> kept;
		for (int n = 1; n <= 3; ++n) {
			kept.push_back(w.follower(n).get_tile_pos());
			w.follower(n).set_property_value(Actor::exp, 0);
		}
		w.avatar().set_property_value(Actor::exp, 0);
		for (const int n : c.far) {
			// Each follower sent away gets a tile of its own, still more than 20 tiles from the
			// foe.
			w.follower(n).move(far.x - n, far.y, far.z);
		}
		award_experience(&w.follower(1), foe.get(), 100);
		EXPECT_EQ(std::vector<int>({exp_of(w.avatar()), exp_of(w.follower(1)), exp_of(w.follower(2)),
		                            exp_of(w.follower(3))}),
		          c.gained)
		    << c.what;
		// The followers go back before the next row, which would otherwise start with the wrong
		// ones near the source.
		for (int n = 1; n <= 3; ++n) {
			const Tile_pos& t = kept[static_cast<size_t>(n - 1)];
			w.follower(n).move(t.x, t.y, t.z);
		}
	}
}

TEST_F(Skill_state, ThreeSharersSplitOneHundredAsThePartSays) {
	// Sleep keeps a follower out of the sharing just as distance does, so three sharers split 130.
	w.follower(3).set_flag(Flag::asleep);
	award_experience(&w.follower(1), foe.get(), 100);
	EXPECT_EQ(exp_of(w.follower(1)), 44) << "43 and the remainder";
	EXPECT_EQ(exp_of(w.follower(2)), 43);
	EXPECT_EQ(exp_of(w.avatar()), 43);
	EXPECT_EQ(exp_of(w.follower(3)), 0) << "asleep";
	// An earner outside the party keeps all of it.
	award_experience(foe.get(), &w.avatar(), 30);
	// The Avatar is the source here and the foe the earner; the amount is neither raised nor
	// split.
	EXPECT_EQ(exp_of(*foe), 30);
	// An amount of zero and a missing earner both change nothing, so follower 1 still has its 44
	// afterwards.
	award_experience(&w.follower(1), foe.get(), 0);
	award_experience(nullptr, foe.get(), 10);
	EXPECT_EQ(exp_of(w.follower(1)), 44);
}

TEST_F(Skill_state, ASummonsKillIsItsSummonersToShare) {
	w.follower(3).set_flag(Flag::asleep);
	auto creature = w.grid.add_npc(w.grid.mark('f', 0));
	creature->set_npc_num(-1);
	// The entry ties the creature to NPC 2. Experience it earns is passed to that follower before
	// the sharing rules apply, so the remainder goes to follower 2 as the earner.
	summon_owners.push_back({creature, 2});
	EXPECT_TRUE(is_class_summon(creature.get()));
	EXPECT_FALSE(is_class_summon(foe.get()));
	EXPECT_FALSE(is_class_summon(nullptr));
	award_experience(creature.get(), foe.get(), 100);
	EXPECT_EQ(exp_of(*creature), 0);
	EXPECT_EQ(exp_of(w.follower(2)), 44) << "the summoner earns, and shares";
	EXPECT_EQ(exp_of(w.follower(1)), 43);
	EXPECT_EQ(exp_of(w.avatar()), 43);
}

TEST_F(Skill_state, TheTickRunsWhatIsDueAndRetiresWhatRanOut) {
	Actor& member = w.follower(1);
	std::vector<int> ran;
	schedule_action(0, [&ran] { ran.push_back(1); });
	schedule_action(500, [&ran] { ran.push_back(2); });
	// Adds to the list of actions from inside an action while the tick is working through it; the
	// new one must not run in the same tick, although it is due at once.
	schedule_action(0, [&ran] {
		ran.push_back(3);
		schedule_action(0, [&ran] { ran.push_back(4); });
	});
	foe->set_flag(Flag::asleep);
	timed_flags.push_back({foe, Flag::asleep, class_clock()});
	w.follower(2).set_flag(Flag::paralyzed);
	// Follower 2 is not asleep, so this entry has no flag left to clear; the tick must drop it
	// without touching the paralysis.
	timed_flags.push_back({w.follower(2).weak_from_this(), Flag::asleep, class_clock()});
	timed_flags.push_back({w.follower(2).weak_from_this(), Flag::paralyzed, class_clock() + 1000});
	slowed_actors.push_back({foe, class_clock()});
	slowed_actors.push_back({foe, class_clock() + 1000});
	guards.push_back({member.weak_from_this(), w.follower(2).weak_from_this(), 6, class_clock() + 1000});
	// An empty pointer stands for a guard that no longer exists; the entry goes although its time
	// has not run out.
	guards.push_back({member.weak_from_this(), std::weak_ptr<Game_object>(), 6, class_clock() + 1000});
	set_skill_ready(1, 12, class_clock());
	// One millisecond later than the entry above it, which ends now: the first is pruned and this
	// one stays.
	set_skill_ready(1, 11, class_clock() + 1);
	set_shared_ready(1, class_clock());
	// A bonus of 0 ms has ended by the tick. Member 1 has 30 health, legitimate while the maximum
	// was 30, and must come down to 20; follower 2 with 15 is under its maximum and loses nothing.
	add_stat_bonus(&member, 0, 10, 0, -1);
	member.set_property_value(Actor::health, 30);
	w.follower(2).set_property_value(Actor::health, 15);
	add_stat_bonus(&w.follower(2), 0, 10, 0, -1);

	class_effects_tick();
	EXPECT_EQ(ran, (std::vector<int>{1, 3})) << "due now runs; what a due action schedules waits a frame";
	EXPECT_FALSE(foe->get_flag(Flag::asleep)) << "the flag ran out";
	EXPECT_TRUE(w.follower(2).get_flag(Flag::paralyzed));
	EXPECT_FALSE(w.follower(2).get_flag(Flag::asleep));
	EXPECT_EQ(timed_flags.size(), 1u) << "an entry whose flag went by other means leaves too";
	EXPECT_EQ(slowed_actors.size(), 1u);
	EXPECT_EQ(guards.size(), 1u) << "its guard is gone";
	EXPECT_EQ(skill_cooldowns.size(), 1u);
	EXPECT_EQ(shared_cooldowns.size(), 1u) << "shared waits are not pruned";
	EXPECT_TRUE(stat_bonuses.empty());
	EXPECT_EQ(member.property_value(Actor::health), 20) << "down to its maximum as its strength bonus ended";
	EXPECT_EQ(w.follower(2).property_value(Actor::health), 15) << "below the maximum: kept";

	// The clock has not moved, so the nested action was held back by the tick and not by its time.
	class_effects_tick();
	EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
	// Reaches the action scheduled for 500 ms, which runs last although it was the second to be
	// added.
	clock.advance(500);
	class_effects_tick();
	EXPECT_EQ(ran, (std::vector<int>{1, 3, 4, 2}));
	EXPECT_TRUE(delayed_actions.empty());

	// A guest never ticks: its host runs the skills.
	friend_session().set_role(2);
	clock.advance(5000);
	class_effects_tick();
	// The paralysis entry ran out 4500 ms ago and is still listed, which shows that the tick
	// returned without working.
	EXPECT_EQ(timed_flags.size(), 1u);
}

TEST_F(Skill_state, ATauntTurnsItsFoeOnTheUserUntilItEnds) {
	Actor& user = w.follower(1);
	taunts.push_back({foe, user.weak_from_this(), class_clock() + 1000});
	class_effects_tick();
	EXPECT_EQ(foe->get_target(), &user);
	EXPECT_EQ(taunts.size(), 1u);
	// The tick enforces the taunt again each time, so a foe that picks another target in between
	// is turned back.
	foe->set_attack_target(&w.follower(2), false);
	class_effects_tick();
	EXPECT_EQ(foe->get_target(), &user) << "turned back on the user";
	// With its user dead the taunt ends before it expires, and the tick leaves the foe's present
	// target as it is.
	user.set_flag(Flag::dead);
	foe->set_attack_target(&w.follower(2), false);
	class_effects_tick();
	EXPECT_TRUE(taunts.empty()) << "the user died";
	EXPECT_EQ(foe->get_target(), &w.follower(2)) << "the foe keeps its target";
	user.clear_flag(Flag::dead);
	taunts.push_back({foe, user.weak_from_this(), class_clock()});
	// A true result means the taunt is over and its entry can go; an end equal to the present time
	// already counts.
	EXPECT_TRUE(enforce_forced_target(class_clock(), taunts[0])) << "expired";
}

TEST_F(Skill_state, ASummonThatLeavesTheMapLeavesItsOwnerList) {
	auto creature = w.grid.add_npc(w.grid.mark('y'));
	summon_owners.push_back({creature, 9});
	class_effects_tick();
	EXPECT_EQ(summon_owners.size(), 1u);
	// The test still holds the creature, so its entry goes because it left the map, not because
	// the object was destroyed.
	creature->remove_self();
	class_effects_tick();
	EXPECT_TRUE(summon_owners.empty());
	EXPECT_FALSE(is_class_summon(creature.get()));
}

TEST_F(Skill_state, LoadingForgetsEveryListWithoutUndoingIt) {
	foe->set_flag(Flag::asleep);
	timed_flags.push_back({foe, Flag::asleep, class_clock() + 1000});
	taunts.push_back({foe, w.follower(1).weak_from_this(), class_clock() + 1000});
	// The foe guards itself just to put an entry in the list; no tick runs in this test.
	guards.push_back({foe, foe, 6, class_clock() + 1000});
	slowed_actors.push_back({foe, class_clock() + 1000});
	summon_owners.push_back({foe, 9});
	add_stat_bonus(foe.get(), 0, 1, 1000, -1);
	mark_skill_range(1, *find_class_skill(12), 100);
	class_marks[foe.get()] = 3;
	EXPECT_EQ(class_state_of_actor(foe.get()), 3);
	// Forgetting differs from expiring: the tick would clear the flag when its time ran out, while
	// this drops the entry and leaves the actor untouched.
	clear_class_state();
	EXPECT_TRUE(timed_flags.empty() && taunts.empty() && guards.empty() && slowed_actors.empty() &&
	            summon_owners.empty() && stat_bonuses.empty() && range_rings.empty() && class_marks.empty());
	EXPECT_TRUE(foe->get_flag(Flag::asleep)) << "the flag stays set";
	EXPECT_EQ(class_state_of_actor(foe.get()), 0);
}

} // namespace

namespace {

// The delayed actions skills schedule: what each does when it runs, and
// that each does nothing once its actors are gone.
TEST_F(Skill_state, DelayedActionsActOnWhoIsStillThere) {
	Message_table::set_message(4485 - 1024, "weakened");
	// Sprites are counted against this number, so effects already in the window do not disturb the
	// check.
	const size_t effects_before = w.window().get_effects()->get_effects().size();

	// The healing ground heals the hurt members near its tile, up to their
	// maximum.
	Class_skill ground;
	ground.id = 11;
	ground.range = 1;
	ground.amount = 5;
	ground.target_sprite = 7;
	// The followers stand on neighbouring tiles and the ground lies under the first with a range
	// of 1. Follower 1 goes from 18 to 20 instead of 23, follower 2 from 10 to 15, and follower 3,
	// two tiles away, gets nothing.
	w.follower(1).set_property_value(Actor::health, 18);
	w.follower(2).set_property_value(Actor::health, 10);
	w.follower(3).set_property_value(Actor::health, 10);
	const Tile_pos at = w.follower(1).get_tile_pos();
	// The call returns the action and the second pair of parentheses runs it at once, without the
	// list or the clock.
	healing_tick_action(map_number_of(&w.follower(1)), at, ground, true)();
	EXPECT_EQ(w.follower(1).property_value(Actor::health), 20) << "not past the maximum";
	EXPECT_EQ(w.follower(2).property_value(Actor::health), 15);
	EXPECT_EQ(w.follower(3).property_value(Actor::health), 10) << "two tiles from the ground";
	EXPECT_EQ(w.window().get_effects()->get_effects().size(), effects_before + 2) << "a sprite on each healed";
	// Same tile but the next map number: standing at matching coordinates is not enough to be
	// healed.
	healing_tick_action(map_number_of(&w.follower(1)) + 1, at, ground, false)();
	EXPECT_EQ(w.follower(2).property_value(Actor::health), 15) << "another map";

	// The harmful ground hurts foes within its range and earns the user
	// experience.
	Class_skill fire = *find_class_skill(83);
	foe->set_property_value(Actor::health, 10);
	{
		ts::Captured_stdout out;
		damage_tick_action(&w.follower(1), foe->get_tile_pos(), fire)();
		EXPECT_EQ(out.text(), "Friend Class: skill 83 hurt 1\n");
	}
	EXPECT_EQ(foe->property_value(Actor::health), 7);

	// The strike's after-effect: a bonus of the skill's kind and its bark.
	const Class_skill& hobble = *find_class_skill(71);
	// The after-effect lands on the foe that was struck, not on the user: 10 off stat 1 for 10000
	// ms, both taken from the skill.
	on_hit_action(foe.get(), &w.follower(1), hobble)();
	EXPECT_EQ(stat_bonus(foe.get(), 1), -10);
	EXPECT_EQ(stat_bonuses.back().expiry, static_cast<uint32_t>(clock.now() + 10000));

	// A summoned creature is dismissed from the map.
	auto creature = w.grid.add_npc(w.grid.mark('y'));
	dismissal_action(creature.get())();
	// An object without a chunk is no longer on the map; the pointer held here lets the test still
	// ask.
	EXPECT_EQ(creature->get_chunk(), nullptr);

	// Gone actors: nothing happens and nothing breaks.
	auto passing = Game_object::create<Npc_actor>(ts::world_shape::person, 0);
	passing->set_alignment(Actor::hostile);
	const Tile_pos y = w.grid.mark('y');
	passing->move(y.x, y.y, y.z);
	// The three actions are made while the actor exists and run after it is gone, once as the one
	// struck, once as the user of a ground and once as the one charging.
	const auto strike = on_hit_action(passing.get(), &w.follower(1), hobble);
	const auto hurt = damage_tick_action(passing.get(), at, fire);
	const auto charge = charge_strike_action(passing.get(), &w.follower(1), 12);
	const size_t bonuses = stat_bonuses.size();
	passing->remove_self();
	const std::weak_ptr<Game_object> was = passing;
	passing.reset();
	// With the last shared pointer dropped the actor is destroyed, which proves that none of the
	// three actions keeps it alive.
	ASSERT_TRUE(was.expired());
	strike();
	hurt();
	charge();
	// The strike would have added a bonus had it still found its target, so an unchanged count
	// shows it gave up.
	EXPECT_EQ(stat_bonuses.size(), bonuses);
	Message_table::set_message(4485 - 1024, "");
}

} // namespace
