#ifndef LNTF_FRIEND_TARGET_QUERIES_H
#define LNTF_FRIEND_TARGET_QUERIES_H

class Game_object;

// Answering the place prompt with Space: true with the current target in
// on_target when the pointer rests on it (within 6 pixels of its shape's
// centre both ways; never the item being placed). Otherwise on_target is
// none and the answer is whether the pointer has left the place where the
// prompt began by more than 6 pixels.
bool pointer_on_current_target(Game_object*& on_target);

#endif
