#ifndef LNTF_USECODE_CLICK_OBJECT_H
#define LNTF_USECODE_CLICK_OBJECT_H

#include "usecode/ucmachine.h"

// Runs use with clicked as the object that answers the usecode's next
// click (a key used on its lock, a bandage on the wounded); whatever was
// waiting to answer before is put back afterwards. Without a machine, use
// runs alone.
template <typename Use>
void use_with_click_object(Usecode_machine* usecode, Game_object* clicked, Use&& use) {
	if (usecode == nullptr) {
		use();
		return;
	}
	const Click_overrides saved = usecode->take_click_overrides();
	usecode->set_click_object_override(clicked);
	use();
	usecode->restore_click_overrides(saved);
}

#endif
