#ifndef LNTF_OBJS_PARTY_KEYS_H
#define LNTF_OBJS_PARTY_KEYS_H

class Game_object;

// The locked object opened with a key of its quality carried by the party
// (on a guest, the host asked to use the companion's); true when a key was
// used or asked for. Kept out of the object's own widely read header.
bool try_party_keys(Game_object* lock);

#endif
