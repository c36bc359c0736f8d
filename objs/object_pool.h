// Storage for the world's many small objects: a map holds hundreds of
// thousands, made and dropped a superchunk at a time, and the general heap
// spends more on sorting their freed pieces than on anything the loader does.
// Cells of one size are handed out from large blocks and go back to a list
// of spares of their size for the next object.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace object_pool {
// Cells come in steps of this many bytes, up to the largest pooled size;
// anything larger goes to the general heap.
constexpr size_t step = 16;
constexpr size_t largest = 512;

void* allocate(size_t bytes);
void deallocate(void* cell, size_t bytes) noexcept;

// An allocator for std::allocate_shared: object and count share one cell.
template <class T>
struct Allocator {
	using value_type = T;
	Allocator() = default;
	template <class U>
	Allocator(const Allocator<U>&) noexcept {}
	T* allocate(size_t n) { return static_cast<T*>(object_pool::allocate(n * sizeof(T))); }
	void deallocate(T* p, size_t n) noexcept { object_pool::deallocate(p, n * sizeof(T)); }
	template <class U>
	bool operator==(const Allocator<U>&) const noexcept {
		return true;
	}
};

template <class T, class... Args>
std::shared_ptr<T> make_shared(Args&&... args) {
	return std::allocate_shared<T>(Allocator<T>(), std::forward<Args>(args)...);
}
} // namespace object_pool
