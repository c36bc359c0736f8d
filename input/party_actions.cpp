#include "input/party_actions.h"

namespace {
int food_calls = 0;
int order_calls = 0;
} // namespace

bool use_food_action() {
	++food_calls;
	return false;
}

int use_food_action_count() {
	return food_calls;
}

void party_order_action() {
	++order_calls;
}

int party_order_action_count() {
	return order_calls;
}
