#ifndef LNTF_ACTORS_PARTY_FOLLOWING_H
#define LNTF_ACTORS_PARTY_FOLLOWING_H

class Actor;
struct Tile_pos;

// Every awake, living party member that no other player steers and that is
// not fighting, loitering or waiting follows the leader: one that already
// follows (schedule 31) decides its next walk at once, any other takes up
// following.
void set_party_following(Actor* leader);

// A door (shut or open) on the tile or on one beside it: whoever stands
// there stands in the doorway, in the way of those passing and of a click
// on the door.
bool stands_in_doorway(const Tile_pos& tile);

#endif
