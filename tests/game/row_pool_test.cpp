#include "game/row_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Every call a job made, with the thread that made it.
struct Recorded_job {
	std::mutex lock;
	std::vector<std::pair<int, int>> ranges;
	std::vector<std::thread::id> threads;

	void operator()(int begin, int end) {
		const std::lock_guard<std::mutex> guard(lock);
		ranges.emplace_back(begin, end);
		threads.push_back(std::this_thread::get_id());
	}
	void sort() { std::sort(ranges.begin(), ranges.end()); }
};

// The ranges, sorted, are disjoint and cover 0 .. n - 1 exactly.
void expect_cover(Recorded_job& job, int n) {
	job.sort();
	int expected = 0;
	for (const auto& [begin, end] : job.ranges) {
		EXPECT_EQ(begin, expected);
		EXPECT_LT(begin, end);
		EXPECT_LE(end, n);
		expected = end;
	}
	EXPECT_EQ(expected, n);
}
} // namespace

TEST(RowPoolThreads, WorkersForHardwareThreads) {
	const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {8, 7}, {9, 7}, {16, 7}, {-3, 0}};
	for (const auto& [threads, workers] : cases) {
		EXPECT_EQ(Row_pool::workers_for(threads), workers) << threads;
	}
	Row_pool one(1);
	EXPECT_EQ(one.worker_count(), 0);
	Row_pool sixteen(16);
	EXPECT_EQ(sixteen.worker_count(), 7);
}

TEST(RowPoolThreads, CoverageAndChunks) {
	struct Case {
		int threads; // reported by the machine
		int n;
		int calls;   // -1: more than one, sizes of chunk
		int chunk;
	};
	const Case cases[] = {
	    {8, 0, 0, 0},      {8, -5, 0, 0},    {8, 1, 1, 1},      {8, 31, 1, 31},    {8, 32, -1, 4},
	    {8, 40, -1, 4},    {8, 600, -1, 12}, {8, 4800, -1, 100}, {8, 10007, -1, 208},
	    {2, 600, -1, 50},  {2, 31, 1, 31},   {1, 600, 1, 600},  {0, 1000, 1, 1000}, {1, 0, 0, 0},
	};
	for (const Case& c : cases) {
		Row_pool pool(c.threads);
		Recorded_job job;
		pool.run_rows(c.n, job);
		if (c.calls == 0) {
			EXPECT_TRUE(job.ranges.empty()) << c.threads << " " << c.n;
			continue;
		}
		expect_cover(job, c.n);
		if (c.calls == 1) {
			ASSERT_EQ(job.ranges.size(), 1u) << c.threads << " " << c.n;
			EXPECT_EQ(job.threads[0], std::this_thread::get_id());
			continue;
		}
		EXPECT_EQ(pool.chunk_for(c.n), c.chunk) << c.n;
		// Every range is one chunk long but the last, which ends at n.
		for (size_t i = 0; i + 1 < job.ranges.size(); ++i) {
			EXPECT_EQ(job.ranges[i].second - job.ranges[i].first, c.chunk) << c.n;
		}
		EXPECT_LE(job.ranges.back().second - job.ranges.back().first, c.chunk);
		EXPECT_EQ(job.ranges.size(), static_cast<size_t>((c.n + c.chunk - 1) / c.chunk));
	}
}

TEST(RowPoolThreads, CallerTakesPartAndWorkersShare) {
	Row_pool pool(8);
	// Rows that wait for each other: all eight threads must hold a chunk at
	// once before any can finish, so every one of them took part.
	std::atomic<int> arrived{0};
	std::mutex lock;
	std::set<std::thread::id> threads;
	auto job = [&](int, int) {
		{
			const std::lock_guard<std::mutex> guard(lock);
			if (!threads.insert(std::this_thread::get_id()).second) {
				return;
			}
		}
		arrived.fetch_add(1);
		while (arrived.load() < 8) {
			std::this_thread::yield();
		}
	};
	pool.run_rows(8 * 48 * 4, job); // 48 chunks of 32 rows: more grabs than threads
	EXPECT_EQ(threads.size(), 8u);
	EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

TEST(RowPoolThreads, SingleRunsInline) {
	Row_pool pool(8);
	pool.set_single(true);
	Recorded_job job;
	pool.run_rows(1000, job);
	ASSERT_EQ(job.ranges.size(), 1u);
	EXPECT_EQ(job.ranges[0], std::make_pair(0, 1000));
	EXPECT_EQ(job.threads[0], std::this_thread::get_id());
	pool.set_single(false);
	Recorded_job again;
	pool.run_rows(1000, again);
	EXPECT_GT(again.ranges.size(), 1u);
	expect_cover(again, 1000);
}

TEST(RowPoolThreads, ManyJobsInARow) {
	Row_pool pool(8);
	std::vector<int> rows(777, 0);
	for (int round = 0; round < 300; ++round) {
		pool.run_rows(static_cast<int>(rows.size()), [&](int begin, int end) {
			for (int r = begin; r < end; ++r) {
				rows[static_cast<size_t>(r)]++;
			}
		});
	}
	for (int v : rows) {
		ASSERT_EQ(v, 300);
	}
}

TEST(RowPoolThreads, ThrowingRowWaitsForTheWorkers) {
	Row_pool pool(8);
	for (int round = 0; round < 50; ++round) {
		// The job lives in this scope: a worker still in it after run_rows
		// left would touch a dead frame (which the sanitizers see).
		std::atomic<int> running{0};
		std::atomic<bool> left{false};
		std::atomic<bool> thrown{false};
		std::atomic<int> late{0};
		const std::thread::id caller = std::this_thread::get_id();
		const bool on_caller = round % 2 == 0;
		auto job = [&](int, int) {
			running.fetch_add(1);
			if (left.load()) {
				late.fetch_add(1);
			}
			const bool here = std::this_thread::get_id() == caller;
			if (here == on_caller) {
				thrown.store(true);
				running.fetch_sub(1);
				throw std::runtime_error("row");
			}
			// The other side keeps working meanwhile; a caller that would
			// finish the job alone waits for a worker to throw.
			const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while ((here && !thrown.load() && std::chrono::steady_clock::now() < until) ||
			       (!here && !thrown.load())) {
				std::this_thread::yield();
			}
			running.fetch_sub(1);
		};
		EXPECT_THROW(pool.run_rows(4000, job), std::runtime_error);
		left.store(true);
		EXPECT_EQ(running.load(), 0);
		EXPECT_EQ(late.load(), 0);
	}
	// The pool still works afterwards.
	Recorded_job job;
	pool.run_rows(600, job);
	expect_cover(job, 600);
}

TEST(RowPoolThreads, ShutdownLeavesJobsInline) {
	Row_pool pool(4);
	pool.shutdown();
	EXPECT_EQ(pool.worker_count(), 0);
	Recorded_job job;
	pool.run_rows(500, job);
	ASSERT_EQ(job.ranges.size(), 1u);
	pool.shutdown(); // twice is harmless
}

TEST(RowPoolThreads, ProgramPoolIsOne) {
	Row_pool& a = Relight::row_pool();
	Row_pool& b = Relight::row_pool();
	EXPECT_EQ(&a, &b);
	EXPECT_EQ(a.worker_count(), Row_pool::workers_for(static_cast<int>(std::thread::hardware_concurrency())));
}

TEST(RowPoolThreads, TheLargestRowCountIsCoveredWithoutWrapping) {
	// The last grabs reach past the row count; they must stop there, not
	// wrap round to negative rows.
	for (const int threads : {2, 4, 8}) {
		SCOPED_TRACE(threads);
		Row_pool pool(threads);
		Recorded_job job;
		pool.run_rows(INT_MAX, [&](int begin, int end) { job(begin, end); });
		expect_cover(job, INT_MAX);
	}
}
