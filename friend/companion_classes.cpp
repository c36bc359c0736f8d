#include "friend/companion_classes.h"

#include "actors/actor.h"

int companion_class_bonus(const Actor*, int) {
	return 0;
}

bool is_listed_companion(const Actor*) {
	return false;
}

Actor* find_guarding_companion(Actor*, Game_object*) {
	return nullptr;
}

void apply_class_combat_modifiers(Game_object*, Actor*, int&, int&) {}

void award_combat_experience(Actor* attacker, int experience) {
	if (attacker != nullptr && experience > 0) {
		attacker->set_property_value(Actor::exp, attacker->property_value(Actor::exp) + experience);
	}
}

void update_skill_bar() {}
