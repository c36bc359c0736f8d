// The timer queue's three busy operations with 1k and 10k entries: adding
// entries at scattered due times, activating them all, and taking objects off
// the queue in a scattered order. A std::multimap keyed by due time does the
// same work beside it: its removal by object has to scan, as any queue
// ordered only by time must.
#include "support/paired_rate.h"
#include "world/timer_queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
struct Counter : Time_sensitive {
	uint64_t runs = 0;
	void on_timer(uint64_t, uintptr_t) override { ++runs; }
};

using Reference = std::multimap<uint64_t, std::pair<Time_sensitive*, uintptr_t>>;

// One object per entry, due times spread over ten times as many ms as
// entries (so that some share a time), and a scattered order to remove them.
struct Work {
	std::vector<Counter> objects;
	std::vector<uint64_t> times;
	std::vector<size_t> removal_order;
	explicit Work(size_t n) : objects(n) {
		std::mt19937_64 random(n);
		std::uniform_int_distribution<uint64_t> due(0, 10 * n);
		for (size_t i = 0; i < n; i++) {
			times.push_back(due(random));
			removal_order.push_back(i);
		}
		std::shuffle(removal_order.begin(), removal_order.end(), random);
	}
	void fill(Timer_queue& queue) {
		for (size_t i = 0; i < objects.size(); i++) {
			queue.add(times[i], &objects[i], i);
		}
	}
	void fill(Reference& queue) {
		for (size_t i = 0; i < objects.size(); i++) {
			queue.emplace(times[i], std::make_pair(&objects[i], i));
		}
	}
};

void run_due(Reference& queue, uint64_t now) {
	while (!queue.empty() && queue.begin()->first <= now) {
		const auto [object, udata] = queue.begin()->second;
		queue.erase(queue.begin());
		object->on_timer(now, udata);
	}
}

bool remove_object(Reference& queue, const Time_sensitive* object) {
	const auto found =
		std::find_if(queue.begin(), queue.end(), [object](const auto& entry) { return entry.second.first == object; });
	if (found == queue.end()) {
		return false;
	}
	queue.erase(found);
	return true;
}

template <typename Queue>
void BM_Add(benchmark::State& state) {
	Work work(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		auto queue = std::make_unique<Queue>();
		work.fill(*queue);
		benchmark::DoNotOptimize(queue.get());
		state.PauseTiming();
		if constexpr (std::is_same_v<Queue, Timer_queue>) {
			queue->clear();
		}
		queue.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each round times the work on a queue freshly filled with every entry.
template <typename Queue, typename Body>
void on_full_queue(benchmark::State& state, Body body) {
	Work work(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		state.PauseTiming();
		Queue queue;
		work.fill(queue);
		state.ResumeTiming();
		body(work, queue);
		benchmark::DoNotOptimize(queue.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename Queue>
void BM_Activate(benchmark::State& state) {
	on_full_queue<Queue>(state, [](Work&, Queue& queue) {
		if constexpr (std::is_same_v<Queue, Timer_queue>) {
			queue.activate(~uint64_t{0});
		} else {
			run_due(queue, ~uint64_t{0});
		}
	});
}

template <typename Queue>
void BM_Remove(benchmark::State& state) {
	on_full_queue<Queue>(state, [](Work& work, Queue& queue) {
		for (const size_t i : work.removal_order) {
			if constexpr (std::is_same_v<Queue, Timer_queue>) {
				benchmark::DoNotOptimize(queue.remove(&work.objects[i]));
			} else {
				benchmark::DoNotOptimize(remove_object(queue, &work.objects[i]));
			}
		}
	});
}
// Adding every entry to a new queue and running them all, ours against the
// multimap in turns on this process's processor time: the ratio stands
// however busy the machine is.
void BM_AddActivateAgainstMultimap(benchmark::State& state) {
	Work work(static_cast<size_t>(state.range(0)));
	const double n = double(state.range(0));
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate(
		    [&] {
			    Timer_queue queue;
			    work.fill(queue);
			    queue.activate(~uint64_t{0});
			    benchmark::DoNotOptimize(queue.size());
		    },
		    n,
		    [&] {
			    Reference queue;
			    work.fill(queue);
			    run_due(queue, ~uint64_t{0});
			    benchmark::DoNotOptimize(queue.size());
		    },
		    n, 21);
	}
	report_spread(state, "x_multimap", spread);
}
} // namespace

BENCHMARK(BM_AddActivateAgainstMultimap)->Arg(1000)->Arg(10000)->Iterations(1);
BENCHMARK(BM_Add<Timer_queue>)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Add<Reference>)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Activate<Timer_queue>)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Activate<Reference>)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Remove<Timer_queue>)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Remove<Reference>)->Arg(1000)->Arg(10000);
