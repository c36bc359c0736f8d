// The schedule, path and combat intrinsics on a small pictured world with
// a party: new schedule lists with every message, schedule entries, the
// path worker per intrinsic and game, reachability, attack targets, the
// hit roll and casting; and intrinsics given the extreme integers a mod's
// usecode can compute, each held to what its rule means with no overflow on
// the way (the sanitizer build reports any).
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/path_walk.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "support/captured_output.h"
#include "support/party_world.h"
#include "support/shape_records.h"
#include "support/world_shapes.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);
using U = Usecode_internal;
namespace ws = test_support::world_shape;

// Gives the tests an object to call the intrinsics on through member pointers; it is built from
// `Empty_table{}` and no test hands it a usecode function to run.
class Machine : public Usecode_internal {
public:
	Machine() : Usecode_internal(Empty_table{}) {}
};

// Six rows of 14 cells, with the '1' at column 5 of row 1. The farthest spot the tests ask for
// from there, 6 right and 3 down, is column 11 of row 4, still inside the picture. Shrinking the
// picture or moving the marks can push those destinations off it.
const std::vector<std::string> picture = {
        "..............", "..@..1........", "..............", "..............", "..............", "..............",
};

// `party` and `machine` are members, so they are built before `SetUp` picks Black Gate and
// destroyed after `TearDown` has put the old game back. The saved type is therefore the one in
// force once the world exists. GoogleTest builds a new fixture for each test, so schedules,
// actions and strike targets do not leak from one test to the next.
class Combat_intrinsics : public testing::Test {
protected:
	void SetUp() override {
		saved_type = game_type;
		saved_beta = game_is_beta;
		game_type = BLACK_GATE;
	}
	// A test may switch `game_type` midway, as the path worker test does, because the globals are
	// put back here even when an assertion ends the test early.
	void TearDown() override {
		game_type = saved_type;
		game_is_beta = saved_beta;
	}

	// Runs one intrinsic as if usecode had called it: the arguments are copied into a parameter
	// array and their number goes along, which is how an intrinsic can tell a left-out optional
	// argument from one that was given. The array has 13 slots, so `args` must hold no more than
	// that.
	Uc_value call(Handler h, std::vector<Uc_value> args) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine.*h)(parms, static_cast<int>(args.size()));
	}
	// The object must already be owned by a `shared_ptr`, as `shared_from_this` needs an owner to
	// share with.
	static Uc_value ref(Game_object* obj) { return Uc_value(obj->shared_from_this()); }
	static Uc_value ints(std::initializer_list<int> v) { return Uc_value::make_ints(v); }
	Npc_actor& npc() { return party.follower(1); }
	// Returns a copy, so a list read before an intrinsic runs does not change with it; call again
	// to see the new state. `schedule_list()` must point to a list.
	std::vector<Schedule_entry> entries() { return *npc().schedule_list(); }

	Orvan_Game saved_type = NO_GAME;
	bool saved_beta = false;
	test_support::Party_world party{picture, 100, 100};
	Machine machine;
};

TEST_F(Combat_intrinsics, NewScheduleListsAndTheirMessages) {
	using E = std::tuple<int, int, int, int, int>;
	// Flattens the NPC's present list into tuples that compare and print as a whole. The check on
	// `file_byte` covers the untouched placeholder entry too, so a default `Schedule_entry` is
	// held to 127 as well.
	const auto list = [this] {
		std::vector<E> out;
		for (const Schedule_entry& e : entries()) {
			EXPECT_EQ(e.file_byte, 127);
			out.emplace_back(e.time, e.type, e.x, e.y, e.z);
		}
		return out;
	};
	struct Case {
		const char* what;
		std::vector<Uc_value> args; // after the NPC
		std::string message;
		std::vector<E> result; // empty: the list stays as it was
	};
	const std::string p4 = "set_new_schedules: parameter 4 ";
	const std::string p3 = "set_new_schedules: parameter 3 has insufficient elements! ";
	// The minimum in the messages is entries times coordinates: two times at two coordinates need
	// 4, and three positions give "got 3"; a position that is no array counts as 0. An array of
	// types for a single time draws a complaint, yet its first element is still used (type 7 at
	// time 3). The list is left alone when that array is empty or its element is no integer.
	const std::vector<Case> cases = {
	        {"two entries", {ints({1, 2}), ints({12, 14}), ints({10, 20, 30, 40})}, "",
	         {E{1, 12, 10, 20, 0}, E{2, 14, 30, 40, 0}}},
	        {"3-d", {ints({1, 2}), ints({12, 14}), ints({10, 20, 3, 30, 40, 5}), Uc_value(1)}, "",
	         {E{1, 12, 10, 20, 3}, E{2, 14, 30, 40, 5}}},
	        {"too few positions",
	         {ints({1, 2}), ints({12, 14}), ints({10, 20, 30})},
	         p4 + "has insufficient elements! A minimum of 2 elements per schedule are required (since 3d positions "
	                 "flag is false); needed a minimum of\t4, got 3.\n",
	         {}},
	        {"positions not an array",
	         {ints({1}), ints({12}), Uc_value(7)},
	         p4 + "is not an array!\n" + p4 +
	                 "has insufficient elements! A minimum of 2 elements per schedule are required (since 3d "
	                 "positions flag is false); needed a minimum of\t2, got 0.\n",
	         {}},
	        {"types not an array",
	         {ints({1}), Uc_value(12), ints({10, 20})},
	         "set_new_schedules: inconsistent parameters! Parameter 3 should be an array if parameter 2 is an "
	         "array.\n",
	         {}},
	        {"too few types", {ints({1, 2}), ints({12}), ints({10, 20, 30, 40})},
	         p3 + "At least 2 elements are required.\n", {}},
	        {"types an array for one time",
	         {Uc_value(3), ints({7}), ints({10, 20})},
	         "set_new_schedules: inconsistent parameters! Parameter 3 should not be an array if parameter 2 is not "
	         "an array.\n",
	         {E{3, 7, 10, 20, 0}}},
	        {"empty types", {Uc_value(3), Uc_value::make_array({}), ints({10, 20})},
	         "set_new_schedules: inconsistent parameters! Parameter 3 should not be an array if parameter 2 is not "
	         "an array.\n" +
	                 p3 + "At least 1 element is required.\n",
	         {}},
	        {"types not an int",
	         {Uc_value(3), Uc_value::make_array({Uc_value("x")}), ints({10, 20})},
	         "set_new_schedules: inconsistent parameters! Parameter 3 should not be an array if parameter 2 is not "
	         "an array.\nset_new_schedules: parameter 3 element 0 is not an integer!\n",
	         {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// One default entry marks the list as untouched: a refused call must leave exactly this
		// entry, whereas a call that cleared the list first would leave none.
		std::vector<Schedule_entry> before{Schedule_entry{}};
		npc().set_schedule_list(before);
		std::vector<Uc_value> args{ref(&npc())};
		args.insert(args.end(), c.args.begin(), c.args.end());
		// Capturing starts after the list is set and anew for each case, so the text compared is
		// what this one call printed; an empty message demands silence.
		test_support::Captured_stderr err;
		call(&Usecode_internal::set_new_schedules, args);
		EXPECT_EQ(err.text(), c.message);
		// An empty `result` stands for a refused call, so the placeholder entry is expected
		// instead of an empty list.
		if (c.result.empty()) {
			EXPECT_EQ(list(), (std::vector<E>{E{0, 0, 0, 0, 0}}));
		} else {
			EXPECT_EQ(list(), c.result);
		}
	}
}

TEST_F(Combat_intrinsics, ModifyScheduleAddsOrChangesThePeriod) {
	std::vector<Schedule_entry> none;
	npc().set_schedule_list(none);
	// The list is empty, so period 4 has to be added; the third position element arrives as the
	// height.
	call(&Usecode_internal::modify_schedule, {ref(&npc()), Uc_value(4), Uc_value(14), ints({300, 400, 2})});
	ASSERT_EQ(entries().size(), 1u);
	EXPECT_EQ(entries()[0].type, 14);
	EXPECT_EQ(entries()[0].x, 300);
	EXPECT_EQ(entries()[0].z, 2);
	// The same period again must overwrite the entry, so the size stays 1. A plain 0 in place of
	// the position array puts x at 0.
	call(&Usecode_internal::modify_schedule, {ref(&npc()), Uc_value(4), Uc_value(7), Uc_value(0)});
	ASSERT_EQ(entries().size(), 1u);
	EXPECT_EQ(entries()[0].type, 7);
	EXPECT_EQ(entries()[0].x, 0);
}

TEST_F(Combat_intrinsics, AttackTargetsModesAndTheRoll) {
	// A weapon shape is needed; shape 0 has no weapon record.
	EXPECT_EQ(call(&Usecode_internal::set_to_attack, {ref(&npc()), ref(&party.avatar()), Uc_value(0)}).to_int(), 0);
	// The same call that just gave 0 is repeated with a shape that has been given a weapon record,
	// so the record makes the difference.
	const int weapon = test_support::world_shape::stone;
	test_support::add_weapon_record(party.grid.world().library(), weapon,
	                                test_support::Weapon_fields{.damage = 1, .range = 1, .ammo = -1, .projectile = -1});
	EXPECT_EQ(call(&Usecode_internal::set_to_attack, {ref(&npc()), ref(&party.avatar()), Uc_value(weapon)}).to_int(), 1);
	EXPECT_EQ(npc().get_strike_target(), &party.avatar());
	// Object and tile targets exclude each other: aiming at an object leaves the tile's x at -1,
	// and aiming at a tile below leaves the object null.
	EXPECT_EQ(npc().get_strike_tile().x, -1);
	// A tile wraps with a true modulo, also below -3072.
	struct Tile_case {
		Uc_value target;
		Tile_pos expected;
	};
	// The tile starts at the array's second element, and a missing height becomes 0. For -3073 the
	// C++ remainder is -1, and adding 3072 gives 3071; 3077 wraps to 5.
	const Tile_case tiles[] = {
	        {ints({0, -1, 5}), Tile_pos(3071, 5, 0)},
	        {ints({0, -3073, 3077, 2}), Tile_pos(3071, 5, 2)},
	};
	for (const Tile_case& c : tiles) {
		EXPECT_EQ(call(&Usecode_internal::set_to_attack, {ref(&npc()), c.target, Uc_value(weapon)}).to_int(), 1);
		EXPECT_EQ(npc().get_strike_target(), nullptr);
		EXPECT_EQ(npc().get_strike_tile(), c.expected);
		EXPECT_EQ(npc().get_strike_weapon(), weapon);
	}
	// Two elements hold an x but no y, so the target is refused.
	EXPECT_EQ(call(&Usecode_internal::set_to_attack, {ref(&npc()), ints({0, 5}), Uc_value(weapon)}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::get_attack_mode, {ref(&npc())}).to_int(), 0);
	// Mode 3 is set on the actor directly first, so reading 7 afterwards shows that the intrinsic
	// replaced an existing mode.
	npc().set_attack_mode(3, true);
	call(&Usecode_internal::set_attack_mode, {ref(&npc()), Uc_value(7)});
	EXPECT_EQ(npc().get_attack_mode(), 7);
	call(&Usecode_internal::set_oppressor, {ref(&npc()), ref(&party.avatar())});
	EXPECT_EQ(npc().get_oppressor(), 0);
	call(&Usecode_internal::set_opponent, {ref(&npc()), ref(&party.avatar())});
	EXPECT_EQ(npc().get_target(), &party.avatar());
	{
		// A draw of 29 hits whatever the sums say: 0 + 29 - 100 is -71, far below 13. Each block
		// keeps its forced draws to its own roll.
		Random::Forced_draws draws{29};
		EXPECT_EQ(call(&Usecode_internal::roll_to_win, {Uc_value(0), Uc_value(100)}).to_int(), 1);
	}
	{
		// A draw of 0 misses even though 100 + 0 - 0 is well above 13.
		Random::Forced_draws draws{0};
		EXPECT_EQ(call(&Usecode_internal::roll_to_win, {Uc_value(100), Uc_value(0)}).to_int(), 0);
	}
	{
		// Here the sum decides: 10 + 14 - 10 is 14, enough against 13.
		Random::Forced_draws draws{14};
		EXPECT_EQ(call(&Usecode_internal::roll_to_win, {Uc_value(10), Uc_value(10)}).to_int(), 1);
	}
	// Without a second argument the casting shape falls back to 859; the next call passes its own.
	call(&Usecode_internal::begin_casting_mode, {ref(&npc())});
	EXPECT_EQ(npc().get_casting_shape(), 859);
	EXPECT_NE(npc().get_casting_mode(), 0);
	call(&Usecode_internal::begin_casting_mode, {ref(&npc()), Uc_value(860)});
	EXPECT_EQ(npc().get_casting_shape(), 860);
}

TEST_F(Combat_intrinsics, ReachabilityNeedsAnActorAndAPlaceAboveGround) {
	const Tile_pos at = npc().get_tile_pos();
	EXPECT_EQ(call(&Usecode_internal::is_dest_reachable, {ref(&npc()), ints({at.x + 1, at.y})}).to_int(), 1);
	EXPECT_EQ(call(&Usecode_internal::is_dest_reachable, {ref(&npc()), ints({at.x + 1, at.y, -1})}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::is_dest_reachable, {ref(&npc()), ints({at.x})}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::is_dest_reachable, {Uc_value(0), ints({at.x, at.y})}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::is_dest_reachable, {ref(&npc()), ints({at.x + 6, at.y + 3})}).to_int(), 1);
	// This variant takes the same two arguments in the opposite order, position first, and must
	// agree with the line above.
	EXPECT_EQ(call(&Usecode_internal::sib_is_dest_reachable, {ints({at.x + 6, at.y + 3}), ref(&npc())}).to_int(), 1);
	const Tile_pos av = party.avatar().get_tile_pos();
	EXPECT_EQ(call(&Usecode_internal::can_avatar_reach_pos, {ints({av.x + 1, av.y})}).to_int(), 1);
}

TEST_F(Combat_intrinsics, ThePathWorkerPerIntrinsicAndGame) {
	const Tile_pos av = party.avatar().get_tile_pos();
	// Function 1546 with a free spot wanted next to the Avatar: 1 without
	// walking.
	EXPECT_EQ(call(&Usecode_internal::path_run_usecode,
	               {ints({av.x + 1, av.y}), Uc_value(1546), ref(&npc()), Uc_value(1), Uc_value(1)})
	                  .to_int(),
	          1);
	// No action on the Avatar proves that the 1 came from the free-spot search and not from a walk
	// being started.
	EXPECT_EQ(party.avatar().get_action(), nullptr);
	// Four arguments: Black Gate looks for no free spot, so it walks.
	EXPECT_EQ(call(&Usecode_internal::path_run_usecode,
	               {ints({av.x + 1, av.y}), Uc_value(1546), ref(&npc()), Uc_value(1)})
	                  .to_int(),
	          1);
	// Stops the test before the action is dereferenced below.
	ASSERT_NE(party.avatar().get_action(), nullptr);
	EXPECT_NE(party.avatar().get_action()->as_if_else_path(), nullptr);
	EXPECT_TRUE(party.avatar().get_action()->get_formation_walk());
	// Clears the walk just started; otherwise the null check after the Serpent Isle call would see
	// this old action.
	party.avatar().assign_action(nullptr);
	// The same four arguments now behave like the five-argument call above: 1 is returned and
	// nobody walks.
	game_type = SERPENT_ISLE;
	EXPECT_EQ(call(&Usecode_internal::path_run_usecode,
	               {ints({av.x + 1, av.y}), Uc_value(1546), ref(&npc()), Uc_value(1)})
	                  .to_int(),
	          1);
	EXPECT_EQ(party.avatar().get_action(), nullptr);

	// Serpent Isle's own: npc, position, event, item, function; the walk
	// makes the schedule read as "walk to".
	const Tile_pos to(npc().get_tile_pos().x + 5, npc().get_tile_pos().y + 2, 0);
	call(&Usecode_internal::si_path_run_usecode,
	     {ref(&npc()), ints({to.x, to.y}), Uc_value(2), ref(&party.avatar()), Uc_value(900)});
	ASSERT_NE(npc().get_action(), nullptr);
	// A walk that ends in a usecode call is an if-else path action; the plain walk further down is
	// not, which is how the two are told apart.
	EXPECT_NE(npc().get_action()->as_if_else_path(), nullptr);
	EXPECT_EQ(call(&Usecode_internal::get_schedule_type, {ref(&npc())}).to_int(), 32);
	EXPECT_EQ(machine.get_path_npc(), &npc());
	// Without an item: a plain walk; a position of one element gives 0.
	EXPECT_EQ(call(&Usecode_internal::sib_path_run_usecode,
	               {ref(&npc()), ints({to.x + 1, to.y}), Uc_value(900), Uc_value(0), Uc_value(1)})
	                  .to_int(),
	          1);
	// The action before this call was an if-else path, so a null here also shows that the new walk
	// replaced it.
	EXPECT_EQ(npc().get_action()->as_if_else_path(), nullptr);
	EXPECT_EQ(call(&Usecode_internal::sib_path_run_usecode,
	               {ref(&npc()), ints({to.x}), Uc_value(900), Uc_value(0), Uc_value(1)})
	                  .to_int(),
	          0);
}

// The faces: INT_MIN has no magnitude of its own and names what INT_MAX
// names (no portrait there); both leave the conversation as it was.
TEST_F(Combat_intrinsics, HostileFaceNumbersAtTheIntegerLimits) {
	// Negating INT_MIN overflows an `int`, while INT_MIN + 1 negates to exactly INT_MAX; the
	// values on both sides of that edge go through each handler.
	const Handler handlers[] = {&U::show_npc_face, &U::show_npc_face0, &U::show_npc_face1, &U::remove_npc_face,
	                            &U::remove_npc_face0, &U::remove_npc_face1};
	for (const Handler h : handlers) {
		for (const int v : {INT_MIN, INT_MIN + 1, INT_MAX}) {
			SCOPED_TRACE(v);
			// Closing before both calls gives them the same empty start; otherwise faces left by
			// the first would count towards the second.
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
TEST_F(Combat_intrinsics, HostileSearchDistancesBeyondTheWorld) {
	// The ordinary search sets the answer the huge distances must repeat. The raw pointer outlives
	// the temporary value because the party world keeps the person.
	const Game_object* near =
	        call(&U::find_nearest, {ref(&npc()), Uc_value(ws::person), Uc_value(20)}).get_object();
	ASSERT_NE(near, nullptr);
	// Adding a tile coordinate to INT_MAX, or doubling 1 << 30 into 2^31, would overflow an `int`;
	// 5000 fits easily but is wider than the 3072 tiles of the world.
	for (const int distance : {INT_MAX, INT_MAX - 1, 1 << 30, 5000}) {
		SCOPED_TRACE(distance);
		const Uc_value nearest = call(&U::find_nearest, {ref(&npc()), Uc_value(ws::person), Uc_value(distance)});
		EXPECT_EQ(nearest.get_object(), near);
		const Uc_value nearby =
		        call(&U::find_nearby, {ref(&party.avatar()), Uc_value(ws::person), Uc_value(distance), Uc_value(8)});
		ASSERT_TRUE(nearby.is_array());
		bool found = false;
		// Looks for the NPC anywhere in the result, so neither the order nor the other objects
		// found matter.
		for (int i = 0; i < nearby.count(); ++i) {
			found = found || nearby.element(i).get_object() == &npc();
		}
		EXPECT_TRUE(found);
	}
}

// The hit roll compares attack + roll - defence with 13 as the true sums do.
TEST_F(Combat_intrinsics, HostileHitRollsAtTheIntegerLimits) {
	struct Case {
		int attack;
		int defence;
		int roll;
		int hit;
	};
	// Done in `int`, INT_MAX + 5 and 0 - INT_MIN would both wrap and turn sure hits into misses.
	// The two rows with INT_MIN against 0 show that 28 still follows the sum and 29 hits
	// regardless; the last row shows 0 missing regardless.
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
TEST_F(Combat_intrinsics, HostileAttackTilesAtTheIntegerLimits) {
	const int weapon = ws::stone;
	test_support::add_weapon_record(party.grid.world().library(), weapon,
	                                test_support::Weapon_fields{.damage = 1, .range = 1, .ammo = -1, .projectile = -1});
	// The first remainder may be negative, so 3072 is added and the second remainder removes it
	// again when it was not needed. INT_MAX gives 2047, and INT_MIN leaves -2048, which becomes
	// 1024.
	const auto mod = [](long long v) { return static_cast<int>(((v % 3072) + 3072) % 3072); };
	for (const int v : {INT_MAX, INT_MAX - 3071, INT_MIN, INT_MIN + 1}) {
		SCOPED_TRACE(v);
		EXPECT_EQ(call(&U::set_to_attack, {ref(&npc()), ints({0, v, v, 1}), Uc_value(weapon)}).to_int(), 1);
		EXPECT_EQ(npc().get_strike_tile(), Tile_pos(mod(v), mod(v), 1));
	}
}

// Damage of INT_MIN is a heal held to the largest health, not a wrap into a
// deadly blow; INT_MAX is the deadly blow.
TEST_F(Combat_intrinsics, HostileDamageAtTheIntegerLimits) {
	struct Case {
		int damage;
		int health;
		bool dead;
	};
	// From a health of 10, taking away INT_MIN would give 2147483658, 11 more than an `int` holds,
	// so the result stops at INT_MAX. The deadly case has to stay last: the cases share one NPC
	// and the loop never clears its dead flag.
	const Case cases[] = {
	        {INT_MIN, INT_MAX, false},
	        {INT_MIN + 1, INT_MAX, false},
	        {INT_MAX, -50, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.damage);
		// Fixes the random draws, so the outcome depends on the damage alone.
		Random::Forced_draws draws{1, 1, 1, 1, 1, 1};
		Npc_actor& n = party.follower(1);
		n.set_property_value(Actor::strength, 20);
		// The case before leaves the health at INT_MAX, so each one starts again from 10.
		n.set_property_value(Actor::health, 10);
		call(&U::reduce_health, {ref(&n), Uc_value(c.damage), Uc_value(1)});
		EXPECT_EQ(n.get_flag(Ireg_game_object::dead), c.dead);
		if (!c.dead) {
			EXPECT_EQ(n.property_value(Actor::health), c.health);
		}
	}
}

} // namespace
