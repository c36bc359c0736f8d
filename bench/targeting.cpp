// Keyboard targeting in a synthetic town: the thing key over 300 to 800
// objects among house walls, and the person key in combat over 400 people
// of whom a third are hostile. Each runs beside a plain linear scan for the
// nearest hostile (for the things: the nearest object) within 40 tiles over
// the same objects, in the same binary: x_scan is the scan's time over
// ours (below 1: a key press costs that many scans' time). The skills'
// foes_near (range 12) over the same 400 people runs beside a linear scan
// that keeps and sorts the hostile ones within 12 tiles.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "app/screen_points.h"
#include "app/targeting_settings.h"
#include "friend/skill_targets.h"
#include "game/gamewin.h"
#include "input/targeting.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/paired_rate.h"
#include "support/party_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int width = 60;
constexpr int height = 40;
constexpr int scan_distance = 40;
// Loot, a lever and a sign: classes the default switches offer.
constexpr int offered_shapes[] = {644, 150, 379};

// Houses of 6 x 5 walls with a door gap, in rows across the town, and the
// Avatar in the street between them.
std::vector<std::string> town_picture() {
	std::vector<std::string> rows(height, std::string(width, '.'));
	for (int hy = 2; hy + 5 < height; hy += 9) {
		for (int hx = 2; hx + 6 < width; hx += 10) {
			for (int x = hx; x < hx + 6; x++) {
				rows[static_cast<size_t>(hy)][static_cast<size_t>(x)] = '#';
				rows[static_cast<size_t>(hy + 4)][static_cast<size_t>(x)] = '#';
			}
			for (int y = hy; y < hy + 5; y++) {
				rows[static_cast<size_t>(y)][static_cast<size_t>(hx)] = '#';
				rows[static_cast<size_t>(y)][static_cast<size_t>(hx + 5)] = '#';
			}
			rows[static_cast<size_t>(hy + 4)][static_cast<size_t>(hx + 2)] = '.';
		}
	}
	rows[height / 2][width / 2] = '@';
	return rows;
}

// A fixed sequence of places (no chance involved), each on open ground.
struct Places {
	unsigned state = 12345;
	Tile_pos next(const std::vector<std::string>& rows, int x0, int y0) {
		for (;;) {
			state = state * 1103515245u + 12345u;
			const int x = static_cast<int>((state >> 8) % width);
			const int y = static_cast<int>((state >> 20) % height);
			if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '.') {
				return Tile_pos(x0 + x, y0 + y, 0);
			}
		}
	}
};

struct Town {
	int objects = 0;
	int people = 0;
	std::vector<std::string> rows = town_picture();
	test_support::Party_world party{rows, 100, 100};
	std::vector<Game_object_shared> things;
	std::vector<std::shared_ptr<Npc_actor>> persons;

	Town(int n_objects, int n_people) : objects(n_objects), people(n_people) {
		Shape_library& library = party.grid.world().library();
		for (const int shape : offered_shapes) {
			Shape_info& info = library.get_or_create_info(shape);
			info.set_3d(1, 1, 1);
			info.set_weight_volume(1, 1);
		}
		Places places;
		for (int i = 0; i < n_objects; i++) {
			const Tile_pos at = places.next(rows, 100, 100);
			things.push_back(party.grid.world().place(offered_shapes[i % 3], at.x, at.y, 0));
		}
		for (int i = 0; i < n_people; i++) {
			const Tile_pos at = places.next(rows, 100, 100);
			auto npc = party.grid.add_npc(at);
			npc->set_alignment(i % 3 == 0 ? Actor::hostile : Actor::friendly);
			npc->set_dormant(false);
			persons.push_back(npc);
		}
		target_party = true;
		// Able to act, so that the keys do their work.
		party.avatar().set_property_value(Actor::health, 20);
	}
	Actor* avatar() { return &party.avatar(); }
};

// Each benchmark makes its own town and lets it go before it returns: a
// town kept in a static would outlive the engine's own statics it was made
// with (made after it), and its end at exit would use them destroyed.
std::unique_ptr<Town> make_town(int objects, int people) {
	return std::make_unique<Town>(objects, people);
}

// The anchor: the nearest of the objects within 40 tiles (for people: the
// nearest hostile one), by one pass over the list.
template <class T, class Keep>
const Game_object* nearest_by_scan(const Actor* from, const std::vector<T>& list, Keep keep) {
	const Tile_pos p = from->get_tile_pos();
	const Game_object* best = nullptr;
	int best_d = scan_distance + 1;
	for (const auto& obj : list) {
		if (!keep(*obj)) {
			continue;
		}
		const int d = targeting_distance(obj->get_tile_pos(), p);
		if (d < best_d) {
			best_d = d;
			best = obj.get();
		}
	}
	return best;
}

// Processor microseconds per run of the work, over n runs.
template <class F>
double cpu_us_per_run(int n, F work) {
	const double start = process_cpu_seconds();
	for (int i = 0; i < n; i++) {
		work();
	}
	return (process_cpu_seconds() - start) * 1e6 / n;
}

void BM_cycle_target(benchmark::State& state) {
	const std::unique_ptr<Town> held = make_town(static_cast<int>(state.range(0)), 0);
	Town& t = *held;
	t.party.window().set_in_combat(false);
	int offered = 0;
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate(
		    [&] { cycle_target(1); }, 1, [&] { benchmark::DoNotOptimize(nearest_by_scan(t.avatar(), t.things, [](const auto&) { return true; })); },
		    1, 11);
	}
	offered = static_cast<int>(world_thing_candidates(t.avatar()).size());
	state.counters["press_us"] = cpu_us_per_run(50, [] { cycle_target(1); });
	state.counters["scan_us"] = cpu_us_per_run(5000, [&] {
		benchmark::DoNotOptimize(nearest_by_scan(t.avatar(), t.things, [](const auto&) { return true; }));
	});
	report_spread(state, "x_scan", spread);
	state.counters["objects"] = static_cast<double>(t.objects);
	state.counters["offered"] = offered;
}

void BM_cycle_person_target_in_combat(benchmark::State& state) {
	const std::unique_ptr<Town> held = make_town(0, static_cast<int>(state.range(0)));
	Town& t = *held;
	t.party.window().set_in_combat(true);
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate(
		    [&] {
			    // A step between presses, so that each walk starts from the
			    // nearest: the sort of every candidate is timed each press.
			    last_moved_check_pos = Tile_pos{};
			    cycle_person_target(1);
		    },
		    1,
		    [&] {
			    benchmark::DoNotOptimize(nearest_by_scan(t.avatar(), t.persons, [](const Npc_actor& a) {
				    return a.effective_alignment() == Actor::hostile;
			    }));
		    },
		    1, 11);
	}
	state.counters["press_us"] = cpu_us_per_run(200, [] {
		last_moved_check_pos = Tile_pos{};
		cycle_person_target(1);
	});
	state.counters["scan_us"] = cpu_us_per_run(5000, [&] {
		benchmark::DoNotOptimize(nearest_by_scan(t.avatar(), t.persons, [](const Npc_actor& a) {
			return a.effective_alignment() == Actor::hostile;
		}));
	});
	t.party.window().set_in_combat(false);
	report_spread(state, "x_scan", spread);
	state.counters["people"] = static_cast<double>(t.people);
}

// The anchor of foes_near: every hostile person within the range, sorted
// by distance, found by one pass over the list.
std::vector<Actor*> foes_by_scan(const Actor* from, const std::vector<std::shared_ptr<Npc_actor>>& list, int range) {
	std::vector<std::pair<int, Actor*>> kept;
	for (const auto& a : list) {
		if (a->effective_alignment() != Actor::hostile) {
			continue;
		}
		const int d = a->distance_to(*from);
		if (d <= range) {
			kept.emplace_back(d, a.get());
		}
	}
	std::stable_sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
	std::vector<Actor*> out;
	out.reserve(kept.size());
	for (const auto& k : kept) {
		out.push_back(k.second);
	}
	return out;
}

void BM_foes_near(benchmark::State& state) {
	constexpr int range = 12;
	const std::unique_ptr<Town> held = make_town(0, static_cast<int>(state.range(0)));
	Town& t = *held;
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate([&] { benchmark::DoNotOptimize(foes_near(t.avatar(), range)); }, 1,
		                         [&] { benchmark::DoNotOptimize(foes_by_scan(t.avatar(), t.persons, range)); }, 1, 11);
	}
	state.counters["foes"] = static_cast<double>(foes_near(t.avatar(), range).size());
	state.counters["scan_foes"] = static_cast<double>(foes_by_scan(t.avatar(), t.persons, range).size());
	state.counters["call_us"] = cpu_us_per_run(2000, [&] { benchmark::DoNotOptimize(foes_near(t.avatar(), range)); });
	state.counters["scan_us"] =
	    cpu_us_per_run(2000, [&] { benchmark::DoNotOptimize(foes_by_scan(t.avatar(), t.persons, range)); });
	report_spread(state, "x_scan", spread);
	state.counters["people"] = static_cast<double>(t.people);
}
} // namespace

BENCHMARK(BM_cycle_target)->Arg(300)->Arg(800)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cycle_person_target_in_combat)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_foes_near)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);
