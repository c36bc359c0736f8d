#ifndef LNTF_INPUT_ACTION_CHOICES_H
#define LNTF_INPUT_ACTION_CHOICES_H

#include <functional>
#include <string>
#include <vector>

class Actor;
class Game_object;

// One action offered for an object: its label and what choosing it does.
struct Friend_menu_choice {
	std::string label;
	std::function<void()> run;
};

// The actions the actor is offered for the object, in their order. The
// offered actions come with the context menus; until then there are none.
std::vector<Friend_menu_choice> Friend_item_menu_choices(Game_object* obj, Actor* actor);

#endif
