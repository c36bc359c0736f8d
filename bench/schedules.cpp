// A town of 400 NPCs on their daily schedules through a game day: the
// processor time of a game minute of stepping and of the worst hour change,
// with the A* searches the schedules made counted, beside the same number
// of bare astar_search calls over the same ground in this binary. A game
// minute is 25 clock ticks of the default 200 ms, 5 s of real time: the goal
// is under 2% of that (100 ms) per game minute.
#include "actors/npc_actor.h"
#include "actors/pathfinder.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "schedules/combat_schedule.h"
#include "schedules/schedule.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/shape_records.h"
#include "support/town_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::Town_world;
using test_support::town_entry;
namespace ts = test_support::town_shape;

constexpr int town_size = 192;
constexpr int npc_count = 400;
constexpr int minute_ms = 25 * 200;
// Game minutes stepped after each hour change (the rest of the hour is
// like them: nobody's schedule changes within it).
constexpr int minutes_per_hour_sampled = 2;

std::vector<std::string> town_picture() {
	std::vector<std::string> rows(town_size, std::string(town_size, '.'));
	// Blocks of houses: walls every 24 tiles with doorways.
	for (int y = 0; y < town_size; ++y) {
		for (int x = 0; x < town_size; ++x) {
			const bool wall_x = x % 24 == 12 && y % 24 > 3 && y % 24 < 20 && y % 24 != 11;
			const bool wall_y = y % 24 == 12 && x % 24 > 3 && x % 24 < 20 && x % 24 != 11;
			if (wall_x || wall_y) {
				rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
			}
		}
	}
	return rows;
}

double cpu_ms() {
	return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The activities a town's day is made of, with their places nearby.
constexpr int day_types[] = {11, 7, 12, 4, 25, 17, 1, 2, 11, 15};

struct Town {
	Town() : world(town_picture(), BLACK_GATE, 100, 100) {
		Random::seed(400);
		for (int i = 0; i < npc_count; ++i) {
			const int hx = 2 + Random::below(town_size - 4);
			const int hy = 2 + Random::below(town_size - 4);
			const Tile_pos home = free_near(hx, hy);
			std::vector<Schedule_entry> list;
			for (int period = 0; period < 8; ++period) {
				const int type = day_types[Random::below(static_cast<int>(std::size(day_types)))];
				const int px = std::clamp(hx + Random::below(60) - 30, 2, town_size - 3);
				const int py = std::clamp(hy + Random::below(60) - 30, 2, town_size - 3);
				list.push_back(town_entry(period, type, free_near(px, py)));
			}
			npcs.push_back(world.resident(i + 1, "resident " + std::to_string(i), home, list));
		}
		for (int i = 0; i < 60; ++i) {
			const int shape = i % 2 == 0 ? ts::lamp_unlit : ts::shutter;
			world.furniture(shape, free_near(2 + Random::below(town_size - 4), 2 + Random::below(town_size - 4)), 1);
		}
		world.window().set_scroll(wrap_tile(100 + town_size / 2 - 20), wrap_tile(100 + town_size / 2 - 12));
	}
	Tile_pos free_near(int x, int y) {
		// The walls lie on rows and columns 12 mod 24.
		if (x % 24 == 12) {
			++x;
		}
		if (y % 24 == 12) {
			++y;
		}
		return world.at(x, y);
	}
	~Town() {
		for (const auto& npc : npcs) {
			npc->set_schedule(nullptr);
			npc->assign_action(nullptr);
		}
	}

	Town_world world;
	std::vector<std::shared_ptr<Npc_actor>> npcs;
};

int64_t day_searches = 0;

void BM_TownDay(benchmark::State& state) {
	double minute_ms_total = 0;
	double worst_hour_ms = 0;
	int64_t searches = 0;
	int minutes = 0;
	for (auto _ : state) {
		Town town;
		const int64_t searches_before = astar_search_count();
		for (int hour = 0; hour < 24; ++hour) {
			const double before = cpu_ms();
			town.world.period_change(hour);
			worst_hour_ms = std::max(worst_hour_ms, cpu_ms() - before);
			for (int m = 0; m < minutes_per_hour_sampled; ++m) {
				const double start = cpu_ms();
				town.world.run(minute_ms, 50);
				minute_ms_total += cpu_ms() - start;
				++minutes;
			}
		}
		searches += astar_search_count() - searches_before;
	}
	day_searches = searches / static_cast<int64_t>(state.iterations());
	const double per_minute = minute_ms_total / minutes;
	state.counters["cpu_ms_per_game_minute"] = per_minute;
	state.counters["share_of_minute_pct"] = 100.0 * per_minute / minute_ms;
	state.counters["worst_hour_change_ms"] = worst_hour_ms;
	state.counters["astar_searches_per_day"] = static_cast<double>(day_searches);
}
BENCHMARK(BM_TownDay)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same number of searches, bare: between random open tiles of the same
// town, up to 30 tiles apart, as the schedules' walks are.
void BM_BareAstar(benchmark::State& state) {
	Town town;
	const int64_t n = std::max<int64_t>(day_searches, 1000);
	Random::seed(7);
	std::vector<std::pair<Tile_pos, Tile_pos>> pairs;
	for (int64_t i = 0; i < n; ++i) {
		const int x = 2 + Random::below(town_size - 4);
		const int y = 2 + Random::below(town_size - 4);
		pairs.emplace_back(town.free_near(x, y),
		                   town.free_near(std::clamp(x + Random::below(60) - 30, 2, town_size - 3),
		                                  std::clamp(y + Random::below(60) - 30, 2, town_size - 3)));
	}
	Actor* walker = town.npcs.front().get();
	std::vector<Tile_pos> path;
	double total = 0;
	for (auto _ : state) {
		const double start = cpu_ms();
		for (const auto& [from, to] : pairs) {
			Actor_pathfinder_client client(walker);
			benchmark::DoNotOptimize(astar_search(path, from, to, client));
		}
		total += cpu_ms() - start;
	}
	state.counters["searches"] = static_cast<double>(n);
	state.counters["cpu_ms_for_day_searches"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareAstar)->Iterations(1)->Unit(benchmark::kMillisecond);

// A melee of 40 fighters, 20 on each side, with swords on open ground: the
// processor time of a combat round. A round is one second of game time
// (five ticks of 200 ms), in which every fighter takes its turns: choosing
// a foe, closing in, swinging and striking.
constexpr int melee_fighters = 40;
constexpr int melee_sword = 100;
constexpr int round_ms = 1000;
constexpr int melee_rounds = 20;

void BM_CombatMelee(benchmark::State& state) {
	double total = 0;
	int rounds = 0;
	int lost = 0;
	int fallen = 0;
	for (auto _ : state) {
		Town_world field(std::vector<std::string>(40, std::string(60, '.')),
		                 {{.shape = melee_sword, .weight = 3, .volume = 3}}, BLACK_GATE, 100, 100);
		auto& lib = field.grid().world().library();
		lib.get_or_create_info(melee_sword).set_ready_type(3);
		test_support::add_weapon_record(lib, melee_sword,
		                                test_support::Weapon_fields{.damage = 3, .range = 1, .ammo = -1,
		                                                            .projectile = -1});
		field.window().set_view_size(640, 400);
		Random::seed(40);
		std::vector<std::shared_ptr<Npc_actor>> fighters;
		std::vector<Game_object_shared> swords;
		for (int i = 0; i < melee_fighters; ++i) {
			const int side = i % 2;
			const Tile_pos at = field.at(10 + 30 * side + Random::below(8), 5 + (i / 2) * 3 % 30);
			auto npc = field.resident(i + 1, "fighter " + std::to_string(i), at);
			for (const int p : {Actor::strength, Actor::dexterity, Actor::intelligence, Actor::combat}) {
				npc->set_property_value(p, 12);
			}
			npc->set_property_value(Actor::health, 60);
			npc->set_type_flag(5);
			npc->set_alignment(side == 0 ? Actor::friendly : Actor::hostile);
			auto sword = Game_object::create<Ireg_game_object>(melee_sword, 0, 0, 0, 0);
			npc->add_readied(sword.get(), Actor::lhand, true, true);
			swords.push_back(sword);
			field.window().watch_npc_proximity(npc.get());
			npc->set_dormant(false);
			fighters.push_back(npc);
		}
		for (const auto& npc : fighters) {
			npc->change_schedule(Actor::combat_schedule);
		}
		for (int r = 0; r < melee_rounds; ++r) {
			const double start = cpu_ms();
			field.run(round_ms, 25);
			total += cpu_ms() - start;
			++rounds;
		}
		for (const auto& npc : fighters) {
			lost += 60 - npc->property_value(Actor::health);
			fallen += npc->get_flag(Ireg_game_object::dead) || npc->get_flag(Ireg_game_object::asleep) ? 1 : 0;
			npc->set_schedule(nullptr);
			npc->assign_action(nullptr);
		}
	}
	state.counters["cpu_ms_per_combat_round"] = total / rounds;
	// That the fight was fought: the health lost and the fighters down.
	state.counters["health_lost"] = lost / static_cast<double>(state.iterations());
	state.counters["fighters_down"] = fallen / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CombatMelee)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
