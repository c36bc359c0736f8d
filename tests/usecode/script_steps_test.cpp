// Timed scripts playing out on the manual clock: waits and cont, repeats,
// the markers, near and far waits, steps and lifts, frames, usecode calls,
// halting, distant purges, bounded runs and a script read back from its
// IREG entry.
#include "actors/dead_body.h"
#include "actors/npc_actor.h"
#include "game/effects.h"
#include "objs/egg_object.h"
#include "files/random.h"
#include "objs/barge_object.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "support/captured_output.h"
#include "support/party_world.h"
#include "support/usecode_recorder.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ws = test_support::world_shape;

namespace {
// Plays short opcode arrays on objects of a small party world and checks what each tick leaves
// behind. A test hands an object and its code to start, which builds a Usecode_script and queues
// it; advance then moves the manual clock and lets the timer queue run what is due. Results are
// read from the object (frame, tile, lift), from the script's position and code, or from the list
// of scripts. Clock, window, queue and script list are shared within a test, so the order of
// starts and advances matters, and TearDown empties the list before the world goes.
const std::vector<std::string> script_steps_picture = {
    "..................", "..@...............", "..................",
    "..................", "..................", "..................",
};

class Script_machine : public Usecode_internal {
public:
	Script_machine() : Usecode_internal(Empty_table{}) {}
};

class Script_steps : public testing::Test {
protected:
	void SetUp() override { gwin().set_usecode(&machine); }
	// The scripts go first, while their objects and the queue still exist. The window's pointer is
	// then cleared because machine, declared last, is destroyed before party, and the window would
	// otherwise be left pointing at a dead interpreter.
	void TearDown() override {
		Usecode_script::clear_all();
		gwin().set_usecode(nullptr);
	}
	Game_window& gwin() { return party.window(); }
	Timer_queue& queue() { return *gwin().get_tqueue(); }
	// The clock moves on by ms and every due entry runs.
	void advance(int ms) {
		clock.advance(static_cast<uint64_t>(ms));
		queue().activate(clock.now());
	}
	// A delay of 0 makes the script due at the present time, yet nothing runs until the next
	// advance, so advance(0) is what plays its first opcodes. The delay is in milliseconds, not
	// ticks. Tests keep the returned pointer only to look at the script and never delete it.
	Usecode_script* start(Game_object* obj, std::vector<Uc_value> code, int delay = 0) {
		auto* script = new Usecode_script(obj, Uc_value::make_array(std::move(code)));
		script->queue_start(delay);
		return script;
	}
	static std::vector<Uc_value> ints(std::initializer_list<int> v) {
		std::vector<Uc_value> out;
		for (int i : v) {
			out.emplace_back(i);
		}
		return out;
	}
	// Walks the scripts of the object by passing the last one found back in, so a second script on
	// the same object is found too. It reads s first, so s must still exist; once a script may
	// have ended, tests ask get_count_listed instead.
	bool listed(const Usecode_script* s) const {
		for (Usecode_script* each = Usecode_script::find_for_object(s->get_object()); each;
		     each = Usecode_script::find_for_object(s->get_object(), each)) {
			if (each == s) {
				return true;
			}
		}
		return false;
	}
	std::shared_ptr<Ireg_game_object> bed(int x, int y, int z = 0) {
		return party.grid.world().place(ws::bed, x, y, z);
	}

	// Members are built in this order, so the manual clock is in place before the world and its
	// queue are made.
	Ticks::Manual_clock clock{100000};
	test_support::Party_world party{script_steps_picture, 100, 100};
	Script_machine machine;
};

// Opcode 70 sets the frame that follows it, 1 is cont and 2 is nop. The calls fall at 0 (frame 1),
// 200 (frame 2, cont, frame 3), 400 (nop) and 600 (frame 5, end).
TEST_F(Script_steps, WaitsTakeOneTickAndContGoesOn) {
	// The milliseconds in these tests assume a tick of 200, so another standard delay fails here
	// first.
	ASSERT_EQ(gwin().get_std_delay(), 200);
	auto b = bed(110, 104);
	Usecode_script* s = start(b.get(), ints({70, 1, 70, 2, 1, 70, 3, 2, 70, 5}));
	advance(0);
	EXPECT_EQ(b->get_framenum(), 1);
	advance(199);
	EXPECT_EQ(b->get_framenum(), 1);
	advance(1);
	EXPECT_EQ(b->get_framenum(), 3) << "the cont cancels the wait of frame 2";
	advance(200);
	EXPECT_TRUE(listed(s)) << "the nop waits";
	EXPECT_EQ(b->get_framenum(), 3);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 5);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0) << "done with its last opcode";
}

// The 12 at place 1 jumps by -1 to place 0. Element 3 is the running count and element 4 the value
// it is reset to. The calls at 0, 200, 400 and 600 show frames 1 to 4 while the count goes 3, 2,
// 1, 0.
TEST_F(Script_steps, RepeatsCountDownAndRepeat2Resets) {
	auto b = bed(110, 104);
	Usecode_script* s = start(b.get(), ints({78, 12, -1, 3, 3, 2, 2}));
	advance(0);
	for (int k = 1; k <= 3; k++) {
		advance(200);
	}
	EXPECT_EQ(b->get_framenum(), 4) << "four runs of next_frame";
	EXPECT_EQ(s->get_code().element(3).to_int(), 0);
	// The spent repeat2 restores its count and goes on to the first nop within the same call, so
	// the frame stays and one nop is left for the next tick.
	advance(200);
	EXPECT_EQ(b->get_framenum(), 4);
	ASSERT_TRUE(listed(s));
	EXPECT_EQ(s->get_code().element(3).to_int(), 3) << "the count is back for the next time";
	advance(200);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);

	// A count of 255 never runs out.
	auto other = bed(114, 104);
	// The first of the thirty advances also plays the first frame, so there are thirty next_frame
	// runs. The bed's frames go round after 20, which leaves 30 % 21 = 9.
	Usecode_script* forever = start(other.get(), ints({78, 11, -1, 255}));
	for (int k = 0; k < 30; k++) {
		advance(200);
	}
	EXPECT_TRUE(listed(forever));
	EXPECT_EQ(forever->get_code().element(3).to_int(), 255);
	EXPECT_EQ(other->get_framenum(), 30 % 21);
}

TEST_F(Script_steps, RepeatsJumpingPastAnIntsRangeEndTheScript) {
	// The jump is counted from the repeat's own place, so an offset near
	// the largest int passes it; such a script ends as any jump past its
	// end does.
	auto b = bed(110, 104);
	// The repeat stands at place 1, so its target is 1 + 2147483647, one more than an int can
	// hold.
	start(b.get(), ints({78, 11, 2147483647, 3}));
	advance(0);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 1) << "one next_frame, then the jump out";
	EXPECT_EQ(Usecode_script::get_count_listed(), 0) << "the script ended";
}

TEST_F(Script_steps, EndlessNextOnlyLoopsStillEndTheirCall) {
	auto b = bed(110, 104);
	// repeat to itself, forever, and steps that never wait.
	Usecode_script* s = start(b.get(), ints({35, 11, 0, 255}));
	advance(0);
	EXPECT_TRUE(listed(s));
	// The interrupted script is queued again one tick on, so the loop continues without holding up
	// the rest of the queue.
	EXPECT_EQ(queue().get_remaining(s, clock.now()), 200);
	// Starting this one does not halt s, because s opens with the 35 marker; without the marker, t
	// is the one that halt ends.
	Usecode_script* t = start(b.get(), ints({11, 0, 255}));
	advance(200);
	EXPECT_TRUE(listed(t));
	t->halt();
	s->halt();
	advance(200);
	EXPECT_EQ(Usecode_script::get_count_listed(), 1) << "the '#' script is not halted";
}

TEST_F(Script_steps, DelaysMultiplyTheTick) {
	auto b = bed(110, 104);
	struct Case {
		std::vector<int> code;
		int due;
	};
	// The units are 1 tick for 39, 25 ticks for 40 and 1500 for 41, so {40, 1} waits 25 x 200 =
	// 5000 ms. The large counts overflow at different points: 33554434 ticks fit an int and only
	// the step to milliseconds does not, while 2000000 x 1500 and 100000000 x 25 are too large
	// already as ticks.
	const Case cases[] = {
	    {{39, 4, 2}, 800},
	    {{40, 1, 2}, 25 * 200},
	    {{41, 1, 2}, 1500 * 200},
	    // Counts whose product passes an int's range wait the longest it
	    // can say, not a wrapped-round time.
	    {{39, 33554434, 2}, 2147483647},
	    {{41, 2000000, 2}, 2147483647},
	    {{40, 100000000, 2}, 2147483647},
	};
	for (const Case& c : cases) {
		std::vector<Uc_value> code;
		for (int v : c.code) {
			code.emplace_back(v);
		}
		Usecode_script* s = start(b.get(), code);
		advance(0);
		ASSERT_TRUE(listed(s));
		EXPECT_EQ(queue().get_remaining(s, clock.now()), c.due) << c.code[0];
		// Each case leaves its script waiting, so the list is emptied before the next one is
		// started on the same bed.
		Usecode_script::clear_all();
	}
}

TEST_F(Script_steps, MarkersProtectAndDistantPurges) {
	auto near_bed = bed(110, 104);
	auto far_bed = bed(400, 104);
	auto far_plain = bed(404, 104);
	// The delay of 1000 keeps the scripts at position 0 while the purge is tried. The 35 and 44 at
	// the front must take effect when the script is queued, since both flags are read before any
	// opcode has been played.
	Usecode_script* kept = start(near_bed.get(), ints({35, 44, 78, 2}), 1000);
	EXPECT_TRUE(kept->is_no_halt());
	EXPECT_TRUE(kept->is_must_finish());
	Usecode_script* later = start(near_bed.get(), ints({2}), 1000);
	EXPECT_EQ(kept->get_position(), 0) << "not halted by a later script of its object";
	EXPECT_EQ(later->get_position(), 0);
	Usecode_script* finished = start(far_bed.get(), ints({35, 44, 78, 78, 2}), 1000);
	Usecode_script* dropped = start(far_plain.get(), ints({78, 2}), 1000);
	std::string out;
	// Measured from (100, 100) with a limit of 64, the near bed is 10 tiles away and the far ones
	// about 300. The far script with the 44 marker is played out on the spot, both next_frames
	// included; the unmarked one is dropped unplayed.
	out = test_support::printed_by([&] { Usecode_script::halt_distant(Tile_pos(100, 100, 0), 64); });
	EXPECT_EQ(out, "MUST finish this script\n");
	EXPECT_EQ(far_bed->get_framenum(), 2) << "run to its end first";
	EXPECT_EQ(finished->get_position(), finished->get_count());
	// Halting shows as a position moved to the end of the code. The same position is reached by
	// playing to the end, so the frame checks are what tell the two cases apart.
	EXPECT_EQ(dropped->get_position(), dropped->get_count());
	EXPECT_EQ(far_plain->get_framenum(), 0);
	EXPECT_EQ(kept->get_position(), 0) << "near scripts stay";
	advance(1000);
	EXPECT_EQ(near_bed->get_framenum(), 1);
	EXPECT_EQ(far_plain->get_framenum(), 0);
	EXPECT_EQ(Usecode_script::find_active_for_object(near_bed.get()), kept);
	// A started script is no longer purged.
	Usecode_script::halt_distant(Tile_pos(1000, 1000, 0), 5);
	// The bed is far outside the 5 tiles this time, yet the script stays at place 3, past its two
	// markers and the next_frame.
	EXPECT_EQ(kept->get_position(), 3);
}

TEST_F(Script_steps, NearAndFarWaits) {
	Npc_actor& avatar = party.avatar();
	// The bed's x is 110, so the Avatar at 108 is 2 tiles off and holds the script, while at 102
	// he is 8 off and lets it go on. Opcode 43 turns the test round: 8 holds it, and 1 tile at
	// (111, 103) releases it.
	auto b = bed(110, 102);
	// Wait while the Avatar is within 3 tiles, then a frame.
	start(b.get(), ints({36, 3, 78}));
	avatar.move(108, 102, 0);
	advance(0);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 0);
	avatar.move(102, 102, 0);
	// Two ticks are allowed after each move, so the test does not fix which of them shows the new
	// frame.
	advance(200);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 1);
	Usecode_script::clear_all();
	// Wait while farther than 3 tiles.
	start(b.get(), ints({43, 3, 78}));
	advance(0);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 1);
	avatar.move(111, 103, 0);
	advance(200);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 2);
}

TEST_F(Script_steps, StepsAndLifts) {
	auto npc = party.grid.add_npc(Tile_pos(106, 103, 0));
	// Opcode 83 takes a direction and a lift change: 2 is east, 4 south and 6 west. Changes of 16
	// and -16 are refused without a step or a wait, so the third call passes over both and still
	// plays the 50.
	start(npc.get(), ints({83, 2, 0, 83, 4, 0, 83, 2, 16, 83, 6, -16, 50}));
	advance(0);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(107, 103, 0));
	advance(200);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(107, 104, 0));
	advance(200);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(108, 104, 0)) << "the steps out of range go on to step_e at once";
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);

	auto stone = party.grid.world().place(ws::stone, 110, 104, 2);
	// 56 lowers by one and 57 raises by one. From lift 2 the calls give 1, 0, 0 and 1; the third
	// has nothing left to lower but still uses its tick.
	start(stone.get(), ints({56, 56, 56, 57}));
	advance(0);
	EXPECT_EQ(stone->get_lift(), 1);
	advance(200);
	advance(200);
	EXPECT_EQ(stone->get_lift(), 0) << "never below 0";
	advance(200);
	EXPECT_EQ(stone->get_lift(), 1);
}

TEST_F(Script_steps, FramesOfEveryKind) {
	auto b = bed(110, 104);
	struct Case {
		int start_frame;
		std::vector<int> code;
		int expect;
	};
	// 77 and 79 stop at the last and first frame, while 78 and 80 go round between 20 and 0. The
	// opcodes from 97 on replace the low four bits and keep the rest: 36 is 32 + 4, so 97 + 7
	// gives 32 + 7 = 39, and 17 stays 16 + 1. Setting frame 2 on 33 likewise keeps the 32.
	const Case cases[] = {
	    {33, {70, 2}, 34}, {5, {77}, 6},  {20, {77}, 20},     {20, {78}, 0},      {0, {79}, 0},
	    {3, {79}, 2},      {0, {80}, 20}, {36, {97 + 7}, 39}, {17, {97 + 1}, 17},
	};
	for (const Case& c : cases) {
		b->set_frame(c.start_frame);
		std::vector<Uc_value> code;
		for (int v : c.code) {
			code.emplace_back(v);
		}
		start(b.get(), code);
		advance(0);
		EXPECT_EQ(b->get_framenum(), c.expect) << c.start_frame << " op " << c.code[0];
		Usecode_script::clear_all();
	}
}

TEST_F(Script_steps, UsecodeCallsTheirEventsAndRemoval) {
	test_support::Usecode_recorder usecode;
	gwin().set_usecode(&usecode);
	auto placed = party.grid.world().place(ws::stone, 110, 104);
	const Game_object_weak stone_ref = placed;
	Game_object* stone = placed.get();
	// The test gives up its own share, leaving the stone to the world. Otherwise the weak
	// reference could not expire on removal, and the later checks would prove nothing about the
	// script.
	placed.reset();
	// The first 85 calls its function with event 2, while 128 takes the event from the value after
	// the function, here 7. The 45 removes the stone, and the call to 0x402 behind it must not be
	// made.
	start(stone, {Uc_value(85), Uc_value(0x400), Uc_value(85), Uc_value(0x50), Uc_value(0), Uc_value(128),
	              Uc_value(0x401), Uc_value(7), Uc_value(45), Uc_value(85), Uc_value(0x402)});
	advance(0);
	advance(200);
	ASSERT_EQ(usecode.calls.size(), 2u);
	EXPECT_EQ(usecode.calls[0].function, 0x400);
	EXPECT_EQ(usecode.calls[0].event, 2);
	EXPECT_EQ(usecode.calls[1].function, 0x50);
	advance(200);
	ASSERT_EQ(usecode.calls.size(), 3u);
	EXPECT_EQ(usecode.calls[2].function, 0x401);
	EXPECT_EQ(usecode.calls[2].event, 7);
	EXPECT_FALSE(stone_ref.expired());
	advance(200);
	EXPECT_TRUE(stone_ref.expired()) << "removed, and nothing else held it";
	advance(200);
	EXPECT_EQ(usecode.calls.size(), 3u) << "the object is gone: the script ends";
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
	// The recorder is local and dies when this body ends, before TearDown, so the window is given
	// back an interpreter that still exists.
	gwin().set_usecode(&machine);
}

TEST_F(Script_steps, ShortCodeAndUnknownOpcodes) {
	auto b = bed(110, 104);
	b->set_frame(4);
	// Each code stops before its operands are complete. Missing values must not be read from
	// beyond the array, and each script must be off the list within two ticks.
	const std::vector<std::vector<Uc_value>> codes = {
	    {Uc_value(70)}, {Uc_value(12), Uc_value(-1)}, {Uc_value(83)}, {Uc_value(11)}, {Uc_value(73), Uc_value(1)},
	};
	for (const auto& code : codes) {
		start(b.get(), code);
		advance(0);
		advance(200);
		EXPECT_EQ(Usecode_script::get_count_listed(), 0);
		Usecode_script::clear_all();
	}
	EXPECT_EQ(b->get_framenum(), 0) << "frame with its operand cut off reads 0";
	// 113 is 0x71 and unknown. The text after it is then taken as an opcode too and reads as 0,
	// which gives the second message; the nop at the end prints nothing.
	start(b.get(), {Uc_value(113), Uc_value("text"), Uc_value(2)});
	const std::string out = test_support::printed_by([&] {
		advance(0);
		advance(200);
	});
	EXPECT_EQ(out, "Und sched. opcode 0x71\nUnd sched. opcode 0x00\n");
}

TEST_F(Script_steps, StartedFromUsecode) {
	auto b = bed(110, 104);
	{
		test_support::Captured_stream err(std::cerr);
		machine.start_script(Uc_value(0), Uc_value::make_ints({78}), 0);
		EXPECT_EQ(err.text(), "Can't create script for nullptr object\n");
	}
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
	Uc_value parms[13];
	parms[0] = Uc_value(b);
	parms[1] = Uc_value::make_ints({78, 78});
	// The third value is a delay in ticks, so 3 becomes 3 x 200 = 600 ms.
	parms[2] = Uc_value(3);
	machine.delayed_execute_usecode_array(parms, 3);
	Usecode_script* s = Usecode_script::find_for_object(b.get());
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(queue().get_remaining(s, clock.now()), 600);
	{
		// A count of ticks past an int's range in milliseconds waits the
		// longest an int can say; the script already there gives way.
		auto other = bed(114, 104);
		Uc_value far[13];
		far[0] = Uc_value(other);
		far[1] = Uc_value::make_ints({78});
		far[2] = Uc_value(2147483647);
		machine.delayed_execute_usecode_array(far, 3);
		Usecode_script* late = Usecode_script::find_for_object(other.get());
		ASSERT_NE(late, nullptr);
		EXPECT_EQ(queue().get_remaining(late, clock.now()), 2147483647);
		late->halt();
	}
	// A single int serves as code just as an array does. Without the 35 marker the waiting script
	// is halted, so only one next_frame is played and the bed ends at frame 1, not further on.
	parms[1] = Uc_value(78);
	machine.execute_usecode_array(parms, 2);
	EXPECT_EQ(s->get_position(), s->get_count()) << "halted by the new script";
	advance(200);
	EXPECT_EQ(b->get_framenum(), 1);
}

TEST_F(Script_steps, RestoredFromItsIregEntry) {
	auto b = bed(110, 104);
	// The first frame comes at 300. At 500 the 39 asks for 5 ticks, due at 1500, and the save is
	// made at 900 with 600 ms left. Both that remainder and position 3, just past the delay's
	// operand, have to survive the entry.
	start(b.get(), ints({78, 39, 5, 78, 78}), 300);
	advance(300);
	EXPECT_EQ(b->get_framenum(), 1);
	advance(200);
	advance(400);
	std::ostringstream bytes;
	OStreamDataSource out(&bytes);
	World_map::write_ireg_scripts(out, b.get());
	const std::string entry = bytes.str();
	ASSERT_GT(entry.size(), 4u);
	ASSERT_EQ(static_cast<uint8_t>(entry[0]), 255);
	Usecode_script::clear_all();
	// The leading 255 marks a special entry and is skipped, because the reader is handed what
	// follows it.
	IBufferDataView in(entry.data() + 1, entry.size() - 1);
	gwin().get_map()->read_special_ireg_entry(in, b.get());
	Usecode_script* back = Usecode_script::find_for_object(b.get());
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->get_position(), 3);
	EXPECT_EQ(queue().get_remaining(back, clock.now()), 600);
	advance(599);
	EXPECT_EQ(b->get_framenum(), 1);
	advance(1);
	EXPECT_EQ(b->get_framenum(), 2);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 3);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
}

TEST_F(Script_steps, RestartRunsTheScriptAgain) {
	auto b = bed(110, 104);
	// The 10 goes back to the start but takes a call of its own: calls 1, 3 and 5 show a frame,
	// and calls 2, 4 and 6 only restart.
	Usecode_script* s = start(b.get(), ints({78, 10}));
	for (int call = 0; call < 6; call++) {
		advance(call == 0 ? 0 : 200);
	}
	EXPECT_EQ(b->get_framenum(), 3) << "a frame every other call";
	EXPECT_TRUE(listed(s)) << "a restarting script never ends by itself";
	s->halt();
	advance(200);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
}

TEST_F(Script_steps, StepsInEveryDirection) {
	struct Case {
		int op;
		int dx;
		int dy;
	};
	// The opcodes run clockwise from north at 48 to north-west at 55. Each case starts where the
	// last one ended, and the eight offsets add up to zero, so the walk is a ring that stays
	// within the small map.
	const Case cases[] = {{48, 0, -1}, {49, 1, -1}, {50, 1, 0}, {51, 1, 1},
	                      {52, 0, 1},  {53, -1, 1}, {54, -1, 0}, {55, -1, -1}};
	auto npc = party.grid.add_npc(Tile_pos(108, 103, 0));
	for (const Case& c : cases) {
		const Tile_pos at = npc->get_tile_pos();
		npc->set_rest_time(5000);
		start(npc.get(), ints({c.op, 2}));
		advance(0);
		EXPECT_EQ(npc->get_tile_pos(), Tile_pos(at.x + c.dx, at.y + c.dy, 0)) << c.op;
		EXPECT_EQ(npc->get_rest_time(), 0) << "a step resets the idle time " << c.op;
		Usecode_script::clear_all();
	}
	// A delay resets it too.
	npc->set_rest_time(5000);
	start(npc.get(), ints({39, 2, 2}));
	advance(0);
	EXPECT_EQ(npc->get_rest_time(), 0);
}

TEST_F(Script_steps, BargesStepFourTilesAtATime) {
	auto barge = Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 4, 4, 0);
	barge->move(112, 106, 0);
	start(barge.get(), ints({50, 2, 83, 4, 1}));
	advance(0);
	EXPECT_EQ(barge->get_tile_pos(), Tile_pos(116, 106, 0)) << "step_e moves a barge four tiles";
	advance(200);
	advance(200);
	const Tile_pos at = barge->get_tile_pos();
	// The step also asks for a lift change of 1, so the lift is left out of this comparison and
	// only the distance is checked.
	EXPECT_EQ(Tile_pos(at.x, at.y, 0), Tile_pos(116, 110, 0)) << "step south: four tiles";
}

TEST_F(Script_steps, FacingEggsAndHits) {
	auto npc = party.grid.add_npc(Tile_pos(108, 103, 0));
	npc->set_frame(3);
	// The direction picks the upper frame bits and the pose 3 in the low bits is kept: 2 adds 48
	// and 6 adds 32. 13 & 7 = 5, a diagonal, is shown with the 16.
	start(npc.get(), ints({89, 2, 89, 13, 89, 6}));
	advance(0);
	EXPECT_EQ(npc->get_framenum(), 3 + 48);
	EXPECT_EQ(npc->get_facing_dir(), 2);
	advance(200);
	EXPECT_EQ(npc->get_framenum(), 3 + 16) << "the low three bits: direction 5";
	advance(200);
	EXPECT_EQ(npc->get_framenum(), 3 + 32);

	auto egg = test_support::place_egg(party.grid, Tile_pos(112, 104, 0), 0, 1, 2, 4);
	auto other = test_support::place_egg(party.grid, Tile_pos(113, 104, 0), 0, 2);
	// Hatching takes the first call. The 73 then stores its two operands, 5 as the egg's criteria
	// and 9 as its distance.
	start(egg.get(), ints({72, 73, 5, 9}));
	start(other.get(), ints({72}));
	advance(200);
	EXPECT_EQ(egg->hatches, 1) << "kind 1 hatches";
	EXPECT_EQ(other->hatches, 0) << "kind 2 does not";
	advance(200);
	EXPECT_EQ(egg->get_criteria(), 5);
	EXPECT_EQ(egg->get_distance(), 9);

	npc->set_property_value(Actor::health, 20);
	const int health = npc->property_value(Actor::health);
	start(npc.get(), ints({120, 2, 0}));
	advance(200);
	EXPECT_LT(npc->property_value(Actor::health), health);
}

TEST_F(Script_steps, MusicTakesItsRepeatFlagOnlyWhenItIsOne) {
	auto b = bed(110, 104);
	// The 0 after the track is its repeat flag; a 78 is the next opcode.
	start(b.get(), ints({84, 5, 0, 78, 84, 300, 78, 84, 5, 78}));
	const std::string out = test_support::printed_by([&] {
		for (int call = 0; call < 6; call++) {
			advance(call == 0 ? 0 : 200);
		}
	});
	EXPECT_EQ(out, "");
	EXPECT_EQ(b->get_framenum(), 3);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
}

TEST_F(Script_steps, CastingShowsWhileTheScriptRuns) {
	auto npc = party.grid.add_npc(Tile_pos(108, 103, 0));
	npc->set_casting_mode(1);
	// The second nop keeps the script alive after its first call, so the mode is read while it is
	// still running.
	start(npc.get(), ints({2, 2}));
	advance(0);
	EXPECT_EQ(npc->get_casting_mode(), 2);
	advance(200);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
}


// A barge that records the places of its steps.
class Step_recording_barge : public Barge_object {
public:
	using Barge_object::Barge_object;
	// The tile is noted before the base class acts, so the list holds the steps asked for, in
	// order, whether or not they succeed.
	bool step(Tile_pos t, int frame, bool force) override {
		steps.push_back(t);
		return Barge_object::step(t, frame, force);
	}
	std::vector<Tile_pos> steps;
};

// An object that counts the moves made on it.
class Move_counting_object : public Ireg_game_object {
public:
	using Ireg_game_object::Ireg_game_object;
	// The default for newmap is repeated because default arguments follow the static type of the
	// call, not the override.
	void move(int newtx, int newty, int newlift, int newmap = -1) override {
		moves.emplace_back(newtx, newty, newlift);
		Ireg_game_object::move(newtx, newty, newlift, newmap);
	}
	std::vector<Tile_pos> moves;
};

// Gives the first text attached to the object, or an empty string if there is none, so an empty
// result also stands for nothing shown.
std::string text_over(Effect_list& effects, const Game_object* obj) {
	for (const auto& t : effects.get_texts()) {
		if (t->get_item() == obj) {
			return t->get_text();
		}
	}
	return {};
}

TEST_F(Script_steps, SaySpeechSoundWeatherAndNop2EachWaitATick) {
	auto b = bed(110, 104);
	Effect_list& effects = *gwin().get_effects();
	effects.remove_all(false);
	std::vector<Uc_value> code = {Uc_value(82), Uc_value("Hark!"), Uc_value(86), Uc_value(-3), Uc_value(88),
	                              Uc_value(7),  Uc_value(90),      Uc_value(2),  Uc_value(33), Uc_value(70),
	                              Uc_value(4)};
	start(b.get(), code);
	advance(0);
	EXPECT_EQ(text_over(effects, b.get()), "Hark!");
	// Speech, sound, weather and nop2 wait a tick each; no weather was
	// active, so none starts.
	for (int call = 0; call < 4; call++) {
		advance(200);
		EXPECT_NE(b->get_framenum(), 4) << call;
	}
	EXPECT_EQ(effects.current_weather(), 0);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 4);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);

	// Silenced, the say opcode shows nothing.
	effects.remove_all(false);
	Usecode_script* quiet = start(b.get(), {Uc_value(82), Uc_value("Hush")});
	// The flag has to be set before the first advance, as that is when the say opcode is played.
	quiet->silence_barks();
	advance(0);
	EXPECT_EQ(text_over(effects, b.get()), "");
	// A say without a text shows nothing either.
	start(b.get(), {Uc_value(82), Uc_value(5)});
	advance(200);
	EXPECT_EQ(text_over(effects, b.get()), "");
	effects.remove_all(false);
}

TEST_F(Script_steps, WeatherChangesOnlyWhileSomeWeatherIsActiveAnd255EndsIt) {
	auto b = bed(110, 104);
	Effect_list& effects = *gwin().get_effects();
	effects.remove_all(false);
	// Weather is started directly because opcode 90 only replaces weather that is already active,
	// as the last part of this test shows.
	Egg_object::apply_weather(2, 15, nullptr);
	ASSERT_EQ(effects.current_weather(), 2);
	start(b.get(), ints({90, 3}));
	advance(0);
	EXPECT_EQ(effects.current_weather(), 3);
	start(b.get(), ints({90, 255}));
	advance(200);
	EXPECT_EQ(effects.current_weather(), 0);
	start(b.get(), ints({90, 3}));
	advance(200);
	EXPECT_EQ(effects.current_weather(), 0) << "no weather was active";
	effects.remove_all(false);
}

TEST_F(Script_steps, TheLyingFrameIsPlacedAgainAtItsOwnTile) {
	auto obj = Game_object::create<Move_counting_object>(ws::bed, 40, 0, 0, 0);
	obj->move(110, 104, 0);
	// Placing the object is itself a move, so the record is cleared to count only those the script
	// makes.
	obj->moves.clear();
	// 109 and 110 are 97 + 12 and 97 + 13. Frame 40 is 32 + 8, so the 32 is kept and the results
	// are 44 and 45.
	start(obj.get(), ints({109, 110}));
	advance(0);
	EXPECT_EQ(obj->get_framenum(), 32 + 12);
	EXPECT_TRUE(obj->moves.empty()) << "frame 12 stays where it lies";
	advance(200);
	EXPECT_EQ(obj->get_framenum(), 32 + 13);
	ASSERT_EQ(obj->moves.size(), 1u);
	EXPECT_EQ(obj->moves[0], Tile_pos(110, 104, 0));
	EXPECT_NE(obj->get_chunk(), nullptr);
	obj->remove_self();
}

TEST_F(Script_steps, ABargesLiftChangesOverItsFourSteps) {
	struct Case {
		int dz;
		std::vector<int> lifts;
	};
	// The last three steps each take dz / 4, rounded toward zero, and the first takes the rest.
	// For 6 that is 3, 1, 1, 1, giving lifts 3, 4, 5, 6; for -5 from lift 5 it is -2, -1, -1, -1,
	// giving 3, 2, 1, 0. For 3 the quarter is 0, so the whole change comes at once.
	for (const Case& c : {Case{6, {3, 4, 5, 6}}, Case{-5, {3, 2, 1, 0}}, Case{3, {3, 3, 3, 3}}, Case{4, {1, 2, 3, 4}}}) {
		SCOPED_TRACE(c.dz);
		auto barge = Game_object::create<Step_recording_barge>(ws::barge, 0, 0, 0, 0, 4, 4, 0);
		barge->move(112, 106, c.dz < 0 ? 5 : 0);
		start(barge.get(), {Uc_value(83), Uc_value(2), Uc_value(c.dz)});
		advance(200);
		ASSERT_EQ(barge->steps.size(), 4u);
		for (size_t k = 0; k < 4; k++) {
			EXPECT_EQ(barge->steps[k].x, 113 + static_cast<int>(k)) << k;
			EXPECT_EQ(barge->steps[k].z, c.lifts[k]) << k;
		}
		Usecode_script::clear_all();
		// The barge leaves the world so that the next case can start from the same tile.
		barge->remove_self();
	}
}

TEST_F(Script_steps, RevivalBringsTheBodysNpcBack) {
	auto npc = party.grid.add_npc(Tile_pos(108, 103, 0));
	// The count of NPCs is the next free number. The NPC, the body and the window's two tables
	// must agree on it, since the body carries only this number and no pointer to its NPC.
	const int num = gwin().get_num_npcs();
	npc->set_npc_num(num);
	gwin().set_npc(npc.get(), num);
	// A body as a death leaves it: the NPC out of the world, marked dead.
	npc->put_flag_bit(Ireg_game_object::dead, true);
	npc->remove_self();
	auto body = std::make_shared<Dead_body>(ws::stone, 0, 0, 0, 0, num);
	body->move(108, 103, 0);
	gwin().set_body(num, body.get());
	start(body.get(), ints({129}));
	advance(0);
	EXPECT_FALSE(npc->get_flag(Ireg_game_object::dead));
	EXPECT_NE(npc->get_chunk(), nullptr);
	// On anything but a body the opcode does nothing.
	auto b = bed(110, 104);
	start(b.get(), ints({129, 70, 2}));
	advance(200);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 2);
}

TEST_F(Script_steps, AttackStrikesTheStoredTarget) {
	auto npc = party.grid.add_npc(Tile_pos(108, 103, 0));
	auto victim = party.grid.add_npc(Tile_pos(109, 103, 0));
	victim->set_property_value(Actor::health, 20);
	// The target is stored on the attacker beforehand, because opcode 122 has no operand to name
	// one.
	npc->set_strike(victim.get(), Tile_pos(-1, -1, 0), -1);
	// Whatever else is due now (the background noise, say) draws before the
	// blow's forced chances are set.
	advance(0);
	{
		// The draws are forced only inside this block, which holds the single advance that
		// strikes, so the bed's part below runs on ordinary chance.
		Random::Forced_draws draws{28, 28, 28, 28, 28, 28};
		start(npc.get(), ints({122}));
		advance(0);
	}
	EXPECT_LT(victim->property_value(Actor::health), 20);
	// Not an actor: nothing.
	auto b = bed(110, 104);
	start(b.get(), ints({122, 70, 3}));
	advance(200);
	advance(200);
	EXPECT_EQ(b->get_framenum(), 3);
}

} // namespace
