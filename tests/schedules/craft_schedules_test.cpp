// The crafts: the smith at the forge, the baker, the laboratory worker, the
// preacher and the seamstress, with the work objects they find or make, the
// ring of places about a table, and what each routine leaves behind.
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "audio/audio.h"
#include "engine_data_paths.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/craft_schedules.h"
#include "support/town_world.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::open_ground;
using test_support::Town_world;
using test_support::town_entry;
namespace ts = test_support::town_shape;

namespace {

// Every sound asked for at a place of the world.
struct Sound {
	int num;
	Tile_pos at;
	int volume;
};
// The watch takes a plain function pointer with no room for a context, so the record has to live
// where record_sound can reach it. The list is one static for the whole process. It is emptied
// when a Sounds_on is built, and a test without one would still see the sounds of an earlier test.
std::vector<Sound>& sounds() {
	static std::vector<Sound> all;
	return all;
}
void record_sound(int num, int x, int y, int z, int volume) {
	sounds().push_back({num, Tile_pos(x, y, z), volume});
}
// A copy of the numbers in the order they were asked for, without place or volume. It does not
// grow with later sounds, so it has to be taken after the town has run.
std::vector<int> sound_numbers() {
	std::vector<int> out;
	for (const Sound& s : sounds()) {
		out.push_back(s.num);
	}
	return out;
}
int count_of(const std::vector<int>& list, int n) {
	return static_cast<int>(std::count(list.begin(), list.end(), n));
}

// The audio with its effects watched (and Serpent Isle's numbering when the
// game is Serpent Isle).
struct Sounds_on {
	Sounds_on() {
		// Start-up output is captured and thrown away to keep it out of the test log. GoogleTest
		// allows one stdout capture at a time, so a Sounds_on must not be built or destroyed while
		// a test is capturing on its own.
		testing::internal::CaptureStdout();
		Audio::start_up();
		Audio::get_ptr()->open_sound_effect_pack();
		testing::internal::GetCapturedStdout();
		Audio::get_ptr()->set_effect_watch(&record_sound);
		// Cleared last, after the pack is open and the watch is set, so a test's counts begin at
		// zero whatever was recorded before.
		sounds().clear();
	}
	~Sounds_on() {
		testing::internal::CaptureStdout();
		// The watch comes off while the audio object still exists, since destroy follows on the
		// next line. In the tests a Sounds_on is declared after the Game_as, so it is torn down
		// first, while the game type it started under still holds.
		Audio::get_ptr()->set_effect_watch(nullptr);
		Audio::destroy();
		testing::internal::GetCapturedStdout();
		// The next test's game starts from no translation.
		si_track_translation = nullptr;
		si_sfx_translation = nullptr;
	}
};

// The game type and expansion for one test.
struct Game_as {
	// The old values are saved in the initialiser list, before the body overwrites the globals.
	// The destructor puts them back, so a failed ASSERT that leaves the test early still restores
	// the game for the next test.
	Game_as(Orvan_Game g, bool expansion = false) : saved(game_type), saved_expansion(game_has_expansion) {
		game_type = g;
		game_has_expansion = expansion;
	}
	~Game_as() {
		game_type = saved;
		game_has_expansion = saved_expansion;
	}
	Orvan_Game saved;
	bool saved_expansion;
};

bool in_world(const Game_object* obj) {
	// An object in someone's hands or in a container has an owner and fails the second condition.
	// One taken out of the world has no chunk and fails the third. Null counts as not in the
	// world.
	return obj != nullptr && obj->get_owner() == nullptr && obj->get_chunk() != nullptr;
}

bool gone(const Game_object_weak& ref) {
	const Game_object_shared obj = ref.lock();
	// Two outcomes count as gone: the object is destroyed, or some shared pointer keeps it alive
	// but it has neither chunk nor owner. An object that merely moved into another actor's hands
	// still has an owner, so it is not gone.
	return !obj || (obj->get_chunk() == nullptr && obj->get_owner() == nullptr);
}

// Runs the town until the actor has no action left (at most most ms).
void run_until_idle(Town_world& town, Actor& npc, uint64_t most = 30000) {
	// The action is looked at before each 50 ms step, so an actor that is already idle costs no
	// game time. The default limit is 600 steps. Running out of time is not reported here; the
	// caller's next expectation has to notice that the actor never arrived.
	for (uint64_t t = 0; t < most && npc.get_action() != nullptr; t += 50) {
		town.run(50);
	}
}

// The states a schedule passes through while the town runs, each change
// once.
template <class S>
std::vector<int> state_trace(Town_world& town, Npc_actor& npc, uint64_t ms, size_t most = 400) {
	std::vector<int> trace;
	for (uint64_t t = 0; t < ms && trace.size() < most; t += 50) {
		// The schedule is fetched again at each sample because town.run may give the NPC another
		// one, which would leave an older pointer behind. A schedule of another type makes the
		// cast null and ends the trace early.
		auto* s = dynamic_cast<S*>(npc.get_schedule());
		if (s == nullptr) {
			break;
		}
		// Sampling happens every 50 ms, so a state entered and left between two samples is missing
		// from the trace. A state that leads back to itself shows up once.
		if (trace.empty() || trace.back() != s->get_state()) {
			trace.push_back(s->get_state());
		}
		town.run(50);
	}
	return trace;
}

std::string joined(const std::vector<int>& v) {
	std::ostringstream out;
	for (size_t i = 0; i < v.size(); ++i) {
		out << (i ? " " : "") << v[i];
	}
	return out.str();
}

// Whether the list holds the run as one adjacent stretch.
bool holds_run(const std::vector<int>& list, const std::vector<int>& run) {
	// The states must follow one another without gaps: {0, 3, 4} is found in {2, 0, 3, 4, 1}, but
	// {0, 4} is not.
	return std::search(list.begin(), list.end(), run.begin(), run.end()) != list.end();
}

int count_shape_near(Town_world& town, const Tile_pos& at, int shape, int dist) {
	(void)town;
	Game_object_vector found;
	Game_object::search_nearby_at(found, at, shape, dist, 0);
	int n = 0;
	// Finds that have an owner are dropped, so a piece the actor has picked up no longer counts
	// even if the search reports it.
	for (const Game_object* f : found) {
		n += in_world(f) ? 1 : 0;
	}
	return n;
}

// A schedule the test steps by hand: the NPC's own schedule only counts its
// calls, so that nothing else moves the state on.
template <class S>
S& by_hand(const std::shared_ptr<Npc_actor>& npc, int type, std::unique_ptr<Schedule>& holder) {
	// The probe schedule goes onto the NPC first, then a second schedule of the wanted class is
	// built on the same NPC without being installed. It moves on when the test calls now_what,
	// while the actions it assigns still run on the NPC as the town runs.
	test_support::probe(npc, type);
	auto own = std::make_unique<S>(npc.get());
	// The reference is taken before the move, which leaves own empty. It stays valid for as long
	// as the caller's holder keeps the schedule, so the holder has to outlive its use.
	S& ref = *own;
	holder = std::move(own);
	return ref;
}

// Work objects and the table ring

TEST(Work_objects, FoundInTheHandTheContentsTheWorldOrMadeNew) {
	Town_world town(open_ground(30, 16));
	auto smith = town.resident(1, "smith", town.at(5, 5));
	// Remembered and held.
	Game_object_shared held = make_movable_object(ts::hammer, 0);
	smith->add(held.get(), true);
	EXPECT_EQ(Schedule::find_or_create_work_object(smith.get(), held.get(), 24, ts::hammer, 0), held.get());
	// Not remembered, but in the contents: the first there.
	EXPECT_EQ(Schedule::find_or_create_work_object(smith.get(), nullptr, 24, ts::hammer, 0), held.get());
	// Of another frame in the contents: taken all the same.
	Game_object_shared bucket = make_movable_object(ts::bucket, 1);
	smith->add(bucket.get(), true);
	EXPECT_EQ(Schedule::find_or_create_work_object(smith.get(), nullptr, 24, ts::bucket, 0), bucket.get());
	// In the world within reach: the actor walks there to pick it up.
	Game_object_shared tongs = town.furniture(ts::tongs, town.at(12, 5));
	// Both pairs lie within the reach of 24: the first is 7 tiles from the smith's start, this one
	// 15. The search has to settle on the nearer pair.
	Game_object_shared far_tongs = town.furniture(ts::tongs, town.at(20, 5));
	// The action is cleared first, so that a non-null action after the call can only come from the
	// call itself.
	smith->assign_action(nullptr);
	EXPECT_EQ(Schedule::find_or_create_work_object(smith.get(), nullptr, 24, ts::tongs, 0), tongs.get());
	EXPECT_NE(smith->get_action(), nullptr);
	smith->begin_stepping(250, 0);
	run_until_idle(town, *smith);
	EXPECT_EQ(tongs->get_top_owner(), smith.get());
	// Nothing anywhere: made in the contents, at the frame asked for when the
	// shape has it, else at frame 0.
	struct Case {
		const char* name;
		int shape;
		int frame;
		int made_frame;
	};
	for (const Case& c : {Case{"any frame", ts::blank, c_any_framenum, 0}, Case{"a frame it has", ts::blank, 3, 3},
	                      Case{"beyond its frames", ts::bellows, 5, 0}}) {
		SCOPED_TRACE(c.name);
		Game_object* made = Schedule::find_or_create_work_object(smith.get(), nullptr, 2, c.shape, c.frame);
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->get_shapenum(), c.shape);
		EXPECT_EQ(made->get_framenum(), c.made_frame);
		EXPECT_EQ(made->get_top_owner(), smith.get());
		// Removed so the next case starts with empty hands. The first two cases share the blank's
		// shape, and an object of the right shape in the contents is taken whatever its frame, so
		// the frame 0 blank would otherwise be returned where frame 3 is expected.
		made->remove_self();
	}
	// A remembered object of another shape is not taken for it.
	EXPECT_NE(Schedule::find_or_create_work_object(smith.get(), held.get(), 2, ts::shears, 0), held.get());
}

TEST(Work_objects, ThePutDownSoundFollowsTheGame) {
	{
		// Game_as comes before Sounds_on in both blocks because the audio picks its numbering when
		// it starts. The braces end both objects before the second game is set up.
		Game_as bg(BLACK_GATE);
		Sounds_on audio;
		EXPECT_EQ(Schedule::put_down_sfx(), 74);
	}
	{
		Game_as si(SERPENT_ISLE);
		Sounds_on audio;
		EXPECT_EQ(Schedule::put_down_sfx(), 134);
	}
}

TEST(Table_ring, TheRingWalksClockwiseAndItsCornersLookInsideDiagonally) {
	// A 1 x 1 table at (10, 10): a ring of 3 x 3, length 8.
	const Table_ring small(Tile_rect{10, 10, 1, 1});
	// The ring is the border of the table's rectangle grown by one tile on each side: 3 + 3 + 3 +
	// 3 less the 4 corners counted twice gives 8.
	EXPECT_EQ(small.len, 8);
	struct Case {
		int index;
		Tile_pos tile;
		Tile_pos inside;
	};
	for (const Case& c : {Case{0, {9, 9, 0}, {10, 10, 0}}, Case{1, {10, 9, 0}, {10, 10, 0}},
	                      Case{2, {11, 9, 0}, {10, 10, 0}}, Case{3, {11, 10, 0}, {10, 10, 0}},
	                      Case{4, {11, 11, 0}, {10, 10, 0}}, Case{5, {10, 11, 0}, {10, 10, 0}},
	                      Case{6, {9, 11, 0}, {10, 10, 0}}, Case{7, {9, 10, 0}, {10, 10, 0}}}) {
		SCOPED_TRACE(c.index);
		const auto [tile, inside] = small.spot_at(c.index);
		EXPECT_EQ(tile, c.tile);
		EXPECT_EQ(inside, c.inside);
	}
	// A 3 x 2 table at (20, 30): ring 5 x 4, length 14; the corners and one
	// tile of each side.
	const Table_ring wide(Tile_rect{20, 30, 3, 2});
	// Grown by one tile the rectangle is 5 x 4, and 2 * (5 + 4) - 4 gives 14. Indices 0 to 4 run
	// east along the north side, 5 to 7 go down the east side, 8 to 11 run back west and 12 to 13
	// climb the west side.
	EXPECT_EQ(wide.len, 14);
	for (const Case& c : {Case{0, {19, 29, 0}, {20, 30, 0}}, Case{2, {21, 29, 0}, {21, 30, 0}},
	                      Case{4, {23, 29, 0}, {22, 30, 0}}, Case{5, {23, 30, 0}, {22, 30, 0}},
	                      Case{7, {23, 32, 0}, {22, 31, 0}}, Case{9, {21, 32, 0}, {21, 31, 0}},
	                      Case{11, {19, 32, 0}, {20, 31, 0}}, Case{13, {19, 30, 0}, {20, 30, 0}}}) {
		SCOPED_TRACE(c.index);
		const auto [tile, inside] = wide.spot_at(c.index);
		// The inside tile is the ring tile clamped into the table. Index 4 stands at (23, 29); x
		// is brought back to 22, the last column of 20 to 22, and y forward to 30, which gives
		// (22, 30).
		EXPECT_EQ(tile, c.tile);
		EXPECT_EQ(inside, c.inside);
	}
	// Across the world's seam the tiles wrap.
	const Table_ring seam(Tile_rect{0, 0, 1, 1});
	// The corner would be at -1, -1. The world is 3072 tiles across, so both coordinates wrap to
	// 3071.
	EXPECT_EQ(seam.spot_at(0).first, Tile_pos(3071, 3071, 0));
}

// The forge

class Forge : public testing::Test {
protected:
	explicit Forge(Orvan_Game g = BLACK_GATE) : game(g), town(open_ground(40, 20), g) {}
	// The smithy argument is not read, but it means the furniture has been placed before the smith
	// gets his schedule. A test without a full smithy has to set the smith up itself.
	Forge_schedule& start(const Town_world::Smithy& s) {
		(void)s;
		smith = town.resident(1, "smith", town.at(12, 9));
		smith->change_schedule(13);
		return schedule();
	}
	// A cast to a reference throws std::bad_cast if the smith is on some other schedule, so the
	// test stops here instead of going on with a null pointer.
	Forge_schedule& schedule() { return dynamic_cast<Forge_schedule&>(*smith->get_schedule()); }

	// Declared ahead of the town because members are built in declaration order: the game type has
	// to be in force before the world is made, and it is put back after the world is gone.
	Game_as game;
	Town_world town;
	std::shared_ptr<Npc_actor> smith;
};

TEST_F(Forge, AWholeCycleHeatsHammersAndQuenchesTheBlank) {
	// The fixed seed makes the random choices repeat from run to run, which the long state
	// sequence below depends on.
	Random::seed(7);
	Sounds_on audio;
	const Town_world::Smithy s = town.smithy(10, 6);
	start(s);
	const std::vector<int> trace = state_trace<Forge_schedule>(town, *smith, 120000);
	SCOPED_TRACE(joined(trace));
	// The trace opens with state 2, so the cycle is looked for from the first 0 onwards. Some
	// states come back within one cycle: 4 is entered for the first heating and again after 10,
	// and 6 leads to 5, then to 9, then to 2.
	EXPECT_TRUE(holds_run(trace, {0, 3, 4, 1, 2, 6, 5, 7, 8, 6, 9, 10, 4, 6, 2, 13, 15, 18, 0}));
	const std::vector<int> heard = sound_numbers();
	// The first heating alone asks for sound 47 eight times, as the next test counts exactly. Here
	// it is a lower bound, because the blank is heated twice in a cycle and two minutes may hold
	// more than one.
	EXPECT_GE(count_of(heard, 47), 8);
	EXPECT_GE(count_of(heard, 45), 3);
	EXPECT_GE(count_of(heard, 46), 1);
	EXPECT_GE(count_of(heard, 74), 3);
	// The loop would pass on an empty list; the counts above are what prove there were sounds to
	// look at.
	for (const Sound& snd : sounds()) {
		EXPECT_EQ(snd.volume, 153);
	}
	// One quench took a level off the trough.
	EXPECT_LT(s.trough->get_framenum(), 3);
}

TEST_F(Forge, TheBellowsHeatTheFireAndTheBlankThroughTheirFrames) {
	Sounds_on audio;
	const Town_world::Smithy s = town.smithy(10, 6);
	Forge_schedule& f = start(s);
	// Made in his hands, carried to the fire spot, then pumped.
	std::vector<int> fire_frames;
	std::vector<int> blank_frames;
	std::vector<int> trace;
	// Steps of 20 ms instead of 50 give a closer look at the frames, since the lists below must
	// contain each frame in turn. The sample is taken after town.run, so the state 1 that ends the
	// loop is still recorded.
	for (int t = 0; t < 60000 && f.get_state() != 1; t += 20) {
		town.run(20);
		if (trace.empty() || trace.back() != f.get_state()) {
			trace.push_back(f.get_state());
		}
		if (fire_frames.empty() || fire_frames.back() != s.fire->get_framenum()) {
			fire_frames.push_back(s.fire->get_framenum());
		}
		// There is no blank until the smith has made one, so the first entries of this list come
		// later than those of the fire.
		const Game_object* blank = f.get_blank();
		if (blank != nullptr && (blank_frames.empty() || blank_frames.back() != blank->get_framenum())) {
			blank_frames.push_back(blank->get_framenum());
		}
	}
	EXPECT_EQ(trace, (std::vector<int>{2, 0, 3, 4, 1})) << joined(trace);
	// On the fire spot: (x + w / 2 + 1, y + h / 2) of the fire's ground
	// rectangle, on top of it.
	const Tile_rect r = s.fire->ground_rect();
	ASSERT_NE(f.get_blank(), nullptr);
	EXPECT_EQ(f.get_blank()->get_tile_pos(), Tile_pos(r.x + r.w / 2 + 1, r.y + r.h / 2, 1));
	EXPECT_EQ(fire_frames, (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(blank_frames, (std::vector<int>{0, 1, 2, 3, 4}));
	EXPECT_EQ(s.bellows->get_framenum(), 0);
	EXPECT_EQ(count_of(sound_numbers(), 47), 8);
	// The tongs are his now.
	ASSERT_NE(f.get_tongs(), nullptr);
	EXPECT_EQ(f.get_tongs()->get_top_owner(), smith.get());
}

struct Crank_case {
	const char* name;
	Orvan_Game game;
	bool expansion;
	// The highest frame the crank is seen to reach. The least number of crank sounds is worked out
	// from it as well.
	int top_frame;
	int crank_sound;
	int water_sound;
};

class Forge_well : public testing::TestWithParam<Crank_case> {};

TEST_P(Forge_well, ADryTroughSendsTheSmithToTheWellUntilItIsFull) {
	const Crank_case& c = GetParam();
	// The game comes from the parameter, so it is set up in the body instead of through the Forge
	// fixture. The order is the same: game type, then town, then audio.
	Game_as game(c.game, c.expansion);
	Town_world town(open_ground(40, 20), c.game);
	Sounds_on audio;
	const Town_world::Smithy s = town.smithy(10, 6, 0);
	auto smith = town.resident(1, "smith", town.at(12, 9));
	smith->change_schedule(13);
	auto& f = dynamic_cast<Forge_schedule&>(*smith->get_schedule());
	int top = 0;
	std::vector<int> trace;
	bool full = false;
	// The loop stops at the first state 4 seen after the trough is full, and it tests this before
	// recording. The closing 4 therefore never enters the trace, which is why the expected run
	// ends in 3.
	for (int t = 0; t < 300000 && !(full && f.get_state() == 4); t += 50) {
		if (trace.empty() || trace.back() != f.get_state()) {
			trace.push_back(f.get_state());
		}
		// The crank is back at frame 0 by the end, so its highest frame has to be caught along the
		// way.
		top = std::max(top, s.well_crank->get_framenum());
		full = full || s.trough->get_framenum() == 3;
		town.run(50);
	}
	SCOPED_TRACE(joined(trace));
	EXPECT_EQ(s.trough->get_framenum(), 3);
	// Three trips to the well, one level each, then the bucket goes down
	// beside the trough and the pumping starts.
	EXPECT_TRUE(holds_run(trace, {3, 11, 16, 17, 13, 14, 16, 17, 13, 14, 16, 17, 13, 14, 12, 3}));
	EXPECT_EQ(top, c.top_frame);
	EXPECT_EQ(s.well_crank->get_framenum(), 0);
	const std::vector<int> heard = sound_numbers();
	EXPECT_GE(count_of(heard, c.water_sound), 6);
	// At least top_frame - 1 sounds for each of the three trips: 3 * 4 = 12 for a top frame of 5,
	// and 3 * 10 = 30 for 11.
	EXPECT_GE(count_of(heard, c.crank_sound), 3 * (c.top_frame - 1));
	ASSERT_NE(f.get_bucket(), nullptr);
	EXPECT_TRUE(in_world(f.get_bucket()));
	EXPECT_LE(f.get_bucket()->distance_to(*s.trough), 4);
	EXPECT_EQ(f.get_bucket()->get_framenum(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Games, Forge_well,
    testing::Values(Crank_case{"BlackGate", BLACK_GATE, false, 5, 30, 40},
                    Crank_case{"ForgeOfVirtue", BLACK_GATE, true, 11, 30, 40},
                    Crank_case{"SerpentIsle", SERPENT_ISLE, false, 11, 32, 37}),
    [](const testing::TestParamInfo<Crank_case>& info) { return info.param.name; });

TEST_F(Forge, WithoutAWellOnePourFillsTheTroughAndTheBucketIsSetDownWet) {
	Sounds_on audio;
	const Town_world::Smithy s = town.smithy(10, 6, 0, false);
	Forge_schedule& f = start(s);
	// The trace is cut at nine states, which lets it be compared whole. State 11 goes straight to
	// 13, without the 16 and 17 of a trip to the well, and a single 14 takes the trough from 0 to
	// 3.
	const std::vector<int> trace = state_trace<Forge_schedule>(town, *smith, 60000, 9);
	EXPECT_EQ(trace, (std::vector<int>{2, 0, 3, 11, 13, 14, 12, 3, 4})) << joined(trace);
	EXPECT_EQ(s.trough->get_framenum(), 3);
	ASSERT_NE(f.get_bucket(), nullptr);
	// Frame 1 here, against frame 0 at the end of the trips to the well: the bucket is put down as
	// it was after the one pour.
	EXPECT_EQ(f.get_bucket()->get_framenum(), 1);
	EXPECT_TRUE(in_world(f.get_bucket()));
	EXPECT_GE(count_of(sound_numbers(), 40), 1);
}

TEST_F(Forge, MissingFurnitureMakesTheSmithWaitAndStartOver) {
	// Only the bellows and the trough: no fire and no anvil.
	town.furniture(ts::bellows, town.at(6, 6));
	town.furniture(ts::trough, town.at(16, 10), 3);
	smith = town.resident(1, "smith", town.at(12, 9));
	// This schedule is not installed on the smith and the town is never run, so the state changes
	// only through the now_what calls below.
	Forge_schedule f(smith.get());
	Game_object* blank = Schedule::find_or_create_work_object(smith.get(), nullptr, 2, ts::blank, 0);
	f.now_what(); // 2 takes the carried blank
	ASSERT_EQ(f.get_state(), 2);
	f.now_what();
	ASSERT_EQ(f.get_blank(), blank);
	for (const int state : {1, 3, 5, 6, 9, 15}) {
		SCOPED_TRACE(state);
		f.set_state(state);
		// Clearing the action before the step gives the null check at the end of the loop its
		// meaning: the state fell back to 0 without sending the smith anywhere.
		smith->assign_action(nullptr);
		f.now_what();
		EXPECT_EQ(f.get_state(), 0);
		EXPECT_EQ(smith->get_action(), nullptr);
	}
	// Carrying the blank with no fire, state 0 waits in place.
	f.set_state(0);
	f.now_what();
	EXPECT_EQ(f.get_state(), 0);
	EXPECT_EQ(blank->get_top_owner(), smith.get());
}

TEST_F(Forge, AQuenchOnAnEmptyTroughLeavesItEmpty) {
	Sounds_on audio;
	const Town_world::Smithy s = town.smithy(10, 6, 0);
	Forge_schedule& f = start(s);
	Game_object* blank = Schedule::find_or_create_work_object(smith.get(), nullptr, 2, ts::blank, 1);
	f.set_state(2);
	f.now_what();
	ASSERT_EQ(f.get_blank(), blank);
	// Setting the state by hand skips the refill. In a normal cycle a dry trough is caught in
	// state 3, which leads to 11 and the bucket.
	f.set_state(15);
	f.now_what();
	EXPECT_EQ(f.get_state(), 18);
	run_until_idle(town, *smith);
	EXPECT_EQ(s.trough->get_framenum(), 0);
	// The blank was made at frame 1 so that the cooling can be seen: it loses its frame even
	// though the trough had no level to give.
	EXPECT_EQ(blank->get_framenum(), 0);
	EXPECT_EQ(count_of(sound_numbers(), 46), 1);
}

TEST_F(Forge, TheEndingTakesEveryToolAwayAndPutsTheFireAndBellowsBack) {
	const Town_world::Smithy s = town.smithy(10, 6);
	// A hammer that lay on the tool table before the smith came.
	const Tile_rect tr = s.tool_table->ground_rect();
	Game_object_shared found_hammer = town.furniture(ts::hammer, Tile_pos(tr.x, tr.y, 2));
	Forge_schedule& f = start(s);
	f.set_state(8);
	f.now_what();
	ASSERT_EQ(f.get_hammer(), found_hammer.get());
	run_until_idle(town, *smith);
	// Putting the tongs into the smith's contents beforehand lets state 4 take them at once, with
	// no search of the smithy and no walk.
	Game_object* tongs = Schedule::find_or_create_work_object(smith.get(), nullptr, 2, ts::tongs, 0);
	f.set_state(4);
	f.now_what();
	ASSERT_EQ(f.get_tongs(), tongs);
	const Game_object_weak tongs_ref = tongs->weak_from_this();
	const Game_object_weak hammer_ref = found_hammer;
	// The test gives up its own strong reference, leaving a weak one to look through after the
	// change of schedule.
	found_hammer.reset();
	// The frames are moved off their resting value of 0 so that a reset is visible. The trough is
	// the counter-example: its level is left at 2.
	s.fire->change_frame(2);
	s.bellows->change_frame(1);
	s.well_crank->change_frame(4);
	s.trough->change_frame(2);
	smith->change_schedule(Actor::loiter_schedule);
	EXPECT_TRUE(gone(tongs_ref));
	EXPECT_TRUE(gone(hammer_ref));
	EXPECT_EQ(s.fire->get_framenum(), 0);
	EXPECT_EQ(s.bellows->get_framenum(), 0);
	EXPECT_EQ(s.well_crank->get_framenum(), 0);
	EXPECT_EQ(s.trough->get_framenum(), 2);
}

TEST_F(Forge, ABlankThePartyTookStaysThePartys) {
	const Town_world::Smithy s = town.smithy(10, 6);
	Forge_schedule& f = start(s);
	auto avatar = town.avatar(town.at(3, 3));
	auto member = town.resident(2, "member", town.at(4, 3));
	member->set_flag(Ireg_game_object::in_party);
	Game_object* blank = Schedule::find_or_create_work_object(smith.get(), nullptr, 2, ts::blank, 0);
	f.set_state(2);
	f.now_what();
	ASSERT_EQ(f.get_blank(), blank);
	Game_object* tongs = Schedule::find_or_create_work_object(smith.get(), nullptr, 2, ts::tongs, 0);
	f.set_state(4);
	f.now_what();
	ASSERT_EQ(f.get_tongs(), tongs);
	// The party takes both.
	Game_object_shared keep_blank = blank->shared_from_this();
	Game_object_shared keep_tongs = tongs->shared_from_this();
	// Taking an object out of the smith's contents gives up his hold on it. The shared pointers
	// above keep both objects alive until their new owners have them.
	blank->remove_self();
	avatar->add(blank, true);
	tongs->remove_self();
	// One object goes to the avatar and one to a resident with the in_party flag, so both kinds of
	// party owner are covered.
	member->add(tongs, true);
	smith->change_schedule(Actor::loiter_schedule);
	EXPECT_EQ(blank->get_top_owner(), avatar.get());
	EXPECT_EQ(tongs->get_top_owner(), member.get());
}

// The bakery

class Bakery : public testing::Test {
protected:
	Bakery() : town(open_ground(40, 24)) {}
	Bake_schedule& start(int dx = 14, int dy = 12) {
		baker = town.resident(1, "baker", town.at(dx, dy));
		baker->change_schedule(18);
		return dynamic_cast<Bake_schedule&>(*baker->get_schedule());
	}
	// A schedule the test steps by hand: the baker's own only counts.
	Bake_schedule& by_hand(int dx, int dy) {
		baker = town.resident(1, "baker", town.at(dx, dy));
		// Inside this fixture the member by_hand hides the free template of the same name, so the
		// same steps are written out here.
		test_support::probe(baker, 18);
		own = std::make_unique<Bake_schedule>(baker.get());
		return *own;
	}
	// The schedule was built on a raw pointer to the baker, so it is released before the baker and
	// the town are torn down.
	void TearDown() override { own.reset(); }

	Game_as game{BLACK_GATE};
	Town_world town;
	std::shared_ptr<Npc_actor> baker;
	std::unique_ptr<Bake_schedule> own;
};

TEST_F(Bakery, AWholeCycleMakesKneadsBakesAndLaysOutTheBread) {
	Random::seed(11);
	Sounds_on audio;
	const Town_world::Bakery b = town.bakery(8, 6);
	start();
	const std::vector<int> trace = state_trace<Bake_schedule>(town, *baker, 240000);
	SCOPED_TRACE(joined(trace));
	// The first round bakes nothing yet; the second takes the loaf out.
	EXPECT_TRUE(holds_run(trace, {1, 2, 3, 4, 5, 9, 10, 0}));
	EXPECT_TRUE(holds_run(trace, {3, 4, 5, 6, 9, 10, 0}));
	// A loaf lies on the display table's top.
	Game_object_vector loaves;
	b.display_table->search_nearby(loaves, ts::bread, 3, 0);
	int on_top = 0;
	for (const Game_object* l : loaves) {
		// Lift 2 is the height of the table top. Loaves found near the table but lying on the
		// ground do not count.
		on_top += l->get_lift() == 2 ? 1 : 0;
	}
	EXPECT_GE(on_top, 1);
	EXPECT_GE(count_of(sound_numbers(), 74), 2);
}

TEST_F(Bakery, WithoutFlourTheDoughIsMadeAnyway) {
	const Town_world::Bakery b = town.bakery(8, 6, ts::oven, false);
	Bake_schedule& bake = start();
	bake.set_state(1);
	{
		// The draws are forced for as long as this object lives. The braces end it before the town
		// runs again, so the queued values are used up by the one step they were written for.
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	// With no flour to be found, state 1 passes over state 2 and goes straight to the making.
	EXPECT_EQ(bake.get_state(), 3);
	{
		Random::Forced_draws draws{1, 0, 0};
		bake.now_what();
	}
	EXPECT_EQ(bake.get_state(), 4);
	EXPECT_EQ(bake.get_work_table(), b.work_table.get());
	ASSERT_NE(bake.get_dough(), nullptr);
	EXPECT_EQ(bake.get_dough()->get_shapenum(), ts::dough);
	EXPECT_EQ(bake.get_dough()->get_framenum(), 0);
	// The quality is the dough's mark: 50 while it is being worked, 51 once it is meant for the
	// oven. The test with the reload relies on these two values to tell one dough from the other.
	EXPECT_EQ(bake.get_dough()->get_quality(), 50);
	run_until_idle(town, *baker);
	EXPECT_TRUE(in_world(bake.get_dough()));
	EXPECT_EQ(bake.get_dough()->get_lift(), 2);
}

struct Oven_case {
	const char* name;
	int shape;
	int dx; // of the oven's ground rectangle
	// Subtracted from 2, so 0 means the dough ends at lift 2 and 2 means it ends on the ground at
	// lift 0.
	int lift_below_top;
};

class Oven_spot : public testing::TestWithParam<Oven_case> {};

TEST_P(Oven_spot, TheDoughGoesIntoTheOvenByItsShape) {
	const Oven_case& c = GetParam();
	Game_as game(BLACK_GATE);
	Town_world town(open_ground(40, 24));
	const Town_world::Bakery b = town.bakery(10, 6, c.shape);
	auto baker = town.resident(1, "baker", town.at(13, 9));
	baker->change_schedule(18);
	auto& bake = dynamic_cast<Bake_schedule&>(*baker->get_schedule());
	Game_object* dough = nullptr;
	// A dough of its own, carried.
	{
		Random::Forced_draws draws{1, 0, 0};
		bake.set_state(3);
		bake.now_what();
	}
	dough = bake.get_dough();
	ASSERT_NE(dough, nullptr);
	run_until_idle(town, *baker);
	bake.set_state(9);
	{
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	run_until_idle(town, *baker);
	// State 10 puts down what the baker carries, so the dough must really be in his hands before
	// the next step.
	ASSERT_EQ(dough->get_top_owner(), baker.get());
	{
		Random::Forced_draws draws{1};
		bake.now_what(); // 10
	}
	EXPECT_EQ(bake.get_state(), 0);
	// The dough becomes the baked one and gets its new mark within the step itself, before the
	// baker has acted. Its place in the world is checked once he is idle.
	EXPECT_EQ(bake.get_baked(), dough);
	EXPECT_EQ(bake.get_dough(), nullptr);
	EXPECT_EQ(dough->get_quality(), 51);
	run_until_idle(town, *baker);
	const Tile_rect r = b.oven->ground_rect();
	ASSERT_TRUE(in_world(dough));
	// The second oven's offset is -3, which can fall across the world's seam, so the expected x is
	// wrapped like a tile of the world.
	EXPECT_EQ(dough->get_tile_pos().x, wrap_tile(r.x + c.dx));
	EXPECT_EQ(dough->get_lift(), 2 - c.lift_below_top);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Oven_spot,
                         testing::Values(Oven_case{"Oven831", ts::oven, 1, 0}, Oven_case{"Oven664", ts::oven_other, -3, 2}),
                         [](const testing::TestParamInfo<Oven_case>& info) { return info.param.name; });

TEST_F(Bakery, AfterAReloadTheDoughsAreKnownByTheirMarks) {
	town.bakery(8, 6);
	Game_object_shared in_oven = town.furniture(ts::dough, town.at(10, 8), 2, 51);
	Game_object_shared kneaded = town.furniture(ts::dough, town.at(12, 8), 1, 50);
	// Set here so that the test can see it taken off again when the schedule claims the dough as
	// its own.
	in_oven->set_flag(Ireg_game_object::okay_to_take);
	Bake_schedule& bake = by_hand(11, 10);
	{
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	EXPECT_EQ(bake.get_baked(), in_oven.get());
	EXPECT_FALSE(in_oven->get_flag(Ireg_game_object::okay_to_take));
	EXPECT_EQ(bake.get_state(), 5);
	{
		Random::Forced_draws draws{1, 4};
		bake.now_what(); // 5: out of the oven as bread
	}
	EXPECT_EQ(in_oven->get_shapenum(), ts::bread);
	// The second forced draw, 4, chooses the frame of the bread.
	EXPECT_EQ(in_oven->get_framenum(), 4);
	EXPECT_EQ(bake.get_state(), 6);
	baker->assign_action(nullptr);
	bake.set_state(0);
	{
		Random::Forced_draws draws{1};
		bake.now_what(); // the baked loaf is known: the kneaded dough is found
	}
	EXPECT_EQ(bake.get_dough(), kneaded.get());
	EXPECT_EQ(bake.get_state(), 4);
	// The dough in its middle frame gets one kneading; at its last none.
	baker->assign_action(nullptr);
	{
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	EXPECT_NE(baker->get_action(), nullptr);
	run_until_idle(town, *baker);
	EXPECT_EQ(kneaded->get_framenum(), 2);
	bake.set_state(4);
	{
		// The dough now stands at frame 2, its last, so this step moves on to state 5 without
		// giving the baker an action.
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	EXPECT_EQ(baker->get_action(), nullptr);
	EXPECT_EQ(bake.get_state(), 5);
}

TEST_F(Bakery, ABlockedBreadSpotClearsOldBreadOneLoafAtATime) {
	const Town_world::Bakery b = town.bakery(8, 6);
	// Every tile of the display table's top is taken.
	const Tile_rect r = b.display_table->ground_rect();
	for (int x = r.x; x < r.x + r.w; ++x) {
		// Filling the top at lift 2 leaves no free tile for the loaf, which drives the baker into
		// the clearing states.
		for (int y = r.y; y < r.y + r.h; ++y) {
			town.furniture(ts::bellows, Tile_pos(x, y, 2));
		}
	}
	// A loaf by the oven is taken out as the baked one.
	Game_object_shared from_oven = town.furniture(ts::bread, town.at(9, 7), 3);
	Game_object_weak old_a = town.furniture(ts::bread, town.at(10, 14), 0);
	Game_object_weak old_b = town.furniture(ts::bread, town.at(11, 13), 0);
	Game_object_shared kept = town.furniture(ts::bread, town.at(10, 13), 0);
	// This flag is the one difference that matters between this loaf and the two beside it: they
	// are cleared away and it stays.
	kept->set_flag(Ireg_game_object::okay_to_take);
	Bake_schedule& bake = by_hand(12, 9);
	{
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	ASSERT_EQ(bake.get_baked(), from_oven.get());
	ASSERT_EQ(bake.get_state(), 5);
	{
		Random::Forced_draws draws{1};
		bake.now_what();
	}
	run_until_idle(town, *baker);
	ASSERT_EQ(from_oven->get_top_owner(), baker.get());
	Random::seed(3);
	std::vector<int> trace;
	for (int i = 0; i < 12 && trace.size() < 8; ++i) {
		if (trace.empty() || trace.back() != bake.get_state()) {
			trace.push_back(bake.get_state());
		}
		bake.now_what();
		run_until_idle(town, *baker);
		town.run(600);
	}
	// One pass through 7 and 8 removes one loaf. Two loaves give two passes; the third 7 finds
	// nothing left to clear and goes back to 6, where the table is tried again.
	EXPECT_TRUE(holds_run(trace, {6, 7, 8, 7, 8, 7, 6})) << joined(trace);
	EXPECT_TRUE(gone(old_a));
	EXPECT_TRUE(gone(old_b));
	EXPECT_TRUE(in_world(kept.get()));
}

TEST_F(Bakery, TheEndingTakesTheDoughAndTheLoafAway) {
	const Town_world::Bakery b = town.bakery(8, 6);
	Bake_schedule& bake = start();
	{
		Random::Forced_draws draws{1, 0, 0};
		bake.set_state(3);
		bake.now_what();
	}
	const Game_object_weak dough = bake.get_dough()->weak_from_this();
	run_until_idle(town, *baker);
	baker->change_schedule(Actor::loiter_schedule);
	EXPECT_TRUE(gone(dough));
	(void)b;
}

// The laboratory

class Laboratory : public testing::Test {
protected:
	Laboratory() : town(open_ground(40, 24)) {}
	Lab_schedule& start(const Tile_pos& t) {
		worker = town.resident(1, "worker", t);
		// The schedule looks for its furniture while it is being built, so a test has to lay out
		// the laboratory before calling start. The getters can be checked straight afterwards,
		// without a step.
		return by_hand<Lab_schedule>(worker, 21, own);
	}

	Game_as game{BLACK_GATE};
	Town_world town;
	std::shared_ptr<Npc_actor> worker;
	std::unique_ptr<Schedule> own;
};

TEST_F(Laboratory, TheWorkerFindsItsFurnitureAndStirsReadsAndWorks) {
	const Town_world::Laboratory l = town.laboratory(10, 8);
	Lab_schedule& lab = start(town.at(12, 11));
	EXPECT_EQ(lab.get_cauldron(), l.cauldron.get());
	EXPECT_EQ(lab.table_count(), 2u);
	EXPECT_EQ(lab.get_book(), l.book.get());
	EXPECT_EQ(lab.get_chair(), l.chair.get());
	// Stirring: 1 in 5 reads, 2 in 5 stir, 2 in 5 work at a table.
	{
		Random::Forced_draws draws{1};
		lab.now_what();
	}
	EXPECT_EQ(lab.get_state(), 1);
	lab.now_what();
	EXPECT_EQ(lab.get_state(), 2);
	run_until_idle(town, *worker);
	{
		Random::Forced_draws draws{2, 1};
		lab.now_what();
	}
	EXPECT_EQ(l.cauldron->get_framenum(), 2);
	// The mask keeps the low four bits of the frame number, so whatever the higher bits hold plays
	// no part in the comparison.
	EXPECT_EQ(worker->get_framenum() & 15, 11);
	EXPECT_EQ(lab.get_state(), 3);
	// Reading: sit, then the book opens and turns a page.
	lab.now_what();
	EXPECT_EQ(lab.get_state(), 4);
	run_until_idle(town, *worker);
	EXPECT_EQ(worker->get_framenum() & 15, 10);
	{
		Random::Forced_draws draws{2};
		lab.now_what();
	}
	EXPECT_EQ(l.book->get_framenum(), 0);
	EXPECT_EQ(lab.get_state(), 5);
	lab.now_what();
	EXPECT_EQ(l.book->get_framenum(), 1);
	EXPECT_EQ(lab.get_state(), 0);
}

TEST_F(Laboratory, ABookBesideTheTableIsNoBook) {
	const Town_world::Laboratory l = town.laboratory(10, 8);
	// At lift 0 and off the table the book is passed over. State 4 still moves on to 5 without
	// one, and the book's frame stays untouched.
	l.book->move(town.at(16, 10).x, town.at(16, 10).y, 0);
	Lab_schedule& lab = start(town.at(12, 11));
	EXPECT_EQ(lab.get_book(), nullptr);
	lab.set_state(4);
	lab.now_what();
	EXPECT_EQ(lab.get_state(), 5);
	EXPECT_EQ(l.book->get_framenum(), 1);
}

TEST_F(Laboratory, WorkingAtASpotTakesWhatLiesThereAndPutsOneBackNextTime) {
	Sounds_on audio;
	const Town_world::Laboratory l = town.laboratory(10, 8);
	Lab_schedule& lab = start(town.at(12, 11));
	lab.set_state(6);
	{
		// The first table (1003), ring index 4: the east side, inside the
		// table's east tile.
		Random::Forced_draws draws{0, 4};
		lab.now_what();
	}
	ASSERT_EQ(lab.get_state(), 7);
	const Tile_rect r = l.table->ground_rect();
	EXPECT_EQ(lab.get_work_spot(), Tile_pos(r.x + r.w - 1, r.y + r.h - 1, 2));
	run_until_idle(town, *worker);
	{
		Random::Forced_draws draws{1};
		lab.now_what();
	}
	EXPECT_EQ(lab.get_state(), 0);
	EXPECT_EQ(count_shape_near(town, lab.get_work_spot(), ts::work_piece, 0), 1);
	EXPECT_EQ(count_of(sound_numbers(), 74), 1);
	run_until_idle(town, *worker);
	// The work spot is kept from the first visit, so going back to state 7 brings the worker to
	// the same tile. The piece left there is now taken up and the tile is empty again.
	lab.set_state(7);
	lab.now_what();
	EXPECT_EQ(count_shape_near(town, lab.get_work_spot(), ts::work_piece, 0), 0);
}

TEST_F(Laboratory, WithoutACauldronItOnlyLooksForItsFurniture) {
	Lab_schedule& lab = start(town.at(12, 11));
	EXPECT_EQ(lab.get_cauldron(), nullptr);
	lab.now_what();
	EXPECT_EQ(lab.get_state(), 0);
	town.furniture(ts::cauldron, town.at(14, 11));
	// Without a cauldron a step searches again and remains in state 0, so furniture that arrives
	// later is picked up at the next call.
	lab.now_what();
	EXPECT_NE(lab.get_cauldron(), nullptr);
}

// The chapel

class Chapel : public testing::TestWithParam<Orvan_Game> {};

TEST(Chapel_place, TheStandTileIsBesideTheLecternByItsFrame) {
	Game_as game(BLACK_GATE);
	for (const int frame : {4, 5}) {
		SCOPED_TRACE(frame);
		// A new town for each frame, so the preacher sets out from the same tile and no second
		// lectern is about.
		Town_world town(open_ground(30, 20));
		const Town_world::Chapel c = town.chapel(10, 6);
		c.lectern->change_frame(frame);
		auto preacher = town.resident(1, "preacher", town.at(10, 12));
		std::unique_ptr<Schedule> own;
		auto& p = by_hand<Preach_schedule>(preacher, 28, own);
		p.now_what();
		EXPECT_EQ(p.get_state(), 1);
		run_until_idle(town, *preacher);
		// Frame 4 puts him at x 9 and frame 5 at x 11, on either side of column 10 and in the same
		// row.
		EXPECT_EQ(preacher->get_tile_pos(), town.at(frame == 4 ? 9 : 11, 6));
	}
}

TEST(Chapel_place, WithoutALecternThePreacherLoiters) {
	Game_as game(BLACK_GATE);
	Town_world town(open_ground(30, 20));
	auto preacher = town.resident(1, "preacher", town.at(10, 12));
	preacher->change_schedule(28);
	// The step replaces the very schedule it is called on, so no pointer to that schedule is kept
	// for use afterwards.
	preacher->get_schedule()->now_what();
	EXPECT_EQ(preacher->get_schedule_type(), Actor::loiter_schedule);
}

TEST(Chapel_place, ASermonGetsAnAnswerFromASeatedListener) {
	Game_as game(BLACK_GATE);
	Town_world town(open_ground(30, 20));
	const Town_world::Chapel c = town.chapel(10, 6);
	auto preacher = town.resident(1, "preacher", town.at(11, 6));
	auto listener = town.resident(2, "listener", c.seats[0]);
	test_support::probe(listener, 16);
	auto member = town.resident(3, "member", c.seats[1]);
	test_support::probe(member, 16);
	// The member sits on the same schedule type as the listener; the party flag alone rules it out
	// as someone to answer.
	member->set_flag(Ireg_game_object::in_party);
	std::unique_ptr<Schedule> own;
	auto& p = by_hand<Preach_schedule>(preacher, 28, own);
	EXPECT_EQ(Preach_schedule::find_listener(preacher.get()), listener.get());
	p.set_state(2);
	{
		// Two gestures (8, then 9), the remark, the listener, its answer.
		Random::Forced_draws draws{2, 1, 2, 0, 0, 3};
		p.now_what();
	}
	EXPECT_EQ(p.get_state(), 1);
	Usecode_script* answer = Usecode_script::find_for_object(listener.get());
	ASSERT_NE(answer, nullptr);
	const Uc_value& code = answer->get_code();
	// Asserted before the elements are read, since indexing a shorter script would run past its
	// end.
	ASSERT_GE(code.count(), 7);
	EXPECT_EQ(code.get_elements()[0].to_int(), Usecode_script::delay_ticks);
	EXPECT_EQ(code.get_elements()[1].to_int(), 3);
	EXPECT_EQ(code.get_elements()[2].to_int(), Usecode_script::face_dir);
	EXPECT_EQ(code.get_elements().back().to_int(), Usecode_script::frame_0 + 10);
	// Without seated listeners the walk to one comes back to the start.
	Usecode_script::clear_all();
	// With the listener off type 16 and the other sitter in the party, nobody is left to walk to.
	listener->set_schedule_type(11);
	p.set_state(3);
	p.now_what();
	EXPECT_EQ(p.get_state(), 0);
}

TEST(Chapel_place, OnlyBlackGatesPreacherGoesToThePrayerPlace) {
	for (const Orvan_Game g : {BLACK_GATE, SERPENT_ISLE}) {
		SCOPED_TRACE(g == BLACK_GATE ? "Black Gate" : "Serpent Isle");
		Game_as game(g);
		Town_world town(open_ground(30, 20), g);
		const Town_world::Chapel c = town.chapel(10, 6);
		auto preacher = town.resident(1, "preacher", town.at(11, 6));
		std::unique_ptr<Schedule> own;
		auto& p = by_hand<Preach_schedule>(preacher, 28, own);
		p.set_state(1);
		{
			// Both games get the same draws, so the different next state comes from the game type
			// alone.
			Random::Forced_draws draws{0, 0, 0, 0, 0};
			p.now_what();
		}
		EXPECT_EQ(p.get_state(), g == BLACK_GATE ? 5 : 3);
		if (g == BLACK_GATE) {
			p.now_what();
			EXPECT_EQ(p.get_state(), 6);
			run_until_idle(town, *preacher);
			const Tile_pos place = c.prayer_place->get_tile_pos();
			EXPECT_EQ(preacher->get_tile_pos(), Tile_pos(place.x + 2, place.y - 1, 0));
			p.now_what();
			EXPECT_EQ(p.get_state(), 0);
			EXPECT_NE(Usecode_script::find_for_object(preacher.get()), nullptr);
		}
	}
}

// The sewing room

TEST(Sewing_room, MoreThanTwoGarmentsNearAreThinnedByOne) {
	Game_as game(BLACK_GATE);
	for (const int n : {2, 3}) {
		SCOPED_TRACE(n);
		Town_world t(open_ground(30, 20));
		auto s = t.resident(1, "seamstress", t.at(10, 10));
		std::unique_ptr<Schedule> own;
		auto& sew = by_hand<Sew_schedule>(s, 19, own);
		for (int i = 0; i < n; ++i) {
			// The two garment shapes alternate, so with three garments neither shape alone exceeds
			// two. The limit applies to both taken together: two stay two, three become two.
			t.furniture(i % 2 ? ts::garment : ts::garment_other, t.at(8 + 2 * i, 12));
		}
		sew.set_state(14);
		{
			Random::Forced_draws draws{1, 0};
			sew.now_what();
		}
		EXPECT_EQ(sew.get_state(), 0);
		EXPECT_EQ(count_shape_near(t, t.at(10, 10), ts::garment, 5) + count_shape_near(t, t.at(10, 10), ts::garment_other, 5),
		          std::min(n, 2));
	}
}

class Sewing : public testing::Test {
protected:
	Sewing() : town(open_ground(40, 28)) {}
	Sew_schedule& start(const Tile_pos& t) {
		seamstress = town.resident(1, "seamstress", t);
		seamstress->change_schedule(19);
		return dynamic_cast<Sew_schedule&>(*seamstress->get_schedule());
	}

	Game_as game{BLACK_GATE};
	Town_world town;
	std::shared_ptr<Npc_actor> seamstress;
};

TEST_F(Sewing, AWholeCycleSpinsWeavesCutsAndLaysOutAGarment) {
	Random::seed(5);
	Sounds_on audio;
	const Town_world::Sewing_room r = town.sewing_room(8, 4);
	Sew_schedule& sew = start(town.at(12, 8));
	std::vector<int> trace;
	bool laid_out = false;
	for (int t = 0; t < 240000 && trace.size() < 32; t += 50) {
		if (trace.empty() || trace.back() != sew.get_state()) {
			trace.push_back(sew.get_state());
		}
		Game_object_vector garments;
		r.finished_table->search_nearby(garments, ts::garment, 3, 0);
		r.finished_table->search_nearby(garments, ts::garment_other, 3, 0);
		for (const Game_object* g : garments) {
			// Latched, because a garment seen on the table may be cleared away again later in the
			// run. One that merely lies near the table fails on its lift.
			laid_out = laid_out || (g->get_quality() == 50 && g->get_lift() == 2 && g->get_flag(18));
		}
		town.run(50);
	}
	SCOPED_TRACE(joined(trace));
	EXPECT_TRUE(holds_run(trace, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}));
	EXPECT_TRUE(laid_out);
	const std::vector<int> heard = sound_numbers();
	EXPECT_GE(count_of(heard, 97), 4);
	EXPECT_GE(count_of(heard, 102), 4);
	// The shears lie on the finished table.
	ASSERT_NE(sew.get_shears(), nullptr);
	EXPECT_LE(sew.get_shears()->distance_to(*r.finished_table), 2);
}

TEST_F(Sewing, WithoutAChairSheWaitsAndNeverSpins) {
	town.furniture(ts::spinning_wheel, town.at(10, 4));
	Sew_schedule& sew = start(town.at(12, 8));
	for (int i = 0; i < 3; ++i) {
		sew.set_state(1);
		// The object lives for one pass of the loop, so each step gets its own forced draw.
		Random::Forced_draws draws{1};
		sew.now_what();
		EXPECT_EQ(sew.get_state(), 1);
	}
}

TEST_F(Sewing, WithoutALoomTheThreadIsThrownAwayAndTheCycleStartsOver) {
	town.furniture(ts::spinning_wheel, town.at(10, 4));
	seamstress = town.resident(1, "seamstress", town.at(12, 8));
	std::unique_ptr<Schedule> own;
	Sew_schedule& sew = by_hand<Sew_schedule>(seamstress, 19, own);
	sew.set_state(2);
	{
		Random::Forced_draws draws{1};
		sew.now_what();
	}
	run_until_idle(town, *seamstress);
	{
		Random::Forced_draws draws{1, 0, 4};
		sew.now_what(); // 3: the thread
	}
	ASSERT_NE(sew.get_thread(), nullptr);
	const Game_object_weak thread = sew.get_thread()->weak_from_this();
	run_until_idle(town, *seamstress);
	{
		Random::Forced_draws draws{1};
		// This step finds no loom: the thread is dropped at once and the state goes back to 0,
		// without waiting for a walk.
		sew.now_what(); // 4
	}
	EXPECT_EQ(sew.get_state(), 0);
	EXPECT_TRUE(gone(thread));
}

TEST_F(Sewing, TheEndingTakesWhatSheHoldsAndMadeAndLaysTheMaterialBack) {
	const Town_world::Sewing_room r = town.sewing_room(8, 4);
	Sew_schedule& sew = start(town.at(12, 8));
	r.raw_material->change_frame(2);
	Game_object_shared in_hand = make_movable_object(ts::work_piece, 0);
	// The piece is readied in spot 3, which the next line checks, because the ending looks at what
	// she holds and not just at what the schedule has made.
	seamstress->add_readied(in_hand.get(), 3, true, true);
	ASSERT_EQ(seamstress->object_in_spot(3), in_hand.get());
	sew.set_state(7);
	{
		Random::Forced_draws draws{1};
		sew.now_what();
	}
	ASSERT_NE(sew.get_shears(), nullptr);
	const Game_object_weak shears = sew.get_shears()->weak_from_this();
	const Game_object_weak held = in_hand;
	// Dropping the test's own reference leaves the weak one, so the check below sees what the
	// ending did with the piece.
	in_hand.reset();
	seamstress->change_schedule(Actor::loiter_schedule);
	EXPECT_TRUE(gone(held));
	EXPECT_TRUE(gone(shears));
	EXPECT_EQ(r.raw_material->get_framenum(), 0);
}

} // namespace
