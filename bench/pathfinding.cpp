// Path searches over synthetic square maps (open ground, a maze of offset
// walls, a goal walled in) of 20, 100 and 500 tiles: nodes expanded and time
// per search for the actor, fast and monster clients, beside Boost.Graph's
// A* on the same grid with the same step costs (3 per step onto open
// ground, 8 neighbours, the actor client's diagonal estimate).
#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "support/grid_world.h"
#include "support/paired_rate.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

enum Kind { open_ground = 0, maze = 1, walled_off = 2 };

// The picture of a map: S at the west, G at the east.
std::vector<std::string> picture(Kind kind, int n) {
	std::vector<std::string> rows(static_cast<size_t>(n), std::string(static_cast<size_t>(n), '.'));
	const int mid = n / 2;
	if (kind == maze) {
		// Two walls, the first open at the south, the second at the north.
		const int w1 = n / 3;
		const int w2 = 2 * n / 3;
		for (int y = 0; y < n; y++) {
			if (y < 3 * n / 4) {
				rows[static_cast<size_t>(y)][static_cast<size_t>(w1)] = '#';
			}
			if (y >= n / 4) {
				rows[static_cast<size_t>(y)][static_cast<size_t>(w2)] = '#';
			}
		}
		// Closed at north and south, so the way round is through the gaps.
		for (int x = 0; x < n; x++) {
			rows[0][static_cast<size_t>(x)] = '#';
			rows[static_cast<size_t>(n - 1)][static_cast<size_t>(x)] = '#';
		}
	}
	rows[static_cast<size_t>(mid)][1] = 'S';
	rows[static_cast<size_t>(mid)][static_cast<size_t>(n - 2)] = 'G';
	if (kind == walled_off) {
		for (int dy = -1; dy <= 1; dy++) {
			for (int dx = -1; dx <= 1; dx++) {
				if (dx != 0 || dy != 0) {
					rows[static_cast<size_t>(mid + dy)][static_cast<size_t>(n - 2 + dx)] = '#';
				}
			}
		}
	}
	return rows;
}

constexpr std::array<int, 3> sizes{20, 100, 500};

struct Laid_map {
	Kind kind;
	int n;
	int x0;
	int y0;
	std::vector<std::string> rows;
	Tile_pos start;
	Tile_pos goal;
	std::shared_ptr<Actor> walker;
};

// One world holding all nine maps apart from each other.
struct Maps {
	test_support::Grid_world grid;
	std::vector<Laid_map> maps;

	Maps() {
		for (int k = 0; k < 3; k++) {
			for (size_t s = 0; s < sizes.size(); s++) {
				Laid_map m{static_cast<Kind>(k), sizes[s], 100 + k * 600, 100 + static_cast<int>(s) * 600, {}, {}, {}, {}};
				m.rows = picture(m.kind, m.n);
				// Walled round, so that a search cannot leave the map any more
				// than Boost's graph can.
				std::vector<std::string> bordered(static_cast<size_t>(m.n + 2), std::string(static_cast<size_t>(m.n + 2), '#'));
				for (int y = 0; y < m.n; y++) {
					bordered[static_cast<size_t>(y + 1)].replace(1, static_cast<size_t>(m.n), m.rows[static_cast<size_t>(y)]);
				}
				grid.lay(bordered, m.x0 - 1, m.y0 - 1);
				m.start = Tile_pos(m.x0 + 1, m.y0 + m.n / 2, 0);
				m.goal = Tile_pos(m.x0 + m.n - 2, m.y0 + m.n / 2, 0);
				m.walker = grid.add_walker(m.start);
				m.walker->set_property_value(2, 20);
				maps.push_back(std::move(m));
			}
		}
	}

	Laid_map& get(int kind, int n) {
		for (Laid_map& m : maps) {
			if (m.kind == kind && m.n == n) {
				return m;
			}
		}
		return maps.front();
	}
};

Maps& all_maps() {
	static Maps maps;
	return maps;
}

const char* kind_name(int kind) {
	return kind == open_ground ? "open" : kind == maze ? "maze" : "walled";
}

enum Client_kind { actor_client, fast_client, monster_client };

void search(benchmark::State& state, Client_kind which) {
	Laid_map& m = all_maps().get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
	Astar finder;
	bool found = false;
	int64_t nodes = 0;
	for (auto _ : state) {
		if (which == actor_client) {
			Actor_pathfinder_client client(m.walker.get());
			found = finder.new_path(m.start, m.goal, &client);
		} else if (which == fast_client) {
			Fast_pathfinder_client client(m.walker.get(), m.goal, 1);
			found = finder.new_path(m.start, m.goal, &client);
		} else {
			Monster_pathfinder_client client(m.walker.get(), m.goal, 1);
			found = finder.new_path(m.start, m.goal, &client);
		}
		nodes = astar_last_expanded();
		benchmark::DoNotOptimize(found);
	}
	state.counters["nodes"] = static_cast<double>(nodes);
	state.counters["found"] = found ? 1 : 0;
	state.counters["steps"] = static_cast<double>(finder.get_path().size());
	state.SetLabel(kind_name(static_cast<int>(state.range(0))));
	state.SetItemsProcessed(state.iterations() * nodes);
}

void BM_actor_client(benchmark::State& state) {
	search(state, actor_client);
}
void BM_fast_client(benchmark::State& state) {
	search(state, fast_client);
}
void BM_monster_client(benchmark::State& state) {
	search(state, monster_client);
}

// ---- The anchor: Boost.Graph on the same cells ----

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct Boost_map {
	explicit Boost_map(int side) : graph(static_cast<size_t>(side * side)), n(side) {}
	Graph graph;
	int n;
	Vertex start = 0;
	Vertex goal = 0;
};

Boost_map& boost_map(int kind, int n) {
	static std::map<std::pair<int, int>, std::unique_ptr<Boost_map>> cache;
	auto& slot = cache[{kind, n}];
	if (slot) {
		return *slot;
	}
	slot = std::make_unique<Boost_map>(n);
	Boost_map& b = *slot;
	const std::vector<std::string> rows = picture(static_cast<Kind>(kind), n);
	const auto open = [&](int x, int y) {
		return x >= 0 && y >= 0 && x < n && y < n && rows[static_cast<size_t>(y)][static_cast<size_t>(x)] != '#';
	};
	for (int y = 0; y < n; y++) {
		for (int x = 0; x < n; x++) {
			if (!open(x, y)) {
				continue;
			}
			for (int dy = -1; dy <= 1; dy++) {
				for (int dx = -1; dx <= 1; dx++) {
					if ((dx || dy) && open(x + dx, y + dy)) {
						boost::add_edge(static_cast<Vertex>(y * n + x), static_cast<Vertex>((y + dy) * n + x + dx), 3,
						                b.graph);
					}
				}
			}
		}
	}
	b.start = static_cast<Vertex>((n / 2) * n + 1);
	b.goal = static_cast<Vertex>((n / 2) * n + n - 2);
	return b;
}

struct Found_goal {};

class Diagonal_heuristic : public boost::astar_heuristic<Graph, int> {
public:
	Diagonal_heuristic(int side, Vertex goal) : n(side), gx(static_cast<int>(goal) % side), gy(static_cast<int>(goal) / side) {}
	int operator()(Vertex v) const {
		const int dx = std::abs(static_cast<int>(v) % n - gx);
		const int dy = std::abs(static_cast<int>(v) / n - gy);
		return 2 * std::max(dx, dy) + std::min(dx, dy);
	}

private:
	int n;
	int gx;
	int gy;
};

class Goal_visitor : public boost::default_astar_visitor {
public:
	Goal_visitor(Vertex g, int64_t* count) : goal(g), examined(count) {}
	void examine_vertex(Vertex v, const Graph&) {
		++*examined;
		if (v == goal) {
			throw Found_goal();
		}
	}

private:
	Vertex goal;
	int64_t* examined;
};

// One search of Boost's: found or not, with the vertices it examined.
bool boost_search(Boost_map& b, std::vector<Vertex>& pred, std::vector<int>& dist, int64_t& nodes) {
	nodes = 0;
	try {
		boost::astar_search(b.graph, b.start, Diagonal_heuristic(b.n, b.goal),
		                    boost::predecessor_map(boost::make_iterator_property_map(pred.begin(),
		                                                                             boost::get(boost::vertex_index, b.graph)))
		                        .distance_map(boost::make_iterator_property_map(dist.begin(),
		                                                                        boost::get(boost::vertex_index, b.graph)))
		                        .visitor(Goal_visitor(b.goal, &nodes)));
	} catch (const Found_goal&) {
		return true;
	}
	return false;
}

void BM_boost_astar(benchmark::State& state) {
	Boost_map& b = boost_map(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
	const size_t count = boost::num_vertices(b.graph);
	std::vector<Vertex> pred(count);
	std::vector<int> dist(count);
	int64_t nodes = 0;
	bool found = false;
	for (auto _ : state) {
		found = boost_search(b, pred, dist, nodes);
		benchmark::DoNotOptimize(found);
	}
	state.counters["nodes"] = static_cast<double>(nodes);
	state.counters["found"] = found ? 1 : 0;
	state.SetLabel(kind_name(static_cast<int>(state.range(0))));
	state.SetItemsProcessed(state.iterations() * nodes);
}

// The actor client against Boost's A* on the same map, in turns on this
// process's processor time: x_boost is how many times faster our search is
// (searches a second), nodes_ratio our expanded nodes over Boost's.
void BM_actor_client_against_boost(benchmark::State& state) {
	const int kind = static_cast<int>(state.range(0));
	const int n = static_cast<int>(state.range(1));
	Laid_map& m = all_maps().get(kind, n);
	Boost_map& b = boost_map(kind, n);
	const size_t count = boost::num_vertices(b.graph);
	std::vector<Vertex> pred(count);
	std::vector<int> dist(count);
	Astar finder;
	int64_t ours = 0;
	int64_t theirs = 0;
	// Short searches run in batches, so that each timed turn is long enough
	// for the processor clock.
	const int batch = n <= 20 ? 200 : n <= 100 ? 10 : 1;
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate(
		    [&] {
			    for (int i = 0; i < batch; i++) {
				    Actor_pathfinder_client client(m.walker.get());
				    benchmark::DoNotOptimize(finder.new_path(m.start, m.goal, &client));
			    }
			    ours = astar_last_expanded();
		    },
		    batch,
		    [&] {
			    for (int i = 0; i < batch; i++) {
				    benchmark::DoNotOptimize(boost_search(b, pred, dist, theirs));
			    }
		    },
		    batch, n >= 500 ? 5 : 21);
	}
	report_spread(state, "x_boost", spread);
	state.counters["nodes"] = static_cast<double>(ours);
	state.counters["boost_nodes"] = static_cast<double>(theirs);
	state.counters["nodes_ratio"] = theirs ? static_cast<double>(ours) / static_cast<double>(theirs) : 0.0;
	state.SetLabel(kind_name(kind));
}

void map_args(benchmark::internal::Benchmark* b) {
	for (int kind = 0; kind < 3; kind++) {
		for (const int n : sizes) {
			b->Args({kind, n});
		}
	}
	b->ArgNames({"map", "tiles"});
}

BENCHMARK(BM_actor_client_against_boost)->Apply(map_args)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_actor_client)->Apply(map_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fast_client)->Apply(map_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_monster_client)->Apply(map_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_boost_astar)->Apply(map_args)->Unit(benchmark::kMicrosecond);

} // namespace
