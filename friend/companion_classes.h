#ifndef LNTF_FRIEND_COMPANION_CLASSES_H
#define LNTF_FRIEND_COMPANION_CLASSES_H

class Actor;

// What the actor's companion class adds to property 0, 1 or 4. No companion
// classes are defined yet, so nothing.
int companion_class_bonus(const Actor* actor, int property);
// Whether the actor is listed as a companion, counting as a party member for
// friendly fire. None is without companion classes.
bool is_listed_companion(const Actor* actor);

#endif
