#ifndef LNTF_INPUT_COOP_PANEL_H
#define LNTF_INPUT_COOP_PANEL_H

#include <string>

// The Friend Mode status box and the chat input line, both in the menu
// font inside a framed box.

// The top of the status panel drawn this pass, -1 when none; the hint
// line keeps its chat log above it.
extern int status_panel_top;

// Every pass outside a modal loop's nested pass: a box of one or two lines
// while an input hold or a waiting state of the session is in force, drawn
// into the frame.
void paint_coop_status_panel();

// Every pass: the "Chat line" layer at the bottom while chat input is open,
// its pixels redrawn only when the text or the width changed.
void update_chat_line();

// What the chat layer holds now: its id (-1 none), the text and width last
// drawn into it, and how many times it was drawn.
struct Chat_line_state {
	int layer = -1;
	std::string text;
	int width = 0;
	int redraws = 0;
};
const Chat_line_state& chat_line_state();

#endif
