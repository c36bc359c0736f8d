/*
 * Steps buttons through a ring of choices and hands each new index to on_toggle. The position is
 * kept nowhere but in the frame number: the shape button stores twice its state there, the text
 * button the index itself. push and unpush change just the pressed look, while activate takes the
 * step and marks the button for repainting.
 */
#include "gumps/gump_toggle_button.h"

#include <iostream>
#include <utility>

Gump_ToggleButton::Gump_ToggleButton(Gump_Base* parent, int shape, int px, int py, int states, int state, int file)
    : Gump_button(parent, shape, px, py, file), selection_count(states) {
	set_frame(2 * state);
}

bool Gump_ToggleButton::activate(int button) {
	const int n = selection_count;
	// Without states the modulo below would divide by zero.
	if (n < 1) {
		return false;
	}
	int step = 0;
	if (button == 1) {
		step = 2;
	} else if (button == 3) {
		// One state back is n - 1 states forward, which keeps the sum from going negative: with 3
		// states, frame 0 + 4 gives frame 4, state 2.
		step = 2 * n - 2;
	} else {
		return false;
	}
	set_frame((get_framenum() + step) % (2 * n));
	on_toggle(get_framenum() / 2);
	add_rect_dirty();
	return true;
}

bool Gump_ToggleButton::push(int button) {
	if (button != 1 && button != 3) {
		return false;
	}
	set_pushed_button(button);
	add_rect_dirty();
	return true;
}

void Gump_ToggleButton::unpush(int button) {
	if (button != 1 && button != 3) {
		return;
	}
	set_pushed(false);
	add_rect_dirty();
}

Gump_ToggleTextButton::Gump_ToggleTextButton(Gump_Base* parent, const std::vector<std::string>& choices, int index,
                                             int px, int py, int w, int h)
    : Text_button(parent, "", px, py, w, h), choices(choices) {
	build(index);
}

Gump_ToggleTextButton::Gump_ToggleTextButton(Gump_Base* parent, std::vector<std::string>&& choices, int index, int px,
                                             int py, int w, int h)
    : Text_button(parent, "", px, py, w, h), choices(std::move(choices)) {
	build(index);
}

void Gump_ToggleTextButton::build(int index) {
	if (choices.size() > max_choices) {
		// The index lives in a signed byte: a choice past 127 would show
		// while the value read -1.
		std::cerr << "A list of " << choices.size() << " choices offers its first " << max_choices << "."
		          << std::endl;
		// The cut comes before the measuring below, so dropped choices do not widen the box.
		choices.resize(max_choices);
	}
	set_frame(index);
	// Fitting only ever grows the box, so it ends up fitting every choice.
	for (const std::string& choice : choices) {
		set_text(choice);
		fit_to_text();
	}
	// The loop leaves the last choice as the text, so the chosen one is put back here.
	show_index(get_value());
}

void Gump_ToggleTextButton::show_index(int index) {
	// The sign is tested first, as -1 cast to size_t would be a huge index.
	const bool valid = index >= 0 && static_cast<size_t>(index) < choices.size();
	set_text(valid ? choices[static_cast<size_t>(index)] : std::string());
	fit_to_text();
}

int Gump_ToggleTextButton::get_value() const {
	const int index = get_framenum();
	return index < -1 ? -1 : index;
}

void Gump_ToggleTextButton::set_value(int index) {
	set_frame(index);
	show_index(get_value());
	add_rect_dirty();
}

bool Gump_ToggleTextButton::activate(int button) {
	const int n = static_cast<int>(choices.size());
	if (n < 1) {
		return false;
	}
	int step = 0;
	if (button == 1) {
		step = 1;
	} else if (button == 3) {
		// Backwards by going forwards: with 4 choices, index 0 + 3 gives 3 and index 2 + 3 gives
		// 1.
		step = n - 1;
	} else {
		return false;
	}
	const int index = (get_value() + step) % n;
	set_frame(index);
	show_index(index);
	// Called once the frame and text are set, so a handler that asks get_value sees the new index.
	on_toggle(index);
	add_rect_dirty();
	return true;
}

bool Gump_ToggleTextButton::push(int button) {
	if (button != 1 && button != 3) {
		return false;
	}
	set_pushed_button(button);
	add_rect_dirty();
	return true;
}

void Gump_ToggleTextButton::unpush(int button) {
	if (button != 1 && button != 3) {
		return;
	}
	set_pushed(false);
	add_rect_dirty();
}
