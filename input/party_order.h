#ifndef LNTF_INPUT_PARTY_ORDER_H
#define LNTF_INPUT_PARTY_ORDER_H

#include <memory>

class Actor;

// Party order mode: the party is reordered on the portrait bar with the
// arrows, a member picked up with Return or Space and carried to its new
// place; Escape puts it back or leaves the mode. Keys reach it from the
// event handler and, as controller buttons, from the gump key hook.
struct Party_order_state {
	bool active = false;
	// The roster position the picked member came from; -1 for none.
	int picked_index = -1;
	// The member whose portrait hint shows.
	std::weak_ptr<Actor> hovered_actor;
	// Compared by address; a shared actor also through the reference.
	const Actor* hovered_plain = nullptr;
	bool hovered_shared = false;
};
Party_order_state& party_order_state();

// The PARTY_ORDER key action and the controller's utility entry.
void party_order_action();
bool party_order_mode_on();
// True when the mode used the key.
bool party_order_key(int key, bool pressed);
void leave_party_order_mode();
// The mode's hint line and its second line.
void show_party_order_hint();

// The controller layer's key hook for the open windows: the party order
// mode first, then a focused spellbook or notebook. True when consumed.
bool gump_key_hook(int key, bool pressed);

// Once a main-loop pass: the hint of the party portrait under the pointer.
void update_portrait_hint();

#endif
