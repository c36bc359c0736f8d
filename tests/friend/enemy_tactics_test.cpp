// Hostile actors spread over the party, step back, wait without a path and
// lose heart when their leader falls or half of them are gone.
#include "friend/combat_hooks.h"
#include "friend/combat_orders.h"
#include "friend/enemy_tactics.h"
#include "friend/friend_play.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "support/party_world.h"
#include "support/shape_records.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

using test_support::Party_world;

namespace {

const std::vector<std::string> open_ground(24, std::string(30, '.'));

class Enemy_tactics : public ::testing::Test {
protected:
	Enemy_tactics() {
		reset_combat_orders();
		reset_enemy_tactics();
		combat_options() = Combat_options{};
		// Persons are intelligent (10): they can lose heart.
		test_support::add_monster_record(w.grid.world().library(), test_support::world_shape::person, {{4, 40}});
		w.avatar().set_alignment(Actor::friendly);
		w.avatar().set_property_value(Actor::health, 20);
		for (int i = 1; i <= 2; ++i) {
			w.follower(i).set_alignment(Actor::friendly);
			w.follower(i).set_property_value(Actor::health, 20);
		}
		companion_fight_update(); // the clock's first frame, never counted
	}
	~Enemy_tactics() override {
		reset_combat_orders();
		reset_enemy_tactics();
		combat_options() = Combat_options{};
	}
	// A hostile fighter on the tile, watched near the view.
	Npc_actor& enemy(int x, int y, int strength = 10, int combat = 10) {
		auto e = w.grid.add_npc(Tile_pos(x, y, 0));
		e->set_alignment(Actor::hostile);
		e->set_schedule_type(Actor::combat_schedule);
		e->set_property_value(Actor::strength, strength);
		e->set_property_value(Actor::combat, combat);
		e->set_nearby(false);
		w.window().watch_npc_proximity(e.get());
		enemies.push_back(e);
		return *e;
	}
	void play(uint32_t ms) {
		for (uint32_t done = 0; done < ms; done += 250) {
			clock.advance(250);
			companion_fight_update();
		}
	}
	Npc_actor& f(int n) { return w.follower(n); }
	int fleeing() const {
		int n = 0;
		for (const auto& e : enemies) {
			n += e->get_attack_mode() == 7 ? 1 : 0;
		}
		return n;
	}

	Ticks::Manual_clock clock{1000};
	// The Avatar at (102, 102), followers east of it.
	Party_world w{[] {
		std::vector<std::string> rows = open_ground;
		rows[2][2] = '@';
		rows[2][6] = '1';
		rows[2][10] = '2';
		return rows;
	}(), 100, 100};
	std::vector<std::shared_ptr<Npc_actor>> enemies;
};

TEST_F(Enemy_tactics, WhoFightsUnderTactics) {
	Npc_actor& e = enemy(110, 110);
	EXPECT_TRUE(uses_enemy_tactics(&e));
	EXPECT_FALSE(uses_enemy_tactics(&f(1))) << "a party member";
	EXPECT_FALSE(uses_enemy_tactics(&w.avatar()));
	e.set_flag(29);
	EXPECT_FALSE(uses_enemy_tactics(&e)) << "flag 29";
	e.clear_flag(29);
	combat_options().enemy_tactics = false;
	EXPECT_FALSE(uses_enemy_tactics(&e));
	EXPECT_FALSE(holds_back_without_path(&e));
	combat_options().enemy_tactics = true;
	EXPECT_TRUE(holds_back_without_path(&e));
	e.set_schedule_type(Actor::loiter_schedule);
	EXPECT_FALSE(uses_enemy_tactics(&e));
}

TEST_F(Enemy_tactics, CasterStepsBackFromAFoeTwoTilesAway) {
	// The Avatar at (102, 102); the caster south of it.
	Npc_actor& caster = enemy(102, 104);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 1);
	ASSERT_NE(caster.get_action(), nullptr) << "walking back";
	caster.stop_action();
	// Not again within 2500 ms: it chooses the weakest foe instead.
	f(2).set_property_value(Actor::health, 3);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 2);
	EXPECT_EQ(caster.get_target(), &f(2));
	// A foe 3 tiles away is far enough.
	caster.move(102, 105, 0);
	play(2500);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 0) << "keeps f2";
	// Two tiles again, the pause over: back it steps.
	caster.move(102, 104, 0);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 1);
}

TEST_F(Enemy_tactics, MeleeKeepsANearTargetAndSpreadsOverTheParty) {
	// f1 at (106, 102), f2 at (110, 102).
	Npc_actor& near = enemy(106, 103);
	near.set_attack_target(&f(1), false);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&near, false), 0);
	EXPECT_EQ(near.get_target(), &f(1));
	// Two more already on f1; a fourth between f1 and f2, its target f1 five
	// tiles off, turns to f2 (4 + 0 against 3 + 4 x 2 - 4).
	enemy(105, 103).set_attack_target(&f(1), false);
	Npc_actor& chooser = enemy(109, 107);
	chooser.set_attack_target(&f(1), false);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&chooser, false), 2);
	EXPECT_EQ(chooser.get_target(), &f(2));
	// It keeps that choice for 2000 ms whatever the crowd.
	chooser.set_attack_target(&f(1), false);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&chooser, false), 0);
	EXPECT_EQ(chooser.get_target(), &f(1));
	play(2000);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&chooser, false), 2);
	EXPECT_EQ(chooser.get_target(), &f(2));
}

TEST_F(Enemy_tactics, InvisibleAndSleepingMembersAreNoFoes) {
	Npc_actor& caster = enemy(104, 110);
	f(2).set_property_value(Actor::health, 2);
	f(2).set_flag(Ireg_game_object::invisible);
	f(1).set_property_value(Actor::health, 5);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 2);
	EXPECT_EQ(caster.get_target(), &f(1)) << "the weakest it sees";
	play(2000);
	f(1).set_flag(Ireg_game_object::asleep);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 2);
	EXPECT_EQ(caster.get_target(), &w.avatar());
	play(2000);
	w.avatar().set_flag(Ireg_game_object::invisible);
	caster.set_attack_target(nullptr, false);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&caster, true), 0) << "nobody to fight";
	EXPECT_EQ(caster.get_target(), nullptr);
}

TEST_F(Enemy_tactics, TwoEnemiesNeverLoseHeart) {
	Npc_actor& a = enemy(115, 115, 20, 20);
	enemy(116, 115);
	play(500);
	a.set_flag(Ireg_game_object::dead);
	Random::Forced_draws rolls{0, 0, 0, 0};
	play(1000);
	EXPECT_EQ(fleeing(), 0);
	EXPECT_TRUE(flee_list().empty());
	EXPECT_EQ(enemy_morale().largest_enemy_count, 2);
}

TEST_F(Enemy_tactics, SixLosingTheirLeaderFleeByHalfChanceForAWhile) {
	Npc_actor& leader = enemy(115, 110, 30, 30);
	for (int i = 0; i < 5; ++i) {
		enemy(116 + i, 112);
	}
	play(500);
	ASSERT_TRUE(enemy_morale().leader_chosen);
	ASSERT_EQ(enemy_morale().enemy_leader.lock().get(), &leader);
	leader.set_flag(Ireg_game_object::dead);
	// Chance and flight time of each of the five: 49 flees, 50 does not.
	Random::Forced_draws rolls{49, 0, 50, 49, 3999, 50, 0, 1000};
	play(500);
	EXPECT_TRUE(enemy_morale().leader_fallen);
	EXPECT_FALSE(enemy_morale().morale_broken);
	EXPECT_EQ(fleeing(), 3);
	ASSERT_EQ(flee_list().size(), 3u);
	// Flights of 6000, 9999 and 7000 ms; the paused game runs none out.
	w.window().get_tqueue()->pause(clock.now());
	play(20000);
	EXPECT_EQ(fleeing(), 3);
	w.window().get_tqueue()->resume(clock.now());
	play(6500);
	EXPECT_EQ(fleeing(), 2);
	play(3500);
	EXPECT_EQ(fleeing(), 0);
	EXPECT_TRUE(flee_list().empty());
}

TEST_F(Enemy_tactics, EqualLeadersGiveNoneButHalfAGroupBreaks) {
	enemy(115, 110, 20, 20);
	enemy(116, 110, 20, 20);
	Npc_actor& c = enemy(117, 110);
	Npc_actor& d = enemy(118, 110);
	play(500);
	EXPECT_FALSE(enemy_morale().leader_chosen);
	EXPECT_EQ(enemy_morale().largest_enemy_count, 4);
	c.set_flag(Ireg_game_object::dead);
	d.set_flag(Ireg_game_object::dead);
	Random::Forced_draws rolls{0, 0, 0, 0};
	play(500);
	EXPECT_TRUE(enemy_morale().morale_broken);
	EXPECT_EQ(fleeing(), 2);
}

TEST_F(Enemy_tactics, AFleeingEnemyRunsStraightAwayFromTheNearestMember) {
	Npc_actor& e = enemy(106, 105); // f1 at (106, 102) is nearest
	Tile_pos goal(50, 50, 0);
	EXPECT_FALSE(tactical_flee_point(&e, goal)) << "not fleeing";
	make_enemies_flee({&e}, 100);
	ASSERT_EQ(e.get_attack_mode(), 7);
	EXPECT_TRUE(combat_hooks::flee_away_from_party(&e, goal));
	EXPECT_EQ(goal, Tile_pos(106, 117, 0));
}

} // namespace
