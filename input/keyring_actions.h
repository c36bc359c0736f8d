#ifndef LNTF_INPUT_KEYRING_ACTIONS_H
#define LNTF_INPUT_KEYRING_ACTIONS_H

class Actor;
class Game_object;

// Keys are objects of shape 641 whose quality names their lock; the keyring
// holds key numbers instead of key objects, and the keyring objects the
// party carries show how many through their frame.
constexpr int key_shape = 641;
constexpr int bg_keyring_shape = 1100;

// One key onto the ring; its object leaves the world. Keys of quality 254
// and 255 never go onto it (announce tells why on the hint line).
bool add_key_to_keyring(Game_object* key, bool announce);
// Every loose key of the actor, or of the whole party when none is given,
// onto the ring (keys locked away in a box stay); how many went.
int collect_keys_to_keyring(Actor* actor);
// The menu choices: the party's keys onto the keyring, one key onto it, and
// every key off it into the receiver's backpack (the receiver itself
// without one) until one does not fit. A guest asks the host.
void keyring_action(Game_object* keyring);
void key_to_keyring_choice(Game_object* key, Game_object* keyring);
void take_keys_from_keyring(Game_object* receiver);
// In Black Gate, a key dropped onto the keyring object goes onto the ring:
// true when it was taken. Any other drop is false.
bool keyring_accepts_key(Game_object* keyring, Game_object* key);
// The controller's entry for trying the party's keys on the thing target.
void try_keys_utility();

#endif
