#ifndef LNTF_GAME_ROW_POOL_H
#define LNTF_GAME_ROW_POOL_H

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Runs a row function over the rows of an image on a few worker threads and
// the calling thread together. A row function takes a half-open range of
// rows [begin, end) and touches no other row; the ranges of one job never
// overlap and together cover every row once. The lighting engine runs a
// dozen such jobs per lit frame, so a job allocates nothing: the function is
// borrowed from the caller's stack for the job's length.
class Row_pool {
public:
	// A borrowed callable: the object stays the caller's.
	class Row_function {
	public:
		template <class F>
		    requires(!std::is_same_v<std::remove_cvref_t<F>, Row_function>)
		Row_function(F& f) // NOLINT: borrowing is the point
		    : object(const_cast<void*>(static_cast<const void*>(&f))),
		      call([](void* o, int begin, int end) { (*static_cast<F*>(o))(begin, end); }) {}
		void operator()(int begin, int end) const { call(object, begin, end); }

	private:
		void* object;
		void (*call)(void*, int, int);
	};

	// The pool for a machine that reports that many hardware threads: one
	// worker fewer than the threads (leaving one for the caller), at most 7;
	// none when the machine reports 1 thread or cannot tell (0).
	explicit Row_pool(int hardware_threads);
	~Row_pool();
	Row_pool(const Row_pool&) = delete;
	Row_pool& operator=(const Row_pool&) = delete;

	static int workers_for(int hardware_threads);

	// Returns when every row 0 .. n - 1 is done. Small jobs, a pool without
	// workers and a single pool run the whole range inline on the caller.
	// An exception from the function (on any thread) comes out here, once
	// no thread works on the job any more; the rows not yet handed out are
	// then left undone.
	void run_rows(int n, Row_function f);
	template <class F>
	    requires(!std::is_same_v<std::remove_cvref_t<F>, Row_function>)
	void run_rows(int n, F&& f) {
		run_rows(n, Row_function(f));
	}

	// Rows handed out per grab for a job of n rows on the workers.
	int chunk_for(int n) const;
	int worker_count() const { return static_cast<int>(workers.size()); }
	// Every job inline on the caller: the benchmark's one-core figures.
	void set_single(bool on) { single = on; }
	bool is_single() const { return single; }

	// Stops and joins the workers; later jobs run inline. Done at exit.
	void shutdown();

private:
	void worker_loop();
	// Takes chunks of the current job until none is left.
	void take_rows(const Row_function& f);

	bool single = false;
	std::vector<std::thread> workers;
	std::mutex lock;
	std::condition_variable work_signal;
	std::condition_variable done_signal;
	const Row_function* job = nullptr;
	int rows = 0;
	int chunk = 1;
	// Wider than the row count: grabs past the last row must not wrap.
	std::atomic<int64_t> next{0};
	int remaining = 0;
	int generation = 0;
	bool stop = false;
	// The first exception a worker's rows raised in the current job.
	std::exception_ptr failure;
};

namespace Relight {
// The program's one pool, made on first use for this machine's threads.
Row_pool& row_pool();
} // namespace Relight

#endif
