/*
 * Checks an actor's numbers and conditions: limits on stored properties, values derived from
 * flags, healing and hunger, shape changes, blood, timers and activation. The fixture builds a
 * world with one living NPC, and tests change its state and read it back through the public calls.
 * Where chance is involved, forced draws feed the random source in order, so a result can be
 * worked out by hand and an unused draw shows up as left over. Food use and talking go through a
 * usecode recorder, whose callback can play the part of the called function. Cheats are global and
 * are reset around each test.
 */
#include "actors/npc_actor.h"
#include "actors/npc_timers.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "shapes/miscinf.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "tools/cheat.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ws = test_support::world_shape;
namespace gear = test_support::gear;
using test_support::Actor_world;

namespace {

// The NPC starts with health equal to strength, both 10, so it is alive and has nothing to mend
// until a test changes that.
class Properties : public testing::Test {
protected:
	// The cheats are cleared before the NPC is set up, because god mode and feeding change what
	// setting properties and eating do.
	explicit Properties(int game = BLACK_GATE) : rules(game) {
		cheat.god_mode = false;
		cheat.enabled = false;
		cheat.feeding_mode = 0;
		npc = rules.npc(300, 300);
		npc->set_property_value(Actor::health, 10);
		npc->set_property_value(Actor::strength, 10);
	}
	~Properties() override {
		cheat.god_mode = false;
		cheat.enabled = false;
		cheat.feeding_mode = 0;
	}

	Actor_world rules;
	// Declared after the world so that it is released before it.
	std::shared_ptr<Npc_actor> npc;
};

TEST_F(Properties, EachPropertyKeepsToItsLimits) {
	struct Case {
		int n;
		int before;
		int value;
		int expected;
	};
	// Limits differ by property. Combat and magic stop at 30, food stays within 0 to 31,
	// experience stops at 999999. Training stops at 255 and ignores a negative value, keeping its
	// 5. Mana may go below zero and strength may exceed 30. Numbers outside the table, 12 and -1,
	// store nothing and read as 0.
	const std::vector<Case> cases{
	    {Actor::combat, 0, 45, 30},       {Actor::magic, 0, 31, 30},      {Actor::training, 5, -3, 5},
	    {Actor::training, 5, 300, 255},   {Actor::food_level, 0, 40, 31}, {Actor::food_level, 9, -2, 0},
	    {Actor::exp, 0, 1500000, 999999}, {Actor::mana, 0, -4, -4},       {Actor::strength, 0, 70, 70},
	    {12, 0, 5, 0},                    {-1, 0, 5, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.n);
		// Rows with a number outside the table have no earlier value to prepare.
		if (c.n >= 0 && c.n < 10) {
			npc->set_property_value(c.n, c.before);
		}
		npc->set_property_value(c.n, c.value);
		EXPECT_EQ(npc->property_value(c.n), c.expected);
	}
	npc->set_property_value(Actor::sex_flag, 1);
	// This property and the type flag are two views of the same state, so setting the one shows in
	// the other.
	EXPECT_TRUE(npc->get_type_flag(Actor::tf_sex));
	EXPECT_EQ(npc->property_value(Actor::sex_flag), 1);
	npc->set_property_value(Actor::sex_flag, 0);
	EXPECT_EQ(npc->property_value(Actor::sex_flag), 0);
	// Whether the weapon hand holds a missile weapon is read, not stored.
	rules.readies(gear::bow, 3);
	rules.weapon(gear::bow, 4, 10, 2);
	auto bow = rules.item(gear::bow);
	// The write has no effect: with the hand still empty the property reads 0, and it turns to 1
	// once the bow is readied.
	npc->set_property_value(Actor::missile_weapon, 1);
	EXPECT_EQ(npc->property_value(Actor::missile_weapon), 0);
	ASSERT_TRUE(npc->add_readied(bow.get(), 3));
	EXPECT_EQ(npc->property_value(Actor::missile_weapon), 1);
}

TEST_F(Properties, GodModeKeepsThePartysHealthAndRaisingHealthStopsBleeding) {
	// A party index of 0 or more makes the NPC a member, and god mode protects members: the drop
	// from 20 to 5 is ignored.
	npc->set_party_index(0);
	npc->set_property_value(Actor::health, 20);
	cheat.god_mode = true;
	npc->set_property_value(Actor::health, 5);
	EXPECT_EQ(npc->property_value(Actor::health), 20);
	cheat.god_mode = false;
	npc->set_property_value(Actor::health, 5);
	EXPECT_EQ(npc->property_value(Actor::health), 5);
	// Setting the flag also starts the bleeding timer, so the two stay in step.
	npc->set_type_flag(Actor::tf_bleeding);
	EXPECT_TRUE(npc->get_kind_flag(Actor::tf_bleeding));
	EXPECT_TRUE(npc->get_timers().bleeding_running());
	// A further loss, 5 to 4, leaves the bleeding on; the rise from 4 to 6 ends it.
	npc->set_property_value(Actor::health, 4);
	EXPECT_TRUE(npc->get_type_flag(Actor::tf_bleeding));
	npc->set_property_value(Actor::health, 6);
	EXPECT_FALSE(npc->get_type_flag(Actor::tf_bleeding));
	// An outsider is not protected.
	auto other = rules.npc(301, 300);
	other->set_property_value(Actor::health, 20);
	cheat.god_mode = true;
	other->set_property_value(Actor::health, 5);
	EXPECT_EQ(other->property_value(Actor::health), 5);
}

TEST_F(Properties, NewExperienceLevelsAddTraining) {
	struct Case {
		int from;
		int to;
		int training;
	};
	// A new level brings 3 points of training: 99 to 100 is one level, 0 to 6400 is seven at once
	// and gives 21. Moving within a level or losing experience gives nothing and takes nothing
	// away.
	for (const Case& c : {Case{99, 100, 3}, Case{0, 6400, 21}, Case{100, 150, 0}, Case{6400, 100, 0}}) {
		SCOPED_TRACE(c.to);
		npc->set_property_value(Actor::exp, c.from);
		// Zeroed after the starting experience is set, because that step may itself cross levels
		// and add training.
		npc->set_property_value(Actor::training, 0);
		npc->set_property_value(Actor::exp, c.to);
		EXPECT_EQ(npc->property_value(Actor::training), c.training);
	}
	EXPECT_EQ(Actor::experience_level(99), 0);
	EXPECT_EQ(Actor::experience_level(6400), 7);
}

TEST_F(Properties, EffectiveValuesFollowTheActorsState) {
	struct Case {
		const char* name;
		std::vector<int> flags;
		int health;
		int n;
		int value;
		int expected;
	};
	// Worked from a stored 10, boosting gives 20 and a curse 7; both together give 10 + 10 - 3 =
	// 17. From 20 boosting adds just 15. Mana is left alone by a curse. Sleep or no health leaves
	// combat at 1, and sleep or paralysis leaves dexterity at 0. Charm costs a point of
	// intelligence, with or without sleep, and death brings it down to 1.
	const std::vector<Case> cases{
	    {"asleep: combat", {Ireg_game_object::asleep}, 10, Actor::combat, 15, 1},
	    {"asleep: dexterity", {Ireg_game_object::asleep}, 10, Actor::dexterity, 15, 0},
	    {"no health: combat", {}, 0, Actor::combat, 15, 1},
	    {"paralysed: dexterity", {Ireg_game_object::paralyzed}, 10, Actor::dexterity, 15, 0},
	    {"charmed: intelligence", {Ireg_game_object::charmed}, 10, Actor::intelligence, 15, 14},
	    {"asleep and charmed: intelligence", {Ireg_game_object::charmed, Ireg_game_object::asleep}, 10,
	     Actor::intelligence, 15, 14},
	    {"dead: intelligence", {Ireg_game_object::dead}, 10, Actor::intelligence, 15, 1},
	    {"boosted: strength 20", {Actor::boosted}, 10, Actor::strength, 20, 35},
	    {"boosted: strength 10", {Actor::boosted}, 10, Actor::strength, 10, 20},
	    {"cursed: strength", {Actor::cursed}, 10, Actor::strength, 10, 7},
	    {"boosted and cursed", {Actor::boosted, Actor::cursed}, 10, Actor::combat, 10, 17},
	    {"cursed: mana unchanged", {Actor::cursed}, 10, Actor::mana, 10, 10},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A fresh actor for each row, so that flags from one row do not carry over into another.
		auto actor = rules.npc(310, 310);
		actor->set_property_value(Actor::health, c.health);
		actor->set_property_value(c.n, c.value);
		for (const int flag : c.flags) {
			actor->set_flag(flag);
		}
		// The stored value is not changed by the flags; they are applied when the effective value
		// is read.
		EXPECT_EQ(actor->effective_property(c.n), c.expected);
		actor->remove_self();
	}
}

class Serpent_properties : public Properties {
protected:
	// The game has to be chosen when the world is built, hence the argument to the base class.
	Serpent_properties() : Properties(SERPENT_ISLE) {}
};

TEST_F(Serpent_properties, CreaturesInTheHostileAreaFightAsFoes) {
	rules.info(ws::monster).set_actor_flags(0x80);
	struct Case {
		int x;
		int y;
		int expected;
	};
	// The rows mark the edges of the area: x 576 and y 1535 are inside, x 832 and y 1536 are
	// outside. The stored side stays friendly throughout; the change is made when the effective
	// side is asked for.
	for (const Case& c : {Case{600, 1300, Actor::hostile}, Case{832, 1300, Actor::friendly},
	                      Case{576, 1535, Actor::hostile}, Case{576, 1536, Actor::friendly}}) {
		SCOPED_TRACE(c.x);
		auto creature = rules.world().place<Npc_actor>(ws::monster, c.x, c.y);
		creature->set_alignment(Actor::friendly);
		EXPECT_EQ(creature->effective_alignment(), c.expected);
		// Party members are exempt, even while standing inside the area.
		creature->set_party_index(1);
		EXPECT_EQ(creature->effective_alignment(), Actor::friendly);
		creature->remove_self();
	}
}

TEST_F(Properties, TheHostileAreaIsSerpentIslesOnly) {
	rules.info(ws::monster).set_actor_flags(0x80);
	// The same tile that counts as hostile in Serpent Isle; here the game decides against it.
	auto creature = rules.world().place<Npc_actor>(ws::monster, 600, 1300);
	creature->set_alignment(Actor::friendly);
	EXPECT_FALSE(creature->in_si_hostile_area());
	EXPECT_EQ(creature->effective_alignment(), Actor::friendly);
	// A charmed actor fights on its saved side; the Avatar keeps its own
	// unless charming is hard.
	creature->set_saved_alignment(Actor::hostile);
	creature->set_flag(Ireg_game_object::charmed);
	EXPECT_EQ(creature->effective_alignment(), Actor::hostile);
	// Becoming the Avatar brings back its own side and control despite the charm. The hard charm
	// setting removes that exception, so both answers flip.
	rules.window().set_main_actor(creature.get());
	EXPECT_EQ(creature->effective_alignment(), Actor::friendly);
	EXPECT_TRUE(creature->is_controllable());
	rules.window().set_charm_hard(true);
	EXPECT_EQ(creature->effective_alignment(), Actor::hostile);
	EXPECT_FALSE(creature->is_controllable());
	rules.window().set_charm_hard(false);
	// The window would otherwise keep a pointer to a creature that is released when the test ends.
	rules.window().set_main_actor(nullptr);
}

TEST_F(Properties, TheHitRollOnForcedDraws) {
	struct Case {
		int roll;
		int attack;
		int defence;
		bool hit;
	};
	// The two extreme draws decide by themselves: 29 hits even at 0 against 100, and 0 misses even
	// at 100 against 0. In between, equal skills need 14 or more, and an advantage of 20 makes
	// even a draw of 1 enough.
	const std::vector<Case> cases{
	    {29, 0, 100, true}, {0, 100, 0, false}, {14, 10, 10, true}, {13, 10, 10, false}, {1, 30, 10, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.roll);
		Random::Forced_draws draws{c.roll};
		EXPECT_EQ(Actor::roll_to_hit(c.attack, c.defence), c.hit);
		// Nothing left over shows that the roll took its draw even in the rows where the skills
		// look decisive.
		EXPECT_EQ(draws.left(), 0u);
	}
	// An empty or negative range gives 0 instead of dividing by it.
	EXPECT_EQ(Random::below(0), 0);
	EXPECT_EQ(Random::below(-5), 0);
	for (int i = 0; i < 20; i++) {
		const int r = Random::below(3);
		EXPECT_TRUE(r >= 0 && r < 3);
	}
}

TEST_F(Properties, NaturalMending) {
	struct Case {
		const char* name;
		int strength;
		int health;
		int schedule;
		std::vector<int> flags;
		int food;
		int temperature;
		std::vector<int> draws;
		int expected;
	};
	// Awake actors gain 1. A sleeper with strength 30 gains 1 plus a draw, so 9 leads from 10 to
	// 20 and 0 leads to 11; with strength 3 it gains 1 without a draw. Strength is the ceiling,
	// and poison and death stop the mending. Hunger and cold stop it for party members but not for
	// outsiders, though a hungry member at 0 still comes up to 1.
	const std::vector<Case> cases{
	    {"awake", 30, 10, 11, {}, 20, 0, {}, 11},
	    {"a sleeper of strength 3", 3, 1, 14, {}, 20, 0, {}, 2},
	    {"a sleeper of strength 30, most", 30, 10, 14, {}, 20, 0, {9}, 20},
	    {"a sleeper of strength 30, least", 30, 10, 14, {}, 20, 0, {0}, 11},
	    {"at full strength", 10, 10, 11, {}, 20, 0, {}, 10},
	    {"poisoned", 30, 10, 11, {Actor::poisoned}, 20, 0, {}, 10},
	    {"dead", 30, 10, 11, {Ireg_game_object::dead}, 20, 0, {}, 10},
	    {"a hungry member", 30, 10, 11, {Ireg_game_object::in_party}, 9, 0, {}, 10},
	    {"a hungry member at no health", 30, 0, 11, {Ireg_game_object::in_party}, 9, 0, {}, 1},
	    {"a cold member", 30, 10, 11, {Ireg_game_object::in_party}, 20, 50, {}, 10},
	    {"a cold outsider", 30, 10, 11, {}, 20, 50, {}, 11},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto actor = rules.npc(320, 320);
		actor->set_property_value(Actor::strength, c.strength);
		actor->set_property_value(Actor::health, c.health);
		actor->set_property_value(Actor::food_level, c.food);
		actor->set_schedule_type(c.schedule);
		actor->set_temperature(c.temperature);
		for (const int flag : c.flags) {
			actor->set_flag(flag);
		}
		// Filled from the row below; rows that should use no chance leave it empty.
		Random::Forced_draws draws;
		for (const int d : c.draws) {
			draws.push(d);
		}
		actor->regenerate(false);
		EXPECT_EQ(actor->property_value(Actor::health), c.expected);
		EXPECT_EQ(draws.left(), 0u);
		actor->remove_self();
	}
	// Mana mends by one up to a magic of 2, else by up to a third more.
	npc->set_property_value(Actor::magic, 2);
	npc->set_property_value(Actor::mana, 0);
	npc->regenerate(true);
	EXPECT_EQ(npc->property_value(Actor::mana), 1);
	npc->set_property_value(Actor::magic, 30);
	// Health is already at strength and takes no draw, so this one goes to mana: 1 + 1 + 9 = 11.
	Random::Forced_draws most{9};
	npc->regenerate(true);
	EXPECT_EQ(npc->property_value(Actor::mana), 11);
	npc->set_temperature(90);
	// Temperature is capped at 63.
	EXPECT_EQ(npc->get_temperature(), 63);
}

TEST_F(Properties, HungerFallsAndComplains) {
	npc->set_property_value(Actor::food_level, 20);
	{
		// The forced draw is the amount of food lost: 20 - 3 leaves 17, which is not yet hunger.
		Random::Forced_draws draws{3};
		npc->consume_food();
	}
	EXPECT_EQ(npc->property_value(Actor::food_level), 17);
	// The timers are made on first use, so null means that none has been started so far.
	EXPECT_EQ(npc->find_timers(), nullptr);
	npc->set_property_value(Actor::food_level, 12);
	{
		Random::Forced_draws draws{3};
		npc->consume_food();
	}
	// At 9 the actor counts as hungry and the complaint timer starts.
	EXPECT_EQ(npc->property_value(Actor::food_level), 9);
	ASSERT_NE(npc->find_timers(), nullptr);
	EXPECT_TRUE(npc->find_timers()->hunger_running());
	// A shape that never eats, or a gear power, keeps the food where it is.
	auto golem = rules.world().place<Npc_actor>(ws::monster, 330, 330);
	rules.info(ws::monster).set_actor_flags(0x02);
	golem->set_property_value(Actor::food_level, 20);
	golem->consume_food();
	EXPECT_EQ(golem->property_value(Actor::food_level), 20);
	// Sleepers lose food but do not complain.
	npc->set_flag(Ireg_game_object::asleep);
	npc->set_property_value(Actor::food_level, 2);
	auto sleeper = rules.npc(331, 331);
	sleeper->set_flag(Ireg_game_object::asleep);
	// Less than the forced loss of 3, so the check below also shows that food stops at 0.
	sleeper->set_property_value(Actor::food_level, 2);
	{
		Random::Forced_draws draws{3};
		sleeper->consume_food();
	}
	EXPECT_EQ(sleeper->property_value(Actor::food_level), 0);
	// Falling asleep started the sleep timer; no hunger timer came with it.
	ASSERT_NE(sleeper->find_timers(), nullptr);
	EXPECT_FALSE(sleeper->find_timers()->hunger_running());
}

class Feeding : public Properties {
protected:
	// The shape number of the food, which is also the usecode function called when a piece is
	// used.
	static constexpr int food = 377;
	Feeding() {
		// The base constructor has just cleared the cheats, so they are switched on here, and its
		// destructor clears them again.
		cheat.enabled = true;
		cheat.feeding_mode = 1;
		avatar = rules.make_avatar();
		avatar->move(300, 301, 0);
		avatar->set_property_value(Actor::health, 10);
		pack = rules.bag();
		// Not an ASSERT, because that form returns from the function and cannot be used in a
		// constructor.
		EXPECT_TRUE(avatar->add_readied(pack.get(), 1, true, true));
	}
	void carry_food(int count) {
		for (int i = 0; i < count; i++) {
			auto item = Game_object::create<Ireg_game_object>(food, 0, 0, 0, 0);
			// The test keeps its own share in the food, so a piece stays valid even if eating
			// takes it out of the pack.
			held.push_back(item);
			ASSERT_TRUE(pack->add(item.get(), true));
		}
	}

	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Container_game_object> pack;
	std::vector<Game_object_shared> held;
};

TEST_F(Feeding, TheHungryPartyEatsBeforeComplaining) {
	carry_food(3);
	int eaten = 0;
	// Stands in for the food's usecode: when a piece is used on the Avatar it counts the use and
	// adds 2 to the food level.
	rules.usecode().on_call = [&](const test_support::Usecode_recorder::Call& call) {
		if (call.function == food && call.clicked == avatar.get()) {
			++eaten;
			avatar->set_property_value(Actor::food_level, avatar->property_value(Actor::food_level) + 2);
		}
	};
	avatar->set_property_value(Actor::food_level, 8);
	{
		// The loss of 2 takes the level from 8 to 6. Eating goes on while the level is 9 or less,
		// so it ends at 10 with one of the three pieces unused.
		Random::Forced_draws draws{2};
		avatar->consume_food();
	}
	// 6, then 8 and 10: fed twice, and no complaint.
	EXPECT_EQ(eaten, 2);
	EXPECT_EQ(avatar->property_value(Actor::food_level), 10);
	EXPECT_EQ(avatar->find_timers(), nullptr);
	// The click target that was set to aim the food at the Avatar has been cleared again, so later
	// usecode does not pick it up.
	EXPECT_EQ(rules.usecode().get_click_overrides().object.lock(), nullptr);
}

TEST_F(Feeding, FoodThatFeedsNobodyIsNotUsedForever) {
	carry_food(1);
	int used = 0;
	// Counts uses but feeds nobody, so the level cannot rise and eating must end for another
	// reason.
	rules.usecode().on_call = [&](const test_support::Usecode_recorder::Call& call) { used += call.function == food; };
	avatar->set_property_value(Actor::food_level, 5);
	{
		Random::Forced_draws draws{1};
		avatar->consume_food();
	}
	// One piece was tried once and not again, although the Avatar is still hungry at 5 - 1 = 4;
	// the complaint then follows as it does without food.
	EXPECT_EQ(used, 1);
	EXPECT_EQ(avatar->property_value(Actor::food_level), 4);
	ASSERT_NE(avatar->find_timers(), nullptr);
	EXPECT_TRUE(avatar->find_timers()->hunger_running());
}

TEST_F(Feeding, EatsAndMendsOnASteppedClock) {
	carry_food(4);
	rules.usecode().on_call = [&](const test_support::Usecode_recorder::Call& call) {
		if (call.function == food) {
			avatar->set_property_value(Actor::food_level, avatar->property_value(Actor::food_level) + 6);
		}
	};
	avatar->set_property_value(Actor::strength, 20);
	avatar->set_property_value(Actor::health, 5);
	avatar->set_property_value(Actor::food_level, 12);
	// Hunger holds back healing for party members, so this flag makes the health below depend on
	// the meals as well.
	avatar->set_flag(Ireg_game_object::in_party);
	Game_clock& clock = *rules.window().get_clock();
	// Hourly losses are drawn freely here; a fixed seed makes them the same in each run.
	Random::seed(7);
	for (int hour = 0; hour < 8; hour++) {
		// One hour at a time; advancing the clock is what makes the party lose food and eat.
		clock.advance_time(60);
		avatar->regenerate(false);
		EXPECT_GT(avatar->property_value(Actor::food_level), 9) << hour;
	}
	// Eight hours at one point each lead from 5 to 13, which requires that no hour was spent
	// hungry.
	EXPECT_EQ(avatar->property_value(Actor::health), 13);
}

TEST_F(Properties, PolymorphKeepsTheFirstShapeAndTurnsBack) {
	game_is_editing = true;
	// The frame mixes the bit worth 16 with pose 5. Changing shape keeps the first and drops the
	// pose, so the frame becomes 16.
	npc->set_shape(ws::person, 16 + 5);
	npc->polymorph_to(ws::monster);
	EXPECT_TRUE(npc->get_flag(Actor::polymorph));
	EXPECT_EQ(npc->get_shapenum(), ws::monster);
	EXPECT_EQ(npc->get_framenum(), 16);
	EXPECT_EQ(npc->get_saved_shape(), ws::person);
	EXPECT_EQ(npc->base_shape(), ws::person);
	// A second change does not overwrite the saved shape; otherwise the way back to the person
	// would be lost.
	npc->polymorph_to(ws::bag);
	EXPECT_EQ(npc->get_saved_shape(), ws::person);
	// Asking for the saved shape is how the actor turns back: flag and saved shape are both
	// cleared.
	npc->polymorph_to(ws::person);
	EXPECT_FALSE(npc->get_flag(Actor::polymorph));
	EXPECT_EQ(npc->get_shapenum(), ws::person);
	EXPECT_EQ(npc->get_saved_shape(), -1);
	EXPECT_EQ(npc->base_shape(), ws::person);

	rules.info(ws::person).set_gump_data(57, -1);
	EXPECT_EQ(npc->inventory_gump_shape(), 57);
	// The monster has no gump of its own yet, so the one of the saved shape is used until 58 is
	// set below.
	npc->polymorph_to(ws::monster);
	EXPECT_EQ(npc->inventory_gump_shape(), 57); // the saved shape's gump
	rules.info(ws::monster).set_gump_data(58, -1);
	EXPECT_EQ(npc->inventory_gump_shape(), 58);
	// Global, so it is put back for the tests that follow.
	game_is_editing = false;
	Misc_shape_tables::reset();
}

TEST_F(Properties, TheHitAndCastingMarksEndOnTheirTimers) {
	Ticks::Manual_clock clock(5000);
	Timer_queue& queue = *rules.window().get_tqueue();
	// The mark lasts 200: at 5199 it is still there, at 5200 it is gone.
	npc->flash_hit();
	EXPECT_TRUE(npc->was_hit());
	queue.activate(5199);
	EXPECT_TRUE(npc->was_hit());
	queue.activate(5200);
	EXPECT_FALSE(npc->was_hit());

	npc->set_casting_mode(2);
	// The clock still reads 5000, since activate is handed its own time and does not move it. The
	// argument of 50 means 100 on the clock, so casting ends at 5100.
	npc->start_casting_timer(50);
	queue.activate(5099);
	EXPECT_EQ(npc->get_casting_mode(), 2);
	queue.activate(5100);
	EXPECT_EQ(npc->get_casting_mode(), 0);

	// An actor that is gone by then is left alone.
	const size_t before = queue.size();
	{
		auto brief = Game_object::create<Npc_actor>(ws::person);
		brief->flash_hit();
		brief->start_casting_timer(10);
	}
	// Unlike a step timer, these entries stay behind when the actor goes; they must find it
	// missing when they run and then drop out.
	EXPECT_EQ(queue.size(), before + 2);
	queue.activate(6000);
	EXPECT_EQ(queue.size(), before);
	// Without a shared owner the timers cannot hold the actor.
	Npc_actor loose(ws::person);
	EXPECT_THROW(loose.flash_hit(), std::bad_weak_ptr);
}

TEST_F(Properties, BloodGrowsAStainUpToItsLastFrame) {
	{
		// A new stain takes two draws; growing an existing one takes a single draw, as the next
		// block shows.
		Random::Forced_draws draws{1, 0};
		npc->bleed();
	}
	Game_object_vector stains;
	Game_object::search_nearby_at(stains, npc->get_tile_pos(), gear::stain, 0, 128);
	ASSERT_EQ(stains.size(), 1u);
	Game_object* stain = stains[0];
	EXPECT_EQ(stain->get_framenum(), 1);
	EXPECT_TRUE(stain->get_flag(Ireg_game_object::is_temporary));
	{
		Random::Forced_draws draws{1};
		npc->bleed();
	}
	// The frame grows by one to 2, and here the bit worth 32 is set too, which makes 34.
	EXPECT_EQ(stain->get_framenum(), 2 | 32);
	npc->bleed();
	// These draws are not forced, so the bit worth 32 may vary and is left out of the comparison.
	// Frame 3 is the last, and further blood neither raises it nor adds a second stain.
	EXPECT_EQ(stain->get_framenum() % 32, 3);
	npc->bleed();
	EXPECT_EQ(stain->get_framenum() % 32, 3);
	stains.clear();
	Game_object::search_nearby_at(stains, npc->get_tile_pos(), gear::stain, 0, 128);
	EXPECT_EQ(stains.size(), 1u);
}

TEST_F(Properties, ActivatingAnActor) {
	npc->set_usecode_function(0x444, "");
	npc->activate(1);
	ASSERT_EQ(rules.usecode().calls.size(), 1u);
	EXPECT_EQ(rules.usecode().calls[0].function, 0x444);
	EXPECT_EQ(rules.usecode().calls[0].item, npc.get());
	// Asleep, or fighting outside the party: nothing.
	npc->set_flag(Ireg_game_object::asleep);
	npc->activate(1);
	// Woken first, so that the combat schedule alone is what blocks the next call.
	npc->clear_flag(Ireg_game_object::asleep);
	npc->set_schedule_type(Actor::combat_schedule);
	npc->activate(1);
	EXPECT_EQ(rules.usecode().calls.size(), 1u);
	// Its own function waits out a time stop.
	npc->set_schedule_type(Actor::loiter_schedule);
	rules.window().set_time_stop(1000);
	npc->activate(1);
	EXPECT_EQ(rules.usecode().calls.size(), 1u);
	// Ended before the actor is marked dead, so that the last refusal cannot come from the time
	// stop.
	rules.window().set_time_stop(0);
	// A dead NPC is not talked to.
	npc->set_flag(Ireg_game_object::dead);
	npc->activate(1);
	EXPECT_EQ(rules.usecode().calls.size(), 1u);
}

TEST_F(Properties, NamedValuesComeFromThePool) {
	EXPECT_EQ(npc->named_attribute("strength_bonus"), 0);
	npc->set_named_attribute("strength_bonus", 4);
	EXPECT_EQ(npc->named_attribute("strength_bonus"), 4);
	EXPECT_EQ(npc->named_attribute("unknown"), 0);
	auto other = rules.npc(302, 300);
	// Gives the other actor an attribute of its own, so the 0 below shows that values are kept per
	// actor and not merely that it has none.
	other->set_named_attribute("other_value", 2);
	EXPECT_EQ(other->named_attribute("strength_bonus"), 0);
}

TEST_F(Properties, WarmthAndTheCreatureQueries) {
	rules.readies(gear::cloak, 6);
	rules.paperdoll(gear::cloak, 6);
	rules.warmth(gear::cloak, 0, 30);
	auto cloak = rules.item(gear::cloak);
	// Without clothing the total is -75; the cloak's 30 brings it to -45.
	EXPECT_EQ(npc->total_warmth(), -75);
	ASSERT_TRUE(npc->add(cloak.get()));
	EXPECT_EQ(npc->total_warmth(), -45);
	EXPECT_TRUE(npc->can_talk());
	EXPECT_TRUE(npc->is_intelligent());
	EXPECT_FALSE(npc->sees_invisible());
	EXPECT_FALSE(npc->has_creature_cries());
	// The value is a bit mask: 0x04 is bit 2, so there is immunity to 2 and not to 3.
	rules.armour(gear::cloak, 1, 0x04);
	// The armour data arrives while the cloak is already worn, so the gear is gone through again
	// before the immunities are read.
	npc->recount_light();
	EXPECT_EQ(npc->immunity_to(2), 1);
	EXPECT_EQ(npc->immunity_to(3), 0);
	npc->fall_asleep();
	EXPECT_TRUE(npc->get_flag(Ireg_game_object::asleep));
	EXPECT_TRUE(npc->get_timers().sleep_running());
	// The lying-down script is on its way.
	EXPECT_NE(Usecode_script::find_for_object(npc.get()), nullptr);
	EXPECT_FALSE(npc->is_able_to_act());
	// Scripts are held outside the fixture, so the pending one for this NPC is dropped before the
	// NPC is released.
	Usecode_script::clear_all();
}

} // namespace
