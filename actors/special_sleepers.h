#ifndef LNTF_ACTORS_SPECIAL_SLEEPERS_H
#define LNTF_ACTORS_SPECIAL_SLEEPERS_H

class Actor;

// A special sleeper in Black Gate only: neither woken by the party coming
// near nor laid down when it falls asleep in its bed. False in every other
// game and for no actor.
bool special_sleeper_in_black_gate(const Actor* actor);

#endif
