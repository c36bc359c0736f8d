#ifndef LNTF_INPUT_KEYRING_ACTIONS_H
#define LNTF_INPUT_KEYRING_ACTIONS_H

class Game_object;

// Keys are objects of shape 641 whose quality names their lock; the keyring
// holds key numbers instead of key objects.
constexpr int key_shape = 641;
constexpr int bg_keyring_shape = 1100;

// In Black Gate, a key dropped onto the keyring object goes onto the
// keyring and its object leaves the world: true when it was taken. Keys of
// quality 254 and 255 never go onto the ring. Any other drop is false.
bool bg_keyring_drop(Game_object* target, Game_object* dropped);

#endif
