#ifndef LNTF_APP_CHAT_LINES_H
#define LNTF_APP_CHAT_LINES_H

#include "friend/coop_interface.h"

#include <deque>

struct Line_layer;

// Empties the notices and the hint line, and asks the next unpaused frame
// to put the target line back.
void clear_notices_and_hints();

// The line painter of the notices and of the chat log: the lines in the
// menu font, one under the other, in the layer of the record (made again
// when the lines changed or their size did), placed at the screen point of
// the game point (x, y): centred on x with its top at y, or with its left
// at x and its bottom at y. Not visible, or with no lines, hides it.
void paint_chat_lines(Line_layer& layer, const std::deque<Notice_entry>& lines, bool& dirty, bool visible, int x,
                      int y, bool centred);

#endif
