// The schedule base: its fields, the service bell and the return to the
// post, the idle usecode, the helpers shared by the activities, and the old
// form of a schedule entry.
#include "actors/actor_action.h"
#include "actors/npc_actor.h"
#include "actors/path_walk.h"
#include "actors/schedule_entry.h"
#include "files/data_source.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "schedules/loiter_schedule.h"
#include "schedules/schedule.h"
#include "support/town_world.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using test_support::open_ground;
using test_support::probe;
using test_support::Probe_schedule;
using test_support::Town_world;
namespace ws = test_support::world_shape;

namespace {

// Counts the work objects the test hands it.
class Table_schedule : public Schedule_with_objects {
public:
	explicit Table_schedule(Actor* n) : Schedule_with_objects(n) {}
	void now_what() override {}
	// The distance is ignored, so the base class sees exactly what a test has put in work, which
	// is empty until it is filled.
	void find_work_objects(std::vector<Game_object*>& list, int) override { list = work; }
	std::vector<Game_object*> work;
};

TEST(ScheduleBase, AFreshScheduleNotesWhereItBeganAndTheTypeBeforeIt) {
	Town_world town(open_ground(30, 10));
	auto npc = town.resident(5, "Iolo", town.at(4, 3));
	npc->set_schedule_type(14);
	// The constructor reads the actor, so the type has to be set before this line: 14 is what
	// get_prev_type gives back.
	Probe_schedule s(npc.get());
	EXPECT_EQ(s.get_start_pos(), town.at(4, 3));
	EXPECT_EQ(s.get_prev_type(), 14);
	EXPECT_EQ(s.get_blocked(), Tile_pos(-1, -1, -1));
	// A post never used is the zero tile, while return_to_post leaves (-1, -1, -1) behind once it
	// is done.
	EXPECT_EQ(s.get_post(), Tile_pos(0, 0, 0));
	EXPECT_FALSE(s.is_answering_call());
	EXPECT_EQ(s.get_street_maintenance_failures(), 0);
	EXPECT_EQ(s.reported_type(npc.get()), 14);
	// A schedule may be built without an actor; the previous type is then -1, as there is nobody
	// to read it from.
	const Probe_schedule nobody(nullptr);
	EXPECT_EQ(nobody.get_prev_type(), -1);
	// The base's dormancy drops what the actor was doing.
	npc->walk_straight_to_tile(town.at(10, 3), 100);
	// Without this check the one after im_dormant would also pass if no walk had ever begun.
	ASSERT_NE(npc->get_action(), nullptr);
	s.im_dormant();
	EXPECT_EQ(npc->get_action(), nullptr);
}

struct Call_case {
	const char* name;
	int first_x;  // of the asking loiterer, bell at x 20
	int second_x; // of another one (-1: none)
	// Types 7 and 23 can answer a bell and 11 cannot. It plays no part when second_x is -1.
	int second_type;
	// For the "tie" row this value is replaced at run time.
	bool first_answers;
};

// Each round puts one or two NPCs in the bell's row and asks only the first. With the bell at x
// 20, "another is nearer" sets 10 tiles against 4, so the first must decline; "farther" sets 6
// against 12, so it accepts.
TEST(ScheduleBase, TheNearestEligibleNpcByPathAnswersTheBell) {
	const std::vector<Call_case> cases = {
	    {"alone", 10, -1, 7, true},
	    {"another is nearer", 10, 16, 7, false},
	    {"a waiter nearer", 10, 16, 23, false},
	    {"nearer but not eligible", 10, 16, 11, true},
	    {"farther", 14, 8, 7, true},
	    {"tie", 14, 26, 7, true}, // the first collected wins: see below
	};
	for (const Call_case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 10));
		auto bell = town.bell(town.at(20, 5));
		auto first = town.resident(3, "first", town.at(c.first_x, 5));
		Probe_schedule* s = probe(first, 7);
		std::shared_ptr<Npc_actor> second;
		if (c.second_x >= 0) {
			second = town.resident(4, "second", town.at(c.second_x, 5));
			probe(second, c.second_type);
		}
		// Rung after the NPCs are in place. Ringing only records the bell in the global
		// service_call_object; nobody moves until answer_call is asked.
		bell->activate(1);
		ASSERT_EQ(service_call_object.lock(), bell);
		bool first_answers = c.first_answers;
		// At x 14 and x 26 both are 6 tiles from the bell, so the order of the search decides. The
		// test makes the same kind of search itself and takes its front entry as the winner
		// instead of relying on a fixed order.
		if (std::string(c.name) == "tie") {
			Actor_vector found;
			first->search_nearby_actors(found, c_any_shapenum, 30);
			ASSERT_EQ(found.size(), 2u);
			first_answers = found.front() == first.get();
		}
		EXPECT_EQ(s->answer_call(30), first_answers);
		EXPECT_EQ(s->is_answering_call(), first_answers);
		if (first_answers) {
			// Taken, with the post noted and a walk to the bell under way.
			EXPECT_EQ(service_call_object.lock(), nullptr);
			EXPECT_EQ(s->get_post(), town.at(c.first_x, 5));
			ASSERT_NE(first->get_action(), nullptr);
		} else {
			// Declining must leave no trace: the call stays open for the nearer NPC, and the one
			// asked gets no walk.
			EXPECT_EQ(service_call_object.lock(), bell);
			EXPECT_EQ(first->get_action(), nullptr);
		}
	}
}

TEST(ScheduleBase, ABellOutOfReachOrWithTheOptionOffIsLeftForOthers) {
	Town_world town(open_ground(30, 10));
	auto bell = town.bell(town.at(25, 5));
	auto npc = town.resident(3, "far", town.at(2, 5));
	Probe_schedule* s = probe(npc, 7);
	bell->activate(1);
	// The NPC is 23 tiles from the bell, beyond the limit of 10. The later asks use 30, which
	// would reach it, so their refusals have other causes.
	EXPECT_FALSE(s->answer_call(10));
	EXPECT_EQ(service_call_object.lock(), bell);
	gameplay_enhancements = false;
	EXPECT_FALSE(s->answer_call(30));
	EXPECT_EQ(service_call_object.lock(), bell);
	// Turned on again so that the last refusal can come only from the missing bell.
	gameplay_enhancements = true;
	// A bell that is gone is no call.
	bell->remove_self();
	// The global holds the bell weakly, so the test's own reference has to go as well before the
	// call counts as gone.
	bell.reset();
	EXPECT_FALSE(s->answer_call(30));
}

TEST(ScheduleBase, TheAnswererWalksToTheBellAndBackToItsPost) {
	for (const bool option : {true, false}) {
		SCOPED_TRACE(option);
		Town_world town(open_ground(30, 10));
		auto bell = town.bell(town.at(20, 5));
		auto npc = town.resident(3, "shopkeeper", town.at(10, 5));
		Probe_schedule* s = probe(npc, 7);
		bell->activate(1);
		ASSERT_TRUE(s->answer_call(30));
		town.run(20000);
		EXPECT_LE(npc->distance_to(*bell), 3);
		EXPECT_EQ(npc->get_action(), nullptr);
		// Set only after the bell is reached: both rounds answer in the same way and differ only
		// in the return.
		gameplay_enhancements = option;
		if (!option) {
			// The post is forgotten; the actor stays where it is.
			EXPECT_FALSE(s->return_to_post());
			EXPECT_FALSE(s->is_answering_call());
			EXPECT_EQ(s->get_post(), Tile_pos(-1, -1, -1));
			EXPECT_EQ(npc->get_action(), nullptr);
			continue;
		}
		// True means that a walk home was started, not that it is over; the schedule still counts
		// as answering until a later ask finds the actor at its post.
		ASSERT_TRUE(s->return_to_post());
		EXPECT_TRUE(s->is_answering_call());
		town.run(20000);
		EXPECT_LE(npc->get_tile_pos().distance(town.at(10, 5)), 2);
		// Home again: the next ask clears the post.
		EXPECT_FALSE(s->return_to_post());
		EXPECT_FALSE(s->is_answering_call());
		EXPECT_EQ(s->get_post(), Tile_pos(-1, -1, -1));
	}
}

TEST(ScheduleBase, IdleUsecodeRunsOneTimeInNAsAScriptOfTheActorsOwnFunction) {
	Town_world town(open_ground(30, 10));
	auto npc = town.resident(3, "idler", town.at(10, 5));
	Probe_schedule* s = probe(npc, 11);
	{
		// A draw of 1 misses and a draw of 0 hits. The inner scope ends this set of draws before
		// the next one is put in place.
		Random::Forced_draws draws{1};
		EXPECT_FALSE(s->idle_usecode_chance(4));
		EXPECT_EQ(Usecode_script::find_for_object(npc.get()), nullptr);
	}
	Random::Forced_draws draws{0, 300};
	EXPECT_TRUE(s->idle_usecode_chance(4));
	const Usecode_script* script = Usecode_script::find_for_object(npc.get());
	ASSERT_NE(script, nullptr);
	EXPECT_TRUE(npc->in_queue());
}

TEST(ScheduleBase, TheClosestObjectCountsOnlyDistancesBelowAThousand) {
	Town_world town(open_ground(30, 10));
	auto npc = town.resident(3, "finder", town.at(10, 5));
	auto near = town.furniture(ws::stone, town.at(13, 5));
	auto nearer = town.furniture(ws::stone, town.at(11, 7));
	auto far = town.furniture(ws::stone, town.at(25, 5));
	EXPECT_EQ(Schedule::closest_object(npc.get(), {}), nullptr);
	// From (10, 5), one tile across and two down is nearer than three across. The winner stands
	// last in the list, so simply taking the first entry would fail.
	EXPECT_EQ(Schedule::closest_object(npc.get(), {near.get(), far.get(), nearer.get()}), nearer.get());
	EXPECT_EQ(Schedule::closest_object(npc.get(), {far.get()}), far.get());
}

TEST(ScheduleBase, AnItemIsPutOnTheTableTopOrNotAtAll) {
	Town_world town(open_ground(30, 10));
	auto npc = town.resident(3, "waiter", town.at(10, 3));
	auto table = town.furniture(ws::slab, town.at(13, 8)); // 4 x 4 x 1: x 10..13, y 5..8
	auto plate = town.furniture(ws::coins, town.at(2, 2));
	Table_schedule s(npc.get());
	s.set_items_in_hand(2);
	// The count of items in hand falls as soon as the drop is accepted, while the action that
	// carries it out is still only assigned.
	ASSERT_TRUE(s.drop_item(plate.get(), table.get()));
	EXPECT_EQ(s.get_items_in_hand(), 1);
	ASSERT_NE(npc->get_action(), nullptr);
	// A table whose top is taken everywhere: the spot found is beside it.
	npc->assign_action(nullptr);
	auto tall_table = town.furniture(ws::pillar, town.at(20, 5)); // 1 x 1 x 3
	// Lift 3 is the height of the pillar, so the block rests right on its top and fills the only
	// tile there.
	auto cover = town.furniture(ws::block, Tile_pos(town.at(20, 5).x, town.at(20, 5).y, 3));
	// A refused drop changes nothing: the item still counts as in hand and no action is given. The
	// action was cleared beforehand so that this can be seen.
	EXPECT_FALSE(s.drop_item(plate.get(), tall_table.get()));
	EXPECT_EQ(s.get_items_in_hand(), 1);
	EXPECT_EQ(npc->get_action(), nullptr);
}

TEST(ScheduleBase, MadeObjectsTheActorStillOwnsGoWithTheSchedule) {
	Town_world town(open_ground(30, 10));
	auto npc = town.resident(3, "cook", town.at(10, 3));
	auto kept = town.furniture(ws::stone, town.at(1, 1));
	auto on_ground = town.furniture(ws::coins, town.at(2, 1));
	auto carried = town.furniture(ws::coins, town.at(3, 1));
	{
		// The inner scope makes the schedule's destructor run before the checks below it.
		Table_schedule s(npc.get());
		s.add_created(on_ground.get());
		s.add_created(carried.get());
		// The actor now owns this one of the two created objects. That ownership is what marks it
		// for removal; the other, lying on the ground, stays in its chunk.
		ASSERT_TRUE(npc->add(carried.get(), true));
		// Being the current item does not make an object a created one, so the count stays 2 and
		// this stone outlives the schedule.
		s.set_current_item(kept.get());
		EXPECT_EQ(s.get_current_item(), kept.get());
		EXPECT_EQ(s.created_count(), 2u);
	}
	EXPECT_EQ(carried->get_owner(), nullptr);
	EXPECT_NE(on_ground->get_chunk(), nullptr);
	EXPECT_NE(kept->get_chunk(), nullptr);
}

TEST(ScheduleBase, AWalkToARandomWorkObjectEndsBesideIt) {
	Town_world town(open_ground(30, 10));
	auto npc = town.resident(3, "clerk", town.at(2, 2));
	auto desk = town.furniture(ws::block, town.at(20, 6));
	Table_schedule s(npc.get());
	EXPECT_FALSE(s.walk_to_random_item(10));
	// With a single candidate the random choice can only be the desk.
	s.work = {desk.get()};
	ASSERT_TRUE(s.walk_to_random_item(10));
	EXPECT_EQ(s.get_current_item(), desk.get());
	town.run(30000);
	EXPECT_LE(npc->distance_to(*desk), 1);
}

struct Old_entry_case {
	uint8_t bytes[4];
	Schedule_entry want;
};

// The low three bits of the first byte are the period and the upper five the type: 0x3a is 00111
// 010, type 7 in period 2. The last byte counts superchunks of 256 tiles, twelve to a row: 13 is
// column 1, row 1, so x is 266 and y 276. For 255 it is column 3, row 21, which wraps to row 9.
TEST(ScheduleEntry, TheOldFormPlacesTheTileBySuperchunkAndWrapsBeyondTheWorld) {
	const std::vector<Old_entry_case> cases = {
	    {{0x3a, 10, 20, 0}, {.time = 2, .type = 7, .x = 10, .y = 20}},
	    {{0x3a, 10, 20, 13}, {.time = 2, .type = 7, .x = 256 + 10, .y = 256 + 20}},
	    {{0xff, 255, 255, 143}, {.time = 7, .type = 31, .x = 11 * 256 + 255, .y = 11 * 256 + 255}},
	    // Superchunk 144 is past the last row: row 12 wraps to row 0.
	    {{0x01, 5, 6, 144}, {.time = 1, .type = 0, .x = 5, .y = 6}},
	    {{0x01, 5, 6, 255}, {.time = 1, .type = 0, .x = 3 * 256 + 5, .y = (21 - 12) * 256 + 6}},
	};
	for (const Old_entry_case& c : cases) {
		SCOPED_TRACE(static_cast<int>(c.bytes[3]));
		IBufferDataView in(c.bytes, sizeof c.bytes);
		Schedule_entry e;
		e.read_old(in);
		EXPECT_EQ(e, c.want);
		// The four bytes are used up by period, type and place, so this field is 127 whatever the
		// input.
		EXPECT_EQ(e.file_byte, 127);
	}
}

TEST(ScheduleEntry, SetFillsPlaceTypeAndPeriodAndKeepsTheFilesByte) {
	struct Set_case {
		int time;
		int want_time;
	};
	// The period is kept within 0 to 7 by wrapping: 8 becomes 0, 13 becomes 5 and -1 becomes 7.
	for (const Set_case& c : {Set_case{3, 3}, Set_case{7, 7}, Set_case{8, 0}, Set_case{13, 5}, Set_case{-1, 7}}) {
		SCOPED_TRACE(c.time);
		Schedule_entry e;
		e.file_byte = 42;
		e.set(1200, 2900, 4, 23, c.time);
		EXPECT_EQ(e.x, 1200);
		EXPECT_EQ(e.y, 2900);
		EXPECT_EQ(e.z, 4);
		EXPECT_EQ(e.type, 23);
		EXPECT_EQ(e.time, c.want_time);
		EXPECT_EQ(e.file_byte, 42);
	}
}

TEST(ScheduleEntry, UsecodeAndTheEditorChangeEntriesThroughSet) {
	Town_world town(open_ground(10, 5));
	auto npc = town.resident(3, "Iolo", town.at(2, 2));
	std::vector<Schedule_entry> list = {test_support::town_entry(2, 7, town.at(4, 4))};
	// A value that neither setter is given, so finding it afterwards shows that the entry was
	// changed in place and not built anew.
	list[0].file_byte = 9;
	npc->set_schedule_list(list);
	// Both setters look the entry up by its period, here 2, and each must leave alone what the
	// other one sets.
	npc->set_schedule_type_at(2, 11);
	npc->set_schedule_place_at(2, town.at(5, 1));
	const std::vector<Schedule_entry>& now = *npc->schedule_list();
	ASSERT_EQ(now.size(), 1u);
	EXPECT_EQ(now[0].type, 11);
	EXPECT_EQ(Tile_pos(now[0].x, now[0].y, now[0].z), town.at(5, 1));
	EXPECT_EQ(now[0].file_byte, 9);
	// A period not yet listed gets an entry of its own.
	npc->set_schedule_type_at(5, 14);
	EXPECT_EQ(npc->schedule_list()->size(), 2u);
	// The new entry is appended, so it is looked for at the back.
	EXPECT_EQ(npc->schedule_list()->back().time, 5);
}

} // namespace
