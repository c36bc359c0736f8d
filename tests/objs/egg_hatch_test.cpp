/*
 * Checks when an egg fires, what hatching does to it and how a running effect ends. triggers_for
 * and left_area_of get the mover's old and new tiles as arguments and only answer, so nobody has
 * to walk; hatch, end_effect and reset are what change the egg. The Walk fixture supplies four
 * movers and eggs that count their actions instead of doing anything. Map-edit mode is a global
 * that outlives a test and must be put back.
 */
#include "actors/actor.h"
#include "files/random.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/egg_kinds.h"
#include "objs/egg_object.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::egg_type_word;
using test_support::World;

namespace {

// An egg whose action only counts.
class Counting_egg : public Egg_object {
public:
	using Egg_object::Egg_object;
	// hatch reaches this only after a won roll or with must set, so the count tells actions from
	// mere hatching.
	void do_kind_action(Game_object*, bool) override { ++actions; }
	int actions = 0;
};

// An egg with an effect that runs until the Avatar leaves.
class Running_egg : public Counting_egg {
public:
	using Counting_egg::Counting_egg;
	// A running effect keeps a hatched once egg on the map and stops a second hatch from acting.
	bool has_running_effect() const override { return true; }
	bool stop_effect(Game_object*, bool) override {
		++stops;
		return true;
	}
	int stops = 0;
};

// world is declared first because the movers below are placed in it as they are initialised.
struct Walk : testing::Test {
	World world;
	std::shared_ptr<Actor> avatar = world.place<Actor>(ws::person, 200, 200);
	std::shared_ptr<Actor> member = world.place<Actor>(ws::person, 210, 210);
	std::shared_ptr<Actor> stranger = world.place<Actor>(ws::person, 220, 220);
	std::shared_ptr<Ireg_game_object> item = world.place(ws::stone, 230, 230);

	Walk() {
		world.window().set_main_actor(avatar.get());
		avatar->set_flag(Ireg_game_object::in_party);
		member->set_flag(Ireg_game_object::in_party);
		Random::seed(7);
	}
	~Walk() override { cheat.map_edit_mode = false; }

	template <class T = Counting_egg>
	std::shared_ptr<T> egg_at(int x, int y, int type, int criteria, int distance, unsigned flags = 0, int prob = 100) {
		// The egg is created off the map and placed by move. The default probability of 100 leaves
		// the roll out of tests that are not about it.
		auto egg = Game_object::create<T>(ws::egg, 0, 0, 0, 0, egg_type_word(type, criteria, distance, flags), prob, 0, 0);
		egg->move(x, y, 0);
		return egg;
	}
};

} // namespace

TEST_F(Walk, EachCriterionFiresForItsMovers) {
	struct Case {
		const char* what;
		// A distance of 2 around tile 100 covers 98 to 102, so 103 to 102 enters and 102 to 101 is
		// inside already. For leaving, the ring is tile 103: 102 to 103 fires, 103 to 104 does
		// not.
		int type, criteria, distance;
		int mover; // 0 Avatar, 1 party member, 2 stranger, 3 item
		// For a wide area the old tile matters only once the egg has hatched: 91 to 90 fires a
		// fresh egg though both tiles are inside.
		int x, y, lift, old_x, old_y;
		bool fires;
	};
	// Eggs stand at (100, 100, 0).
	const Case cases[] = {
	    {"wide area: the Avatar steps in", 5, 0, 0, 0, 90, 90, 0, 60, 60, true},
	    {"wide area: a party member does not count", 5, 0, 0, 1, 90, 90, 0, 60, 60, false},
	    {"wide area: unhatched, inside already", 5, 0, 0, 0, 90, 90, 0, 91, 91, true},
	    {"party enters: a member steps in", 5, 1, 2, 1, 102, 100, 0, 103, 100, true},
	    {"party enters: a stranger", 5, 1, 2, 2, 102, 100, 0, 103, 100, false},
	    {"party enters: inside already", 5, 1, 2, 1, 101, 100, 0, 102, 100, false},
	    {"party enters: two lifts up", 5, 1, 2, 1, 102, 100, 2, 103, 100, false},
	    {"party enters: missile reaches four lifts", 6, 1, 2, 1, 102, 100, 4, 103, 100, true},
	    {"party enters: music at any lift", 2, 1, 2, 1, 101, 100, 9, 102, 100, true},
	    {"party enters: a teleport at its lift only", 7, 1, 2, 1, 101, 100, 0, 101, 101, true},
	    {"party enters: a teleport a lift up", 7, 1, 2, 1, 101, 100, 1, 103, 100, false},
	    {"avatar enters: a member", 5, 2, 2, 1, 102, 100, 0, 103, 100, false},
	    {"avatar enters: the Avatar", 5, 2, 2, 0, 102, 100, 0, 103, 100, true},
	    {"avatar leaves: onto the ring", 5, 3, 2, 0, 103, 100, 0, 102, 100, true},
	    {"avatar leaves: further out", 5, 3, 2, 0, 104, 100, 0, 103, 100, false},
	    {"avatar leaves: inside", 5, 3, 2, 0, 102, 100, 0, 101, 100, false},
	    {"on the pad: the Avatar", 5, 4, 0, 0, 100, 100, 0, 99, 100, true},
	    {"on the pad: a lift up", 5, 4, 0, 0, 100, 100, 1, 99, 100, false},
	    {"party on the pad: a member", 5, 5, 0, 1, 100, 100, 0, 99, 100, true},
	    {"party on the pad: a stranger", 5, 5, 0, 2, 100, 100, 0, 99, 100, false},
	    {"item placed: a stone", 5, 6, 1, 3, 101, 101, 2, 0, 0, true},
	    {"item placed: four lifts up", 5, 6, 1, 3, 101, 101, 4, 0, 0, false},
	    {"item placed: an actor", 5, 6, 1, 0, 101, 101, 0, 0, 0, false},
	    {"remote: never by moving", 5, 7, 1, 0, 100, 100, 0, 90, 90, false},
	};
	Game_object* movers[] = {avatar.get(), member.get(), stranger.get(), item.get()};
	for (const Case& c : cases) {
		auto egg = egg_at(100, 100, c.type, c.criteria, c.distance);
		EXPECT_EQ(egg->triggers_for(movers[c.mover], c.x, c.y, c.lift, c.old_x, c.old_y), c.fires) << c.what;
		egg->remove_self();
	}
}

TEST_F(Walk, HatchedEggsWaitForAutoResetAndReentry) {
	auto plain = egg_at(100, 100, 5, 0, 0);
	plain->hatch(avatar.get(), false);
	EXPECT_TRUE(plain->is_hatched());
	EXPECT_FALSE(plain->triggers_for(avatar.get(), 90, 90, 0, 20, 20));

	// 0x8000 is auto-reset. It does not clear the hatched flag at once; it lets the egg fire again
	// when the Avatar comes in from outside, as from 20 to 90.
	auto again = egg_at(100, 100, 5, 0, 0, 0x8000);
	again->hatch(avatar.get(), false);
	EXPECT_TRUE(again->is_hatched());
	EXPECT_FALSE(again->triggers_for(avatar.get(), 90, 90, 0, 91, 91)) << "still inside";
	EXPECT_TRUE(again->triggers_for(avatar.get(), 90, 90, 0, 20, 20)) << "back from outside";
	// Map-edit mode silences every egg.
	cheat.map_edit_mode = true;
	EXPECT_FALSE(again->triggers_for(avatar.get(), 90, 90, 0, 20, 20));
}

TEST_F(Walk, NocturnalEggsWakeAtNine) {
	// 0x80 makes the egg nocturnal: awake from 21:00 to 4:59, asleep from 5:00. One egg serves all
	// five times, since triggers_for does not hatch it.
	auto egg = egg_at(100, 100, 5, 4, 0, 0x80);
	const struct {
		int hour, minute;
		bool fires;
	} times[] = {{20, 59, false}, {21, 0, true}, {4, 59, true}, {5, 0, false}, {12, 0, false}};
	for (const auto& t : times) {
		world.window().get_clock()->set_time(0, t.hour, t.minute, 0);
		EXPECT_EQ(egg->triggers_for(avatar.get(), 100, 100, 0, 99, 100), t.fires) << t.hour << ":" << t.minute;
	}
}

TEST_F(Walk, ProbabilityRollsAndOnceEggs) {
	// A lost roll still counts as hatched.
	auto never = egg_at(100, 100, 5, 4, 0, 0, 0);
	never->hatch(avatar.get(), false);
	EXPECT_EQ(never->actions, 0);
	EXPECT_TRUE(never->is_hatched());
	// must skips the roll.
	never->hatch(avatar.get(), true);
	EXPECT_EQ(never->actions, 1);

	// Half the eggs of a seeded run act.
	int acted = 0;
	for (int i = 0; i < 200; ++i) {
		auto egg = Game_object::create<Counting_egg>(ws::egg, 0, 0, 0, 0, egg_type_word(5, 4, 0), 50, 0, 0);
		egg->hatch(nullptr, false);
		acted += egg->actions;
		EXPECT_TRUE(egg->is_hatched());
	}
	// With a 50 in 100 chance, 200 eggs give about 100 actions; 70 and 130 lie over four standard
	// deviations of about 7 away.
	EXPECT_GT(acted, 70);
	EXPECT_LT(acted, 130);

	auto once = egg_at(100, 100, 5, 4, 0, 0x100);
	// Fetched before hatching, because the once egg leaves its chunk and get_chunk is null
	// afterwards.
	World_chunk* chunk = once->get_chunk();
	once->hatch(avatar.get(), false);
	EXPECT_EQ(once->actions, 1);
	EXPECT_EQ(once->get_chunk(), nullptr);
	// Removal must clear the cache too: tile 100 is column and row 4 of its chunk, 100 % 16.
	EXPECT_EQ(chunk->need_cache().get_egg_bits(100 % 16, 100 % 16), 0);

	// An egg with a running effect stays, and does not act twice.
	auto music = egg_at<Running_egg>(100, 100, 2, 4, 0, 0x100);
	music->hatch(avatar.get(), false);
	music->hatch(avatar.get(), false);
	EXPECT_EQ(music->actions, 1);
	EXPECT_NE(music->get_chunk(), nullptr);
	EXPECT_TRUE(music->is_hatched());
}

TEST_F(Walk, RunningEffectsEndWhenTheAvatarLeaves) {
	auto music = egg_at<Running_egg>(100, 100, 2, 1, 2, 0x8000); // becomes criteria 2
	EXPECT_FALSE(music->left_area_of(avatar.get(), 110, 100, 0, 102, 100)) << "not hatched";
	music->hatch(avatar.get(), true);
	EXPECT_FALSE(music->left_area_of(member.get(), 110, 100, 0, 102, 100)) << "not the Avatar";
	EXPECT_FALSE(music->left_area_of(avatar.get(), 101, 100, 0, 102, 100)) << "still inside";
	ASSERT_TRUE(music->left_area_of(avatar.get(), 103, 100, 0, 102, 100));
	music->end_effect(avatar.get(), false);
	EXPECT_EQ(music->stops, 1);
	EXPECT_FALSE(music->is_hatched()) << "auto-reset";

	auto pad = egg_at<Running_egg>(150, 150, 2, 4, 0);
	pad->hatch(avatar.get(), true);
	// A pad is one tile at one lift, so a step up counts as leaving with x and y unchanged.
	EXPECT_FALSE(pad->left_area_of(avatar.get(), 150, 150, 0, 149, 150));
	EXPECT_TRUE(pad->left_area_of(avatar.get(), 150, 150, 1, 150, 150)) << "a lift up";
	// A reset stops the effect and readies the egg.
	EXPECT_TRUE(pad->reset());
	EXPECT_EQ(pad->stops, 1);
	EXPECT_FALSE(pad->is_hatched());
}

TEST_F(Walk, PlacedItemsCloseGumpsUnlessTheyDoNotPause) {
	Gump_handler& gumps = *world.window().get_gump_handler();
	struct Persistent : Gump {
		using Gump::Gump;
		bool is_persistent() const override { return true; }
	};
	gumps.add_gump(std::make_unique<Gump>(nullptr, 1));
	gumps.add_gump(std::make_unique<Persistent>(nullptr, 2));
	auto egg = egg_at(100, 100, 5, 6, 0);
	gumps.set_gumps_dont_pause_game(true);
	// Tile 150 lies well outside the egg's area, so any closing comes from the test itself and not
	// from a hatch.
	EXPECT_FALSE(egg->triggers_for(item.get(), 150, 150, 0, 0, 0));
	EXPECT_EQ(gumps.get_open_gumps().size(), 2u);
	gumps.set_gumps_dont_pause_game(false);
	// Even a test that does not fire closes them.
	EXPECT_FALSE(egg->triggers_for(item.get(), 150, 150, 0, 0, 0));
	ASSERT_EQ(gumps.get_open_gumps().size(), 1u);
	EXPECT_EQ(gumps.get_open_gumps().front()->get_shapenum(), 2);
}

TEST_F(Walk, MovedObjectsHatchTheEggsNearThem) {
	auto egg = egg_at(100, 100, 5, 1, 1);
	// Here the search for eggs and the hatching run together: 102 is outside the area 99 to 101,
	// so coming to 100 enters it.
	activate_nearby_eggs(avatar.get(), 100, 100, 0, 102, 100);
	EXPECT_EQ(egg->actions, 1);
	activate_nearby_eggs(avatar.get(), 100, 100, 0, 102, 100);
	EXPECT_EQ(egg->actions, 1) << "hatched, not auto-reset";
}

TEST_F(Walk, CriteriaAndDistanceMoveTheArea) {
	auto egg = egg_at(100, 100, 5, 1, 1);
	EXPECT_EQ(egg->get_area(), (Tile_rect{99, 99, 3, 3}));
	// Extra bits are dropped: 11 keeps its low three bits, giving 3, and 66 its low five, giving
	// 2.
	egg->set_criteria_distance(3 + 8, 2 + 64);
	EXPECT_EQ(egg->get_criteria(), 3);
	EXPECT_EQ(egg->get_distance(), 2);
	// Criteria 3 watches one tile beyond the distance, so the area starts at 100 - 2 - 1 = 97 and
	// spans 2 * 3 + 1 = 7.
	EXPECT_EQ(egg->get_area(), (Tile_rect{97, 97, 7, 7}));
	EXPECT_EQ(egg->get_chunk()->need_cache().get_egg_bits(97 % 16, 100 % 16), 1);
}

TEST_F(Walk, UsingAnEggHatchesIt) {
	auto egg = egg_at(100, 100, 5, 7, 0);
	// Criteria 7 does not fire by moving, so the egg is hatched directly.
	egg->activate(1);
	EXPECT_EQ(egg->actions, 1);
	EXPECT_TRUE(egg->is_hatched());
}

TEST_F(Walk, EggsShowOnlyWhileShown) {
	auto egg = egg_at(100, 100, 5, 7, 0);
	EXPECT_FALSE(egg->is_shown());
	// The switch belongs to the window, and the same egg follows it.
	world.window().set_eggs_shown(true);
	EXPECT_TRUE(egg->is_shown());
}
