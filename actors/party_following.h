#ifndef LNTF_ACTORS_PARTY_FOLLOWING_H
#define LNTF_ACTORS_PARTY_FOLLOWING_H

class Actor;

// Every awake, living party member that no other player steers and that is
// not fighting, loitering or waiting follows the leader: one that already
// follows (schedule 31) decides its next walk at once, any other takes up
// following.
void set_party_following(Actor* leader);

#endif
