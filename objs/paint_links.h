#ifndef LNTF_OBJS_PAINT_LINKS_H
#define LNTF_OBJS_PAINT_LINKS_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class Game_object;

// The objects painted before (or after) one object: a set ordered by
// address. A crowded chunk links each of its objects to thousands of
// others as it loads, so an insert only appends; the appended part is
// sorted into the rest, and repeats dropped, when the set is next read.
// An erase leaves a mark in its place, so that it costs one search and no
// move; the marks go with the next sort, or when they are half the set.
class Paint_links {
public:
	class const_iterator {
	public:
		using iterator_category = std::forward_iterator_tag;
		using value_type = Game_object*;
		using difference_type = std::ptrdiff_t;
		using pointer = Game_object* const*;
		using reference = Game_object*;

		const_iterator() = default;
		explicit const_iterator(const uintptr_t* at) : at(at) {}
		Game_object* operator*() const { return reinterpret_cast<Game_object*>(*at); }
		const_iterator& operator++() {
			++at;
			return *this;
		}
		const_iterator operator++(int) {
			const_iterator before = *this;
			++at;
			return before;
		}
		bool operator==(const const_iterator& other) const { return at == other.at; }

	private:
		const uintptr_t* at = nullptr;
	};
	using iterator = const_iterator;
	using value_type = Game_object*;
	using size_type = size_t;

	Paint_links() = default;

	// Whether obj was not yet in the set is known only when the set is read
	// next, so nothing is answered here.
	void insert(Game_object* obj) { entries.push_back(reinterpret_cast<uintptr_t>(obj)); }
	void erase(Game_object* obj);
	size_t count(Game_object* obj) const;
	bool contains(Game_object* obj) const { return count(obj) != 0; }
	size_t size() const {
		settle();
		return entries.size();
	}
	bool empty() const { return entries.empty() || size() == 0; }
	void clear() {
		entries.clear();
		sorted = 0;
		marks = 0;
	}
	const_iterator begin() const {
		settle();
		return const_iterator(entries.data());
	}
	const_iterator end() const {
		settle();
		return const_iterator(entries.data() + entries.size());
	}

private:
	// An erased entry keeps its place, its lowest bit set: the entries stay
	// in address order, since objects are aligned.
	static constexpr uintptr_t erased = 1;
	bool settled() const { return sorted == entries.size() && marks == 0; }
	// Sorts the appended part in, drops repeats and marks.
	void settle() const {
		if (!settled()) {
			rebuild();
		}
	}
	void rebuild() const;
	// The place of obj in the sorted part, the appended part sorted in
	// first; entries.size() when it is not there (erased or never put in).
	size_t find(uintptr_t obj) const;

	mutable std::vector<uintptr_t> entries;
	// entries[0, sorted) are in address order without repeats, marks among
	// them; the rest are appended in any order.
	mutable uint32_t sorted = 0;
	mutable uint32_t marks = 0;
};

#endif
