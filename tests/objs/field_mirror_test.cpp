/*
 * Runs fields, mirrors and the object factory in a small world and checks their effect on what
 * stands in or before them. The fixture supplies an avatar at (100, 100) with property 3 at 30;
 * the field tests read damage as the drop in that value and put it back before they measure again.
 * Effects vary by chance, so hatch or activate is repeated and checked against bounds. Random,
 * Ticks and game_type are shared state, so a setting outlives its test unless it is put back.
 */
#include "actors/actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "objs/chunks.h"
#include "objs/field_object.h"
#include "objs/object_factory.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {

struct Fields : testing::Test {
	World world;
	std::shared_ptr<Actor> avatar = world.place<Actor>(ws::person, 100, 100);

	Fields() {
		world.window().set_main_actor(avatar.get());
		avatar->set_property_value(3, 30);
		Random::seed(3);
		// The Avatar's hurt flashes the screen for a tenth of a second of the
		// engine clock: a clock that runs fast lets hundreds of hurts pass
		// without the test waiting them out.
		Ticks::set_source([t = uint64_t{0}]() mutable { return t += 50; });
	}
	// The source is global, so the fast clock would otherwise stay on for tests that run after
	// this fixture.
	~Fields() override { Ticks::set_source(nullptr); }

	// The chunk the field moves into also holds it, so it stays in the world even if the caller
	// drops the returned pointer.
	std::shared_ptr<Field_object> field_at(int x, int y, int type, int frame = 0) {
		auto field = Game_object::create<Field_object>(ws::egg, frame, 0, 0, 0, type);
		field->move(x, y, 0);
		return field;
	}
};

} // namespace

TEST_F(Fields, TheyAreEggsOnTheirFootprint) {
	auto fire = field_at(100, 100, Field_object::field_fire);
	EXPECT_EQ(fire->get_criteria(), Egg_object::crit_party_on_pad);
	EXPECT_EQ(fire->get_probability(), 100);
	EXPECT_TRUE(fire->is_auto_reset());
	EXPECT_TRUE(fire->is_shown());
	EXPECT_EQ(fire->get_area(), (Tile_rect{100, 100, 1, 1}));
	// Any actor counts, party or not; an object does not.
	auto stone = world.place(ws::stone, 101, 100);
	EXPECT_TRUE(fire->triggers_for(avatar.get(), 100, 100, 0, 99, 100));
	EXPECT_FALSE(fire->triggers_for(stone.get(), 100, 100, 0, 99, 100));
	EXPECT_FALSE(fire->reset());
}

TEST_F(Fields, FireBurnsAndWakesSleepers) {
	auto fire = field_at(100, 100, Field_object::field_fire);
	avatar->set_flag(Ireg_game_object::asleep);
	for (int i = 0; i < 20; ++i) {
		const int before = avatar->property_value(3);
		// A round may cost 4, so twenty could cost 80 of the 30 points; that is why the value is
		// refilled each time. The sleep flag is set only before the loop, so the first round does
		// the waking.
		fire->hatch(avatar.get(), false);
		const int lost = before - avatar->property_value(3);
		EXPECT_GE(lost, 2);
		EXPECT_LE(lost, 4);
		EXPECT_FALSE(avatar->get_flag(Ireg_game_object::asleep));
		avatar->set_property_value(3, 30);
	}
	EXPECT_NE(fire->get_chunk(), nullptr);
	EXPECT_FALSE(fire->is_hatched()) << "fields keep no egg bookkeeping";
	// An unlit campfire does nothing; a lit one burns.
	auto unlit = field_at(110, 110, Field_object::field_campfire, 0);
	unlit->hatch(avatar.get(), false);
	EXPECT_EQ(avatar->property_value(3), 30);
	auto lit = field_at(112, 112, Field_object::field_campfire, 1);
	lit->hatch(avatar.get(), false);
	EXPECT_LT(avatar->property_value(3), 30);
}

TEST_F(Fields, SleepAndPoisonGoOnceTheyTakeHold) {
	for (const auto& [type, flag] : {std::pair{Field_object::field_sleep, 1}, std::pair{Field_object::field_poison, 8}}) {
		auto field = field_at(100, 100, type);
		int tries = 0;
		// A field that takes hold leaves its chunk, which ends the loop; the local pointer keeps
		// it alive for the check. The cap of 64 ends the loop if it never takes hold.
		while (field->get_chunk() != nullptr && tries < 64) {
			EXPECT_FALSE(avatar->get_flag(flag));
			field->hatch(avatar.get(), false);
			++tries;
		}
		EXPECT_TRUE(avatar->get_flag(flag)) << type;
		EXPECT_EQ(field->get_chunk(), nullptr) << type;
		// With the flag already set it never takes hold again.
		auto second = field_at(100, 100, type);
		for (int i = 0; i < 20; ++i) {
			second->hatch(avatar.get(), false);
		}
		EXPECT_NE(second->get_chunk(), nullptr) << type;
		second->remove_self();
		avatar->clear_flag(flag);
	}
}

TEST_F(Fields, CaltropsSpareTheClever) {
	auto caltrops = field_at(100, 100, Field_object::field_caltrops);
	struct Case {
		int intelligence;
		int low, high; // hurt how many of 400 steps
	} cases[] = {{39, 0, 0}, {0, 360, 400}, {20, 120, 280}};
	// Steps are counted, not points: at intelligence 20, between 120 and 280 of 400 steps, or 30
	// to 70 per cent, must cost something, while at 39 none may.
	for (const Case& c : cases) {
		avatar->set_property_value(2, c.intelligence);
		int hurt = 0;
		for (int i = 0; i < 400; ++i) {
			avatar->set_property_value(3, 30);
			caltrops->hatch(avatar.get(), false);
			const int lost = 30 - avatar->property_value(3);
			EXPECT_GE(lost, 0);
			EXPECT_LE(lost, 2);
			hurt += lost > 0 ? 1 : 0;
		}
		EXPECT_GE(hurt, c.low) << c.intelligence;
		EXPECT_LE(hurt, c.high) << c.intelligence;
	}
}

TEST_F(Fields, ThePeriodicCheckFindsWhoStandsInIt) {
	auto fire = field_at(100, 100, Field_object::field_fire);
	fire->activate(0);
	EXPECT_LT(avatar->property_value(3), 30);
	avatar->set_property_value(3, 30);
	avatar->move(103, 100, 0);
	fire->activate(0);
	EXPECT_EQ(avatar->property_value(3), 30) << "beside the field";
	// The dead do not burn.
	avatar->move(100, 100, 0);
	avatar->set_flag(Ireg_game_object::dead);
	fire->activate(0);
	EXPECT_EQ(avatar->property_value(3), 30);
	// A sleep field that removes itself in its check lives to the check's end.
	avatar->clear_flag(Ireg_game_object::dead);
	auto sleep = field_at(100, 100, Field_object::field_sleep);
	Game_object* raw = sleep.get();
	sleep.reset();
	// The chunk is the last owner, so raw dangles once the field has gone. The flag is tested
	// before each call because it is set when the field removes itself.
	for (int i = 0; i < 64 && !avatar->get_flag(Ireg_game_object::asleep); ++i) {
		raw->activate(0);
	}
	EXPECT_TRUE(avatar->get_flag(Ireg_game_object::asleep));
}

TEST(Mirrors, ReflectWhatStandsBeforeThem) {
	std::vector<test_support::World_shape> shapes = test_support::standard_world_shapes();
	test_support::World_shape glass;
	glass.shape = 80;
	glass.frames = 6;
	shapes.push_back(glass);
	World world(shapes);
	// In these rows a blocked Black Gate mirror goes from frame 0 to 1 and an unblocked one from 1
	// to 0, while frames 2 and 3 stay. Serpent Isle does the same with 3 and 4 and leaves 5 alone.
	struct Case {
		int game;
		int frame;
		bool blocked;
		int expect;
	} cases[] = {
	    {BLACK_GATE, 0, true, 1},   {BLACK_GATE, 1, false, 0},  {BLACK_GATE, 2, true, 2},
	    {BLACK_GATE, 3, true, 3},   {SERPENT_ISLE, 3, true, 4}, {SERPENT_ISLE, 5, true, 5},
	    {SERPENT_ISLE, 4, false, 3},
	};
	for (const Case& c : cases) {
		game_type = static_cast<Orvan_Game>(c.game);
		auto mirror = Game_object::create<Mirror_object>(80, c.frame, 0, 0, 0);
		mirror->move(200, 200, 0);
		EXPECT_TRUE(mirror->is_solid_area());
		EXPECT_EQ(mirror->get_area(), (Tile_rect{197, 199, 6, 6}));
		std::shared_ptr<Ireg_game_object> blocker;
		if (c.blocked) {
			blocker = world.place(ws::pillar, 200, 201); // in the block before the glass, too tall to climb
		}
		if (mirror->triggers_for(nullptr, 0, 0, 0, 0, 0)) {
			mirror->hatch(nullptr, false);
		}
		EXPECT_EQ(mirror->get_framenum(), c.expect) << c.game << " frame " << c.frame;
		// The rows share one spot, so a pillar left behind would stand before the mirror of the
		// next unblocked row.
		if (blocker) {
			blocker->remove_self();
		}
		mirror->remove_self();
	}
	game_type = BLACK_GATE;
}

TEST_F(Fields, TheFactoryRows) {
	Game_object_shared odd = make_movable_object(607, 0);
	auto* egglike = dynamic_cast<Egglike_game_object*>(odd.get());
	ASSERT_NE(egglike, nullptr);
	EXPECT_FALSE(egglike->is_shown());
	// The same object answers differently after the switch, so visibility is looked up when asked,
	// not fixed at creation.
	world.window().set_eggs_shown(true);
	EXPECT_TRUE(egglike->is_shown());
	EXPECT_NE(make_movable_object(ws::barge, 0)->to_barge(), nullptr);
}
