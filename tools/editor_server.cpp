#include "tools/editor_server.h"

int editor_client_state = -1;

// The link is not opened yet, so there is nothing to close.
void editor_server_close() {}

// No socket is open yet: no frame can go out.
int editor_send_message(int, int, const unsigned char*, int) {
	return -1;
}
