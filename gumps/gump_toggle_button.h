#ifndef LNTF_GUMPS_GUMP_TOGGLE_BUTTON_H
#define LNTF_GUMPS_GUMP_TOGGLE_BUTTON_H

#include "gumps/gump_button.h"
#include "gumps/text_button.h"

#include <cstddef>
#include <string>
#include <vector>

// A shape button that steps through its states, forwards with the left
// button and backwards with the right one: state s shows frame 2s, and 2s + 1
// while pressed. Each step is reported to on_toggle.
class Gump_ToggleButton : public Gump_button {
public:
	Gump_ToggleButton(Gump_Base* parent, int shape, int px, int py, int states, int state = 0,
	                  int file = shape_file_gumps);

	int get_value() const override { return get_framenum() / 2; }
	// Nothing for a button without states.
	bool activate(int button) override;
	// The left and the right button press.
	bool push(int button) override;
	void unpush(int button) override;
	virtual void on_toggle(int state) = 0;

	int get_selection_count() const { return selection_count; }

private:
	int32_t selection_count;
};

// A text button that shows one of its choices and steps through them like
// a toggle; sized for the widest and tallest choice. The index lives in the
// frame byte that a text button does not use, so 0 .. 127 can be chosen; -1
// shows nothing. A longer list keeps its first 128 choices.
class Gump_ToggleTextButton : public Text_button {
public:
	static constexpr size_t max_choices = 128;

	Gump_ToggleTextButton(Gump_Base* parent, const std::vector<std::string>& choices, int index, int px, int py,
	                      int w, int h);
	Gump_ToggleTextButton(Gump_Base* parent, std::vector<std::string>&& choices, int index, int px, int py, int w,
	                      int h);

	// An index stored below -1 reads as -1.
	int get_value() const override;
	// Shows that choice (nothing outside them) without reporting it.
	void set_value(int index) override;
	// Nothing without choices.
	bool activate(int button) override;
	bool push(int button) override;
	void unpush(int button) override;
	virtual void on_toggle(int index) = 0;

	const std::vector<std::string>& get_choices() const { return choices; }

private:
	void build(int index);
	void show_index(int index);

	std::vector<std::string> choices;
};

#endif
