// Steps of NPCs and the Avatar on pictured worlds: the seam, refusals,
// poisonous ground, blocked bookkeeping, dormancy, eggs, stepping aside,
// the glide and the flying drop.
#include "actors/actor.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "game/glide_log.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/grid_world.h"
#include "support/temp_dir.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using test_support::Grid_world;
namespace ws = test_support::world_shape;

namespace {

// The glide trace goes to a file of the test's own, named before any test
// can open the trace.
std::string& trace_path() {
	// A function-local static is built on the first call, so the string exists by the time the
	// environment's set-up or a test asks for it, whatever the order of static initialisation.
	static std::string path;
	return path;
}

// Googletest runs SetUp once before the first test and TearDown after the last, so the tests of
// this program share one trace file. A test must therefore look at the last line or at a change in
// the number of lines, not at the whole file.
class Trace_environment : public testing::Environment {
public:
	void SetUp() override {
		// The process id keeps two runs of the test program at the same time from writing into one
		// file.
		trace_path() = testing::TempDir() + "lntf_step_glide_" + std::to_string(::getpid()) + ".log";
		::setenv("LNTF_GLIDE_LOG", trace_path().c_str(), 1);
	}
	void TearDown() override { std::remove(trace_path().c_str()); }
};
// The call has to happen during static initialisation, before the tests are run; the variable is
// there to hold its result. Googletest takes ownership of the environment and deletes it, so it
// must not be deleted here.
const auto* const trace_env = testing::AddGlobalTestEnvironment(new Trace_environment);

// Reads the file from its start on each call. If it cannot be opened the first getline fails and
// the list is empty, which the trace test asserts against before it looks at the last line.
std::vector<std::string> trace_lines() {
	std::ifstream in(trace_path());
	std::vector<std::string> lines;
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	return lines;
}

// A world with the view on the picture, so that walkers stay awake.
struct Step_world {
	// The picture's top left corner goes to (x, y) and the view starts five tiles up and to the
	// left of it. Both scroll values are wrapped, so a corner near tile 0 still gives a tile of
	// the world.
	explicit Step_world(const std::vector<std::string>& picture, int x = 100, int y = 100) : x0(x), y0(y) {
		grid.lay(picture, x, y);
		grid.window().set_scroll(wrap_tile(x - 5), wrap_tile(y - 5));
	}
	// Turns picture coordinates into world tiles. With x0 at 3070, at(1, 0) is tile 3071 and at(2,
	// 0) is tile 0, so tests may name tiles across the seam without wrapping them.
	Tile_pos at(int dx, int dy, int z = 0) const { return Tile_pos(wrap_tile(x0 + dx), wrap_tile(y0 + dy), z); }

	Grid_world grid;
	// Time stands still unless a test advances it, so glide lengths and intervals can be compared
	// exactly. The start value also shows up as the first number of the expected trace line.
	Ticks::Manual_clock clock{10000};
	int x0;
	int y0;
};

// An egg that notes when it hatches and when its effect ends.
class Noting_egg : public Egg_object {
public:
	// Both area questions below are answered with true, so the log shows what the step itself
	// asked and called, not the geometry or chance of a real egg.
	Noting_egg(int shape, unsigned itype) : Egg_object(shape, 0, 0, 0, 0, itype, 100, 0, 0) {}
	bool triggers_for(Game_object*, int, int, int, int, int) override { return true; }
	bool left_area_of(Game_object*, int, int, int, int, int) override { return true; }
	void hatch(Game_object*, bool) override { log.push_back("hatch"); }
	void end_effect(Game_object*, bool) override { log.push_back("end"); }
	std::vector<std::string> log;
};

TEST(ActorStep, CrossesTheSeamBothWaysGlidingOneTile) {
	for (const int dir : {1, -1}) {
		// The four columns are tiles 3070, 3071, 0 and 1. Going east the NPC steps from 3071 to 0,
		// going west from 0 to 3071.
		Step_world w({"....", "...."}, 3070, 50);
		const Tile_pos start = dir > 0 ? w.at(1, 0) : w.at(2, 0); // 3071 or 0
		auto npc = w.grid.add_npc(start);
		const Tile_pos dest(wrap_tile(start.x + dir), start.y, 0);
		ASSERT_TRUE(npc->step(dest, 48)) << dir;
		EXPECT_EQ(npc->get_tile_pos(), dest);
		// A chunk is 16 tiles wide: tile 0 lies in chunk 0 and tile 3071 in chunk 3071 / 16 = 191,
		// so the NPC must have changed chunks at the seam.
		EXPECT_EQ(npc->get_chunk()->get_cx(), dir > 0 ? 0 : 191);
		EXPECT_EQ(npc->get_framenum(), 48);
		// The offset points back one tile, 8 pixels, not round the world.
		int dx = 0;
		int dy = 0;
		ASSERT_TRUE(npc->glide_offset(dx, dy));
		EXPECT_EQ(dx, -8 * dir);
		EXPECT_EQ(dy, 0);
		// The glide is over once exactly its own length has passed, and glide_offset says so by
		// returning false.
		w.clock.advance(static_cast<uint64_t>(npc->get_glide_ms()));
		EXPECT_FALSE(npc->glide_offset(dx, dy));
	}
}

TEST(ActorStep, RefusesParalysedNpcsAndOtherMapsButNotTheAvatar) {
	Step_world w({"....."});
	auto npc = w.grid.add_npc(w.at(0, 0));
	npc->set_flag(Actor::paralyzed);
	EXPECT_FALSE(npc->step(w.at(1, 0), -1));
	EXPECT_EQ(npc->get_tile_pos(), w.at(0, 0));

	auto avatar = Game_object::create<Main_actor>("Avatar", ws::person, 0);
	avatar->set_type_flag(5);
	avatar->move(w.at(3, 0).x, w.at(3, 0).y, 0);
	// The same flag that held the NPC back above does not hold the Avatar.
	avatar->set_flag(Actor::paralyzed);
	EXPECT_TRUE(avatar->step(w.at(4, 0), -1));
	EXPECT_EQ(avatar->get_tile_pos(), w.at(4, 0));

	auto elsewhere = Game_object::create<Npc_actor>(ws::person, 0);
	elsewhere->set_type_flag(5);
	// Map 1 must exist before the move below can put the NPC into one of its chunks.
	w.grid.window().get_or_create_map(1);
	elsewhere->move(w.at(0, 0).x, w.at(0, 0).y, 0, 1);
	// With a chunk and the same tile numbers as the first NPC, what sets this one apart is its
	// map, so the refusal cannot come from its being nowhere.
	ASSERT_NE(elsewhere->get_chunk(), nullptr);
	EXPECT_FALSE(elsewhere->step(w.at(1, 0), -1));
	EXPECT_EQ(elsewhere->get_tile_pos(), w.at(0, 0));
}

TEST(ActorStep, AControlledCompanionFarFromTheAvatarMayOnlyComeNearer) {
	Step_world w({"."}, 100, 100);
	Game_window& gwin = w.grid.window();
	auto avatar = w.grid.add_npc(Tile_pos(100, 100, 0));
	gwin.set_main_actor(avatar.get());
	// A second patch of ground around the companion, 70 tiles east of the main actor. The step to
	// 171 would make the distance 71 and is refused; the one to 169 makes it 69 and is allowed.
	w.grid.lay({"...", "..."}, 169, 100);
	auto companion = w.grid.add_npc(Tile_pos(170, 100, 0));
	companion->set_party_index(0);
	gwin.set_controlled_actor(companion.get());
	gwin.set_scroll(160, 95);
	EXPECT_FALSE(companion->step(Tile_pos(171, 100, 0), -1));
	EXPECT_TRUE(gwin.was_leash_refused());
	EXPECT_EQ(companion->get_tile_pos(), Tile_pos(170, 100, 0));
	// Cleared by hand so that the last check shows that an allowed step does not raise the flag
	// again.
	gwin.set_leash_refused(false);
	EXPECT_TRUE(companion->step(Tile_pos(169, 100, 0), -1));
	EXPECT_FALSE(gwin.was_leash_refused());
}

TEST(ActorStep, PoisonousGroundPoisonsAtLiftZeroUnlessTheGearProtects) {
	struct Case {
		const char* name;
		int lift;
		uint32_t gear_flags;
		bool poisoned;
	};
	const std::vector<Case> cases{
	    {"bare feet at lift 0", 0, 0, true},
	    {"on a block at lift 1", 1, 0, false},
	    {"poison-proof gear (bit 0)", 0, 1u << 0, false},
	    {"gear bit 10", 0, 1u << 10, false},
	    {"other gear bits", 0, 1u << 3, true},
	};
	for (const Case& c : cases) {
		Step_world w({c.lift > 0 ? ".^" : ".~"});
		Shape_info& ground = w.grid.world().library().get_or_create_info(test_support::grid_shape::slow_flat);
		// A precondition of the table: if the ground lacked this bit, the cases that expect no
		// poisoning would pass without testing anything.
		ASSERT_NE(ground.get_tfa(1) & 0x10, 0);
		if (c.lift > 0) {
			// The block stands on poisonous ground too.
			w.grid.lay({".~"}, w.x0, w.y0 + 1);
		}
		// For the block case the NPC starts in the second row, since its first step, to (0, 0), is
		// to bring it beside the block.
		auto npc = w.grid.add_npc(w.at(0, c.lift > 0 ? 1 : 0));
		if (c.gear_flags != 0) {
			constexpr int boots = 106;
			Frame_flags_info rec;
			rec.frame = 0xFFFF;
			rec.quality = 0xFFFF;
			rec.frame_flags = c.gear_flags;
			w.grid.world().library().get_or_create_info(boots).add_frflagsinf(rec);
			w.grid.world().library().get_or_create_info(boots).set_tfa(0, 0, 0);
			auto item = Game_object::create<Ireg_game_object>(boots, 0, 0, 0, 0);
			ASSERT_TRUE(npc->add_readied(item.get(), 9, true, true));
			// Proves that the readied item's bits reach the NPC's powers. Without it, the case of
			// other gear bits could end in poisoning merely because the gear was not read.
			ASSERT_EQ(npc->get_gear_powers() & c.gear_flags, c.gear_flags) << c.name;
		}
		const Tile_pos dest = c.lift > 0 ? w.at(1, 0) : w.at(1, 0);
		if (c.lift > 0) {
			// From beside the block, up onto it.
			ASSERT_TRUE(npc->step(w.at(0, 0), -1)) << c.name;
		}
		// The destination is given with lift 0 in both kinds of case. The step finds the standing
		// height itself, so on the block the NPC ends at lift 1.
		ASSERT_TRUE(npc->step(dest, -1)) << c.name;
		EXPECT_EQ(npc->get_lift(), c.lift) << c.name;
		EXPECT_EQ(npc->get_flag(Actor::poisoned), c.poisoned) << c.name;
	}
}

TEST(ActorStep, EveryBlockedStepStopsTheWalkAndTellsTheSchedule) {
	Step_world w({".#"});
	auto npc = w.grid.add_npc(w.at(0, 0));
	// The NPC takes ownership through the unique_ptr below; this plain pointer is kept to read the
	// recording and is valid only while the NPC keeps the schedule.
	auto* schedule = new test_support::Recording_schedule(npc.get());
	npc->set_schedule(std::unique_ptr<Schedule>(schedule));
	// Two rounds against the same wall: the second refusal must stop the new walk and tell the
	// schedule again, even though the tile is the same as before.
	for (int attempt = 0; attempt < 2; attempt++) {
		auto* walk = new test_support::Counting_action({100, 100});
		npc->assign_action(walk);
		// Set to a value other than 0, so that the 0 found after the refusal shows that the walk's
		// timing was ended.
		npc->set_frame_time(150);
		EXPECT_FALSE(npc->step(w.at(1, 0), -1));
		EXPECT_EQ(npc->get_tile_pos(), w.at(0, 0));
		EXPECT_EQ(schedule->get_blocked(), w.at(1, 0));
		EXPECT_EQ(walk->stops, 1);
		EXPECT_EQ(npc->get_frame_time(), 0);
		// Wipes the recording, so that the next round cannot pass on the tile noted in this one.
		schedule->set_blocked(Tile_pos(-1, -1, -1));
	}
}

TEST(ActorStep, AnNpcFarOffScreenRestsUnlessItsScheduleOrPartyKeepsItAwake) {
	struct Case {
		const char* name;
		int schedule;
		int party_index;
		bool guest_near;
		bool camera_near;
		bool dormant;
	};
	// The first row is the one that goes dormant. Each later row changes a single condition from
	// it, so a failure points at the condition that should have kept the NPC awake.
	const std::vector<Case> cases{
	    {"town NPC far from all", Actor::loiter_schedule, -1, false, false, true},
	    {"talking", 3, -1, false, false, false},
	    {"street maintenance", 33, -1, false, false, false},
	    {"party member", Actor::loiter_schedule, 1, false, false, false},
	    {"a guest nearby", Actor::loiter_schedule, -1, true, false, false},
	    {"the camera actor nearby", Actor::loiter_schedule, -1, false, true, false},
	};
	for (const Case& c : cases) {
		Step_world w({"...."}, 400, 400);
		// The view is far away: the NPC is off screen.
		w.grid.window().set_scroll(1000, 1000);
		auto npc = w.grid.add_npc(w.at(0, 0));
		npc->set_schedule_type(c.schedule);
		npc->set_party_index(c.party_index);
		npc->set_dormant(false);
		// The other NPC stands three tiles away in all cases; what counts is whether it has been
		// made a guest or the camera actor.
		auto other = w.grid.add_npc(w.at(3, 0));
		if (c.guest_near) {
			w.grid.window().add_guest_actor(other.get());
		}
		if (c.camera_near) {
			w.grid.window().set_camera_actor(other.get());
			// The scroll is set again after the camera actor is named, so the NPC is off screen in
			// this case as in the others, whatever naming the camera did to the view.
			w.grid.window().set_scroll(1000, 1000);
		}
		npc->assign_action(new test_support::Counting_action({100}));
		npc->set_frame_time(100);
		// Going dormant does not undo the step: the NPC reaches the new tile in all cases, but the
		// call returns false and the frame time drops from 100 to 0 when it falls asleep.
		const bool stepped = npc->step(w.at(1, 0), -1);
		EXPECT_EQ(npc->get_tile_pos(), w.at(1, 0)) << c.name;
		EXPECT_EQ(stepped, !c.dormant) << c.name;
		EXPECT_EQ(npc->is_dormant(), c.dormant) << c.name;
		EXPECT_EQ(npc->get_frame_time() == 0, c.dormant) << c.name;
	}
}

TEST(ActorStep, EggsHatchWhereAnActorArrivesAndEndWhereTheAvatarLeaves) {
	Step_world w({"....."});
	auto egg = Game_object::create<Noting_egg>(ws::egg, test_support::egg_type_word(Egg_object::egg_usecode,
	                                                                                   Egg_object::crit_party_enters, 0));
	egg->move(w.at(2, 0).x, w.at(2, 0).y, 0);
	auto npc = w.grid.add_npc(w.at(1, 1));
	w.grid.lay({"....."}, w.x0, w.y0 + 1);
	ASSERT_TRUE(npc->step(w.at(2, 0), -1));
	EXPECT_EQ(egg->log, std::vector<std::string>{"hatch"});

	egg->log.clear();
	// The NPC has to leave the egg's tile before the Avatar is put there.
	npc->remove_self();
	auto avatar = Game_object::create<Main_actor>("Avatar", ws::person, 0);
	avatar->set_type_flag(5);
	// The Avatar is put on the egg with move, after the log was cleared. The log holds nothing but
	// "end" after the next step, so arriving by move added no entry.
	avatar->move(w.at(2, 0).x, w.at(2, 0).y, 0);
	ASSERT_TRUE(avatar->step(w.at(3, 0), -1));
	EXPECT_EQ(egg->log, std::vector<std::string>{"end"});
}

// The pusher walks east into the blocker; walls close the blocker's ways
// out one by one, in the order it tries them.
TEST(ActorStep, ABlockerStepsAsideRightAnglesFirstThenDiagonalsThenSwaps) {
	struct Case {
		const char* name;
		std::vector<std::string> picture;
		Tile_pos blocker_ends; // relative to the picture
	};
	// P at (1, 1), B at (2, 1): east is dir 2, so south (4), north (0),
	// then north-east, south-east, south-west, north-west.
	const std::vector<Case> cases{
	    {"south free", {".....", ".....", "....."}, Tile_pos(2, 2, 0)},
	    {"south walled", {".....", ".....", "..#.."}, Tile_pos(2, 0, 0)},
	    {"both sides walled", {"..#..", ".....", "..#.."}, Tile_pos(3, 0, 0)},
	    {"north-east walled too", {"..##.", ".....", "..#.."}, Tile_pos(3, 2, 0)},
	    {"south-east walled too", {"..##.", ".....", "..##."}, Tile_pos(1, 2, 0)},
	    {"south-west walled too", {"..##.", ".....", ".###."}, Tile_pos(1, 0, 0)},
	    {"every way walled", {".###.", ".....", ".###."}, Tile_pos(1, 1, 0)},
	};
	for (const Case& c : cases) {
		Step_world w(c.picture);
		auto pusher = w.grid.add_npc(w.at(1, 1));
		auto blocker = w.grid.add_npc(w.at(2, 1));
		// In the earlier rows the blocker goes elsewhere although the tile straight ahead is open,
		// so that way is not among those it tries. Walling it leaves the swap as the one way out.
		if (c.name == std::string("every way walled")) {
			// The way east of the blocker is walled as well.
			w.grid.world().place(test_support::grid_shape::high_wall, w.at(3, 1).x, w.at(3, 1).y, 0);
		}
		ASSERT_TRUE(pusher->step(w.at(2, 1), 48)) << c.name;
		EXPECT_EQ(pusher->get_tile_pos(), w.at(2, 1)) << c.name;
		EXPECT_EQ(blocker->get_tile_pos(), w.at(c.blocker_ends.x, c.blocker_ends.y)) << c.name;
	}
}

TEST(ActorStep, WalkersFightersAndSleepersDoNotStepAsideNorDoesAHighStepAsk) {
	struct Case {
		const char* name;
		int frame_time;
		int schedule;
		int frame;
		int target_lift;
	};
	const std::vector<Case> cases{
	    {"walking", 100, Actor::loiter_schedule, 0, 0},
	    {"fighting", 0, Actor::combat_schedule, 0, 0},
	    {"lying", 0, Actor::loiter_schedule, 13, 0},
	    {"two lifts up", 0, Actor::loiter_schedule, 0, 2},
	};
	for (const Case& c : cases) {
		Step_world w({"...", "...", "..."});
		auto pusher = w.grid.add_npc(w.at(0, 1));
		auto blocker = w.grid.add_npc(w.at(1, 1));
		blocker->set_frame_time(c.frame_time);
		blocker->set_schedule_type(c.schedule);
		blocker->change_frame(c.frame);
		// In the last case the blocker is idle and upright, like those that give way in the test
		// before, so the lift of 2 is what keeps it from being asked.
		Tile_pos t = w.at(1, 1, c.target_lift);
		EXPECT_TRUE(pusher->is_step_blocked(t, false)) << c.name;
		EXPECT_EQ(blocker->get_tile_pos(), w.at(1, 1)) << c.name;
	}
}

TEST(ActorStep, GlideTimesFollowTheWalkThePlayerAndTheOverrides) {
	Step_world w({"..........", ".........."});
	ASSERT_EQ(w.grid.window().get_std_delay(), 200);
	auto npc = w.grid.add_npc(w.at(0, 0));
	// A timed walk: the first step takes its delay and a quarter more, a
	// second one 50 ms later the measured interval and a quarter.
	npc->set_frame_time(200);
	ASSERT_TRUE(npc->step(w.at(1, 0), -1));
	// 200 + 200 / 4 = 250. The next step comes 50 ms later and gives 50 + 50 / 4 = 62, the quarter
	// being cut to a whole number.
	EXPECT_EQ(npc->get_glide_ms(), 250);
	w.clock.advance(50);
	ASSERT_TRUE(npc->step(w.at(2, 0), -1));
	EXPECT_EQ(npc->get_glide_ms(), 62);
	// Steps the player drives: the standard delay, then a running pace.
	npc->set_frame_time(0);
	// A pause of a second is too long to count as running: the pace stays 0 and the glide is one
	// and a half times the standard delay of 200, so 300.
	w.clock.advance(1000);
	ASSERT_TRUE(npc->step(w.at(3, 0), -1));
	EXPECT_EQ(npc->get_glide_ms(), 300);
	EXPECT_EQ(npc->get_pace(), 0);
	w.clock.advance(100);
	ASSERT_TRUE(npc->step(w.at(4, 0), -1));
	// A step 100 ms after the last sets the pace to 100, and the glide is again half as long
	// again: 150.
	EXPECT_EQ(npc->get_pace(), 100);
	EXPECT_EQ(npc->get_glide_ms(), 150);
	w.clock.advance(60);
	ASSERT_TRUE(npc->step(w.at(5, 0), -1));
	// The pace follows the measured interval only part of the way: 60 ms brings it from 100 to 90,
	// not to 60, and the 10 ms below leave it at 90. The glide stays at one and a half times the
	// pace, 135.
	EXPECT_EQ(npc->get_pace(), 90);
	EXPECT_EQ(npc->get_glide_ms(), 135);
	w.clock.advance(10);
	ASSERT_TRUE(npc->step(w.at(6, 0), -1));
	EXPECT_EQ(npc->get_pace(), 90);
	EXPECT_EQ(npc->get_glide_ms(), 135);
	// The formation walk's step time, and the followers' glide time.
	w.clock.advance(1000);
	Actor::set_step_time_override(282);
	ASSERT_TRUE(npc->step(w.at(7, 1), -1));
	// The overrides are static, so they hold for all actors until they are set back to 0. That is
	// done here before the check, so that the value cannot reach later steps.
	Actor::set_step_time_override(0);
	EXPECT_EQ(npc->get_glide_ms(), 282 + 70);
	Actor::set_glide_time_override(123);
	ASSERT_TRUE(npc->step(w.at(8, 1), -1));
	Actor::set_glide_time_override(0);
	// Unlike the step time, which gets its quarter (282 / 4 cut to 70), the glide time is used as
	// given.
	EXPECT_EQ(npc->get_glide_ms(), 123);
}

TEST(ActorStep, AnUnfinishedGlideIsCarriedIntoTheNextAndNoMoveMakesNone) {
	Step_world w({"....."});
	auto npc = w.grid.add_npc(w.at(0, 0));
	npc->set_frame_time(200);
	ASSERT_TRUE(npc->step(w.at(1, 0), -1)); // 250 ms from 8 pixels
	w.clock.advance(125);
	int dx = 0;
	int dy = 0;
	ASSERT_TRUE(npc->glide_offset(dx, dy));
	// Half of the 250 ms has passed, so half of the 8 pixels is left.
	EXPECT_EQ(dx, -4);
	ASSERT_TRUE(npc->step(w.at(2, 0), -1));
	// The 4 pixels still to go and the new tile's 8.
	npc->glide_offset(dx, dy);
	EXPECT_EQ(dx, -12);
	const uint32_t before = npc->get_last_step_ticks();
	w.clock.advance(40);
	// The start tile is the tile the NPC is on, so there is no way to glide. The call still counts
	// as a step in time: the last step moves on by the 40 ms just passed.
	npc->begin_step_glide(npc->get_tile_pos(), 0, 0);
	EXPECT_EQ(npc->get_glide_ms(), 0);
	EXPECT_EQ(npc->get_last_step_ticks(), before + 40);
	// Without smooth walking nothing glides.
	w.grid.window().set_smooth_walking(false);
	ASSERT_TRUE(npc->step(w.at(3, 0), -1));
	EXPECT_FALSE(npc->glide_offset(dx, dy));
}

TEST(ActorStep, TheTraceNotesTheCameraActorsSteps) {
	Step_world w({"....."});
	auto npc = w.grid.add_npc(w.at(0, 0));
	w.grid.window().set_camera_actor(npc.get());
	w.grid.window().set_scroll(wrap_tile(w.x0 - 5), wrap_tile(w.y0 - 5));
	npc->set_frame_time(200);
	ASSERT_TRUE(glide_log_open());
	ASSERT_TRUE(npc->step(w.at(1, 0), 49));
	const std::vector<std::string> lines = trace_lines();
	ASSERT_FALSE(lines.empty());
	// This is the NPC's first step, hence -1 ms since the last and nothing carried. The frame time
	// of 200 gives the glide of 250 ms, and -1 is the number of an NPC that was given none.
	const std::string expected = "10000 STEP from 100,100 to 101,100 (by 1,0) frame 49  -1 ms since last  frame_time "
	                             "200  carry 0,0  start -8,0  glide 250 ms  npc -1 (camera)  pace 0";
	EXPECT_EQ(lines.back(), expected);
	// A town NPC that the view does not follow leaves no line.
	auto other = w.grid.add_npc(w.at(3, 0));
	ASSERT_TRUE(other->step(w.at(4, 0), -1));
	EXPECT_EQ(trace_lines().size(), lines.size());
}

TEST(ActorStep, AFlyerThatCannotFlyDropsToTheFloorAndIsHurt) {
	struct Case {
		const char* name;
		bool flying;
		int lift;
		int health_after;
	};
	const std::vector<Case> cases{
	    {"flying at lift 3", true, 3, 17},
	    {"flying on the floor", true, 0, 20},
	    {"walking at lift 3", false, 3, 20},
	};
	for (const Case& c : cases) {
		Step_world w({"..."});
		auto npc = w.grid.add_npc(w.at(1, 0));
		if (c.flying) {
			npc->set_type_flag(Actor::tf_fly);
		}
		npc->move(w.at(1, 0).x, w.at(1, 0).y, c.lift);
		npc->set_property_value(Actor::health, 20);
		// The draw is forced while this object lives, so it has to stand before the drop. The
		// damage is then 3 points and 20 health becomes 17; without a fall the health stays 20.
		Random::Forced_draws roll{2}; // 1 + 2 points
		npc->drop_if_flying();
		EXPECT_EQ(npc->get_lift(), c.flying ? 0 : c.lift) << c.name;
		EXPECT_EQ(npc->property_value(Actor::health), c.health_after) << c.name;
	}
}

} // namespace

namespace {

TEST(ActorStep, OnlyAnActorHeldByASharedOwnerMovesIntoAChunk) {
	Step_world w({"..."});
	World_chunk* chunk = w.grid.window().get_map()->get_chunk(w.x0 / 16, w.y0 / 16);
	// This actor lives on the stack, with no shared_ptr owning it. Asking it for a shared pointer
	// to itself throws, and the next check shows that it was not left half entered in the chunk.
	Npc_actor loose(ws::person, 0);
	EXPECT_THROW(loose.move_into_chunk(nullptr, chunk, 1, 1, -1, 0), std::bad_weak_ptr);
	EXPECT_EQ(loose.get_chunk(), nullptr);
	auto held = w.grid.add_npc(w.at(0, 0));
	// The tile is given within the chunk: 101 % 16 = 5 and 100 % 16 = 4. The old and the new chunk
	// are the same here, so this is a move inside one chunk.
	held->move_into_chunk(held->get_chunk(), chunk, w.at(1, 0).x % 16, w.at(1, 0).y % 16, 48, 0);
	EXPECT_EQ(held->get_tile_pos(), w.at(1, 0));
	EXPECT_EQ(held->get_framenum(), 48);
}

} // namespace
