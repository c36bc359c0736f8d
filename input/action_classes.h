#ifndef LNTF_INPUT_ACTION_CLASSES_H
#define LNTF_INPUT_ACTION_CLASSES_H

#include <vector>

class Game_object;
class Gump;

// The targeting class of a world object: which targeting switch lets the
// thing keys offer it, and which Space action it gets.
enum Action_class : int {
	action_class_none = 0, // containers and the unclassified
	action_class_loot = 1,
	action_class_decor = 2,
	action_class_furniture = 3,
	action_class_doors_and_lamps = 4,
	action_class_levers = 5,
	action_class_signs = 6,
};

// The class by the shape's record, its number and frame (the same in both
// games); containers and shapes marked as never targeted come first.
Action_class action_class(const Game_object* obj);

// The objects a container gump shows, as the player reads them: an actor's
// belongings by their stored places, any other container in rows (a row
// takes what lies at most 8 pixels below the top of its first object),
// each row left to right.
std::vector<Game_object*> gump_items_in_order(const Gump* gump);
// The items of every open container window that is not persistent, the
// newest window first.
std::vector<Game_object*> open_gump_items();
// The item's place in open_gump_items(); 0 as well when no open window
// shows it, so that a moved selection falls back to the first item.
int open_gump_item_index(const Game_object* obj);

#endif
