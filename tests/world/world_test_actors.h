#ifndef LNTF_TESTS_WORLD_WORLD_TEST_ACTORS_H
#define LNTF_TESTS_WORLD_WORLD_TEST_ACTORS_H

#include "actors/actor.h"
#include "world/game_clock.h"

#include <cstdint>
#include <vector>

// An Avatar that records what the queue and the clock ask of it.
struct Recording_actor : Actor {
	const Game_clock* clock = nullptr;
	std::vector<uint64_t> timer_runs;
	// The clock's (day, hour) at each hunger step.
	std::vector<std::pair<int, int>> food_times;
	int temperature_steps = 0;
	int freezing_steps = 0;

	void on_timer(uint64_t now, uintptr_t) override { timer_runs.push_back(now); }
	void consume_food() override { food_times.emplace_back(clock ? clock->get_day() : -1, clock ? clock->get_hour() : -1); }
	void update_temperature(bool freezing) override {
		++temperature_steps;
		freezing_steps += freezing ? 1 : 0;
	}
};

#endif
