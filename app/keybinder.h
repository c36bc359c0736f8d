#ifndef LNTF_APP_KEYBINDER_H
#define LNTF_APP_KEYBINDER_H

// Maps keys with their modifiers to the key actions; rebuilt at each game
// set-up.
class Keybinder {
public:
	virtual ~Keybinder() = default;
};

// Null while no game has set its bindings up.
extern Keybinder* keybinder;

#endif
