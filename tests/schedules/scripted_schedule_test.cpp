// Schedules written as usecode classes, run through the interpreter on an
// assembled program.
#include "actors/npc_actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "schedules/loiter_schedule.h"
#include "schedules/scripted_schedule.h"
#include "support/captured_output.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <typeinfo>

using test_support::Captured_stream;
using test_support::Town_world;

namespace {

// Walker counts its steps in its member and notes its ending; Mute has no
// now_what; Lone has nothing but now_what. Restless asks, while it ends, for
// its own type again (132); Fickle asks for its own type (133) whenever it
// is asked what to do; function 0x813, which asks, counts its calls.
constexpr const char* scripted_schedule_program = R"(
symbols
  class Walker 0
    symbol now_what 0 0x810
    symbol ending 0 0x811
    methods 0x810 0x811
    vars 1
  endclass
  class Mute 1
    symbol ending 0 0x811
    methods 0x811
    vars 0
  endclass
  class Lone 2
    symbol now_what 0 0x812
    methods 0x812
    vars 0
  endclass
  class Restless 3
    symbol now_what 0 0x812
    symbol ending 0 0x813
    methods 0x812 0x813
    vars 0
  endclass
  class Fickle 4
    symbol now_what 0 0x813
    methods 0x813
    vars 0
  endclass
end
function 0x810
  args 1
  code
    push clsvar 0
    pushi 1
    add
    pop clsvar 0
    push clsvar 0
    pop static 0
    ret
end
function 0x811
  args 1
  code
    push static 0
    pushi 1
    add
    pop static 0
    ret
end
function 0x812
  args 1
  code
    push static 0
    pushi 1
    add
    pop static 0
    ret
end
function 0x813
  args 1
  code
    push itemref
    callis 0x1c 1
    push itemref
    calli 0x1d 2
    pushi 1
    push static 0
    add
    pop static 0
    ret
end
)";

class Scripted : public testing::Test {
protected:
	Scripted() : town(test_support::open_ground(20, 3)), usecode(town, scripted_schedule_program, {"Walker", "Mute", "Lone", "Ghost", "Restless", "Fickle"}) {
		npc = town.resident(3, "Scripted", town.at(5, 1));
	}
	int static_of(int fun, int n) { return usecode.static_of(fun, n); }

	Town_world town;
	test_support::Town_usecode usecode;
	std::shared_ptr<Npc_actor> npc;
};

struct Bind_case {
	int type;
	bool bound;
	int stored_type;
	int now_what_id;
	int ending_id;
	const char* message;
};

TEST_F(Scripted, TheClassIsFoundByTheNameOfTheTypeAndItsMethodsByName) {
	const std::vector<Bind_case> cases = {
	    {128, true, 128, 0x810, 0x811, ""},
	    {129, true, 129, 0, 0x811, "Failed to find method 'now_what' in class 'Mute'.\n"},
	    {130, true, 130, 0x812, 0, ""},
	    {131, false, 11, 0, 0, "Could not find scripted schedule 'Ghost'. Switching to 'Loiter' schedule instead.\n"},
	    {140, false, 11, 0, 0, "Could not find scripted schedule ''. Switching to 'Loiter' schedule instead.\n"},
	};
	for (const Bind_case& c : cases) {
		SCOPED_TRACE(c.type);
		Captured_stream err(std::cerr);
		npc->change_schedule(c.type);
		EXPECT_EQ(err.text(), c.message);
		EXPECT_EQ(npc->get_schedule_type(), c.stored_type);
		Schedule* s = npc->get_schedule();
		ASSERT_NE(s, nullptr);
		if (!c.bound) {
			EXPECT_EQ(typeid(*s), typeid(Loiter_schedule));
			EXPECT_EQ(dynamic_cast<Loiter_schedule&>(*s).get_radius(), 12);
			continue;
		}
		auto& scripted = dynamic_cast<Scripted_schedule&>(*s);
		EXPECT_EQ(scripted.get_type(), c.type);
		EXPECT_EQ(scripted.get_now_what_id(), c.now_what_id);
		EXPECT_EQ(scripted.get_ending_id(), c.ending_id);
		EXPECT_EQ(scripted.get_im_dormant_id(), 0);
		EXPECT_EQ(scripted.get_set_weapon_id(), 0);
		EXPECT_EQ(scripted.get_set_bed_id(), 0);
	}
}

TEST_F(Scripted, MethodsKeepTheirStateInTheInstanceAndTheEndingRunsBeforeTheRelease) {
	npc->change_schedule(128); // now_what runs at once
	EXPECT_EQ(static_of(0x810, 0), 1);
	npc->get_schedule()->now_what();
	npc->get_schedule()->now_what();
	EXPECT_EQ(static_of(0x810, 0), 3);
	// A second NPC has its own instance.
	auto other = town.resident(4, "Other", town.at(10, 1));
	other->change_schedule(128);
	EXPECT_EQ(static_of(0x810, 0), 1);
	EXPECT_EQ(static_of(0x811, 0), 0);
	npc->change_schedule(7);
	EXPECT_EQ(static_of(0x811, 0), 1);
	other->set_schedule(nullptr);
}

TEST_F(Scripted, AClassWithOnlyNowWhatIgnoresTheOtherCalls) {
	npc->change_schedule(130);
	EXPECT_EQ(static_of(0x812, 0), 1);
	npc->walk_straight_to_tile(town.at(15, 1), 100);
	ASSERT_NE(npc->get_action(), nullptr);
	Schedule* s = npc->get_schedule();
	s->im_dormant();
	s->ending(11);
	s->set_weapon(false);
	s->set_bed(nullptr);
	// The base dormancy is not used: the action goes on.
	EXPECT_NE(npc->get_action(), nullptr);
	EXPECT_EQ(static_of(0x812, 0), 1);
	EXPECT_EQ(s->reported_type(npc.get()), 130);
}

TEST_F(Scripted, WithoutNowWhatTheNpcStaysIdle) {
	Captured_stream err(std::cerr);
	npc->change_schedule(129);
	town.run(3000);
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_EQ(npc->get_tile_pos(), town.at(5, 1));
}

// A schedule that switches itself from its own methods must not recurse
// without end: the switch asked for while the schedule ends is refused, and
// switches asked for from now_what nest only so deep; each refusal is one
// line.
TEST_F(Scripted, ASwitchFromWithinTheSwitchIsBounded) {
	struct Case {
		const char* what;
		int first;     // the type set first
		int then;      // the type switched to after it (-1: none)
		int calls;     // the calls of the asking method
		int final_type;
		const char* message_start;
		int lines;
	};
	const Case cases[] = {
	    {"the ending asks for its own type", 132, 7, 1, 7,
	     "NPC 3 asked for schedule 132 while its schedule was ending: refused", 1},
	    {"now_what asks for its own type", 133, -1, 8, 133,
	     "NPC 3 asked for schedule 133 within 8 nested schedule switches: refused", 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		npc->change_schedule(7);
		const int calls_before = static_of(0x813, 0);
		Captured_stream err(std::cerr);
		npc->change_schedule(c.first);
		if (c.then >= 0) {
			npc->change_schedule(c.then);
		}
		EXPECT_EQ(npc->get_schedule_type(), c.final_type);
		EXPECT_EQ(static_of(0x813, 0) - calls_before, c.calls);
		const std::string text = err.text();
		EXPECT_EQ(text.rfind(c.message_start, 0), 0u) << text;
		EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines) << text;
		npc->change_schedule(7);
	}
}

} // namespace
