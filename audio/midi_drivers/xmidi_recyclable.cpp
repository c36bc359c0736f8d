#include "audio/midi_drivers/xmidi_recyclable.h"

#include <array>
#include <atomic>
#include <new>

namespace XMidiRecyclable {
namespace {
// A free block keeps the link to the next free block in its first bytes.
struct Free_block {
	Free_block* next;
};

struct Pools {
	std::recursive_mutex mutex;
	std::array<Free_block*, 3> heads{};
	std::array<size_t, 3> counts{};

	~Pools();
};

std::atomic<bool> pools_gone{false};

Pools& pools() {
	static Pools instance;
	return instance;
}

Pools::~Pools() {
	std::lock_guard lock(mutex);
	for (Free_block*& head : heads) {
		while (head != nullptr) {
			Free_block* next = head->next;
			::operator delete(head);
			head = next;
		}
	}
	pools_gone = true;
}

size_t index_of(Pool pool) { return static_cast<size_t>(pool); }
}  // namespace

std::recursive_mutex& pool_mutex() { return pools().mutex; }

void* take(Pool pool, size_t size) {
	if (!pools_gone) {
		Pools& p = pools();
		std::lock_guard lock(p.mutex);
		Free_block*& head = p.heads[index_of(pool)];
		if (head != nullptr) {
			Free_block* block = head;
			head = block->next;
			--p.counts[index_of(pool)];
			return block;
		}
	}
	return ::operator new(size < sizeof(Free_block) ? sizeof(Free_block) : size);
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
	auto* free_block = static_cast<Free_block*>(block);
	free_block->next = p.heads[index_of(pool)];
	p.heads[index_of(pool)] = free_block;
	++p.counts[index_of(pool)];
}

size_t free_count(Pool pool) {
	Pools& p = pools();
	std::lock_guard lock(p.mutex);
	return p.counts[index_of(pool)];
}
}  // namespace XMidiRecyclable
