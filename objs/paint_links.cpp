/*
 * Keeps a set of objects readable in address order while inserts and erases stay cheap. A search
 * sorts in the appended entries but puts up with marks, whereas begin, end and size have both
 * cleared away by rebuild. A rebuild may swap or shorten the storage, so iterators taken before it
 * must not be used after it.
 */
#include "objs/paint_links.h"

#include <algorithm>

void Paint_links::rebuild() const {
	if (settled()) {
		return;
	}
	const auto tail = entries.begin() + static_cast<std::ptrdiff_t>(sorted);
	std::sort(tail, entries.end());
	if (marks == 0 && (sorted == 0 || entries[sorted - 1] < *tail)) {
		// Everything appended lies above the sorted part: repeats among the
		// appended ones are all that can go.
		entries.erase(std::unique(tail, entries.end()), entries.end());
	} else {
		std::vector<uintptr_t> merged;
		merged.reserve(entries.size() - marks);
		size_t i = 0;
		size_t j = sorted;
		const size_t n = entries.size();
		while (i < sorted || j < n) {
			uintptr_t next = 0;
			// On equal addresses the sorted entry goes first: an object erased and then inserted
			// again loses its marked entry and keeps the new one.
			if (j == n || (i < sorted && (entries[i] & ~erased) <= entries[j])) {
				next = entries[i++];
				if ((next & erased) != 0) {
					continue;
				}
			} else {
				next = entries[j++];
			}
			if (merged.empty() || merged.back() != next) {
				merged.push_back(next);
			}
		}
		entries.swap(merged);
	}
	sorted = static_cast<uint32_t>(entries.size());
	marks = 0;
}

size_t Paint_links::find(uintptr_t obj) const {
	if (sorted != entries.size()) {
		rebuild();
	}
	const auto end = entries.begin() + static_cast<std::ptrdiff_t>(sorted);
	const auto at =
	    std::lower_bound(entries.begin(), end, obj, [](uintptr_t entry, uintptr_t key) { return (entry & ~erased) < key; });
	// A marked entry has its lowest bit set and so differs from obj, which makes an erased object
	// count as absent.
	return at != end && *at == obj ? static_cast<size_t>(at - entries.begin()) : entries.size();
}

void Paint_links::erase(Game_object* obj) {
	const size_t at = find(reinterpret_cast<uintptr_t>(obj));
	if (at == entries.size()) {
		return;
	}
	entries[at] |= erased;
	if (++marks * 2 > entries.size()) {
		rebuild();
	}
}

size_t Paint_links::count(Game_object* obj) const {
	return find(reinterpret_cast<uintptr_t>(obj)) != entries.size() ? 1 : 0;
}
