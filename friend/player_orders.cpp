#include "friend/player_orders.h"

namespace {
void note(const char* name) {
	player_order_calls().emplace_back(name);
}
} // namespace

std::vector<std::string>& player_order_calls() {
	static std::vector<std::string> calls;
	return calls;
}

bool minimap_hit(int, int) {
	return false;
}

bool combat_orders_active() {
	return false;
}

std::string current_combat_order_name() {
	return {};
}

void press_combat_order() {
	note("press_combat_order");
}

void end_combat_orders() {
	note("end_combat_orders");
}

void toggle_party_hold() {
	note("toggle_party_hold");
}

bool party_hold_active() {
	return false;
}

bool guest_hold_active() {
	return false;
}

void notice_combat_mode(bool on) {
	note(on ? "notice_combat_mode on" : "notice_combat_mode off");
}

void attack_target_if_hostile() {
	note("attack_target_if_hostile");
}

bool guest_attack_click(Game_object*) {
	note("guest_attack_click");
	return false;
}

void player_attack_object(Actor*, int) {
	note("player_attack_object");
}

int companion_use_kind(int, int) {
	return 0;
}

bool companion_usable_shape(int) {
	return false;
}

void activate_for_actor(Game_object*, Actor*) {
	note("activate_for_actor");
}

bool guest_local_conversation(Actor*) {
	note("guest_local_conversation");
	return false;
}

void send_guest_request_12(int) {
	note("send_guest_request_12");
}

bool give_lead_to_actor(Actor*) {
	note("give_lead_to_actor");
	return false;
}

bool chat_handle_event(const SDL_Event&) {
	return false;
}

int players_overlay_row_at(int, int, std::string& name) {
	name.clear();
	return -1;
}

void remove_session_player(int) {
	note("remove_session_player");
}

bool send_answer_at_point(int, int) {
	return false;
}
