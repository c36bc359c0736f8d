// A whole game day in a small town: every period each resident walks (or,
// out of sight, is moved) to its place and takes up its activity; a lamp is
// tended at dusk, the shopkeeper answers the bell and goes back to its
// post, and a scripted resident runs its class's methods. The day's trace
// of (hour, NPC, schedule type, tile) is kept as a golden file.
#include "actors/npc_actor.h"
#include "engine_data_paths.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "schedules/schedule.h"
#include "support/captured_output.h"
#include "support/golden_trace.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::Captured_stream;
using test_support::Town_world;
using test_support::town_entry;
namespace ts = test_support::town_shape;

namespace {

// The scripted resident's class counts the times it was asked.
constexpr const char* town_day_program = R"(
symbols
  class Stroller 0
    symbol now_what 0 0x810
    methods 0x810
    vars 1
  endclass
end
function 0x810
  args 1
  code
    push static 0
    pushi 1
    add
    pop static 0
    ret
end
)";

std::vector<std::string> town_picture() {
	std::vector<std::string> rows(24, std::string(64, '.'));
	// A wall east of the pacer's beat, the shop's back wall.
	for (int y = 2; y < 9; ++y) {
		rows[static_cast<size_t>(y)][40] = '#';
		rows[static_cast<size_t>(y)][50] = '#';
	}
	// Across the guard's northward beat.
	rows[13][46] = '#';
	rows[23][46] = '#';
	for (int x = 4; x < 14; ++x) {
		rows[7][static_cast<size_t>(x)] = '#';
	}
	return rows;
}

// Every period of the day, (type, dx, dy) of the place.
struct Day_plan {
	const char* name;
	int start_dx;
	int start_dy;
	std::vector<std::array<int, 3>> periods; // 8 entries
};

TEST(TownDay, EveryResidentFollowsItsDayAndTheDayMatchesItsTrace) {
	Random::seed(20261217);
	Town_world town(town_picture());
	test_support::Town_usecode usecode(town, town_day_program, {"Stroller"});

	const std::vector<Day_plan> plans = {
	    {"lamplighter", 30, 12, {{{14, 30, 3}}, {{14, 30, 3}}, {{11, 30, 12}}, {{11, 30, 12}}, {{11, 30, 12}},
	                              {{11, 30, 12}}, {{11, 30, 12}}, {{14, 30, 3}}}},
	    {"shopkeeper", 10, 10, {{{14, 8, 3}}, {{14, 8, 3}}, {{7, 10, 10}}, {{7, 10, 10}}, {{7, 10, 10}},
	                             {{7, 10, 10}}, {{11, 10, 14}}, {{14, 8, 3}}}},
	    {"dancer", 22, 3, {{{14, 22, 3}}, {{14, 22, 3}}, {{12, 25, 14}}, {{12, 25, 14}}, {{12, 25, 14}},
	                        {{4, 20, 18}}, {{4, 20, 18}}, {{14, 22, 3}}}},
	    {"kid", 40, 15, {{{14, 40, 3}}, {{14, 40, 3}}, {{25, 40, 15}}, {{25, 40, 15}}, {{25, 40, 15}},
	                      {{25, 40, 15}}, {{14, 40, 3}}, {{14, 40, 3}}}},
	    {"other kid", 43, 16, {{{14, 43, 3}}, {{14, 43, 3}}, {{25, 43, 16}}, {{25, 43, 16}}, {{25, 43, 16}},
	                            {{25, 43, 16}}, {{14, 43, 3}}, {{14, 43, 3}}}},
	    {"guard", 46, 5, {{{1, 46, 5}}, {{1, 46, 5}}, {{1, 46, 5}}, {{2, 46, 18}}, {{2, 46, 18}},
	                       {{1, 46, 5}}, {{1, 46, 5}}, {{1, 46, 5}}}},
	    {"stroller", 52, 12, {{{11, 52, 14}}, {{11, 52, 14}}, {{128, 52, 12}}, {{128, 52, 12}}, {{128, 52, 12}},
	                           {{11, 52, 14}}, {{11, 52, 14}}, {{11, 52, 14}}}},
	    {"sheep", 35, 20, {{{17, 35, 20}}, {{17, 35, 20}}, {{17, 35, 20}}, {{17, 35, 20}}, {{17, 35, 20}},
	                        {{17, 35, 20}}, {{17, 35, 20}}, {{17, 35, 20}}}},
	    // Far east of the view: its walks are moves.
	    {"hermit", 100, 4, {{{11, 100, 4}}, {{11, 100, 4}}, {{11, 100, 4}}, {{11, 110, 20}}, {{11, 110, 20}},
	                         {{11, 110, 20}}, {{11, 100, 4}}, {{11, 100, 4}}}},
	};
	std::vector<std::shared_ptr<Npc_actor>> npcs;
	for (size_t i = 0; i < plans.size(); ++i) {
		const Day_plan& p = plans[i];
		std::vector<Schedule_entry> list;
		for (int period = 0; period < 8; ++period) {
			const auto& e = p.periods[static_cast<size_t>(period)];
			list.push_back(town_entry(period, e[0], town.at(e[1], e[2])));
		}
		npcs.push_back(town.resident(static_cast<int>(i) + 1, p.name, town.at(p.start_dx, p.start_dy), list));
	}
	// The view: x 95 .. 164 and y 95 .. 126, the whole town; the hermit's
	// places lie east of it and of its six-tile margin.
	town.window().set_view_size(560, 256);
	town.window().set_scroll(95, 95);
	auto bell = town.bell(town.at(16, 10));

	Captured_stream out(std::cout);
	Captured_stream err(std::cerr);
	std::ostringstream trace;
	Game_object_shared lamp;
	bool bell_answered = false;
	bool back_at_post = false;
	Tile_pos post(-1, -1, -1);
	for (int hour = 0; hour < 24; ++hour) {
		if (hour == 18) {
			// Dusk: a lamp put out in the day, beside the lamplighter.
			lamp = town.furniture(ts::lamp_unlit, town.at(34, 12));
		}
		town.period_change(hour);
		if (hour == 11) {
			bell->activate(1);
		}
		for (int step = 0; step < 600; ++step) {
			town.run(100);
			if (hour >= 11 && npcs[1]->get_schedule() != nullptr) {
				const Schedule* s = npcs[1]->get_schedule();
				if (s->is_answering_call()) {
					bell_answered = true;
					post = s->get_post();
				} else if (bell_answered && !back_at_post && npcs[1]->get_tile_pos().distance(post) <= 2) {
					back_at_post = true;
				}
			}
		}
		for (const auto& npc : npcs) {
			const Tile_pos t = npc->get_tile_pos();
			trace << hour << ' ' << npc->get_npc_num() << ' ' << npc->get_schedule_type() << ' ' << t.x << ',' << t.y
			      << ',' << t.z << '\n';
		}
		// Each resident is at (or about) the place of its period.
		const int period = hour / 3;
		for (size_t i = 0; i < plans.size(); ++i) {
			SCOPED_TRACE(std::string(plans[i].name) + " at " + std::to_string(hour));
			const auto& e = plans[i].periods[static_cast<size_t>(period)];
			const int type = npcs[i]->get_schedule_type();
			EXPECT_TRUE(type == e[0] || type == 33) << type;
			// Loitering drifts: each hour's schedule centres on where the
			// last one left the NPC. Wandering strays far by design.
			const int reach = e[0] == 12 ? 140 : e[0] == 14 ? 16 : 30;
			EXPECT_LE(npcs[i]->get_tile_pos().distance(town.at(e[1], e[2])), reach);
		}
	}
	EXPECT_EQ(lamp->get_shapenum(), ts::lamp_lit_night);
	EXPECT_TRUE(bell_answered);
	EXPECT_TRUE(back_at_post);
	EXPECT_GT(usecode.static_of(0x810, 0), 0);
	for (const auto& npc : npcs) {
		npc->set_schedule(nullptr);
	}

	test_support::expect_golden_trace(trace.str(), "tests/schedules/golden/town_day.trace", "the day's trace");
}

} // namespace
