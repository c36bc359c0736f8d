#include "files/ticks.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "tools/cheat.h"
#include "world/timer_queue.h"
#include "world_test_actors.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {
struct Fired {
	std::string who;
	uintptr_t udata;
	uint64_t now;
	bool operator==(const Fired&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fired& run) {
	return out << run.who << "/" << run.udata << "@" << run.now;
}

// A timed object that writes each of its events, its drops and its death
// into a shared log, and may act inside its event.
struct Probe : Time_sensitive {
	Probe(std::string name_, std::vector<Fired>& log_) : name(std::move(name_)), log(log_) {}
	~Probe() override {
		log.push_back({name + " died", 0, 0});
		if (queue != nullptr && in_queue()) {
			queue->remove(this);
		}
	}
	void on_timer(uint64_t now, uintptr_t udata) override {
		log.push_back({name, udata, now});
		if (action) {
			action(now, udata);
		}
	}
	void on_dequeue() override {
		log.push_back({name + " dropped", 0, 0});
		Time_sensitive::on_dequeue();
	}
	std::string name;
	std::vector<Fired>& log;
	std::function<void(uint64_t, uintptr_t)> action;
	Timer_queue* queue = nullptr;
};

struct Queue : testing::Test {
	Ticks::Manual_clock ticks{0};
	// Before the queue: objects the queue releases still write to it.
	std::vector<Fired> log;
	Timer_queue queue;
	void TearDown() override { cheat.map_edit_mode = false; }
	std::vector<std::string> names() const {
		std::vector<std::string> out;
		for (const Fired& run : log) {
			out.push_back(run.who);
		}
		return out;
	}
};
} // namespace

TEST_F(Queue, RunsByTimeAndEqualTimesInTheOrderAdded) {
	Probe a("a", log), b("b", log), c("c", log);
	queue.add(300, &a, 1);
	queue.add(100, &b, 1);
	queue.add(300, &b, 2);
	queue.add(100, &a, 2);
	queue.add(200, &c, 1);
	queue.add(300, &c, 2);
	EXPECT_EQ(queue.size(), 6u);
	EXPECT_EQ(a.get_queue_count(), 2);

	queue.activate(99);
	EXPECT_TRUE(log.empty());
	queue.activate(250);
	EXPECT_EQ(log, (std::vector<Fired>{{"b", 1, 250}, {"a", 2, 250}, {"c", 1, 250}}));
	log.clear();
	queue.activate(300);
	EXPECT_EQ(log, (std::vector<Fired>{{"a", 1, 300}, {"b", 2, 300}, {"c", 2, 300}}));
	EXPECT_TRUE(queue.empty());
	EXPECT_EQ(a.get_queue_count(), 0);
	EXPECT_EQ(b.get_queue_count(), 0);
}

TEST_F(Queue, InsertPositionIsAfterEveryEntryDueAtThatTime) {
	Probe a("a", log);
	queue.add(100, &a, 1);
	queue.add(200, &a, 2);
	queue.add(200, &a, 3);
	queue.add(300, &a, 4);
	const struct {
		uint64_t time;
		int udata; // of the entry found; 0 for the end
	} cases[] = {{0, 1}, {99, 1}, {100, 2}, {199, 2}, {200, 4}, {300, 0}, {~uint64_t{0}, 0}};
	for (const auto& c : cases) {
		const auto at = queue.insert_position(c.time);
		EXPECT_EQ(at == queue.end() ? 0 : static_cast<int>(at->second.udata), c.udata) << c.time;
	}
}

TEST_F(Queue, RemovingTakesTheFirstEntryOfTheObject) {
	Probe a("a", log), b("b", log);
	queue.add(100, &a, 7);
	queue.add(50, &a, 8);
	queue.add(75, &b, 7);
	EXPECT_TRUE(queue.remove(&a));
	EXPECT_EQ(a.get_queue_count(), 1);
	EXPECT_EQ(queue.size(), 2u);
	EXPECT_EQ(queue.get_remaining(&a, 0), 100); // the entry due at 50 went

	Probe idle("idle", log);
	EXPECT_FALSE(queue.remove(&idle));
	EXPECT_EQ(queue.get_remaining(&idle, 0), -1);

	// remove_entry wants the user data too.
	EXPECT_EQ(queue.remove_entry(&b, 8), 0);
	EXPECT_EQ(queue.remove_entry(&b, 7), 1);
	EXPECT_EQ(b.get_queue_count(), 0);
	EXPECT_EQ(queue.remove_entry(&b, 7), 0);

	queue.activate(1000);
	EXPECT_EQ(log, (std::vector<Fired>{{"a", 7, 1000}}));
}

TEST_F(Queue, RemainingTimeOfQueuedOverdueAndFarEntries) {
	Probe a("a", log), far("far", log);
	queue.add(500, &a);
	queue.add(~uint64_t{0}, &far);
	const struct {
		uint64_t now;
		int a;
	} cases[] = {{0, 500}, {499, 1}, {500, 0}, {10000, 0}};
	for (const auto& c : cases) {
		EXPECT_EQ(queue.get_remaining(&a, c.now), c.a) << c.now;
	}
	EXPECT_EQ(queue.get_remaining(&far, 0), INT_MAX);
}

TEST_F(Queue, NullObjectsAreNotQueued) {
	queue.add(0, nullptr);
	queue.add_owned(0, nullptr);
	EXPECT_TRUE(queue.empty());
	queue.activate(10);
}

TEST_F(Queue, AnEventThatQueuesItsObjectForNowRunsAgainInTheSameActivation) {
	Probe a("a", log), later("later", log);
	int runs = 0;
	a.action = [&](uint64_t now, uintptr_t) {
		if (++runs < 3) {
			queue.add(now, &a, static_cast<uintptr_t>(runs));
		}
		queue.add(now + 1, &later);
	};
	queue.add(40, &a);
	queue.activate(50);
	EXPECT_EQ(log, (std::vector<Fired>{{"a", 0, 50}, {"a", 1, 50}, {"a", 2, 50}}));
	EXPECT_EQ(later.get_queue_count(), 3);
	queue.activate(51);
	EXPECT_EQ(log.size(), 6u);
}

TEST_F(Queue, AnEntryAddedDuringAPauseIsDueItsDelayAfterTheResume) {
	Probe before("before", log), during("during", log);
	queue.add(3000, &before);
	ticks.set(1000);
	queue.pause(1000);
	ticks.set(1100);
	queue.add(1200, &during);
	EXPECT_EQ(queue.get_remaining(&during, 1100), 100);
	EXPECT_EQ(queue.get_remaining(&before, 9000), 2000); // counted from the pause's start

	queue.activate(5000);
	EXPECT_TRUE(log.empty());
	ticks.set(6100);
	EXPECT_EQ(queue.resume(6100), 0);
	EXPECT_FALSE(queue.is_paused());
	// The entry that fell due during the pause runs at the first activation,
	// though the moved one was added ahead of it.
	queue.activate(6100);
	EXPECT_EQ(log, (std::vector<Fired>{{"before", 0, 6100}}));
	queue.activate(6199);
	EXPECT_EQ(log.size(), 1u);
	queue.activate(6200);
	EXPECT_EQ(log.back(), (Fired{"during", 0, 6200}));
}

TEST_F(Queue, PausesNestAndOnlyTheOutermostResumeMovesEntries) {
	Probe p("p", log);
	ticks.set(1000);
	queue.pause(1000);
	ticks.set(1500);
	queue.pause(1500);
	EXPECT_EQ(queue.get_pause_start(), 1000u);
	queue.add(1600, &p); // 100 ms after this add
	ticks.set(4000);
	EXPECT_EQ(queue.resume(4000), 1);
	EXPECT_TRUE(queue.is_paused());
	EXPECT_EQ(queue.get_remaining(&p, 4000), 100);
	queue.activate(100000);
	EXPECT_TRUE(log.empty());

	ticks.set(9000);
	EXPECT_EQ(queue.resume(9000), 0);
	queue.activate(9099);
	EXPECT_TRUE(log.empty());
	queue.activate(9100);
	EXPECT_EQ(log, (std::vector<Fired>{{"p", 0, 9100}}));

	// A resume without a pause changes nothing.
	queue.add(9500, &p);
	EXPECT_EQ(queue.resume(9200), 0);
	EXPECT_EQ(queue.get_remaining(&p, 9200), 300);
}

TEST_F(Queue, APauseThatBeginsAtTimeZeroMovesOnlyWhatItsPauseAdded) {
	Probe before("before", log), during("during", log);
	queue.add(50, &before);
	queue.pause(0);
	queue.add(100, &during);
	ticks.set(500);
	queue.resume(500);
	EXPECT_EQ(queue.get_remaining(&before, 500), 0);
	EXPECT_EQ(queue.get_remaining(&during, 500), 100);
	queue.activate(500);
	EXPECT_EQ(names(), (std::vector<std::string>{"before"}));
}

TEST_F(Queue, WhilePausedOnlyRunWhilePausedEntriesRun) {
	Probe always("always", log), held("held", log);
	always.set_run_while_paused(true);
	queue.add(100, &held);
	queue.add(200, &always, 1);
	ticks.set(150);
	queue.pause(150);
	queue.add(250, &always, 2); // not moved: it runs while paused
	// The first event removes the second one; the walk goes on without it.
	always.action = [&](uint64_t, uintptr_t udata) {
		if (udata == 1) {
			queue.remove_entry(&always, 2);
			queue.add(300, &always, 3);
		}
	};
	queue.activate(1000);
	EXPECT_EQ(log, (std::vector<Fired>{{"always", 1, 1000}, {"always", 3, 1000}}));
	EXPECT_EQ(held.get_queue_count(), 1);
	queue.resume(2000);
	queue.activate(2000);
	EXPECT_EQ(log.back(), (Fired{"held", 0, 2000}));
}

TEST_F(Queue, OwnedEntriesMoveWithAPauseLikePlainOnes) {
	auto owned = std::make_shared<Probe>("owned", log);
	ticks.set(1000);
	queue.pause(1000);
	ticks.set(1200);
	queue.add_owned(1300, owned);
	ticks.set(3000);
	queue.resume(3000);
	EXPECT_EQ(queue.get_remaining(owned.get(), 3000), 100);
}

TEST_F(Queue, MapEditModeRunsOnlyTheAvatarAndRunWhilePausedEntries) {
	Game_window gwin;
	Recording_actor avatar;
	gwin.set_main_actor(&avatar);
	Probe other("other", log), always("always", log);
	always.set_run_while_paused(true);
	queue.add(10, &other);
	queue.add(20, &avatar);
	queue.add(30, &always);
	queue.add(500, &avatar);
	cheat.map_edit_mode = true;
	queue.activate(100);
	EXPECT_EQ(avatar.timer_runs, (std::vector<uint64_t>{100}));
	EXPECT_EQ(names(), (std::vector<std::string>{"always"}));
	EXPECT_EQ(other.get_queue_count(), 1);

	cheat.map_edit_mode = false;
	queue.activate(100);
	EXPECT_EQ(names(), (std::vector<std::string>{"always", "other"}));
	EXPECT_EQ(queue.size(), 1u);
	queue.remove(&avatar);
}

TEST_F(Queue, AnActorTakesItsEntriesWithItWhenItDies) {
	Game_window gwin;
	{
		Recording_actor actor;
		gwin.get_tqueue()->add(10, &actor);
		gwin.get_tqueue()->add(20, &actor);
	}
	// The clock of the window is not queued by the window itself: the one
	// entry left is the window's own ambient music, due at 5000 ms.
	const Timer_queue& queue = *gwin.get_tqueue();
	ASSERT_EQ(queue.size(), 1u);
	EXPECT_EQ(queue.begin()->first.time, 5000u);
	EXPECT_EQ(queue.begin()->second.target(), gwin.get_background_noise());
	EXPECT_EQ(queue.begin()->second.udata, 0u);
}

TEST_F(Queue, AnOwnedObjectLivesUntilItsEventHasReturned) {
	std::weak_ptr<Probe> watch;
	{
		auto owned = std::make_shared<Probe>("owned", log);
		owned->queue = &queue;
		watch = owned;
		queue.add_owned(10, owned, 5);
	}
	EXPECT_FALSE(watch.expired());
	EXPECT_EQ(watch.lock()->get_queue_count(), 1);
	queue.activate(10);
	EXPECT_EQ(log, (std::vector<Fired>{{"owned", 5, 10}, {"owned died", 0, 0}}));
	EXPECT_TRUE(watch.expired());
}

TEST_F(Queue, RemovingAnOwnedEntryReleasesItsObject) {
	std::weak_ptr<Probe> watch;
	{
		auto owned = std::make_shared<Probe>("owned", log);
		owned->queue = &queue;
		watch = owned;
		queue.add_owned(10, owned);
		queue.add_owned(20, owned);
	}
	EXPECT_TRUE(queue.remove(watch.lock().get()));
	EXPECT_FALSE(watch.expired());
	EXPECT_TRUE(queue.remove(watch.lock().get()));
	EXPECT_TRUE(watch.expired());
	EXPECT_TRUE(queue.empty());
	// remove_entry leaves owned entries alone.
	auto kept = std::make_shared<Probe>("kept", log);
	queue.add_owned(10, kept, 3);
	EXPECT_EQ(queue.remove_entry(kept.get(), 3), 0);
	EXPECT_EQ(queue.size(), 1u);
}

TEST_F(Queue, ClearTellsEveryObjectThenReleasesTheOwnedOnes) {
	Probe plain("plain", log);
	{
		auto owned = std::make_shared<Probe>("owned", log);
		owned->queue = &queue;
		queue.add_owned(20, owned);
	}
	queue.add(10, &plain);
	queue.add(30, &plain);
	queue.pause(0);
	queue.clear();
	EXPECT_EQ(names(), (std::vector<std::string>{"plain dropped", "owned dropped", "plain dropped", "owned died"}));
	EXPECT_TRUE(queue.empty());
	EXPECT_EQ(plain.get_queue_count(), 0);
	EXPECT_TRUE(queue.is_paused());
	queue.resume(0);
}

TEST_F(Queue, CursorsListEntriesInQueueOrderAndByObject) {
	Probe a("a", log), b("b", log);
	auto owned = std::make_shared<Probe>("owned", log);
	queue.add(30, &a, 1);
	queue.add(10, &b, 2);
	queue.add(20, &a, 3);
	queue.add_owned(15, owned, 4);
	queue.add(40, &b, 5);

	const auto list = [&](const Time_sensitive* filter) {
		std::vector<std::pair<const Time_sensitive*, uintptr_t>> out;
		Timer_queue_cursor cursor(queue, filter);
		Time_sensitive* object = nullptr;
		uintptr_t udata = 0;
		while (cursor.next(object, udata)) {
			out.emplace_back(object, udata);
		}
		return out;
	};
	using List = std::vector<std::pair<const Time_sensitive*, uintptr_t>>;
	EXPECT_EQ(list(nullptr), (List{{&b, 2}, {owned.get(), 4}, {&a, 3}, {&a, 1}, {&b, 5}}));
	EXPECT_EQ(list(&a), (List{{&a, 3}, {&a, 1}}));
	EXPECT_EQ(list(owned.get()), (List{{owned.get(), 4}}));
	Probe none("none", log);
	EXPECT_TRUE(list(&none).empty());

	// The entry a cursor stands on may go; the cursor carries on after it.
	Timer_queue_cursor cursor(queue, &b);
	Time_sensitive* object = nullptr;
	uintptr_t udata = 0;
	ASSERT_TRUE(cursor.next(object, udata));
	EXPECT_EQ(udata, 2u);
	queue.remove_entry(&b, 2);
	ASSERT_TRUE(cursor.next(object, udata));
	EXPECT_EQ(udata, 5u);
	EXPECT_FALSE(cursor.next(object, udata));
}

// Due times are 64-bit: an entry due past the point where a 32-bit count
// wraps waits for its time instead of running at once or never.
TEST_F(Queue, DueTimesPastThirtyTwoBitsNeitherRunEarlyNorStall) {
	const uint64_t wrap = uint64_t{1} << 32;
	Probe a("a", log), b("b", log);
	ticks.set(wrap - 100);
	queue.add(wrap + 100, &a);
	EXPECT_EQ(queue.get_remaining(&a, wrap - 100), 200);
	queue.activate(wrap - 100);
	queue.activate(wrap + 99);
	EXPECT_TRUE(log.empty());
	queue.activate(wrap + 100);
	EXPECT_EQ(log, (std::vector<Fired>{{"a", 0, wrap + 100}}));

	// A pause across the wrap moves an entry by the pause's true length.
	ticks.set(wrap - 50);
	queue.pause(wrap - 50);
	queue.add(wrap - 40, &b);
	ticks.set(wrap + 1000);
	queue.resume(wrap + 1000);
	EXPECT_EQ(queue.get_remaining(&b, wrap + 1000), 10);
}

// Many objects, each with entries added out of their queue order, through
// the growth of the queue's tables: every object's first entry, its cursor
// and the running order stay those of a plain sorted list.
TEST_F(Queue, ManyObjectsWithEntriesOutOfOrderKeepQueueOrder) {
	struct Count : Time_sensitive {
		std::vector<std::pair<uint64_t, uintptr_t>>* runs = nullptr;
		void on_timer(uint64_t now, uintptr_t udata) override { runs->emplace_back(now, udata); }
	};
	std::vector<std::pair<uint64_t, uintptr_t>> runs;
	std::vector<Count> objects(700);
	// (time, udata) per object, in the order added; udata names object and entry.
	std::vector<std::vector<std::pair<uint64_t, uintptr_t>>> added(objects.size());
	uint64_t state = 12345;
	const auto next_time = [&state] {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return (state >> 33) % 5000;
	};
	for (int round = 0; round < 3; round++) {
		for (size_t i = 0; i < objects.size(); i++) {
			objects[i].runs = &runs;
			const uint64_t time = next_time();
			const uintptr_t udata = i * 10 + round;
			queue.add(time, &objects[i], udata);
			added[i].emplace_back(time, udata);
		}
	}
	// Every third object loses its first entry; every fifth a middle one.
	for (size_t i = 0; i < objects.size(); i++) {
		auto& list = added[i];
		std::stable_sort(list.begin(), list.end(),
		                 [](const auto& a, const auto& b) { return a.first < b.first; });
		if (i % 3 == 0) {
			ASSERT_TRUE(queue.remove(&objects[i]));
			list.erase(list.begin());
		}
		if (i % 5 == 0) {
			ASSERT_EQ(queue.remove_entry(&objects[i], list[1].second), 1);
			list.erase(list.begin() + 1);
		}
	}
	std::vector<std::pair<uint64_t, uintptr_t>> expected;
	for (size_t i = 0; i < objects.size(); i++) {
		ASSERT_EQ(queue.get_remaining(&objects[i], 0), static_cast<int>(added[i].front().first)) << i;
		ASSERT_EQ(objects[i].get_queue_count(), static_cast<int>(added[i].size()));
		Timer_queue_cursor cursor(queue, &objects[i]);
		Time_sensitive* object = nullptr;
		uintptr_t udata = 0;
		for (const auto& [time, want] : added[i]) {
			ASSERT_TRUE(cursor.next(object, udata));
			EXPECT_EQ(udata, want);
		}
		EXPECT_FALSE(cursor.next(object, udata));
		expected.insert(expected.end(), added[i].begin(), added[i].end());
	}
	// Equal times run in the order added: round first, then object.
	std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
		return a.first != b.first ? a.first < b.first : a.second % 10 < b.second % 10;
	});
	std::vector<std::pair<uint64_t, uintptr_t>> expected_runs;
	for (const auto& [time, udata] : expected) {
		expected_runs.emplace_back(5000, udata);
	}
	queue.activate(5000);
	EXPECT_TRUE(queue.empty());
	EXPECT_EQ(runs, expected_runs);
	for (const Count& object : objects) {
		EXPECT_FALSE(object.in_queue());
	}
}

// Entries taken out by their objects, a few or most of them: iteration, the
// insertion point, the cursor and activation all see only the entries left,
// in queue order.
TEST_F(Queue, EntriesTakenOutAreSeenByNoWalk) {
	struct Count : Time_sensitive {
		std::vector<uintptr_t>* runs = nullptr;
		void on_timer(uint64_t, uintptr_t udata) override { runs->push_back(udata); }
	};
	const struct {
		const char* name;
		size_t keep_every; // objects whose index is a multiple keep their entry
		bool by_entry;     // taken out with remove_entry rather than remove
	} cases[] = {{"every tenth taken out", 0, false}, {"all but every fourth", 4, false}, {"all but every third, by entry", 3, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Timer_queue q;
		std::vector<uintptr_t> runs;
		std::vector<Count> objects(300);
		std::vector<std::pair<uint64_t, uintptr_t>> left; // (time, udata) in the order added
		for (size_t i = 0; i < objects.size(); i++) {
			objects[i].runs = &runs;
			const uint64_t time = (i * 37) % 200;
			q.add(time, &objects[i], i);
			const bool taken = c.keep_every == 0 ? i % 10 == 0 : i % c.keep_every != 0;
			if (!taken) {
				left.emplace_back(time, i);
			}
		}
		for (size_t i = 0; i < objects.size(); i++) {
			const bool taken = c.keep_every == 0 ? i % 10 == 0 : i % c.keep_every != 0;
			if (taken) {
				ASSERT_TRUE(c.by_entry ? q.remove_entry(&objects[i], i) == 1 : q.remove(&objects[i]));
			}
		}
		std::stable_sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		ASSERT_EQ(q.size(), left.size());

		std::vector<std::pair<uint64_t, uintptr_t>> walked;
		for (auto it = q.begin(); it != q.end(); ++it) {
			walked.emplace_back(it->first.time, it->second.udata);
		}
		EXPECT_EQ(walked, left);

		std::vector<std::pair<uint64_t, uintptr_t>> cursored;
		Timer_queue_cursor cursor(q);
		Time_sensitive* object = nullptr;
		uintptr_t udata = 0;
		while (cursor.next(object, udata)) {
			cursored.emplace_back(static_cast<uintptr_t>(static_cast<Count*>(object) - objects.data()), udata);
		}
		ASSERT_EQ(cursored.size(), left.size());
		for (size_t k = 0; k < left.size(); k++) {
			EXPECT_EQ(cursored[k].first, left[k].second);
			EXPECT_EQ(cursored[k].second, left[k].second);
		}

		for (const uint64_t t : {uint64_t{0}, uint64_t{37}, uint64_t{100}, uint64_t{199}}) {
			const auto at = q.insert_position(t);
			const auto want = std::upper_bound(left.begin(), left.end(), t,
			                                   [](uint64_t time, const auto& entry) { return time < entry.first; });
			if (want == left.end()) {
				EXPECT_TRUE(at == q.end()) << t;
			} else {
				ASSERT_FALSE(at == q.end()) << t;
				EXPECT_EQ(at->second.udata, want->second) << t;
			}
		}

		q.activate(99);
		std::vector<uintptr_t> due;
		for (const auto& [time, id] : left) {
			if (time <= 99) {
				due.push_back(id);
			}
		}
		EXPECT_EQ(runs, due);
		q.activate(1000);
		EXPECT_TRUE(q.empty());
		EXPECT_EQ(runs.size(), left.size());
	}
}

// An object queued in two queues at once, or left queued in a queue that is
// gone, has its entries kept apart in each queue.
TEST_F(Queue, AnObjectOfTwoQueuesHasItsEntriesApartInEach) {
	Probe a("a", log);
	Timer_queue other;
	queue.add(100, &a, 1);
	other.add(50, &a, 2);
	queue.add(30, &a, 3);
	EXPECT_EQ(a.get_queue_count(), 3);
	EXPECT_EQ(queue.get_remaining(&a, 0), 30);
	EXPECT_EQ(other.get_remaining(&a, 0), 50);
	EXPECT_TRUE(queue.remove(&a)); // its entry due at 30
	EXPECT_EQ(queue.get_remaining(&a, 0), 100);
	EXPECT_EQ(other.get_remaining(&a, 0), 50);
	other.add(10, &a, 4);
	EXPECT_EQ(queue.remove_entry(&a, 4), 0);
	EXPECT_EQ(other.remove_entry(&a, 4), 1);
	other.activate(60);
	EXPECT_EQ(log, (std::vector<Fired>{{"a", 2, 60}}));
	EXPECT_EQ(other.get_remaining(&a, 0), -1);
	queue.activate(100);
	EXPECT_EQ(log, (std::vector<Fired>{{"a", 2, 60}, {"a", 1, 100}}));
	EXPECT_EQ(a.get_queue_count(), 0);
	// Now only the other queue's.
	other.add(70, &a, 5);
	EXPECT_EQ(other.get_remaining(&a, 0), 70);
	EXPECT_EQ(queue.get_remaining(&a, 0), -1);
	EXPECT_FALSE(queue.remove(&a));
	EXPECT_TRUE(other.remove(&a));

	// Left in a queue that is gone: that queue's entry is still counted.
	Probe b("b", log);
	{
		Timer_queue gone;
		gone.add(5, &b, 1);
	}
	EXPECT_EQ(b.get_queue_count(), 1);
	queue.add(20, &b, 2);
	queue.add(10, &b, 3);
	EXPECT_EQ(queue.get_remaining(&b, 0), 10);
	Timer_queue_cursor cursor(queue, &b);
	Time_sensitive* object = nullptr;
	uintptr_t udata = 0;
	ASSERT_TRUE(cursor.next(object, udata));
	EXPECT_EQ(udata, 3u);
	ASSERT_TRUE(cursor.next(object, udata));
	EXPECT_EQ(udata, 2u);
	EXPECT_FALSE(cursor.next(object, udata));
	log.clear();
	queue.activate(20);
	EXPECT_EQ(log, (std::vector<Fired>{{"b", 3, 20}, {"b", 2, 20}}));
	EXPECT_EQ(b.get_queue_count(), 1);
	EXPECT_EQ(queue.get_remaining(&b, 0), -1);
}

namespace {
// The queue's promises kept by a plain list, one step at a time: running by
// time and then by the order of adding, first entries by object, pauses that
// stamp what they add and move it at their end, paused walks that pass over
// what cannot run and never come back for what lands behind them.
class Model_queue {
public:
	struct Entry {
		uint64_t time;
		uint64_t seq;
		size_t object;
		uintptr_t udata;
		bool stamped;
		uint64_t stamp;
	};
	std::vector<Entry> entries;
	std::vector<bool> runs_while_paused;
	int pauses = 0;
	uint64_t pause_start = 0;

	void add(uint64_t time, size_t object, uintptr_t udata, uint64_t clock) {
		Entry entry{time, seq++, object, udata, false, 0};
		if (pauses > 0 && !runs_while_paused[object]) {
			entry.time = pause_start + (time > clock ? time - clock : 0);
			entry.stamped = true;
			entry.stamp = pause_start;
		}
		entries.push_back(entry);
	}
	std::vector<Entry> in_order() const {
		std::vector<Entry> out = entries;
		std::sort(out.begin(), out.end(), before);
		return out;
	}
	// The object's first entry, or the first with the user data.
	bool remove(size_t object, const uintptr_t* udata = nullptr) {
		auto found = entries.end();
		for (auto it = entries.begin(); it != entries.end(); ++it) {
			if (it->object == object && (udata == nullptr || it->udata == *udata) &&
			    (found == entries.end() || before(*it, *found))) {
				found = it;
			}
		}
		if (found == entries.end()) {
			return false;
		}
		entries.erase(found);
		return true;
	}
	int count(size_t object) const {
		return static_cast<int>(std::count_if(entries.begin(), entries.end(), [object](const Entry& e) { return e.object == object; }));
	}
	// The next entry to run after the last one reached, taken out.
	template <typename Event>
	void activate(uint64_t now, Event event) {
		bool started = false;
		Entry last{};
		for (;;) {
			auto next = entries.end();
			for (auto it = entries.begin(); it != entries.end(); ++it) {
				const bool ahead = pauses == 0 || !started || before(last, *it);
				if (it->time <= now && ahead && (next == entries.end() || before(*it, *next))) {
					next = it;
				}
			}
			if (next == entries.end()) {
				return;
			}
			started = true;
			last = *next;
			if (pauses > 0 && !runs_while_paused[next->object]) {
				continue;
			}
			entries.erase(next);
			event(last.object, last.udata);
		}
	}
	void pause(uint64_t now) {
		if (pauses++ == 0) {
			pause_start = now;
		}
	}
	void resume(uint64_t now) {
		if (pauses == 0 || --pauses > 0) {
			return;
		}
		for (Entry& entry : entries) {
			if (entry.stamped && entry.stamp == pause_start && !runs_while_paused[entry.object]) {
				entry.time += now - pause_start;
				entry.stamped = false;
			}
		}
		pause_start = 0;
	}

private:
	static bool before(const Entry& a, const Entry& b) { return a.time != b.time ? a.time < b.time : a.seq < b.seq; }
	uint64_t seq = 0;
};

uint64_t mixed(uint64_t x) {
	x ^= x >> 31;
	x *= 0x7fb5d329728ea185ull;
	x ^= x >> 27;
	x *= 0x81dadef4bc2dd44dull;
	return x ^ (x >> 33);
}

// What an event does, the same for the queue and the model: queue something
// already due or soon due, or take another object's first entry out.
template <typename Add, typename Remove>
void scripted_event(uint64_t now, uintptr_t udata, size_t objects, Add add, Remove remove) {
	const uint64_t h = mixed(udata ^ (now * 0x9E3779B97F4A7C15ull));
	switch (h % 8) {
	case 0:
	case 1:
		add(now - std::min<uint64_t>(now, (h >> 8) % 3), static_cast<uintptr_t>(mixed(h + 1)));
		break;
	case 2:
	case 3:
		add(now + 1 + (h >> 8) % 40, static_cast<uintptr_t>(mixed(h + 2)));
		break;
	case 4:
		remove(static_cast<size_t>((h >> 16) % objects));
		break;
	default:
		break;
	}
}
} // namespace

// Long runs of adding, taking out, activating, pausing and events that queue
// and take out entries themselves, on the queue and on the model side by
// side: every run, every walk in queue order, every object's first entry and
// count stay the model's. Enough entries pile up for the queue's sorting,
// merging and sweeping of what was taken out to all take part.
TEST_F(Queue, LongMixedRunsMatchAPlainList) {
	const struct {
		const char* name;
		uint64_t seed;
		size_t objects;
		int steps;
		bool pauses;
	} cases[] = {
	    {"few objects, long chains", 1, 6, 4000, false},
	    {"many objects", 2, 400, 4000, false},
	    {"with pauses", 3, 40, 4000, true},
	    {"few objects with pauses", 4, 5, 3000, true},
	};
	struct Walker : Time_sensitive {
		std::function<void(uint64_t, uintptr_t)> event;
		void on_timer(uint64_t now, uintptr_t udata) override { event(now, udata); }
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Timer_queue q;
		Model_queue model;
		std::vector<Walker> objects(c.objects);
		std::vector<std::pair<size_t, uintptr_t>> runs, model_runs;
		model.runs_while_paused.resize(c.objects);
		for (size_t i = 0; i < c.objects; i++) {
			model.runs_while_paused[i] = i % 3 == 1;
			objects[i].set_run_while_paused(model.runs_while_paused[i]);
			objects[i].event = [&, i](uint64_t now, uintptr_t udata) {
				runs.emplace_back(i, udata);
				scripted_event(
				    now, udata, c.objects, [&, i](uint64_t t, uintptr_t u) { q.add(t, &objects[i], u); },
				    [&](size_t j) { q.remove(&objects[j]); });
			};
		}
		uint64_t now = 100;
		uint64_t state = c.seed;
		uintptr_t next_udata = 1;
		for (int step = 0; step < c.steps; step++) {
			state = mixed(state + step);
			const size_t object = static_cast<size_t>((state >> 20) % c.objects);
			ticks.set(now);
			switch (state % 20) {
			case 0:
			case 1:
			case 2:
			case 3:
			case 4:
			case 5:
			case 6:
			case 7: {
				const uint64_t time = now + (state >> 40) % 200 - std::min<uint64_t>(now, 20);
				q.add(time, &objects[object], next_udata);
				model.add(time, object, next_udata, now);
				++next_udata;
				break;
			}
			case 8:
			case 9:
				ASSERT_EQ(q.remove(&objects[object]), model.remove(object)) << step;
				break;
			case 10: {
				// An entry the object has, or one it never had.
				uintptr_t udata = next_udata + 1;
				for (const auto& entry : model.entries) {
					if (entry.object == object && (state >> 8) % 2 == 0) {
						udata = entry.udata;
					}
				}
				ASSERT_EQ(q.remove_entry(&objects[object], udata), model.remove(object, &udata) ? 1 : 0) << step;
				break;
			}
			case 11:
			case 12:
			case 13:
			case 14:
				now += (state >> 30) % 30;
				ticks.set(now);
				q.activate(now);
				model.activate(now, [&](size_t i, uintptr_t udata) {
					model_runs.emplace_back(i, udata);
					scripted_event(
					    now, udata, c.objects, [&, i](uint64_t t, uintptr_t u) { model.add(t, i, u, now); },
					    [&](size_t j) { model.remove(j); });
				});
				ASSERT_EQ(runs, model_runs) << step;
				break;
			case 15:
				if (c.pauses && q.get_pause_count() < 2) {
					q.pause(now);
					model.pause(now);
				}
				break;
			case 16:
				if (c.pauses || q.is_paused()) {
					q.resume(now);
					model.resume(now);
				}
				break;
			default: {
				const auto want = model.in_order();
				std::vector<std::tuple<uint64_t, const Time_sensitive*, uintptr_t>> walked, wanted;
				for (const auto& [key, entry] : q) {
					walked.emplace_back(key.time, entry.target(), entry.udata);
				}
				for (const auto& entry : want) {
					wanted.emplace_back(entry.time, &objects[entry.object], entry.udata);
				}
				ASSERT_EQ(walked, wanted) << step;
				for (size_t i = 0; i < c.objects; i++) {
					ASSERT_EQ(objects[i].get_queue_count(), model.count(i)) << step << " " << i;
					const auto first = std::find_if(want.begin(), want.end(), [i](const auto& e) { return e.object == i; });
					const uint64_t from = model.pauses > 0 ? model.pause_start : now;
					const int remaining = first == want.end() ? -1 : static_cast<int>(first->time > from ? first->time - from : 0);
					ASSERT_EQ(q.get_remaining(&objects[i], now), remaining) << step << " " << i;
				}
				std::vector<uintptr_t> cursored, of_object;
				Timer_queue_cursor cursor(q, &objects[object]);
				Time_sensitive* found = nullptr;
				uintptr_t udata = 0;
				while (cursor.next(found, udata)) {
					cursored.push_back(udata);
				}
				for (const auto& entry : want) {
					if (entry.object == object) {
						of_object.push_back(entry.udata);
					}
				}
				ASSERT_EQ(cursored, of_object) << step;
				break;
			}
			}
		}
		while (q.is_paused()) {
			q.resume(now);
		}
		q.clear();
	}
}

// Entries a pause's end moves land on the very time of entries added during
// the pause by objects that kept running: at equal times the order of adding
// still holds, for more entries than a short list.
TEST_F(Queue, EntriesMovedByAPauseKeepTheOrderOfAddingAtEqualTimes) {
	struct Count : Time_sensitive {
		std::vector<uintptr_t>* runs = nullptr;
		void on_timer(uint64_t, uintptr_t udata) override { runs->push_back(udata); }
	};
	std::vector<uintptr_t> runs;
	Count held, running;
	held.runs = &runs;
	running.runs = &runs;
	running.set_run_while_paused(true);
	ticks.set(1000);
	queue.pause(1000);
	std::vector<uintptr_t> expected;
	for (uintptr_t i = 0; i < 80; i += 2) {
		queue.add(1050, &held, i);      // 50 ms after the pause ends, at 2050
		queue.add(2050, &running, i + 1);
		expected.push_back(i);
		expected.push_back(i + 1);
	}
	ticks.set(2000);
	queue.resume(2000);
	queue.activate(2049);
	EXPECT_TRUE(runs.empty());
	queue.activate(2050);
	EXPECT_EQ(runs, expected);
}

// Many entries taken out at once: the earliest of those left, added after
// a later one, still runs on time.
TEST_F(Queue, AfterManyRemovalsTheEarliestEntryLeftRunsOnTime) {
	Probe late("late", log), early("early", log);
	std::vector<std::unique_ptr<Probe>> gone;
	queue.add(900, &late);
	queue.add(50, &early);
	for (int i = 0; i < 200; i++) {
		gone.push_back(std::make_unique<Probe>("gone", log));
		queue.add(100, gone.back().get());
	}
	for (const auto& probe : gone) {
		ASSERT_TRUE(queue.remove(probe.get()));
	}
	queue.activate(60);
	EXPECT_EQ(names(), (std::vector<std::string>{"early"}));
	EXPECT_EQ(queue.size(), 1u);
	queue.activate(900);
	EXPECT_EQ(names(), (std::vector<std::string>{"early", "late"}));
}

// Hundreds of entries spread over a few ms or over far more than 32 bits,
// many sharing a time, run in one activation whose events add more entries
// already due: some earlier than the entries still waiting, some at a time
// entries already wait at. The order is that of a plain sorted set in which
// equal times keep the order of adding.
TEST_F(Queue, ManyEntriesDueTogetherRunInOrderWithThoseTheirEventsAdd) {
	struct Case {
		const char* name;
		uint64_t base;
		uint64_t spread;  // due times are base + a multiple of step below it
		uint64_t step;
	};
	const Case cases[] = {
	    {"a few ms", 5000, 40, 1},
	    {"two low bytes", 0, 60000, 7},
	    {"a third byte", 1000, uint64_t{1} << 23, 4099},
	    {"past 32 bits", uint64_t{1} << 31, uint64_t{1} << 41, (uint64_t{1} << 29) + 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		struct Mark : Time_sensitive {
			std::vector<uintptr_t>* runs = nullptr;
			std::function<void(uint64_t, uintptr_t)> then;
			void on_timer(uint64_t now, uintptr_t udata) override {
				runs->push_back(udata);
				then(now, udata);
			}
		};
		std::vector<uintptr_t> runs;
		Timer_queue fresh;
		std::vector<Mark> marks(300);
		// The model: (time, order of adding, user data).
		std::vector<std::tuple<uint64_t, uint64_t, uintptr_t>> model;
		std::vector<uint64_t> due_of;
		uint64_t added = 0;
		uint64_t state = 12345;
		const auto add = [&](uint64_t time, Mark& mark) {
			const uintptr_t udata = due_of.size();
			due_of.push_back(time);
			model.emplace_back(time, added++, udata);
			fresh.add(time, &mark, udata);
		};
		// About three entries a time, so that equal times are common.
		const uint64_t distinct = std::min<uint64_t>(c.spread / c.step, 100);
		const uint64_t spacing = c.spread / c.step / distinct * c.step;
		for (size_t i = 0; i < marks.size(); i++) {
			marks[i].runs = &runs;
			state = state * 6364136223846793005ull + 1442695040888963407ull;
			add(c.base + ((state >> 33) % distinct) * spacing, marks[i]);
		}
		// Every seventh event adds an entry at its own time and one a ms
		// earlier than that, both due in this activation.
		std::vector<Mark> extra(2 * marks.size());
		size_t used = 0;
		for (Mark& mark : marks) {
			mark.then = [&](uint64_t, uintptr_t udata) {
				if (udata % 7 != 0 || used + 2 > extra.size()) {
					return;
				}
				const uint64_t time = due_of[udata];
				for (Mark* more : {&extra[used], &extra[used + 1]}) {
					more->runs = &runs;
					more->then = [](uint64_t, uintptr_t) {};
				}
				add(time, extra[used++]);
				add(time > 0 ? time - 1 : 0, extra[used++]);
			};
		}
		fresh.activate(c.base + c.spread + 1);
		EXPECT_TRUE(fresh.empty());
		// The same run on the model: the earliest entry left goes next.
		std::vector<uintptr_t> expected;
		std::vector<std::tuple<uint64_t, uint64_t, uintptr_t>> left = model;
		left.resize(marks.size());
		size_t next_added = marks.size();
		while (!left.empty()) {
			const auto first = std::min_element(left.begin(), left.end());
			const uintptr_t udata = std::get<2>(*first);
			left.erase(first);
			expected.push_back(udata);
			if (udata < marks.size() && udata % 7 == 0) {
				left.push_back(model[next_added++]);
				left.push_back(model[next_added++]);
			}
		}
		EXPECT_EQ(runs, expected);
	}
}

// Growing keeps the objects that hold entries and nothing else: the table
// stays within a few slots of each such object however often it grows.
TEST(TimerObjectTable, GrowingKeepsOnlyTheObjectsThatHoldEntries) {
	std::vector<Fired> log;
	std::vector<std::unique_ptr<Probe>> objects;
	Timer_object_table table;
	constexpr uint32_t count = 3000;
	for (uint32_t i = 0; i < count; ++i) {
		objects.push_back(std::make_unique<Probe>("p", log));
		table.claim(objects.back().get(), nullptr, 0).first = i;
	}
	// Half the slots at most are claimed, a table of a power of two
	// grown from 1024: 3000 objects fit in 8192 slots.
	EXPECT_EQ(table.slot_count(), 8192u);
	for (uint32_t i = 0; i < count; ++i) {
		const Timer_object_table::Slot* slot = table.find(objects[i].get());
		ASSERT_NE(slot, nullptr);
		EXPECT_EQ(slot->first, i);
	}
	table.clear();
}
