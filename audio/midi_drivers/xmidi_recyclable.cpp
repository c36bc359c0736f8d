#include "audio/midi_drivers/xmidi_recyclable.h"

#include <array>
#include <atomic>
#include <new>
#include <vector>

namespace XMidiRecyclable {
namespace {
struct Pools {
	std::recursive_mutex mutex;
	// A stack of free blocks: taking one does not read the block itself. It
	// has room for every block ever made, so that giving one back (on the
	// audio thread too) never allocates.
	std::array<std::vector<void*>, 3> free;
	std::array<size_t, 3> made{};
};

std::atomic<bool> pools_gone{false};

// At exit the pooled blocks are freed; objects let go of later (by holders
// that outlive this) are freed at once. The mutex itself stays, since such a
// late release still takes it.
struct Janitor {
	Pools* pools;
	~Janitor() {
		std::lock_guard lock(pools->mutex);
		for (auto& blocks : pools->free) {
			for (void* block : blocks) {
				::operator delete(block);
			}
			blocks = {};
		}
		pools_gone = true;
	}
};

Pools& pools() {
	static Pools* const instance = new Pools;
	static Janitor janitor{instance};
	return *instance;
}

size_t index_of(Pool pool) { return static_cast<size_t>(pool); }
}  // namespace

std::recursive_mutex& pool_mutex() { return pools().mutex; }

void* take(Pool pool, size_t size) {
	if (!pools_gone) {
		Pools& p = pools();
		std::lock_guard lock(p.mutex);
		auto& blocks = p.free[index_of(pool)];
		if (!blocks.empty()) {
			void* block = blocks.back();
			blocks.pop_back();
			return block;
		}
		const size_t total = ++p.made[index_of(pool)];
		if (blocks.capacity() < total) {
			blocks.reserve(total < 512 ? 1024 : total * 2);
		}
	}
	return ::operator new(size);
}

void give(Pool pool, void* block) {
	if (block == nullptr) {
		return;
	}
	if (pools_gone) {
		::operator delete(block);
		return;
	}
	Pools& p = pools();
	std::lock_guard lock(p.mutex);
	p.free[index_of(pool)].push_back(block);
}

size_t free_count(Pool pool) {
	Pools& p = pools();
	std::lock_guard lock(p.mutex);
	return p.free[index_of(pool)].size();
}
}  // namespace XMidiRecyclable
