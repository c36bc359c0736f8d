#ifndef LNTF_GUMPS_CHECKMARK_BUTTON_H
#define LNTF_GUMPS_CHECKMARK_BUTTON_H

#include "gumps/gump_button.h"

class Gump;

// The check mark that closes the gump it sits on.
class Checkmark_button : public Gump_button {
public:
	Checkmark_button(Gump* parent, int px, int py);

	Gump_widget* clone(Gump_Base* new_parent) override;
	// The left button plays the closing sound and closes the gump.
	bool activate(int button) override;
	bool is_checkmark() const override { return true; }

	// The gump-closing sound.
	static constexpr int close_sound = 74;
};

#endif
