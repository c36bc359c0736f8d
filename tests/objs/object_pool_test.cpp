#include "objs/object_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {
// Counts its lives, and fills its bytes so that two live cells that overlap
// show it.
template <size_t Size>
struct Counted : std::enable_shared_from_this<Counted<Size>> {
	static inline std::atomic<int> alive = 0;
	explicit Counted(uint8_t mark_) : mark(mark_) {
		bytes.fill(mark);
		++alive;
	}
	~Counted() { --alive; }
	Counted(const Counted&) = delete;
	Counted& operator=(const Counted&) = delete;
	bool intact() const {
		for (const uint8_t b : bytes) {
			if (b != mark) {
				return false;
			}
		}
		return true;
	}
	uint8_t mark;
	std::array<uint8_t, Size> bytes{};
};

template <size_t Size>
void make_and_drop_many() {
	using T = Counted<Size>;
	std::vector<std::shared_ptr<T>> kept;
	for (int round = 0; round < 3; ++round) {
		// More than one block's worth of the smaller cells, then half of
		// them dropped in a scattered order and made again.
		for (int i = 0; i < 20000; ++i) {
			kept.push_back(object_pool::make_shared<T>(static_cast<uint8_t>(i)));
		}
		for (size_t i = 0; i < kept.size(); i += 2) {
			kept[i].reset();
		}
		for (size_t i = 0; i < kept.size(); i += 2) {
			kept[i] = object_pool::make_shared<T>(static_cast<uint8_t>(i * 7));
		}
		std::set<const void*> cells;
		for (const auto& obj : kept) {
			ASSERT_TRUE(obj->intact());
			EXPECT_EQ(reinterpret_cast<uintptr_t>(obj.get()) % alignof(std::max_align_t), 0u);
			EXPECT_EQ(obj->shared_from_this(), obj);
			cells.insert(obj.get());
		}
		EXPECT_EQ(cells.size(), kept.size());
		EXPECT_EQ(T::alive.load(), static_cast<int>(kept.size()));
		kept.resize(kept.size() / 3);
	}
	kept.clear();
	EXPECT_EQ(T::alive.load(), 0);
}
} // namespace

// Objects of every size, pooled or (past the largest cell) not, each live in
// a cell of its own, are aligned, and all die.
TEST(ObjectPool, LiveObjectsHaveCellsOfTheirOwnThroughReuse) {
	make_and_drop_many<8>();
	make_and_drop_many<200>();
	make_and_drop_many<object_pool::largest - 40>();
	make_and_drop_many<object_pool::largest + 100>();
}

// An object made on one thread may be dropped on another, which then makes
// its own objects in the cells it was given back.
TEST(ObjectPoolThreads, ObjectsDroppedOnAnotherThreadServeIt) {
	using T = Counted<120>;
	std::vector<std::shared_ptr<T>> made;
	for (int i = 0; i < 5000; ++i) {
		made.push_back(object_pool::make_shared<T>(static_cast<uint8_t>(i)));
	}
	std::vector<std::shared_ptr<T>> theirs;
	std::thread other([&made, &theirs] {
		made.clear();
		for (int i = 0; i < 5000; ++i) {
			theirs.push_back(object_pool::make_shared<T>(static_cast<uint8_t>(i + 1)));
		}
	});
	std::vector<std::shared_ptr<T>> ours;
	for (int i = 0; i < 5000; ++i) {
		ours.push_back(object_pool::make_shared<T>(static_cast<uint8_t>(i + 2)));
	}
	other.join();
	std::set<const void*> cells;
	for (const auto* list : {&theirs, &ours}) {
		for (const auto& obj : *list) {
			ASSERT_TRUE(obj->intact());
			cells.insert(obj.get());
		}
	}
	EXPECT_EQ(cells.size(), 10000u);
	theirs.clear();
	ours.clear();
	EXPECT_EQ(T::alive.load(), 0);
}

// Objects that die in another order than they were made leave their cells to
// the next objects from the lowest address up, so that a world read again
// walks its memory forwards instead of all over it.
TEST(ObjectPool, CellsComeBackInAddressOrderAfterAScatteredRelease) {
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "every object has its own allocation under the address sanitizer";
#elif defined(__has_feature)
#	if __has_feature(address_sanitizer)
	GTEST_SKIP() << "every object has its own allocation under the address sanitizer";
#	endif
#endif
	using T = Counted<328>;
	constexpr size_t count = 30000;
	std::vector<std::shared_ptr<T>> made;
	for (size_t i = 0; i < count; ++i) {
		made.push_back(object_pool::make_shared<T>(static_cast<uint8_t>(i)));
	}
	// Strides of a prime through them: neither the order they were made in
	// nor its reverse.
	for (size_t i = 0; i < count; ++i) {
		made[(i * 7919) % count].reset();
	}
	for (const auto& obj : made) {
		ASSERT_EQ(obj, nullptr);
	}
	std::vector<std::shared_ptr<T>> again;
	for (size_t i = 0; i < count; ++i) {
		again.push_back(object_pool::make_shared<T>(static_cast<uint8_t>(i)));
	}
	size_t out_of_order = 0;
	for (size_t i = 1; i < count; ++i) {
		if (std::less<const void*>()(again[i].get(), again[i - 1].get())) {
			out_of_order++;
		}
	}
	EXPECT_EQ(out_of_order, 0u);
	std::set<const void*> cells;
	for (const auto& obj : again) {
		ASSERT_TRUE(obj->intact());
		cells.insert(obj.get());
	}
	EXPECT_EQ(cells.size(), count);
}
