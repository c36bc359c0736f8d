#ifndef LNTF_INPUT_CONTROLLER_DISPATCH_H
#define LNTF_INPUT_CONTROLLER_DISPATCH_H

#include <cstdint>

struct Controller_binding;

// Turns a bound gamepad button into game behaviour: targeting, acting, the
// rings, window management, party commands and key actions by name; a Friend
// Mode guest in the host's conversation picks answers with some buttons.
// Installed at start-up as the controller layer's dispatcher.
void dispatch_controller_action(const Controller_binding& binding, bool pressed);

// The skills ring over an open spellbook: the rows that put the spell on
// one of the Avatar's three bar slots.
void Controller_open_slot_picker(int spell);

// The tick of the last "keyboard targeting is off" notice; 0 for none.
uint32_t& last_targeting_off_notice();

// The two window commands: the bottom-most window comes to the top, and
// the windows are tiled in rows (actor windows first).
void next_window();
void arrange_windows();

#endif
