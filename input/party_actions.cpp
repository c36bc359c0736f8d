/*
 * Counts requests to change the party order and reports the mode as off; only the order hint
 * reaches the player.
 */
#include "input/party_actions.h"

#include "input/hint_line.h"
#include "shapes/message_table.h"

namespace {
int order_calls = 0;
} // namespace

void party_order_action() {
	++order_calls;
}

int party_order_action_count() {
	return order_calls;
}

bool party_order_mode_on() {
	return false;
}

void show_party_order_hint() {
	constexpr int party_order_text = 6192;
	show_hint(Message_table::message_text(party_order_text), true);
}
