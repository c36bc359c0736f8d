#ifndef LNTF_INPUT_HINT_LINE_H
#define LNTF_INPUT_HINT_LINE_H

#include <deque>
#include <string>
#include <utility>

// The transient hint line of the action layer: hints waiting their turn
// (each a text and its key text), the hint shown now and the copy last
// painted, and whether the line changed and must be painted again.
struct Hint_line {
	std::deque<std::pair<std::string, std::string>> pending;
	std::string text;
	std::string shown;
	bool changed = false;
	bool redraw = false;
};

Hint_line& hint_line();

// The per-pass hints of the hint line: closing a gump, and what lies under
// the pointer. No hint is written by them yet.
void update_gump_close_hint();
void update_pointer_hint();

#endif
