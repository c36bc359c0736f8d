// A working day about the Avatar: a guard walks its round of markers,
// sitting, hammering and pacing where they say, and takes on a hostile that
// comes into sight in the evening; a talker comes up to the Avatar and
// starts its conversation; a thief steals from him; a farmer harvests and a
// miner breaks rock. The day's trace of (hour, NPC, schedule type, tile)
// and of what happened is kept as a golden file.
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "engine_data_paths.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/object_factory.h"
#include "schedules/avatar_schedules.h"
#include "schedules/combat_schedule.h"
#include "schedules/patrol_schedule.h"
#include "support/captured_output.h"
#include "support/golden_trace.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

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
using test_support::Town_world;
using test_support::town_entry;
namespace ts = test_support::town_shape;

namespace {

// The talker's conversation counts its starts (event 1); its idle calls
// (event 0) count in static 1.
constexpr const char* program = R"(
function 0x440
  args 1
  code
    push eventid
    pushi 1
    cmpeq
    jne idle
    push static 0
    pushi 1
    add
    pop static 0
    ret
  idle:
    push static 1
    pushi 1
    add
    pop static 1
    ret
end
)";

std::vector<std::string> day_picture() {
	std::vector<std::string> rows(24, std::string(64, '.'));
	// The walls of the guard's pacing beat.
	rows[5][19] = '#';
	rows[5][26] = '#';
	return rows;
}

std::vector<Schedule_entry> all_day(int type, const Tile_pos& at) {
	std::vector<Schedule_entry> list;
	for (int period = 0; period < 8; ++period) {
		list.push_back(town_entry(period, type, at));
	}
	return list;
}

TEST(GuardDay, TheGuardTheTalkerTheThiefTheFarmerAndTheMinerWorkTheDayAndItMatchesItsTrace) {
	Random::seed(20261218);
	Combat_schedule::reset_battle_times();
	Patrol_schedule::reset_max_pathnum();
	Town_world town(day_picture());
	test_support::Town_usecode usecode(town, program);
	auto avatar = town.avatar(town.at(30, 14));
	// The view: x 95 .. 164 and y 95 .. 126, the whole town.
	town.window().set_camera_actor(avatar.get());
	town.window().set_view_size(560, 256);
	town.window().set_scroll(95, 95);
	avatar->set_alignment(Actor::friendly);
	Game_object_shared purse = make_movable_object(ts::loot, 0);
	avatar->Container_game_object::add(purse.get(), true);

	// The round: sit, hammer, pace along x, look about; every marker watches.
	town.marker(0, town.at(10, 5), 3, true);
	town.furniture(ts::chair, town.at(13, 5), 3);
	town.marker(1, town.at(16, 7), 13, true);
	town.marker(2, town.at(22, 5), 9, true);
	town.marker(3, town.at(22, 9), 7, true);
	auto guard = town.resident(1, "guard", town.at(10, 6), all_day(29, town.at(10, 6)));
	guard->set_alignment(Actor::friendly);

	std::vector<Schedule_entry> talker_day = all_day(11, town.at(5, 16));
	talker_day[3] = town_entry(3, 3, town.at(5, 16));
	auto talker = town.resident(2, "talker", town.at(5, 16), talker_day);
	talker->set_usecode_function(0x440, "");

	std::vector<Schedule_entry> thief_day = all_day(11, town.at(40, 14));
	thief_day[4] = town_entry(4, 22, town.at(40, 14));
	auto thief = town.resident(3, "thief", town.at(40, 14), thief_day);

	auto farmer = town.resident(4, "farmer", town.at(44, 18), all_day(6, town.at(44, 18)));
	std::vector<Game_object_shared> crops;
	for (int row = 0; row < 4; ++row) {
		for (int half = 0; half < 2; ++half) {
			for (const auto& c : town.crop_row(town.at(46 + 4 * half, 18 + row), row)) {
				c->change_frame(c->get_framenum() & ~3);
				crops.push_back(c);
			}
		}
	}
	auto miner = town.resident(5, "miner", town.at(56, 5), all_day(8, town.at(56, 5)));
	auto rocks = town.rock_row(town.at(54, 8));
	for (const auto& r : town.rock_row(town.at(54, 10))) {
		r->change_frame(0);
		rocks.push_back(r);
	}
	std::vector<std::shared_ptr<Npc_actor>> npcs = {guard, talker, thief, farmer, miner};

	Captured_stream out(std::cout);
	Captured_stream err(std::cerr);
	std::ostringstream trace;
	std::set<std::string> seen;
	const auto note = [&](int hour, const std::string& what) {
		if (seen.insert(what).second) {
			trace << hour << " first " << what << '\n';
		}
	};
	std::shared_ptr<Npc_actor> brigand;
	for (int hour = 0; hour < 24; ++hour) {
		if (hour == 20) {
			// A brigand comes out of the east, in the guard's sight.
			brigand = town.resident(6, "brigand", town.at(24, 12), all_day(15, town.at(24, 12)));
			brigand->set_alignment(Actor::hostile);
		}
		town.period_change(hour);
		for (int step = 0; step < 600; ++step) {
			town.run(100);
			if (const auto* patrol = dynamic_cast<const Patrol_schedule*>(guard->get_schedule())) {
				if (patrol->get_state() == Patrol_schedule::seated && (guard->get_framenum() & 15) == 10) {
					note(hour, "guard seated");
				}
				if (patrol->get_hammer() != nullptr && guard->object_in_spot(Actor::lhand) == patrol->get_hammer()) {
					note(hour, "guard hammering");
				}
				if (patrol->get_state() == Patrol_schedule::pacing) {
					note(hour, "guard pacing");
				}
			}
			if (brigand != nullptr && guard->get_schedule_type() == Actor::combat_schedule &&
			    guard->get_target() == brigand.get()) {
				note(hour, "guard fights the brigand");
			}
			if (usecode.static_of(0x440, 0) > 0) {
				note(hour, "talker talks");
			}
			if (purse->get_owner() == thief.get()) {
				note(hour, "thief has the purse");
			}
			for (const auto& c : crops) {
				if ((c->get_framenum() & 3) == 3) {
					note(hour, "crop harvested");
				}
			}
			for (const auto& r : rocks) {
				if (r->get_chunk() == nullptr) {
					note(hour, "rock broken");
				}
			}
		}
		for (const auto& npc : npcs) {
			const Tile_pos t = npc->get_tile_pos();
			trace << hour << ' ' << npc->get_npc_num() << ' ' << npc->get_schedule_type() << ' ' << t.x << ',' << t.y
			      << ',' << t.z << '\n';
		}
	}
	for (const char* what : {"guard seated", "guard hammering", "guard pacing", "guard fights the brigand",
	                         "talker talks", "thief has the purse", "crop harvested", "rock broken"}) {
		EXPECT_TRUE(seen.count(what) != 0) << what;
	}
	// Once for each hour of its talk period: each hour sets the schedule anew.
	EXPECT_EQ(usecode.static_of(0x440, 0), 3);
	for (const auto& npc : npcs) {
		npc->set_schedule(nullptr);
	}
	if (brigand != nullptr) {
		brigand->set_schedule(nullptr);
	}
	town.window().set_in_combat(false);
	Combat_schedule::reset_battle_times();

	test_support::expect_golden_trace(trace.str(), "tests/schedules/golden/guard_day.trace", "the day's trace");
}

} // namespace
