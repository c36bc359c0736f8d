#ifndef LNTF_INPUT_ACTION_CHOICES_H
#define LNTF_INPUT_ACTION_CHOICES_H

#include <functional>
#include <string>
#include <vector>

class Actor;
class Game_object;

// One action offered for an object: its label and what choosing it does.
// The action holds the object (and any owner or held objects it names) by
// shared reference, so what a list offers stays alive while the list does.
// Building a list runs nothing and shows nothing.
struct Friend_menu_choice {
	std::string label;
	std::function<void()> run;
};

// The actions for an item that the acting actor carries, or, when it was
// picked in a container window, another party member: the use, read, tool
// or ready choices first, then the keyring, place, part, give and the
// with-contents choices. Empty for a guest asking about another actor's
// item and for an item no permitted owner holds.
std::vector<Friend_menu_choice> Friend_inventory_actions(Actor* actor, Game_object* obj);
// The keyring's own choices: the party's keys onto it, and (not on a guest)
// every key off it to the owner.
std::vector<Friend_menu_choice> Friend_keyring_actions(Game_object* keyring, Actor* owner);
// The general list: the carried choices when there are any, else the
// Space-key actions with the take, part, give and place choices. No two
// choices share a label.
std::vector<Friend_menu_choice> Friend_item_menu_choices(Actor* actor, Game_object* obj);
// The labels of the general list for the thing target and the controlled
// actor, in order; empty without either.
std::vector<std::string> target_choice_labels();

#endif
