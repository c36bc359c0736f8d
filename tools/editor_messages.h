#ifndef LNTF_TOOLS_EDITOR_MESSAGES_H
#define LNTF_TOOLS_EDITOR_MESSAGES_H

// The handler of the map editor's frames: reads one frame and acts on it.
// The status request is answered and map-edit mode switched as asked;
// every other message is reported as unhandled.
void editor_dispatch_message(int* connection);

#endif
