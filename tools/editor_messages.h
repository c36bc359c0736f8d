#ifndef LNTF_TOOLS_EDITOR_MESSAGES_H
#define LNTF_TOOLS_EDITOR_MESSAGES_H

// The handler of the map editor's frames: reads one frame into a buffer of
// its own and acts on its message. Every field is checked before it steers
// the world; a message the engine does not handle is reported on standard
// output and changes nothing.
void editor_dispatch_message(int* connection);

// The click that places what the map editor sent (pointer shape 2): false
// when it was cancelled, and when the world was reloaded or restored while
// it was awaited, so that nothing lands in a world that has gone.
bool editor_wait_for_placing_click(int& x, int& y);

#endif
