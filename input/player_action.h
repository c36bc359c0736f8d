#ifndef LNTF_INPUT_PLAYER_ACTION_H
#define LNTF_INPUT_PLAYER_ACTION_H

// What Space does: the current target (the thing target, else the person
// target) is acted on as its hint announces. Shift+Space is the second
// action, Alt+Space the third. True when the command was taken (something
// ran, a message was shown, or the player's actor could not act); false
// when there was nothing to act on, so that the key may serve otherwise.
bool player_action_menu(bool shift, bool alt);

// The menu key (Ctrl+Space, or U): the third action when that is plainly
// what the menu would offer, else the target's action menu.
void menu_key_action();

// The choices of the action menus that stand for a key: Space; Shift+Space
// when the flag is set, else Alt+Space; and Alt+Space.
struct Space_choice {
	void operator()() const;
};
struct Modifier_choice {
	bool shift;
	void operator()() const;
};
struct Alt_choice {
	void operator()() const;
};

#endif
