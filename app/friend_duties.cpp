#include "app/friend_duties.h"

// No transport connects a peer yet, so there is neither a guest to serve
// nor a host to hear from.
void run_host_duties(bool) {}
void run_guest_duties(bool) {}
