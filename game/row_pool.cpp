/*
 * Shares the rows of one job between the caller and the workers. run_rows publishes the job under
 * the lock and wakes the workers; then all threads draw chunks from one atomic counter until it
 * passes the last row. The job's fields are shared, so one run_rows on the workers must end before
 * the next begins.
 */
#include "game/row_pool.h"

#include <algorithm>

Row_pool::Row_pool(int hardware_threads) {
	const int w = workers_for(hardware_threads);
	workers.reserve(static_cast<size_t>(w));
	for (int i = 0; i < w; ++i) {
		workers.emplace_back([this] { worker_loop(); });
	}
}

Row_pool::~Row_pool() {
	shutdown();
}

int Row_pool::workers_for(int hardware_threads) {
	return hardware_threads > 1 ? std::min(hardware_threads - 1, 7) : 0;
}

int Row_pool::chunk_for(int n) const {
	const int w = worker_count();
	// Aims at six grabs for each thread, the caller included: 480 rows on 7 workers give 480 / 48
	// = 10 rows a grab. At 100 rows the quotient is 2, and the floor of 4 applies.
	return std::max(4, n / (6 * w + 6));
}

void Row_pool::take_rows(const Row_function& f) {
	for (;;) {
		const int64_t b = next.fetch_add(chunk);
		if (b >= rows) {
			return;
		}
		f(static_cast<int>(b), static_cast<int>(std::min<int64_t>(rows, b + chunk)));
	}
}

void Row_pool::run_rows(int n, Row_function f) {
	if (n <= 0) {
		return;
	}
	if (workers.empty() || single || n < 32) {
		f(0, n);
		return;
	}
	{
		const std::lock_guard<std::mutex> guard(lock);
		rows = n;
		job = &f;
		chunk = chunk_for(n);
		next.exchange(0);
		++generation;
		// Each worker reports once per job, even one that found no rows left, so none can still
		// hold the borrowed function afterwards.
		remaining = static_cast<int>(workers.size());
		failure = nullptr;
	}
	work_signal.notify_all();
	std::exception_ptr own;
	try {
		take_rows(f);
	} catch (...) {
		// The workers still call f, which lives on this stack: hand out no
		// more rows and wait for them before the exception unwinds it.
		own = std::current_exception();
		next.store(n);
	}
	std::unique_lock<std::mutex> guard(lock);
	done_signal.wait(guard, [this] { return remaining == 0; });
	job = nullptr;
	std::exception_ptr theirs = std::move(failure);
	failure = nullptr;
	guard.unlock();
	if (own) {
		std::rethrow_exception(own);
	}
	if (theirs) {
		std::rethrow_exception(theirs);
	}
}

void Row_pool::worker_loop() {
	int seen = 0;
	for (;;) {
		std::unique_lock<std::mutex> guard(lock);
		// Comparing generations keeps a worker from taking the same job twice or missing a wake-up
		// sent before it waits.
		work_signal.wait(guard, [&] { return stop || generation != seen; });
		if (stop) {
			return;
		}
		seen = generation;
		const Row_function* f = job;
		guard.unlock();
		try {
			take_rows(*f);
		} catch (...) {
			next.store(rows);
			const std::lock_guard<std::mutex> keep(lock);
			if (!failure) {
				failure = std::current_exception();
			}
		}
		guard.lock();
		if (--remaining == 0) {
			done_signal.notify_one();
		}
	}
}

void Row_pool::shutdown() {
	{
		const std::lock_guard<std::mutex> guard(lock);
		stop = true;
	}
	work_signal.notify_all();
	for (std::thread& t : workers) {
		if (t.joinable()) {
			t.join();
		}
	}
	workers.clear();
}

namespace Relight {
Row_pool& row_pool() {
	// Its destructor at program exit stops and joins the workers.
	static Row_pool pool(static_cast<int>(std::thread::hardware_concurrency()));
	return pool;
}
} // namespace Relight
