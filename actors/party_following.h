#ifndef LNTF_ACTORS_PARTY_FOLLOWING_H
#define LNTF_ACTORS_PARTY_FOLLOWING_H

class Actor;

// Every awake, living party member that is not fighting, loitering or
// waiting goes back to following (schedule 31) behind the leader.
void set_party_following(Actor* leader);

#endif
