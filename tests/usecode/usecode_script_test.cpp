// Timed scripts saved with their objects and read back.
#include "files/data_source.h"
#include "files/ticks.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "support/captured_output.h"
#include "support/usecode_recorder.h"
#include "support/world_shapes.h"
#include "usecode/ucval.h"
#include "usecode/usecode_script.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// Runs the script's own save into memory and hands back the raw bytes. The value save returns goes
// to result when the caller passes one, so a test can compare it with the byte count or see the -1
// of a refused save.
std::string saved(const Usecode_script& script, int* result = nullptr) {
	std::ostringstream bytes;
	OStreamDataSource out(&bytes);
	const int n = script.save(out);
	if (result) {
		*result = n;
	}
	return bytes.str();
}
} // namespace

TEST(UsecodeScript, SavedAndRestored) {
	Ticks::Manual_clock clock(10000);
	World world;
	auto stone = world.place(ws::stone, 5, 5);
	std::vector<Uc_value> code;
	code.emplace_back(Usecode_script::dont_halt_marker);
	code.emplace_back(std::string("say this"));
	code.push_back(Uc_value::make_array({Uc_value(1), Uc_value(2)}));
	code.emplace_back(stone);
	auto* script = new Usecode_script(stone.get(), Uc_value::make_array(std::move(code)));
	script->set_position(2);
	// Due at 10000 + 700 = 10700 on the manual clock. The 200 ticks that pass before saving leave
	// 500 to be stored.
	script->queue_start(700);
	EXPECT_TRUE(script->is_no_halt());
	clock.advance(200);
	int length = 0;
	const std::string bytes = saved(*script, &length);
	EXPECT_EQ(length, static_cast<int>(bytes.size()));
	// Two 16-bit little-endian numbers open the record: 4 values, then position 2. The explicit
	// length matters here, since a plain literal would end at its first zero byte.
	EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x00\x02\x00", 4));
	// The last four bytes are 0x000001f4, the 500 ticks still to wait, so a save holds the
	// remaining delay and not the due time.
	EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x00\x00\x01\x00\xf4\x01\x00\x00", 8));
	IBufferDataView in(bytes.data(), bytes.size());
	Usecode_script* back = Usecode_script::restore(stone.get(), in);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->get_count(), 4);
	EXPECT_EQ(back->get_position(), 2);
	EXPECT_EQ(back->get_delay(), 500);
	EXPECT_TRUE(back->is_no_halt());
	// Restoring does not queue the script. The caller has to pass the stored delay to queue_start,
	// as happens further down.
	EXPECT_FALSE(back->is_listed());
	const auto& e = back->get_code().get_elements();
	EXPECT_EQ(e[1].get_text(), "say this");
	EXPECT_EQ(e[2].count(), 2);
	EXPECT_EQ(e[2].get_elements()[1].to_int(), 2);
	// An object reference is not stored.
	EXPECT_EQ(e[3].get_type(), Uc_value::pointer_type);
	EXPECT_EQ(e[3].get_object(), nullptr);
	back->queue_start(back->get_delay());
	EXPECT_EQ(Usecode_script::find_for_object(stone.get()), back);
	// Given a script as second argument, the search goes on behind it. The one queued last is
	// found first, then the older one.
	EXPECT_EQ(Usecode_script::find_for_object(stone.get(), back), script);
	// Its remaining steps are no opcodes: each says so and waits a tick.
	const std::string out = test_support::printed_by([&] {
		// The restored script is due at 10200 + 500 = 10700, the same moment as the first. Both
		// stand at position 2 of 4, so two scripts with two steps each print four lines.
		world.window().get_tqueue()->activate(clock.now() + 500);
		world.window().get_tqueue()->activate(clock.now() + 700);
	});
	// Both run, the '#' keeping the first from being halted.
	EXPECT_EQ(out, "Und sched. opcode 0x00\nUnd sched. opcode 0x00\nUnd sched. opcode 0x00\nUnd sched. opcode 0x00\n");
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
}

TEST(UsecodeScript, WhatCannotBeSavedOrRestored) {
	World world;
	auto stone = world.place(ws::stone, 5, 5);
	// Not queued, so it has no timer entry to take a delay from: save writes nothing and returns
	// -1.
	Usecode_script idle(stone.get());
	int result = 0;
	EXPECT_TRUE(saved(idle, &result).empty());
	EXPECT_EQ(result, -1);
	// After the 16-bit count and position come the values, each a kind byte and its data, then a
	// tail of eight bytes. The tail case holds one whole number (kind 0, four bytes) and then
	// seven bytes, one too few. The text case claims 0xff = 255 characters and has none.
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
	    {"nothing", ""},
	    {"a count of values that are not there", std::string("\x05\x00\x00\x00", 4)},
	    {"a kind of value that does not exist", std::string("\x01\x00\x00\x00\x09", 5) + std::string(8, '\0')},
	    {"no room for the tail", std::string("\x01\x00\x00\x00\x00\x01\x00\x00\x00", 9) + std::string(7, '\0')},
	    {"a text longer than the data", std::string("\x01\x00\x00\x00\x01\xff\x00", 7)},
	    {"arrays inside arrays without end", std::string(1, '\x01') + std::string(1, '\0') + std::string(2, '\0') +
	                                              [] {
		                                              std::string deep;
		                                              // Each pass opens an array (kind 2) whose 16-bit
		                                              // count is 1, so 600 bytes nest 200 levels deep
		                                              // before the first zero byte.
		                                              for (int i = 0; i < 200; i++) {
			                                              deep += std::string("\x02\x01\x00", 3);
		                                              }
		                                              return deep + std::string(8, '\0');
	                                              }()},
	};
	for (const auto& c : cases) {
		IBufferDataView in(c.bytes.data(), c.bytes.size());
		EXPECT_EQ(Usecode_script::restore(stone.get(), in), nullptr) << c.what;
	}
}

TEST(UsecodeScript, ANewScriptHaltsTheObjectsOthers) {
	World world;
	auto stone = world.place(ws::stone, 5, 5);
	auto* first = new Usecode_script(stone.get());
	// Gives the script two values, so that position equal to count below can only mean it was
	// halted. With no code, 0 == 0 would hold anyway.
	first->append_pair(39, 1);
	first->queue_start(100);
	auto* keep = new Usecode_script(stone.get(), Uc_value(Usecode_script::dont_halt_marker));
	keep->queue_start(100);
	auto* second = new Usecode_script(stone.get());
	second->queue_start(100);
	// Halting moves the position to the end and leaves the script listed, which is why three are
	// still counted.
	EXPECT_EQ(first->get_position(), first->get_count());
	EXPECT_EQ(keep->get_position(), 0);
	EXPECT_EQ(Usecode_script::get_count_listed(), 3);
	Usecode_script::clear_all();
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
	// What stays queued is the window's own ambient music alone.
	const Timer_queue& queue = *world.window().get_tqueue();
	ASSERT_EQ(queue.size(), 1u);
	EXPECT_EQ(queue.begin()->second.target(), world.window().get_background_noise());
}

TEST(UsecodeScript, RunsItsCallsAndRemovalWhenDue) {
	Ticks::Manual_clock clock(10000);
	World world;
	test_support::Usecode_recorder usecode;
	world.window().set_usecode(&usecode);
	auto placed = world.place(ws::stone, 5, 5);
	Game_object* stone = placed.get();
	const Game_object_weak stone_ref = placed;
	// Drops the test's own reference. The weak one can then expire as soon as the world lets go of
	// the stone, and the raw pointer must not be followed after that.
	placed.reset();
	auto* script = new Usecode_script(stone);
	EXPECT_EQ(script->get_count(), 0) << "no code, no steps";
	script->append_pair(Usecode_script::call_function, 0x321);
	script->append_value(Usecode_script::remove_item);
	// Once the object is gone the script ends: the call after it never runs.
	script->append_pair(Usecode_script::call_function, 0x322);
	script->queue_start(100);
	// The clock itself stands still; activate is handed the time to run up to. At 50 the script,
	// due at 100, has not begun.
	world.window().get_tqueue()->activate(clock.now() + 50);
	EXPECT_TRUE(usecode.calls.empty());
	world.window().get_tqueue()->activate(clock.now() + 100);
	ASSERT_EQ(usecode.calls.size(), 1u);
	EXPECT_EQ(usecode.calls[0].function, 0x321);
	EXPECT_EQ(usecode.calls[0].item, stone);
	EXPECT_EQ(usecode.calls[0].event, 2) << "an object that is not an egg runs it as used";
	EXPECT_NE(stone->get_chunk(), nullptr) << "each waits a tick";
	world.window().get_tqueue()->activate(clock.now() + 300);
	EXPECT_TRUE(stone_ref.expired()) << "removed, and nothing else held it";
	// Late enough for the second call to have come due had the script gone on; the count of calls
	// stays at one.
	world.window().get_tqueue()->activate(clock.now() + 500);
	EXPECT_EQ(usecode.calls.size(), 1u);
	EXPECT_EQ(Usecode_script::get_count_listed(), 0);
	// The recorder is destroyed before the world, being declared after it, so the window must let
	// go of its pointer here.
	world.window().set_usecode(nullptr);
}
