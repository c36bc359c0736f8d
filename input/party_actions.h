#ifndef LNTF_INPUT_PARTY_ACTIONS_H
#define LNTF_INPUT_PARTY_ACTIONS_H

// The party's action-menu commands that keys also reach. Their menus come
// with the action layer: until then each only counts that it was asked.
// Changes the order of the party (a guest is refused).
void party_order_action();
int party_order_action_count();

// The party order mode (keys move party members in the order); it is not
// entered yet, so it is never on, and its hint is the order text alone.
bool party_order_mode_on();
void show_party_order_hint();

#endif
