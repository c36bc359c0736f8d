#include "objs/object_pool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>


namespace object_pool {
namespace {
// Under the address sanitizer every object keeps its own allocation, so a
// use after free is still caught where it happens.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#elif defined(__has_feature)
#	if __has_feature(address_sanitizer)
constexpr bool pooled = false;
#	else
constexpr bool pooled = true;
#	endif
#else
constexpr bool pooled = true;
#endif

constexpr size_t classes = largest / step;
// A size's first blocks are small, each twice the last: a small world, or a
// size few objects have, does not fault in megabytes it never uses. Blocks
// are not advised into huge pages: on a busy machine the kernel compacts
// memory to find each 2 MB page while the world loads, which cost more than
// the small pages' faults it saves.
constexpr size_t block_bytes = 2 * 1024 * 1024;
constexpr size_t first_block_bytes = 64 * 1024;

struct Spare {
	Spare* next;
};

// The blocks live as long as the program, past every static destructor that
// may still drop an object; their cells circulate.
struct Blocks {
	std::mutex lock;
	std::vector<void*> all;
	std::byte* carve(size_t bytes) {
		void* block = std::aligned_alloc(bytes, bytes);
		if (!block) {
			throw std::bad_alloc();
		}
		const std::lock_guard<std::mutex> hold(lock);
		all.push_back(block);
		return static_cast<std::byte*>(block);
	}
};

Blocks& blocks() {
	static Blocks* const kept = new Blocks;
	return *kept;
}

// Sorts the cells from the highest address down, a byte of the address at a
// time (the bytes every cell shares skipped), through room for as many.
void order_from_highest(void** cells, size_t count, void** room) noexcept {
	constexpr int low_bits = std::countr_zero(step);
	constexpr int digit_bits = 8;
	constexpr size_t buckets = size_t{1} << digit_bits;
	constexpr int digits = (64 - low_bits + digit_bits - 1) / digit_bits;
	const auto digit_of = [](const void* cell, int d) {
		return (reinterpret_cast<uintptr_t>(cell) >> (low_bits + d * digit_bits)) & (buckets - 1);
	};
	std::array<std::array<size_t, buckets>, digits> counts{};
	for (size_t i = 0; i < count; i++) {
		for (int d = 0; d < digits; d++) {
			counts[d][digit_of(cells[i], d)]++;
		}
	}
	void** from = cells;
	void** to = room;
	for (int d = 0; d < digits; d++) {
		const std::array<size_t, buckets>& in_bucket = counts[d];
		if (std::find(in_bucket.begin(), in_bucket.end(), count) != in_bucket.end()) {
			continue;
		}
		std::array<size_t, buckets> next;
		size_t at = 0;
		for (size_t b = buckets; b-- > 0;) {
			next[b] = at;
			at += in_bucket[b];
		}
		for (size_t i = 0; i < count; i++) {
			to[next[digit_of(from[i], d)]++] = from[i];
		}
		std::swap(from, to);
	}
	if (from != cells) {
		std::copy(from, from + count, cells);
	}
}

// The freed cells of one size, kept apart from the cells themselves: handing
// one out reads this stack, not the cell, whose memory is cold after a
// superchunk's objects went; the new object's first stores then meet that
// miss without stalling the loader. Plain memory that is never given back,
// so that cells freed by static destructors still find it.
struct Free_cells {
	void** cells = nullptr;
	size_t count = 0;
	size_t capacity = 0;
	// Cells come back in the order their objects die, which is seldom the
	// order they were made in: a map's objects go chunk by chunk while
	// they came superchunk by superchunk. Handed out in that order, the next
	// world's objects land all over the blocks, and each costs a miss and a
	// page walk. So once many have come back, the stack is put in order
	// again and hands out the lowest address first; each sort follows at
	// least half as many returns as it sorts.
	size_t returned_since_sorted = 0;
	void** sort_room = nullptr;
	size_t sort_room_capacity = 0;

	bool push(void* cell) noexcept {
		if (count == capacity) {
			const size_t more = capacity == 0 ? 1024 : 2 * capacity;
			void* grown = std::realloc(static_cast<void*>(cells), more * sizeof(void*));
			if (!grown) {
				return false;
			}
			cells = static_cast<void**>(grown);
			capacity = more;
		}
		cells[count++] = cell;
		returned_since_sorted++;
		return true;
	}

	void sort_if_scattered() noexcept {
		if (returned_since_sorted < 4096 || 2 * returned_since_sorted < count) {
			return;
		}
		returned_since_sorted = 0;
		if (sort_room_capacity < count) {
			void* grown = std::realloc(static_cast<void*>(sort_room), capacity * sizeof(void*));
			if (!grown) {
				std::sort(cells, cells + count, std::greater<>());
				return;
			}
			sort_room = static_cast<void**>(grown);
			sort_room_capacity = capacity;
		}
		order_from_highest(cells, count, sort_room);
	}
};

// Each thread has its own spares: a cell freed on another thread than the one
// that made it simply serves that thread next.
struct Spares {
	std::array<Free_cells, classes> freed{};
	// Where the stack could not grow, the cells themselves make a list.
	std::array<Spare*, classes> first{};
	std::array<std::byte*, classes> next_fresh{};
	std::array<std::byte*, classes> fresh_end{};
	std::array<size_t, classes> next_block{};
};
thread_local Spares spares;

size_t class_of(size_t bytes) {
	return (bytes + step - 1) / step - 1;
}
} // namespace

void* allocate(size_t bytes) {
	if (!pooled || bytes == 0 || bytes > largest) {
		return ::operator new(bytes);
	}
	const size_t c = class_of(bytes);
	Free_cells& freed = spares.freed[c];
	freed.sort_if_scattered();
	if (freed.count > 0) {
		void* cell = freed.cells[--freed.count];
		// The next one is fetched while the caller builds its object here.
		if (freed.count > 0) {
			__builtin_prefetch(freed.cells[freed.count - 1], 1);
		}
		return cell;
	}
	if (Spare* cell = spares.first[c]) {
		spares.first[c] = cell->next;
		return cell;
	}
	const size_t size = (c + 1) * step;
	if (spares.next_fresh[c] == spares.fresh_end[c]) {
		size_t& bytes = spares.next_block[c];
		bytes = bytes == 0 ? first_block_bytes : std::min(2 * bytes, block_bytes);
		const size_t count = bytes / size;
		std::byte* block = blocks().carve(bytes);
		spares.next_fresh[c] = block;
		spares.fresh_end[c] = block + count * size;
	}
	std::byte* cell = spares.next_fresh[c];
	spares.next_fresh[c] += size;
	return cell;
}

void deallocate(void* cell, size_t bytes) noexcept {
	if (!pooled || bytes == 0 || bytes > largest) {
		::operator delete(cell);
		return;
	}
	const size_t c = class_of(bytes);
	if (spares.freed[c].push(cell)) {
		return;
	}
	Spare* spare = static_cast<Spare*>(cell);
	spare->next = spares.first[c];
	spares.first[c] = spare;
}
} // namespace object_pool
