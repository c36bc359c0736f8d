#ifndef LNTF_GUMPS_YESNO_GUMP_H
#define LNTF_GUMPS_YESNO_GUMP_H

#include "gumps/gump_button.h"
#include "gumps/modal_gump.h"

#include <string>

class Paintable;

// The modal box that puts a yes/no question to the player: the text word-
// wrapped into the box's text area, a yes and a no button. The keyboard
// answers too: y or Return yes, n or Escape no; Left and Right move the
// focus between the two buttons.
class Yesno_gump : public Modal_gump {
public:
	Yesno_gump(const std::string& text, const char* font_name = "SMALL_BLACK_FONT");

	// Shows the text over the background (or the game) in the named font and
	// waits for the answer; false also when the box is closed otherwise, or
	// when there is no window to show it in. A null text asks with the empty
	// text.
	static bool ask(const char* text, Paintable* background = nullptr, const char* font = "SMALL_BLACK_FONT");

	void paint() override;
	bool key_down(int key, int chr) override;
	void list_focus_widgets(std::vector<Gump_widget*>& out) override;

	bool get_answer() const { return answer; }
	void set_answer(bool yes) { answer = yes; }
	const std::string& get_text() const { return text; }

protected:
	// Runs the box modally; false when the run was cancelled.
	static bool run_modally(Yesno_gump& gump, Paintable* background);

	std::string text;
	std::string font_name;
	bool answer = true;
};

// The yes or the no button of a Yesno_gump.
class Yesno_button : public Gump_button {
public:
	Yesno_button(Yesno_gump* parent, int px, int py, bool yes);

	// The left button answers and ends the question.
	bool activate(int button) override;
	bool is_yes() const { return yes; }

private:
	bool yes;
};

#endif
