// An evening and a night in a small town: diners sit down at the inn, the
// waiter takes their orders and serves food on plates, and once they have
// gone it clears a plate left behind; a clerk writes at a desk; at night the townsfolk go to bed and in
// the morning they get up. The run's trace of (hour, NPC, schedule type,
// tile, pose) is kept as a golden file, and so are pictures of the supper
// and of the sleepers. The view is painted as the game paints it, so the
// townsfolk in it are under the proximity watch.
#include "actors/npc_actor.h"
#include "actors/npc_proximity.h"
#include "engine_data_paths.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "schedules/desk_schedule.h"
#include "schedules/rest_schedules.h"
#include "schedules/waiter_schedule.h"
#include "support/captured_output.h"
#include "support/golden_picture.h"
#include "support/golden_trace.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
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

struct Townsperson {
	const char* name;
	int evening_type; // period 6
	int late_type;    // period 7
	int dx;           // the evening place
	int dy;
	int bed_dx; // the night place (periods 0 and 1)
	int bed_dy;
};

TEST(InnNight, TheInnServesItsDinersAndTheTownSleepsAndRises) {
	const Orvan_Game saved = game_type;
	game_type = BLACK_GATE;
	Random::seed(20261218);
	// Shared among the desks and the sleepers: as a fresh game has them.
	Desk_schedule::shared_frame_counter() = 0;
	Npc_proximity_handler::woken_by_proximity = false;
	{
		Town_world town(open_ground(56, 26), {}, BLACK_GATE, 100, 100, Town_world::Shown{480, 256});
		const Town_world::Inn inn = town.inn(22, 9);
		const Town_world::Office office = town.office(town.at(8, 19));
		// The beds of both games, in frames with and without a spread.
		town.furniture(ts::bed, town.at(38, 4), 4);
		town.furniture(ts::bg_bed, town.at(42, 4), 5);
		town.furniture(ts::bed_wide, town.at(47, 4), 10);
		town.furniture(ts::bg_bed_other, town.at(38, 12), 8);
		town.furniture(ts::bed, town.at(42, 12), 2);
		// A plate someone left on an empty table.
		const Town_world::Dining_table empty_table = town.dining_table(town.at(24, 21), ts::table_small);
		Game_object* left = put_plate_at(town.at(23, 21, 2));
		ASSERT_NE(left, nullptr);
		const Game_object_weak left_plate = left->weak_from_this();

		const std::vector<Townsperson> people = {
		    {"waiter", 23, 23, 26, 14, 37, 6},      {"first diner", 26, 11, 18, 15, 41, 6},
		    {"second diner", 26, 11, 22, 16, 46, 6}, {"third diner", 26, 11, 26, 16, 37, 14},
		    {"clerk", 30, 30, 8, 22, 41, 14},
		};
		std::vector<std::shared_ptr<Npc_actor>> npcs;
		for (size_t i = 0; i < people.size(); ++i) {
			const Townsperson& p = people[i];
			std::vector<Schedule_entry> list;
			list.push_back(town_entry(0, Actor::sleep_schedule, town.at(p.bed_dx, p.bed_dy)));
			list.push_back(town_entry(2, Actor::loiter_schedule, town.at(p.dx, p.dy)));
			list.push_back(town_entry(6, p.evening_type, town.at(p.dx, p.dy)));
			list.push_back(town_entry(7, p.late_type, town.at(p.dx, p.dy)));
			npcs.push_back(town.resident(static_cast<int>(i) + 1, p.name, town.at(p.dx, p.dy), list));
		}

		Captured_stream out(std::cout);
		Captured_stream err(std::cerr);
		std::ostringstream trace;
		int most_orders = 0;
		std::set<int> waiter_states;
		bool diner_sat = false;
		bool clerk_sat = false;
		bool food_served = false;
		std::vector<int> lying_at_two;
		town.paint();
		for (const int hour : {18, 19, 20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7}) {
			town.period_change(hour);
			for (int step = 0; step < 600; ++step) {
				town.run(100);
				town.paint();
				if (auto* w = dynamic_cast<Waiter_schedule*>(npcs[0]->get_schedule())) {
					most_orders = std::max(most_orders, static_cast<int>(w->order_count()));
					waiter_states.insert(w->get_state());
				}
				for (size_t i = 1; i < 4; ++i) {
					diner_sat = diner_sat || (npcs[i]->get_schedule_type() == 26 && (npcs[i]->get_framenum() & 15) == 10);
				}
				clerk_sat = clerk_sat || (npcs[4]->get_schedule_type() == 30 && (npcs[4]->get_framenum() & 15) == 10 &&
				                          npcs[4]->distance_to(*office.desk) <= 3);
				Game_object_vector food;
				inn.dining.table->search_nearby(food, ts::food, 3, 0);
				for (const Game_object* f : food) {
					food_served = food_served || f->get_lift() == 3; // on a plate on the table
				}
			}
			for (const auto& npc : npcs) {
				const Tile_pos t = npc->get_tile_pos();
				trace << hour << ' ' << npc->get_npc_num() << ' ' << npc->get_schedule_type() << ' ' << t.x << ','
				      << t.y << ',' << t.z << ' ' << (npc->get_framenum() & 15) << '\n';
			}
			const std::string golden = std::string(Engine_data::source_root) + "/tests/schedules/golden/";
			if (hour == 20) {
				SCOPED_TRACE("the supper");
				test_support::expect_golden(town.frame(), golden + "inn_supper.png");
			}
			if (hour == 2) {
				SCOPED_TRACE("the sleepers");
				test_support::expect_golden(town.frame(), golden + "inn_sleepers.png");
				for (const auto& npc : npcs) {
					lying_at_two.push_back(npc->get_framenum() & 15);
				}
			}
		}
		EXPECT_TRUE(diner_sat);
		EXPECT_GT(most_orders, 0);
		EXPECT_TRUE(food_served);
		EXPECT_TRUE(clerk_sat);
		EXPECT_TRUE(left_plate.expired() || left_plate.lock()->get_chunk() == nullptr)
		    << "the waiter's states: " << ::testing::PrintToString(waiter_states);
		EXPECT_EQ(lying_at_two, std::vector<int>(people.size(), 13));
		for (const auto& npc : npcs) {
			SCOPED_TRACE(npc->get_name());
			EXPECT_NE(npc->get_framenum() & 15, 13);
			EXPECT_FALSE(npc->get_flag(Ireg_game_object::asleep));
		}
		for (const auto& npc : npcs) {
			npc->set_schedule(nullptr);
		}

		test_support::expect_golden_trace(trace.str(), "tests/schedules/golden/inn_night.trace", "the night's trace");
	}
	game_type = saved;
}

} // namespace
