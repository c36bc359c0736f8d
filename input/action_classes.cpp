/*
 * Sorts world objects into targeting classes and lists the items shown in open container windows.
 * action_class is a chain of tests on the shape's record, number and frame in which the first
 * match wins and decor is what remains. For the windows, gump_items_in_order orders the items of
 * one gump, open_gump_items joins those lists, and open_gump_item_index looks up a position in the
 * joined list. Such an index holds only until a window opens or closes or its contents change.
 */
#include "input/action_classes.h"

#include "app/target_orders.h"
#include "friend/target_play.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "game/gamewin.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

namespace {
using Shape_set = std::unordered_set<int>;

// Built on the first classification; the function-local statics make their
// construction safe should two threads ask at once.
const Shape_set& lever_shapes() {
	static const Shape_set set{150, 155, 210, 251, 252, 258, 261, 267, 284, 301, 307, 410, 418, 431, 434, 470, 503,
	                           577, 583, 651, 652, 660, 689, 690, 691, 692, 693, 695, 696, 702, 708, 709, 719, 725,
	                           729, 734, 735, 739, 740, 741, 743, 744, 745, 748, 757, 763, 773, 774, 781, 787, 788,
	                           796, 809, 810, 823, 831, 837, 840, 848, 888, 893, 949, 950, 968, 990, 991, 1011};
	return set;
}
const Shape_set& door_and_lamp_shapes() {
	static const Shape_set set{250, 290, 291, 303, 322, 372, 435, 481, 526, 657, 678, 828, 845, 876, 889, 935, 936};
	return set;
}
const Shape_set& furniture_shapes() {
	static const Shape_set set{336, 338, 697, 704, 812, 813, 873, 987, 992, 995, 997, 1013};
	return set;
}
const Shape_set& loot_shapes() {
	static const Shape_set set{159, 178, 194, 264, 285, 295, 296, 298, 330, 340, 377, 444, 581, 584, 585, 616,
	                           627, 640, 641, 642, 644, 645, 646, 648, 649, 650, 653, 654, 658, 662, 668, 677,
	                           726, 728, 738, 746, 747, 754, 756, 760, 761, 769, 770, 771, 772, 785, 786, 790,
	                           797, 815, 827, 838, 839, 842, 877, 914, 915, 916, 921, 937, 947, 955, 981};
	return set;
}

bool one_of(int value, std::initializer_list<int> values) {
	return std::find(values.begin(), values.end(), value) != values.end();
}

// The switch-like frames of shapes that are otherwise ordinary.
bool lever_frame(int shape, int frame) {
	return (shape == 675 && frame == 0) || (shape == 863 && one_of(frame, {0, 8, 9})) ||
	       (shape == 932 && one_of(frame, {2, 3}));
}

constexpr int container_class = 6;
constexpr unsigned never_targeted_flag = 0x2;

} // namespace

Action_class action_class(const Game_object* obj) {
	if (obj == nullptr) {
		return action_class_none;
	}
	const Shape_info& info = obj->get_info();
	const int shape = obj->get_shapenum();
	const int frame = obj->get_framenum();
	// This comes before the shape sets, so a container or flagged shape stays unclassified even if
	// its number is listed in one of them.
	if (info.get_shape_class() == container_class || (info.get_shape_flags() & never_targeted_flag) != 0) {
		return action_class_none;
	}
	// Some shapes are levers in certain frames only: shape 863 in frame 8 stops here, while in
	// frame 1 it goes on to the later tests.
	if (lever_shapes().count(shape) != 0 || lever_frame(shape, frame)) {
		return action_class_levers;
	}
	if (one_of(shape, {379, 715, 820})) {
		return action_class_signs;
	}
	// Shapes 701 and 595 count here only when they cannot be moved; a movable one falls through to
	// the loot and decor tests.
	if (info.is_door() || door_and_lamp_shapes().count(shape) != 0 ||
	    (one_of(shape, {701, 595}) && !obj->is_movable())) {
		return action_class_doors_and_lamps;
	}
	if (furniture_shapes().count(shape) != 0) {
		return action_class_furniture;
	}
	// A weapon, armor or ammo record makes a shape loot without its number being listed, so the
	// set need only name the other kinds. Shape 203 counts by number in frame 10 alone.
	if (loot_shapes().count(shape) != 0 || (shape == 203 && frame == 10) || info.get_weapon_info() != nullptr ||
	    info.get_armor_info() != nullptr || info.get_ammo_info() != nullptr) {
		return action_class_loot;
	}
	return action_class_decor;
}

std::vector<Game_object*> gump_items_in_order(const Gump* gump) {
	if (gump == nullptr) {
		return {};
	}
	Game_object* shown = gump->get_container();
	std::vector<Game_object*> items = container_items(shown);
	// An actor's belongings have stored places to sort by; other containers need the gump itself
	// to work out their rows.
	if (shown != nullptr && shown->to_actor() != nullptr) {
		sort_by_container_position(items);
	} else {
		sort_container_reading_order(*gump, items);
	}
	return items;
}

std::vector<Game_object*> open_gump_items() {
	std::vector<Game_object*> items;
	Game_window* gwin = Game_window::get_instance();
	const Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return items;
	}
	const auto& open = gumps->get_open_gumps();
	// Walks the open gumps from the back of the list. This order fixes the indexes, so changing it
	// would move every selection kept by index.
	for (auto it = open.rbegin(); it != open.rend(); ++it) {
		const Gump* gump = it->get();
		// Gumps without a container, and persistent ones, add no items and so take up no indexes.
		if (gump->get_container() == nullptr || gump->is_persistent()) {
			continue;
		}
		std::vector<Game_object*> shown = gump_items_in_order(gump);
		items.insert(items.end(), shown.begin(), shown.end());
	}
	return items;
}

int open_gump_item_index(const Game_object* obj) {
	const std::vector<Game_object*> items = open_gump_items();
	const auto found = std::find(items.begin(), items.end(), obj);
	// A result of 0 can mean the first item or no match, so callers cannot use it to test whether
	// the item is shown.
	return found != items.end() ? static_cast<int>(found - items.begin()) : 0;
}
