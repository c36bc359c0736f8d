#ifndef LNTF_INPUT_PROMPTED_COMMANDS_H
#define LNTF_INPUT_PROMPTED_COMMANDS_H

#include <memory>
#include <string>
#include <vector>

class Actor;
class Game_object;

// The commands that ask the player to point at something first, with the
// target pointer: picking an object, placing an item, eating, and the uses
// a Friend Mode guest asks its host for.

// The place prompt's state, set only while its wait runs (placing_item until
// the receiver is known): the drop-target rules of the hints read it.
struct Placement_point {
	int x = 0;
	int y = 0;
};
extern bool placing_object;
extern bool pointer_hidden_until_moved;
extern Placement_point placement_start;
extern std::weak_ptr<Game_object> placing_item;
// Set while a pick with a hint waits, which keeps the hint shown.
extern bool picking_with_hint;

// The object clicked in the world or in an open window; none when the
// prompt is cancelled or nothing lies there.
Game_object* pick_object_by_click();
// The same after the hint is shown, in the world only.
Game_object* pick_object_with_hint(const std::string& hint);
// The object a click at the game point picks: one in the window there, else
// the world's.
Game_object* object_at_click(int x, int y);

// Places n of the item (and the extra objects, whole) where the player
// points, on the object there (a container or a party member) or onto the
// world; Space answers with the target under the pointer, or with the
// pointer's place once it moved. True when the item moved.
bool place_item(Game_object* item, int n, const std::vector<Game_object*>& extras);
// What follows the prompt's answer: (x, y) the clicked game point, x below
// 0 for Space.
bool place_item_at(Game_object* item, int n, const std::vector<Game_object*>& extras, int x, int y);

// The USEFOOD action: in Black Gate the food and then the eater are chosen
// (a single kind of food needs no choosing); elsewhere the first party food
// is used. False when there is nothing to eat.
bool use_food_action();
// One kind of food the party carries: the first object of that shape and
// frame in one actor's belongings, and how many that actor holds.
struct Food_record {
	int shape;
	int frame;
	Game_object* object;
	int count;
};
// The commanding actor's food first, then every other member's in roster
// order (the dead have none).
std::vector<Food_record> party_food_records();
// Who may eat: the Avatar and the members in roster order, alive; and the
// one of them with the lowest food level (the first among equals), -1 when
// there is none.
std::vector<Actor*> eater_candidates();
int hungriest_eater(const std::vector<Actor*>& candidates);
// The eater eats the food (its use with the eater as the clicked object).
void feed_actor(Actor* eater, Game_object* food);

// A utility entry: the party's first item of the shape and frame used (on a
// guest, asked of the host).
void use_party_item(int shape, int frame);
// A Friend Mode guest's use of an item: targets are picked here and the host
// asked; true when it was taken care of.
bool guest_use_with_target(Game_object* item);
bool guest_use_item(Game_object* item);

#endif
