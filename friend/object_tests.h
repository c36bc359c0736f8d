#ifndef LNTF_FRIEND_OBJECT_TESTS_H
#define LNTF_FRIEND_OBJECT_TESTS_H

// Black Gate's shapes that are read rather than used (scrolls, books,
// signs, the map frame of shape 675); false in the other games.
bool readable_shape(int shape, int frame);

#endif
