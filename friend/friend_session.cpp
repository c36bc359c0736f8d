#include "friend/friend_session.h"

// Without a network transport no peer is ever connected: nothing to close.
void Friend_session::reset() {}

Friend_session& friend_session() {
	static Friend_session session;
	return session;
}

bool is_friend_guest() {
	return friend_session().get_role() == 2;
}
