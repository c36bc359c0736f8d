#ifndef LNTF_GUMPS_ENABLED_BUTTON_H
#define LNTF_GUMPS_ENABLED_BUTTON_H

#include "gumps/text_button.h"

// A text button that shows the off (state 0) or the on (state 1) wording of
// a setting, messages 410 and 411, and flips between them when clicked; the
// new state goes to on_toggle. The state lives in the frame byte that a
// text button does not use.
class Enabled_button : public Text_button {
public:
	static constexpr int off_message = 410;
	static constexpr int on_message = 411;

	Enabled_button(Gump_Base* parent, int state, int px, int py, int w, int h);

	int get_value() const override { return get_framenum(); }
	// The left and the right button flip the state.
	bool activate(int button) override;
	bool push(int button) override;
	void unpush(int button) override;
	virtual void on_toggle(int state) = 0;

	// The wording of a state: its message, else the built-in one.
	static const char* state_text(int state);

private:
	void paint_now();
};

#endif
