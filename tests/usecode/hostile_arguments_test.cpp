// Intrinsics given the extreme integers a mod's usecode can compute: each
// is held to what its rule means, with no overflow on the way (the
// sanitizer build reports any).
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "support/party_world.h"
#include "support/shape_records.h"
#include "support/world_shapes.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);
using U = Usecode_internal;
namespace ws = test_support::world_shape;

class Hostile_machine : public Usecode_internal {
public:
	Hostile_machine() : Usecode_internal(Empty_table{}) {}
};

const std::vector<std::string> hostile_picture = {
        "..............", "..@..1........", "..............", "..............", "..............", "..............",
};

class Hostile_arguments : public testing::Test {
protected:
	void SetUp() override {
		saved_type = game_type;
		game_type = BLACK_GATE;
	}
	void TearDown() override { game_type = saved_type; }

	Uc_value call(Handler h, std::vector<Uc_value> args) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine.*h)(parms, static_cast<int>(args.size()));
	}
	static Uc_value ref(Game_object* obj) { return Uc_value(obj->shared_from_this()); }
	static Uc_value ints(std::initializer_list<int> v) { return Uc_value::make_ints(v); }
	Npc_actor& npc() { return party.follower(1); }

	Orvan_Game saved_type = NO_GAME;
	test_support::Party_world party{hostile_picture, 100, 100};
	Hostile_machine machine;
};

// The faces: INT_MIN has no magnitude of its own and names what INT_MAX
// names (no portrait there); both leave the conversation as it was.
TEST_F(Hostile_arguments, FaceNumbersAtTheIntegerLimits) {
	const Handler handlers[] = {&U::show_npc_face, &U::show_npc_face0, &U::show_npc_face1, &U::remove_npc_face,
	                            &U::remove_npc_face0, &U::remove_npc_face1};
	for (const Handler h : handlers) {
		for (const int v : {INT_MIN, INT_MIN + 1, INT_MAX}) {
			SCOPED_TRACE(v);
			machine.get_conversation().close();
			call(h, {Uc_value(v), Uc_value(0)});
			const int after_hostile = machine.faces_shown();
			machine.get_conversation().close();
			call(h, {Uc_value(INT_MAX), Uc_value(0)});
			EXPECT_EQ(after_hostile, machine.faces_shown());
		}
	}
	machine.get_conversation().close();
}

// Searches with a distance beyond the world search the whole world once,
// finding what a distance over the small world finds.
TEST_F(Hostile_arguments, SearchDistancesBeyondTheWorld) {
	const Game_object* near =
	        call(&U::find_nearest, {ref(&npc()), Uc_value(ws::person), Uc_value(20)}).get_object();
	ASSERT_NE(near, nullptr);
	for (const int distance : {INT_MAX, INT_MAX - 1, 1 << 30, 5000}) {
		SCOPED_TRACE(distance);
		const Uc_value nearest = call(&U::find_nearest, {ref(&npc()), Uc_value(ws::person), Uc_value(distance)});
		EXPECT_EQ(nearest.get_object(), near);
		const Uc_value nearby =
		        call(&U::find_nearby, {ref(&party.avatar()), Uc_value(ws::person), Uc_value(distance), Uc_value(8)});
		ASSERT_TRUE(nearby.is_array());
		bool found = false;
		for (int i = 0; i < nearby.count(); ++i) {
			found = found || nearby.element(i).get_object() == &npc();
		}
		EXPECT_TRUE(found);
	}
}

// The hit roll compares attack + roll - defence with 13 as the true sums do.
TEST_F(Hostile_arguments, HitRollsAtTheIntegerLimits) {
	struct Case {
		int attack;
		int defence;
		int roll;
		int hit;
	};
	const Case cases[] = {
	        {INT_MAX, 0, 5, 1},       {INT_MAX, INT_MAX, 20, 1}, {INT_MIN, INT_MAX, 20, 0},
	        {0, INT_MIN, 1, 1},       {INT_MIN, 0, 28, 0},       {INT_MIN, 0, 29, 1},
	        {INT_MAX, INT_MIN, 1, 1}, {INT_MIN, INT_MIN, 14, 1}, {INT_MAX, 0, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.attack << " vs " << c.defence << " roll " << c.roll);
		Random::Forced_draws draws{c.roll};
		EXPECT_EQ(call(&U::roll_to_win, {Uc_value(c.attack), Uc_value(c.defence)}).to_int(), c.hit);
	}
}

// A target tile wraps into the world with a true modulo, from either end
// of the integers.
TEST_F(Hostile_arguments, AttackTilesAtTheIntegerLimits) {
	const int weapon = ws::stone;
	test_support::add_weapon_record(party.grid.world().library(), weapon,
	                                test_support::Weapon_fields{.damage = 1, .range = 1, .ammo = -1, .projectile = -1});
	const auto mod = [](long long v) { return static_cast<int>(((v % 3072) + 3072) % 3072); };
	for (const int v : {INT_MAX, INT_MAX - 3071, INT_MIN, INT_MIN + 1}) {
		SCOPED_TRACE(v);
		EXPECT_EQ(call(&U::set_to_attack, {ref(&npc()), ints({0, v, v, 1}), Uc_value(weapon)}).to_int(), 1);
		EXPECT_EQ(npc().get_strike_tile(), Tile_pos(mod(v), mod(v), 1));
	}
}

// Damage of INT_MIN is a heal held to the largest health, not a wrap into a
// deadly blow; INT_MAX is the deadly blow.
TEST_F(Hostile_arguments, DamageAtTheIntegerLimits) {
	struct Case {
		int damage;
		int health;
		bool dead;
	};
	const Case cases[] = {
	        {INT_MIN, INT_MAX, false},
	        {INT_MIN + 1, INT_MAX, false},
	        {INT_MAX, -50, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.damage);
		Random::Forced_draws draws{1, 1, 1, 1, 1, 1};
		Npc_actor& n = party.follower(1);
		n.set_property_value(Actor::strength, 20);
		n.set_property_value(Actor::health, 10);
		call(&U::reduce_health, {ref(&n), Uc_value(c.damage), Uc_value(1)});
		EXPECT_EQ(n.get_flag(Ireg_game_object::dead), c.dead);
		if (!c.dead) {
			EXPECT_EQ(n.property_value(Actor::health), c.health);
		}
	}
}

} // namespace
