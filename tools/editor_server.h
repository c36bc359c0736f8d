#ifndef LNTF_TOOLS_EDITOR_SERVER_H
#define LNTF_TOOLS_EDITOR_SERVER_H

// The map-editor link: closes its listener and its client.
void editor_server_close();

#endif
