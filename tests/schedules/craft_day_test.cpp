// A working morning in a town of crafts: the smith (with a dry trough, so
// that he fetches water first), the baker, the laboratory worker, the
// preacher with a seated listener and the seamstress work through their
// cycles on the manual clock; each one's trace of states is kept as a
// golden file, as is a picture of the town in mid-cycle (the view painted
// as the game paints it), and once the next period sends them loitering nothing a
// routine made is left in the world or in their hands.
#include "actors/npc_actor.h"
#include "engine_data_paths.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "schedules/craft_schedules.h"
#include "support/captured_output.h"
#include "support/golden_picture.h"
#include "support/golden_trace.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::Captured_stream;
using test_support::open_ground;
using test_support::Town_world;
using test_support::town_entry;
namespace ts = test_support::town_shape;

namespace {

int state_of(Schedule* s) {
	if (auto* f = dynamic_cast<Forge_schedule*>(s)) {
		return f->get_state();
	}
	if (auto* b = dynamic_cast<Bake_schedule*>(s)) {
		return b->get_state();
	}
	if (auto* l = dynamic_cast<Lab_schedule*>(s)) {
		return l->get_state();
	}
	if (auto* p = dynamic_cast<Preach_schedule*>(s)) {
		return p->get_state();
	}
	if (auto* w = dynamic_cast<Sew_schedule*>(s)) {
		return w->get_state();
	}
	return -1;
}

// The objects of the routines' own making: tools, blanks, buckets, dough,
// thread and cloth.
const std::vector<int>& made_shapes() {
	static const std::vector<int> shapes = {ts::tongs, ts::hammer, ts::blank, ts::bucket,
	                                        ts::dough, ts::thread, ts::cloth, ts::shears};
	return shapes;
}

TEST(CraftDay, EachCraftsmanWorksWholeCyclesAndLeavesNothingMadeBehind) {
	const Orvan_Game saved = game_type;
	game_type = BLACK_GATE;
	Random::seed(20261217);
	{
		Town_world town(open_ground(96, 40), {}, BLACK_GATE, 100, 100, Town_world::Shown{800, 360});
		const Town_world::Smithy smithy = town.smithy(10, 6, 0);
		town.bakery(40, 6);
		town.laboratory(62, 6);
		const Town_world::Chapel chapel = town.chapel(80, 6);
		town.sewing_room(8, 24);

		struct Worker {
			const char* name;
			int type;
			int dx;
			int dy;
		};
		const std::vector<Worker> workers = {
		    {"smith", 13, 12, 9}, {"baker", 18, 44, 10}, {"alchemist", 21, 64, 9},
		    {"preacher", 28, 82, 12}, {"seamstress", 19, 12, 28},
		};
		std::vector<std::shared_ptr<Npc_actor>> npcs;
		for (size_t i = 0; i < workers.size(); ++i) {
			const Worker& w = workers[i];
			std::vector<Schedule_entry> list;
			list.push_back(town_entry(3, w.type, town.at(w.dx, w.dy)));
			list.push_back(town_entry(4, Actor::loiter_schedule, town.at(w.dx, w.dy)));
			npcs.push_back(town.resident(static_cast<int>(i) + 1, w.name, town.at(w.dx, w.dy), list));
		}
		// A listener on the chapel's first chair.
		auto listener = town.resident(6, "listener", chapel.seats[0]);
		test_support::probe(listener, 16);
		listener->change_frame(10);

		Captured_stream out(std::cout);
		Captured_stream err(std::cerr);
		std::map<size_t, std::vector<int>> traces;
		int smith_top_level = 0;
		town.paint();
		town.period_change(9);
		for (int step = 0; step < 9000; ++step) {
			town.run(50);
			town.paint();
			if (step == 4500) {
				SCOPED_TRACE("mid-cycle");
				test_support::expect_golden(town.frame(), std::string(Engine_data::source_root) +
				                                              "/tests/schedules/golden/craft_mid_cycle.png");
			}
			for (size_t i = 0; i < npcs.size(); ++i) {
				std::vector<int>& t = traces[i];
				const int s = state_of(npcs[i]->get_schedule());
				if (t.size() < 120 && (t.empty() || t.back() != s)) {
					t.push_back(s);
				}
			}
			smith_top_level = std::max(smith_top_level, smithy.trough->get_framenum());
		}
		std::ostringstream trace;
		for (size_t i = 0; i < npcs.size(); ++i) {
			trace << workers[i].name << ':';
			for (const int s : traces[i]) {
				trace << ' ' << s;
			}
			trace << '\n';
		}
		// The smith filled the trough at the well before he pumped.
		EXPECT_EQ(smith_top_level, 3);
		// Each went through its states more than once.
		for (size_t i = 0; i < npcs.size(); ++i) {
			SCOPED_TRACE(workers[i].name);
			EXPECT_GT(traces[i].size(), 10u);
		}

		// Shown in the view, each walks to its loitering place first.
		town.period_change(12);
		const auto all_loiter = [&npcs] {
			return std::all_of(npcs.begin(), npcs.end(), [](const std::shared_ptr<Npc_actor>& npc) {
				return npc->get_schedule_type() == Actor::loiter_schedule;
			});
		};
		for (int step = 0; step < 1200 && !all_loiter(); ++step) {
			town.run(50);
			town.paint();
		}
		for (const auto& npc : npcs) {
			SCOPED_TRACE(npc->get_name());
			EXPECT_EQ(npc->get_schedule_type(), Actor::loiter_schedule);
			for (const int shape : made_shapes()) {
				Game_object_vector carried;
				npc->collect_contents(carried, shape, c_any_qual, c_any_framenum);
				EXPECT_TRUE(carried.empty()) << "carries shape " << shape;
			}
		}
		for (const int shape : made_shapes()) {
			Game_object_vector left;
			Game_object::search_nearby_at(left, town.at(48, 20), shape, 60, 0);
			EXPECT_TRUE(left.empty()) << "shape " << shape << " lies about";
		}
		for (const auto& npc : npcs) {
			npc->set_schedule(nullptr);
		}

		test_support::expect_golden_trace(trace.str(), "tests/schedules/golden/craft_day.trace", "the crafts' trace");
	}
	game_type = saved;
}

} // namespace
