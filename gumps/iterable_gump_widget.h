#ifndef LNTF_GUMPS_ITERABLE_GUMP_WIDGET_H
#define LNTF_GUMPS_ITERABLE_GUMP_WIDGET_H

#include "gumps/gump_widget.h"

#include <memory>
#include <vector>

using Shared_widget_list = std::vector<std::shared_ptr<Gump_widget>>;
using Owned_widget_list = std::vector<std::unique_ptr<Gump_widget>>;

// A widget that holds child widgets and lets its gump treat the group as one
// widget: the layered hit test, the layered paint, the search for the button
// that holds the mouse and the per-frame step pass through to the children.
// The derived class owns the child list and hands out its range.
template <typename List> class IterableGump_widget : public Gump_widget {
public:
	using iterator = typename List::iterator;

	using Gump_widget::Gump_widget;

	virtual iterator begin() = 0;
	virtual iterator end() = 0;

	// Every child runs, also after one answered true.
	bool run() override {
		bool changed = false;
		for (auto it = begin(); it != end(); ++it) {
			if (*it) {
				changed = (*it)->run() || changed;
			}
		}
		return changed;
	}

	// The container never answers for itself; a hidden one holds nothing.
	Gump_widget* get_held_button() override {
		if (get_sort_layer() == -3) {
			return nullptr;
		}
		for (auto it = begin(); it != end(); ++it) {
			if (*it) {
				if (Gump_widget* held = (*it)->get_held_button()) {
					return held;
				}
			}
		}
		return nullptr;
	}

	// Itself, then the children; a hidden container's children are neither
	// painted nor counted.
	void paint_sorted(int layer, int& next, int& max) override {
		Gump_widget::paint_sorted(layer, next, max);
		if (get_sort_layer() == -3) {
			return;
		}
		for (auto it = begin(); it != end(); ++it) {
			if (*it) {
				(*it)->paint_sorted(layer, next, max);
			}
		}
	}

	// The last hit in list order wins (the one drawn last), a child over the
	// container; the walk ends at exclude. The children of a hidden
	// container are not looked at.
	Gump_widget* find_widget_sorted(int sx, int sy, int layer, int& next, int& max,
	                                const Gump_widget* exclude) override {
		if (this == exclude) {
			return nullptr;
		}
		Gump_widget* found = Gump_widget::find_widget_sorted(sx, sy, layer, next, max, exclude);
		if (get_sort_layer() == -3) {
			return found;
		}
		for (auto it = begin(); it != end(); ++it) {
			if (!*it) {
				continue;
			}
			if (it->get() == exclude) {
				break;
			}
			if (Gump_widget* hit = (*it)->find_widget_sorted(sx, sy, layer, next, max, exclude)) {
				found = hit;
			}
		}
		return found;
	}
};

// The first widget of the list under the point on the lowest layer that has
// one, the layers walked from -2 upward; the walk of each layer ends at
// exclude. Callers walk the candidates one after another by passing the
// widget found last as exclude.
template <typename List>
Gump_widget* find_widget_in_list(int sx, int sy, const List& list, const Gump_widget* exclude) {
	int layer = -2;
	int max = 2;
	for (;;) {
		int next = layer + 1;
		for (const auto& entry : list) {
			if (!entry) {
				continue;
			}
			if (entry.get() == exclude) {
				break;
			}
			if (Gump_widget* hit = entry->find_widget_sorted(sx, sy, layer, next, max, exclude)) {
				return hit;
			}
		}
		if (max < next) {
			return nullptr;
		}
		layer = next;
	}
}

#endif
