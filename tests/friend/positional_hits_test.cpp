// Flanks and back stabs by where the attacker stands, and shields that
// block blows from the front and the sides.
#include "friend/combat_hooks.h"
#include "friend/combat_orders.h"
#include "friend/friend_play.h"
#include "friend/positional_hits.h"

#include "actors/actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "support/actor_fixtures.h"

#include <gtest/gtest.h>

using test_support::Actor_world;

namespace {
constexpr int kite_shield = 663; // block bonus 35
constexpr int buckler = 543;     // block bonus 15

// Fixture with a defender at 100,100 facing north and an attacker one tile south, both with combat
// 10 and dexterity 15 so that their skills cancel out. Options, text pauses and messages are
// global and are put back afterwards.
class Positional_hits : public ::testing::Test {
protected:
	Positional_hits() : rules(BLACK_GATE, {{.shape = kite_shield}, {.shape = buckler}}) {
		reset_combat_orders();
		reset_positional_text_timers();
		combat_options() = Combat_options{};
		// The positional rule is switched on here by hand. Shield blocking keeps its default, and
		// the block tests count on that being on.
		combat_options().positional_damage = true;
		// With the hit display on, no positional text appears over an actor, so the text tests
		// need it off.
		show_hits = false;
		for (const int n : {3328, 3329, 3330}) {
			Message_table::set_message(static_cast<uint32_t>(n), "text " + std::to_string(n));
		}
		avatar = rules.make_avatar();
		avatar->move(80, 80, 0);
		defender = rules.make_npc(1, "defender");
		defender->move(100, 100, 0);
		defender->change_frame(0); // facing north
		attacker = rules.make_npc(2, "attacker");
		attacker->move(100, 101, 0);
		for (Actor* a : {defender.get(), attacker.get()}) {
			a->set_property_value(Actor::combat, 10);
			a->set_property_value(Actor::dexterity, 15);
			a->set_property_value(Actor::health, 30);
		}
		companion_fight_update(); // the clock's first frame, never counted
	}
	~Positional_hits() override {
		reset_combat_orders();
		reset_positional_text_timers();
		combat_options() = Combat_options{};
		Message_table::clear();
	}
	// Offsets from the defender's tile; a negative dy is north, in front of it.
	void place_attacker(int dx, int dy) { attacker->move(100 + dx, 100 + dy, 0); }
	// The fixture keeps the shield alive while it is readied and lets the tests compare against
	// it. A failed assertion in here leaves this helper but not the test that called it.
	void ready_shield(int shape) {
		shield = rules.item(shape);
		ASSERT_TRUE(defender->add_readied(shield.get(), 8, true, true));
	}
	// The fight clock moves on by whole frames of 250 ms.
	void play(uint32_t ms) {
		for (uint32_t done = 0; done < ms; done += 250) {
			clock.advance(250);
			companion_fight_update();
		}
	}
	const Text_effect* text_over(const Actor& a) { return rules.window().get_effects()->text_over(&a); }

	Ticks::Manual_clock clock{1000};
	Actor_world rules;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Actor> defender;
	std::shared_ptr<Actor> attacker;
	Game_object_shared shield;
};

TEST_F(Positional_hits, KindByWhereTheAttackerStands) {
	struct Case {
		int dx, dy;
		int kind;
	};
	// The defender faces north.
	const Case cases[] = {
	    {0, 1, 2},  // straight behind
	    {1, 1, 2},  // south-east
	    {-1, 1, 2}, // south-west
	    {1, 0, 1},  // east: a flank
	    {-1, 0, 1}, // west
	    {1, -1, 0}, // north-east
	    {0, -1, 0}, // in front
	};
	for (const Case& c : cases) {
		place_attacker(c.dx, c.dy);
		EXPECT_EQ(combat_hooks::positional_hit_kind(attacker.get(), defender.get()), c.kind) << c.dx << "," << c.dy;
	}
	// The attacker goes back to the rear, where the kind would be 2, so a 0 below comes from the
	// option or the dead flag and not from the place.
	place_attacker(0, 1);
	combat_options().positional_damage = false;
	EXPECT_EQ(combat_hooks::positional_hit_kind(attacker.get(), defender.get()), 0) << "the rule is off";
	combat_options().positional_damage = true;
	defender->set_flag(Ireg_game_object::dead);
	EXPECT_EQ(combat_hooks::positional_hit_kind(attacker.get(), defender.get()), 0) << "dead";
	defender->clear_flag(Ireg_game_object::dead);
	EXPECT_EQ(combat_hooks::positional_hit_kind(defender.get(), defender.get()), 0);
	// No shield was readied in this test, so the pointer is null: a missing defender gives kind 0.
	EXPECT_EQ(combat_hooks::positional_hit_kind(attacker.get(), shield.get()), 0);
	EXPECT_EQ(combat_hooks::enemy_tactics_bonus(2), 12);
	EXPECT_EQ(combat_hooks::enemy_tactics_bonus(1), 6);
	EXPECT_EQ(combat_hooks::enemy_tactics_bonus(0), 0);
}

TEST_F(Positional_hits, BackStabsLandOnTheHelplessAndDoTwoMore) {
	struct Case {
		int kind;
		int schedule;
		int flag; // -1 none
		bool sure;
	};
	// A back stab is sure against a defender that sleeps, is paralyzed or is not on the combat
	// schedule. A flank is never sure in this table, even against a sleeper that loiters.
	const Case cases[] = {
	    {2, Actor::combat_schedule, Ireg_game_object::asleep, true},
	    {2, Actor::combat_schedule, Ireg_game_object::paralyzed, true},
	    {2, Actor::loiter_schedule, -1, true},
	    {2, Actor::combat_schedule, -1, false},
	    {1, Actor::loiter_schedule, Ireg_game_object::asleep, false},
	};
	for (const Case& c : cases) {
		defender->set_schedule_type(c.schedule);
		// The defender is shared by the cases, so the flag of the one before must go or it would
		// make this one look helpless.
		defender->clear_flag(Ireg_game_object::asleep);
		defender->clear_flag(Ireg_game_object::paralyzed);
		if (c.flag >= 0) {
			defender->set_flag(c.flag);
		}
		EXPECT_EQ(combat_hooks::back_stab_always_hits(c.kind, defender.get()), c.sure) << c.kind << " " << c.flag;
	}
	struct Damage {
		int kind;
		int damage;
		const char* name;
	};
	for (const Damage& d : {Damage{0, 6, ""}, Damage{1, 6, " flanked"}, Damage{2, 8, " back stab"}}) {
		defender->set_property_value(Actor::health, 30);
		// The blow below has no attacker, so the bonus comes from the kind set here and not from
		// where anyone stands. It stays set until cleared, hence the reset to 0 after the blow.
		combat_hooks::set_positional_hit_kind(d.kind);
		EXPECT_EQ(positional_damage_name(), d.name);
		// The first draw counts from zero, so 5 means 6 points. Kinds 0 and 1 leave them at 6 and
		// a back stab makes them 8.
		Random::Forced_draws rolls{5, 9}; // a roll of 6 of 6; no blood
		EXPECT_EQ(defender->deal_damage(nullptr, 0, 6, 0, 0), d.damage) << "kind " << d.kind;
		combat_hooks::set_positional_hit_kind(0);
	}
	EXPECT_EQ(positional_damage_bonus(), 0) << "only while the blow is dealt";
}

TEST_F(Positional_hits, TextOverTheDefenderAtMostEveryTwoSeconds) {
	Effect_list& effects = *rules.window().get_effects();
	combat_hooks::show_positional_hit_text(defender.get(), 2);
	ASSERT_NE(text_over(*defender), nullptr);
	EXPECT_EQ(text_over(*defender)->get_text(), "text 3330");
	effects.remove_texts();
	play(1500);
	combat_hooks::show_positional_hit_text(defender.get(), 1);
	EXPECT_EQ(text_over(*defender), nullptr) << "1500 ms on";
	// The refused try at 1500 ms must not start the pause anew; if it did, the text would still be
	// held back 500 ms later.
	play(500);
	combat_hooks::show_positional_hit_text(defender.get(), 1);
	ASSERT_NE(text_over(*defender), nullptr) << "2000 ms on";
	EXPECT_EQ(text_over(*defender)->get_text(), "text 3329");
	effects.remove_texts();
	combat_hooks::show_positional_hit_text(attacker.get(), 2);
	EXPECT_NE(text_over(*attacker), nullptr) << "each actor has its own pause";
	effects.remove_texts();
	// With the hit display on, the display carries the kind.
	show_hits = true;
	// The pause is waited out first, so the missing text can only be due to the hit display.
	play(2000);
	combat_hooks::show_positional_hit_text(defender.get(), 2);
	EXPECT_EQ(text_over(*defender), nullptr);
	show_hits = false;
}

TEST_F(Positional_hits, ANewActorInheritsNoDeadOnesPause) {
	// Made and struck right after one that was struck and is gone, a new
	// actor usually takes the old one's memory; its own first blow shows.
	for (int i = 0; i < 20; ++i) {
		auto struck = rules.npc(110, 110);
		combat_hooks::show_positional_hit_text(struck.get(), 2);
		ASSERT_NE(text_over(*struck), nullptr) << "actor " << i;
		rules.window().get_effects()->remove_texts();
		struck->remove_self();
	}
}

TEST_F(Positional_hits, ShieldChances) {
	struct Case {
		int shape;
		int defender_combat, dexterity, attacker_combat;
		int chance;
	};
	// The dexterity part is (dexterity - 15) / 2, rounded toward zero: 12 gives -1 and the buckler
	// 14. Rounding down would give -2 and 13. The sum is held between 5 and 50 afterwards.
	const Case cases[] = {
	    {kite_shield, 10, 20, 30, 17}, // 35 + 10 - 30 + 2
	    {kite_shield, 0, 10, 30, 5},   // 35 - 30 - 2, held at 5
	    {kite_shield, 40, 20, 5, 50},  // 72 held at 50
	    {buckler, 10, 12, 10, 14},     // 15 + (12 - 15) / 2 = 15 - 1
	};
	for (const Case& c : cases) {
		defender->set_property_value(Actor::combat, c.defender_combat);
		defender->set_property_value(Actor::dexterity, c.dexterity);
		attacker->set_property_value(Actor::combat, c.attacker_combat);
		EXPECT_EQ(shield_block_chance(defender.get(), attacker.get(), c.shape), c.chance) << c.shape;
	}
}

TEST_F(Positional_hits, ShieldsBlockFromTheFrontAndTheSidesOnly) {
	ready_shield(kite_shield);
	EXPECT_EQ(readied_shield(defender.get()), shield.get());
	EXPECT_TRUE(is_blocking_shield(defender.get(), shield.get()));
	// Chance 35 with even fighters: a roll of 34 blocks, 35 does not.
	struct Case {
		int dx, dy;
		int type;
		int roll;
		bool blocked;
	};
	// The third number is the blow's type: 0 can be blocked, while 1 and 3 get through even from
	// the front with the best roll, 0.
	const Case cases[] = {
	    {0, -1, 0, 34, true},  {0, -1, 0, 35, false}, {1, 0, 0, 0, true},
	    {1, 1, 0, 0, false}, // the rear diagonal
	    {0, 1, 0, 0, false},  {0, -1, 1, 0, false},   {0, -1, 3, 0, false},
	};
	for (const Case& c : cases) {
		place_attacker(c.dx, c.dy);
		// Texts of earlier cases are removed so that the one found after a block belongs to this
		// blow.
		rules.window().get_effects()->remove_texts();
		Random::Forced_draws rolls{c.roll};
		EXPECT_EQ(try_shield_block(defender.get(), attacker.get(), c.type), c.blocked)
		    << c.dx << "," << c.dy << " type " << c.type;
		if (c.blocked) {
			ASSERT_NE(text_over(*defender), nullptr);
			EXPECT_EQ(text_over(*defender)->get_text(), "text 3328");
		}
	}
	place_attacker(0, -1);
	defender->set_flag(Ireg_game_object::asleep);
	{
		// From the front a roll of 0 would block, so the failure is due to sleep. The braces end
		// these forced draws before the next set is made.
		Random::Forced_draws rolls{0};
		EXPECT_FALSE(try_shield_block(defender.get(), attacker.get(), 0)) << "cannot act";
	}
	defender->clear_flag(Ireg_game_object::asleep);
	combat_options().shield_blocking = false;
	Random::Forced_draws rolls{0};
	EXPECT_FALSE(try_shield_block(defender.get(), attacker.get(), 0));
	// With the option off, the readied shield no longer counts as a blocking one, whatever the
	// roll.
	EXPECT_FALSE(is_blocking_shield(defender.get(), shield.get()));
}

TEST_F(Positional_hits, ABlockedBlowKeepsAQuarter) {
	ready_shield(kite_shield);
	place_attacker(0, -1);
	struct Case {
		int points_roll;
		int damage;
	};
	// Blows of 3 and 9 (rolls of 0-based 2 and 8 of 9), blocked.
	for (const Case c : {Case{2, 0}, Case{8, 2}}) {
		defender->set_property_value(Actor::health, 30);
		// The draws are used in order: the points, the block roll, where 0 succeeds against a
		// chance of 35, and the one for blood. A quarter is rounded down, so 3 leaves 0 and 9
		// leaves 2.
		Random::Forced_draws rolls{c.points_roll, 0, 9};
		EXPECT_EQ(defender->deal_damage(attacker.get(), 0, 9, 0, 0), c.damage) << c.points_roll + 1;
	}
	// A blow of power 127 is never blocked: a block would keep 31 of it.
	defender->set_property_value(Actor::health, 300);
	// The first draw of 0 would be enough for a block to succeed, so damage above 100 shows that
	// none was tried. The 300 health lets the defender take the full blow.
	Random::Forced_draws rolls{0, 9};
	EXPECT_GT(defender->deal_damage(attacker.get(), 0, 127, 0, 0), 100);
}

} // namespace
