#ifndef LNTF_USECODE_BARGE_UNDER_H
#define LNTF_USECODE_BARGE_UNDER_H

class Barge_object;
class Game_object;

// The barge an object belongs to: the object itself when it is a barge,
// else the barge on the map whose footprint holds the tile of the object
// (of its outermost owner, for an object carried or in a container); none
// when there is no such barge.
Barge_object* find_barge_under(Game_object* obj);

#endif
