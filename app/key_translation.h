#ifndef LNTF_APP_KEY_TRANSLATION_H
#define LNTF_APP_KEY_TRANSLATION_H

union SDL_Event;

// The key code (SDL's) and the Unicode character of a key press, key
// release or text input, as the gumps and text fields take them: text input
// gives key 0 and its first character; a key gives its character with Shift
// and Caps Lock applied (0 for a key without one). With keypad, the keypad
// keys give their characters, or the navigation keys while Num Lock is off.
// False for the modifier keys, Caps Lock, Num Lock and Mode, and for any
// other kind of event (which leaves key as it was and chr 0).
bool translate_key_event(const SDL_Event& event, int& key, int& chr, bool keypad);

#endif
