/*
 * Hatches eggs of different kinds and checks what they leave behind: creatures and objects, moved
 * party members, weather, missiles, usecode calls and speech. The Kinds fixture gives the window
 * an Avatar, a recorder in place of the usecode machine and a clock moved by hand. Weather,
 * missiles and usecode that is not run at once work through the window's timer queue, so a test
 * hatches, advances the clock, activates the queue and only then looks. The window keeps a plain
 * pointer to the usecode machine, which has to be taken back before that machine is destroyed.
 */
#include "actors/actor.h"
#include "actors/main_actor.h"
#include "actors/monster_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "objs/chunks.h"
#include "objs/egg_kinds.h"
#include "support/usecode_recorder.h"
#include "support/egg_shapes.h"
#include "support/world_shapes.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"
#include "support/usecode_assembler.h"
#include "files/data_source.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ws = test_support::world_shape;
using test_support::egg_type_word;
using test_support::World;

namespace {

struct Kinds : testing::Test {
	// The manual clock comes first, so it is already in charge while world is built and still
	// there when world is destroyed.
	Ticks::Manual_clock clock{1000};
	World world;
	std::shared_ptr<Actor> avatar = world.place<Actor>(ws::person, 200, 200);
	test_support::Usecode_recorder usecode;

	Kinds() {
		world.window().set_main_actor(avatar.get());
		world.window().set_usecode(&usecode);
		avatar->set_flag(Ireg_game_object::in_party);
		Random::seed(11);
	}
	// usecode is declared after world and so is destroyed before it; the window has to let go of
	// it here.
	~Kinds() override { world.window().set_usecode(nullptr); }

	template <class T, class... Args>
	std::shared_ptr<T> egg_at(int x, int y, unsigned itype, int prob, Args... data) {
		auto egg = Game_object::create<T>(ws::egg, 0, 0, 0, 0, itype, prob, data...);
		egg->move(x, y, 0);
		return egg;
	}

	// One jump and one activation: work that puts itself back on the queue needs further calls to
	// run again, which is why run_for below goes in short steps.
	void run_queue(uint64_t ms) {
		clock.advance(ms);
		world.window().get_tqueue()->activate(clock.now());
	}

	std::vector<const Projectile_effect*> projectiles() {
		std::vector<const Projectile_effect*> found;
		for (const auto& effect : world.window().get_effects()->get_effects()) {
			// The pointers are borrowed from the effect list and end with their effects, so fetch
			// them again after the queue has run.
			if (const auto* shot = dynamic_cast<const Projectile_effect*>(effect.get())) {
				found.push_back(shot);
			}
		}
		return found;
	}

	int actors_around(int x, int y) {
		Actor_vector vec;
		Game_object::search_nearby_actors_at(vec, Tile_pos(x, y, 0), ws::monster, 8);
		return static_cast<int>(vec.size());
	}
};

} // namespace

TEST_F(Kinds, MonsterEggsMakeUpToTheirCount) {
	struct Case {
		int count;
		int low, high;
	} cases[] = {{0, 0, 0}, {1, 1, 1}, {4, 1, 4}};
	int x = 300;
	for (const Case& c : cases) {
		// data1: schedule 3, alignment 2, count; data2: shape, frame 1.
		const int d1 = (3 << 8) | (c.count << 2) | 2;
		const int d2 = ws::monster | (1 << 10);
		auto egg = egg_at<Monster_egg>(x, 300, egg_type_word(1, 4, 0), 100, d1, d2, 0);
		EXPECT_EQ(egg->get_monster_shape(), ws::monster);
		EXPECT_EQ(egg->get_monster_frame(), 1);
		egg->hatch(avatar.get(), false);
		const int made = actors_around(x, 300);
		// A count is an upper limit with at least one creature made, except that 0 makes none.
		EXPECT_GE(made, c.low) << c.count;
		EXPECT_LE(made, c.high) << c.count;
		x += 100;
	}
	std::vector<Actor*> watched;
	world.window().collect_nearby_npcs(watched);
	ASSERT_FALSE(watched.empty());
	auto* monster = dynamic_cast<Monster_actor*>(watched.front());
	ASSERT_NE(monster, nullptr);
	EXPECT_TRUE(monster->get_flag(Ireg_game_object::is_temporary));
	EXPECT_EQ(monster->get_framenum(), 1);
	EXPECT_EQ(monster->get_schedule_type(), 3);
	EXPECT_EQ(monster->get_alignment(), 2);
}

TEST_F(Kinds, ArmageddonStopsCreaturesAndOtherShapesMakeOneObject) {
	// The flag stays set for the rest of the test, so the stone made further down shows that plain
	// objects are not held back.
	world.window().set_armageddon(true);
	auto none = egg_at<Monster_egg>(300, 300, egg_type_word(1, 4, 0), 100, 1 << 2, ws::monster, 0);
	none->hatch(avatar.get(), true);
	EXPECT_EQ(actors_around(300, 300), 0);

	// A shape in data3 takes its frame from data2's low byte.
	auto thing = egg_at<Monster_egg>(400, 400, egg_type_word(1, 4, 0), 100, 1 << 2, 2, ws::stone);
	thing->hatch(avatar.get(), true);
	Game_object_vector found;
	Game_object::search_nearby_at(found, Tile_pos(400, 400, 0), ws::stone, 1, 0);
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0]->get_tile_pos(), Tile_pos(400, 400, 0));
	EXPECT_EQ(found[0]->get_framenum(), 2);
	EXPECT_TRUE(found[0]->get_flag(Ireg_game_object::okay_to_take));
	EXPECT_TRUE(found[0]->get_flag(Ireg_game_object::is_temporary));
}

TEST_F(Kinds, TeleportDestinations) {
	struct Case {
		const char* what;
		// In row one 0x0D05 splits into superchunk 13 and map 5. 13 is column 1, row 1 of a
		// 12-wide grid of 256-tile superchunks, and 0x4020 adds x 0x20 and y 0x40: 256 + 32 = 288
		// and 256 + 64 = 320. The third word is the lift.
		int type, d1, d2, d3;
		int map;
		// 0x90 is 144, one past the last superchunk 143, and the whole destination becomes -1.
		Tile_pos dest;
	} cases[] = {
	    {"map 5, superchunk 13", 11, 0x0D05, 0x4020, 3, 5, {288, 320, 3}},
	    {"this map, superchunk 0", 7, 0x00ff, 0x0201, 0, -1, {1, 2, 0}},
	    {"a superchunk beyond the world", 11, 0x9001, 0x1010, 0, 1, {-1, -1, -1}},
	};
	for (const Case& c : cases) {
		Teleport_egg egg(ws::egg, 0, 0, 0, 0, egg_type_word(c.type, 2, 0), 100, c.d1, c.d2, c.d3);
		EXPECT_EQ(egg.get_destination_map(), c.map) << c.what;
		EXPECT_EQ(egg.get_destination(), c.dest) << c.what;
	}
}

TEST_F(Kinds, TeleportsMoveThePartyOnly) {
	// Quality 255: the coded place (600, 700, 0).
	const int d1 = ((2 + 2 * 12) << 8) | 0xff;
	const int d2 = (700 - 512) << 8 | (600 - 512);
	auto egg = egg_at<Teleport_egg>(250, 250, egg_type_word(7, 2, 0), 100, d1, d2, 0);
	auto stranger = world.place<Actor>(ws::person, 251, 250);
	testing::internal::CaptureStdout();
	egg->hatch(stranger.get(), true);
	EXPECT_EQ(stranger->get_tile_pos(), Tile_pos(251, 250, 0));
	world.window().set_companion_override(true);
	egg->hatch(avatar.get(), true);
	EXPECT_EQ(avatar->get_tile_pos(), Tile_pos(200, 200, 0));
	world.window().set_companion_override(false);
	egg->hatch(avatar.get(), true);
	EXPECT_EQ(avatar->get_tile_pos(), Tile_pos(600, 700, 0));
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Should teleport to map -1, (600, 700)\n"), std::string::npos) << out;
}

TEST(EggKinds, TeleportsToAPathEggOfTheirQuality) {
	World paths(test_support::shapes_with_egg_275());
	testing::internal::CaptureStdout();
	auto traveller = paths.place<Actor>(ws::person, 500, 500);
	paths.window().set_main_actor(traveller.get());
	traveller->set_flag(Ireg_game_object::in_party);
	// Qualities 4 and 9 show that the search goes by quality and not by nearness: the path egg at
	// 520 is closer, but the one at 540 is the goal.
	for (const auto& [x, quality] : {std::pair{520, 4}, std::pair{540, 9}}) {
		auto path = Game_object::create<Path_egg>(275, 6, 0, 0, 0, egg_type_word(7, 2, 0), 100, quality);
		path->move(x, 500, 0);
		EXPECT_EQ(path->get_quality(), quality);
	}
	// The low byte of the first data word is 9 and not 255, so it names the quality of the path
	// egg to look for.
	auto egg = Game_object::create<Teleport_egg>(275, 0, 0, 0, 0, egg_type_word(7, 2, 0), 100, 9, 0, 0);
	egg->move(500, 510, 0);
	egg->hatch(traveller.get(), true);
	EXPECT_EQ(traveller->get_tile_pos(), Tile_pos(540, 500, 0));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Should teleport to map -1, (540, 500)\n");
}

TEST_F(Kinds, WeatherSequences) {
	Effect_list& effects = *world.window().get_effects();
	const auto weather_count = [&effects] {
		return std::count_if(effects.get_effects().begin(), effects.get_effects().end(),
		                     [](const auto& e) { return e->is_weather(); });
	};
	// The steps share one effect list, so their order matters. The storm gives 4, the fog adds 2
	// for 6, the sparkles clear those and leave their own 2, and a second clouds egg raises 1 to
	// 2.
	struct Step {
		int weather;
		int current;
		long count;
	} steps[] = {
	    // Holders count with the parts they start beside them: a storm's
	    // clouds, rain and lightning, the fog's and the sparkles' particles,
	    // the snow's clouds and flakes.
	    {2, 2, 4}, // storm
	    {4, 4, 6}, // fog over the storm
	    {3, 3, 2}, // sparkles clear everything
	    {3, 3, 2}, // even sparkles
	    {5, 5, 1}, // clouds
	    {5, 5, 2}, // the same weather stays and adds
	    {1, 1, 3}, // snow
	    {0, 0, 0}, // clear
	    {9, 0, 0}, // unknown numbers only clear
	};
	testing::internal::CaptureStdout();
	for (const Step& s : steps) {
		auto egg = egg_at<Weather_egg>(300, 300, egg_type_word(8, 4, 0), 100, (3 << 8) | s.weather);
		egg->hatch(avatar.get(), true);
		EXPECT_EQ(effects.current_weather(), s.current) << s.weather;
		EXPECT_EQ(weather_count(), s.count) << s.weather;
	}
	// Duration 3 minutes: 3 x 25 ticks of the standard delay.
	auto snow = egg_at<Weather_egg>(300, 300, egg_type_word(8, 4, 0), 100, (3 << 8) | 1);
	snow->hatch(avatar.get(), true);
	const std::string said = testing::internal::GetCapturedStdout();
	EXPECT_NE(said.find("Current weather is 2; setting 4\n"), std::string::npos) << said;
	// The last step cleared the weather, so the effect at the front is the snow just started.
	const auto& storm = static_cast<const Weather_effect&>(*effects.get_effects().front());
	EXPECT_EQ(storm.get_stop_time(), clock.now() + 3u * 25u * static_cast<uint64_t>(world.window().get_std_delay()));
	EXPECT_EQ(storm.get_egg_pos(), Tile_pos(300, 300, 0));
	run_queue(1); // its first tick waits for the end
	run_queue(3u * 25u * static_cast<uint64_t>(world.window().get_std_delay()));
	EXPECT_EQ(effects.current_weather(), 0) << "ended";
}

TEST_F(Kinds, MissilesFlyOnceOrWhileThePartyIsNear) {
	world.window().set_scroll(190, 190);
	// Direction 2 (east), delay 3 ticks.
	auto volley = egg_at<Missile_egg>(210, 200, egg_type_word(6, 3, 0), 100, ws::stone, (3 << 8) | 2);
	volley->hatch(avatar.get(), true);
	run_queue(1);
	auto shots = projectiles();
	ASSERT_EQ(shots.size(), 1u);
	EXPECT_EQ(shots[0]->get_to(), Tile_pos(230, 200, 0)) << "range 20 without a weapon record";
	EXPECT_EQ(shots[0]->get_projectile(), 856);
	EXPECT_EQ(shots[0]->get_weapon(), ws::stone);
	// Missiles fly on the queue and land; a shot near the egg is a new one.
	const auto run_for = [this](uint64_t ms) {
		for (uint64_t t = 0; t < ms; t += 50) {
			run_queue(50);
		}
	};
	const auto new_shot_near = [this](int x) {
		const auto shots = projectiles();
		return shots.size() == 1 && std::abs(shots[0]->get_pos().x - x) <= 5;
	};
	run_for(10000);
	EXPECT_TRUE(projectiles().empty()) << "once per hatch: it landed and none followed";

	// Off the line of fire: a missile stops at the first actor it meets.
	avatar->move(200, 202, 0);
	// Criteria 1 in place of 3 makes the launcher go on firing while the Avatar is near. Direction
	// 6 sends the missiles west along row 200, and the Avatar stands on row 202.
	auto guard = egg_at<Missile_egg>(205, 200, egg_type_word(6, 1, 0), 100, ws::stone, (3 << 8) | 6);
	guard->hatch(avatar.get(), true);
	ASSERT_NE(guard->get_launcher(), nullptr);
	EXPECT_EQ(guard->get_launcher()->get_delay(), 3 * world.window().get_std_delay());
	run_queue(1);
	EXPECT_TRUE(new_shot_near(205));
	run_for(static_cast<uint64_t>(guard->get_launcher()->get_delay()));
	EXPECT_TRUE(new_shot_near(205)) << "again while the Avatar is in range";
	avatar->move(260, 200, 0);
	run_for(10000);
	EXPECT_TRUE(projectiles().empty()) << "out of range: the chain stops";
	// Out of range the launcher is kept but leaves the queue, so something has to start it again
	// later, here paint.
	EXPECT_FALSE(guard->get_launcher()->in_queue());
	// Taking the egg out drops its launcher from the queue.
	avatar->move(200, 200, 0);
	guard->paint();
	EXPECT_TRUE(guard->get_launcher()->in_queue());
	// The launcher goes with the egg and must be off the queue by then; the 10000 ms that follow
	// would otherwise run it.
	guard->remove_self();
	EXPECT_EQ(guard->get_launcher(), nullptr);
	run_for(10000);
	EXPECT_TRUE(projectiles().empty());
}

TEST_F(Kinds, MissilesAimedAtThePartyNeedAClearLine) {
	world.window().set_scroll(190, 190);
	// Data2 is 9, beyond the eight directions 0 to 7, and the missile takes a party member as its
	// target instead.
	auto aimed = egg_at<Missile_egg>(210, 200, egg_type_word(6, 3, 0), 100, ws::stone, 9);
	aimed->hatch(avatar.get(), true);
	run_queue(1);
	ASSERT_EQ(projectiles().size(), 1u);
	EXPECT_EQ(projectiles()[0]->get_target(), avatar.get());
	// A wall in between.
	world.place(ws::pillar, 205, 200);
	// The first missile is still in flight, so a count that stays at 1 means the second hatch
	// fired nothing.
	aimed->hatch(avatar.get(), true);
	run_queue(1);
	EXPECT_EQ(projectiles().size(), 1u);
}

TEST_F(Kinds, UsecodeEggsRunTheirFunction) {
	auto now = egg_at<Usecode_egg>(300, 300, egg_type_word(5, 4, 0), 100, 0x12, 0x400);
	EXPECT_EQ(now->get_quality(), 0x12);
	now->hatch(avatar.get(), true);
	ASSERT_EQ(usecode.calls.size(), 1u);
	EXPECT_EQ(usecode.calls[0].function, 0x400);
	EXPECT_EQ(usecode.calls[0].item, now.get());
	EXPECT_EQ(usecode.calls[0].event, 3);

	// Queued after the standard delay; a once egg then goes.
	usecode.names["Egg_func"] = 0x777;
	auto later = Game_object::create<Usecode_egg>(ws::egg, 0, 0, 0, 0, egg_type_word(5, 4, 0, 0x100), 100, 0, 0x400,
	                                              "Egg_func");
	later->move(310, 300, 0);
	// Until it has run, an egg with a name reports id 0, although 0x400 was passed; the name
	// decides which function is called.
	EXPECT_EQ(later->get_usecode_id(), 0);
	later->hatch(avatar.get(), false);
	EXPECT_EQ(usecode.calls.size(), 1u);
	EXPECT_NE(Usecode_script::find_for_object(later.get()), nullptr);
	EXPECT_NE(later->get_chunk(), nullptr) << "the script removes it";
	// The first wait ends in the call and the second in the removal, so the egg is still there as
	// the item of its own function.
	run_queue(static_cast<uint64_t>(world.window().get_std_delay()));
	ASSERT_EQ(usecode.calls.size(), 2u);
	EXPECT_EQ(usecode.calls[1].function, 0x777);
	// The removal is the script's next step, one wait after the call.
	EXPECT_NE(later->get_chunk(), nullptr);
	run_queue(static_cast<uint64_t>(world.window().get_std_delay()));
	EXPECT_EQ(later->get_chunk(), nullptr);

	// A name the usecode lacks leaves the function 0.
	auto missing = egg_at<Usecode_egg>(320, 300, egg_type_word(5, 4, 0), 100, 0, 0);
	missing->set_usecode_name("Nowhere");
	missing->hatch(avatar.get(), true);
	ASSERT_EQ(usecode.calls.size(), 3u);
	EXPECT_EQ(usecode.calls[2].function, 0);
	EXPECT_EQ(missing->get_usecode_id(), 0);
}

TEST_F(Kinds, AnEggTheAvatarWalksOntoRunsItsUsecode) {
	Usecode_internal machine{Usecode_internal::Empty_table{}};
	// The function stores its event number in a static and sets flag 9, two marks that can be read
	// back after it has returned.
	const test_support::Bytes program = test_support::assemble_usecode(R"(
function 0x400
  args 1
  code
    push eventid
    pop static 0
    pushi 1
    popf 9
    ret
end
)");
	IBufferDataView in(program.data(), program.size());
	machine.read_usecode_stream(in, false, "egg usecode");
	world.window().set_usecode(&machine);
	auto walker = Game_object::create<Main_actor>("Avatar", ws::person, 0);
	walker->set_type_flag(5);
	walker->move(299, 300, 0);
	world.window().set_main_actor(walker.get());
	auto egg = egg_at<Usecode_egg>(300, 300, egg_type_word(5, 4, 0), 100, 0, 0x400);
	EXPECT_TRUE(walker->step(Tile_pos(300, 300, 0), -1));
	run_queue(static_cast<uint64_t>(world.window().get_std_delay()));
	EXPECT_TRUE(machine.global_flag(9));
	const Usecode_function* fun = machine.find_function(0x400);
	ASSERT_EQ(fun->statics.size(), 1U);
	EXPECT_EQ(fun->statics[0].to_int(), 3);
	// walker and machine are locals and end with this test body, so the window must go back to the
	// fixture's objects first.
	world.window().set_main_actor(avatar.get());
	world.window().set_usecode(&usecode);
}

TEST_F(Kinds, VoiceEggsSpeak) {
	// Only the low byte counts as the speech number: 0x1234 speaks 0x34.
	auto egg = egg_at<Voice_egg>(300, 300, egg_type_word(4, 4, 0), 100, 0x1234);
	egg->hatch(avatar.get(), true);
	EXPECT_EQ(usecode.speech, std::vector<int>{0x34});
}

TEST(EggKinds, ButtonsPressRemoteEggsThatPressBack) {
	std::vector<test_support::World_shape> shapes = test_support::standard_world_shapes();
	for (int shape : {275, 200}) {
		test_support::World_shape egg;
		egg.shape = shape;
		egg.shape_class = 7;
		egg.frames = 8;
		shapes.push_back(egg);
	}
	Ticks::Manual_clock clock{1000};
	World world(shapes);
	test_support::Usecode_recorder usecode;
	world.window().set_usecode(&usecode);
	const auto egg_at = [](auto made, int x, int y) {
		made->move(x, y, 0);
		return made;
	};
	// Two buttons, each remote for the other, and remote usecode eggs of
	// both egg shapes.
	auto first = egg_at(Game_object::create<Button_egg>(275, 0, 0, 0, 0, egg_type_word(10, 7, 0, 0x8000), 100, 5), 300, 300);
	// first and second reach each other, so a press has to stop instead of bouncing between them.
	auto second = egg_at(Game_object::create<Button_egg>(200, 0, 0, 0, 0, egg_type_word(10, 7, 0, 0x8000), 100, 5),
	                     302, 300);
	auto target = egg_at(Game_object::create<Usecode_egg>(275, 0, 0, 0, 0, egg_type_word(5, 7, 0), 100, 0, 0x99), 304, 300);
	// The reach is 5 tiles: the target at 304 is 4 from the first button, while this egg at 320 is
	// 18 from the nearer one.
	auto far = egg_at(Game_object::create<Usecode_egg>(275, 0, 0, 0, 0, egg_type_word(5, 7, 0), 100, 0, 0x98), 320, 300);
	auto not_remote = egg_at(
	    Game_object::create<Usecode_egg>(275, 0, 0, 0, 0, egg_type_word(5, 4, 0), 100, 0, 0x97), 301, 301);
	auto other_shape = egg_at(
	    Game_object::create<Usecode_egg>(ws::egg, 0, 0, 0, 0, egg_type_word(5, 7, 0), 100, 0, 0x96), 301, 299);
	first->hatch(nullptr, true);
	EXPECT_TRUE(second->is_hatched());
	EXPECT_TRUE(target->is_hatched());
	EXPECT_FALSE(far->is_hatched());
	EXPECT_FALSE(not_remote->is_hatched());
	EXPECT_FALSE(other_shape->is_hatched());
	// The target's function runs from the queue, so the clock must pass the standard delay first.
	clock.advance(static_cast<uint64_t>(world.window().get_std_delay()));
	world.window().get_tqueue()->activate(clock.now());
	// The target egg ran once, though both buttons reach it.
	ASSERT_EQ(usecode.calls.size(), 1u);
	EXPECT_EQ(usecode.calls[0].function, 0x99);
	world.window().set_usecode(nullptr);
}

TEST_F(Kinds, JukeboxesMarkThemselvesWhilePlaying) {
	auto music = egg_at<Jukebox_egg>(300, 300, egg_type_word(2, 4, 0), 100, 0x105);
	EXPECT_EQ(music->get_track(), 5);
	EXPECT_TRUE(music->is_continuous());
	EXPECT_TRUE(music->has_running_effect());
	music->hatch(avatar.get(), true);
	// The jukebox shows by its palette transform that it is playing, and stopping puts the value
	// back to 0.
	EXPECT_EQ(music->get_palette_transform(), 147);
	EXPECT_TRUE(music->stop_effect(avatar.get(), false));
	EXPECT_EQ(music->get_palette_transform(), 0);
	auto sound = egg_at<Soundsfx_egg>(300, 300, egg_type_word(3, 4, 0, 0x100), 100, 7);
	sound->hatch(avatar.get(), true);
	EXPECT_FALSE(sound->stop_effect(avatar.get(), false));
	// stop_effect returned false, yet ending the effect must still remove the once egg.
	sound->end_effect(avatar.get(), false);
	EXPECT_EQ(sound->get_chunk(), nullptr) << "a once sound egg goes when its effect ends";
}
