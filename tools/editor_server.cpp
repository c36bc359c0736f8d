#include "tools/editor_server.h"

// The link is not opened yet, so there is nothing to close.
void editor_server_close() {}
