/*
 * Answers what the input side asks of the co-op layer and notes many of the requests by name in
 * player_order_calls(). Some calls go no further than the note or a fixed answer; others pass to
 * the combat orders, the relay state, the session or the configuration. The roster questions are
 * answered from friend_player_records().
 */
#include "friend/player_orders.h"

#include "app/friend_relays.h"
#include "app/pointer_cursor.h"
#include "app/program_init.h"
#include "app/targeting_settings.h"
#include "conf/config_store.h"
#include "friend/combat_orders.h"
#include "friend/coop_interface.h"
#include "friend/party_hold.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/gamewin.h"

#include <iostream>

namespace {
void note(const char* name) {
	player_order_calls().emplace_back(name);
}
} // namespace

std::vector<std::string>& player_order_calls() {
	static std::vector<std::string> calls;
	return calls;
}

// Orders need the option on, a running game in combat and at least one party member; a guest never
// has them.
bool combat_orders_active() {
	const Game_window* gwin = Game_window::get_instance();
	return combat_options().orders && !is_friend_guest() && gwin != nullptr && gwin->in_combat() &&
	       gwin->get_party_roster().get_count() > 0;
}

std::string current_combat_order_name() {
	return combat_order_status_text();
}

void press_combat_order() {
	note("press_combat_order");
	note_combat_order_key();
}

void end_combat_orders() {
	note("end_combat_orders");
}

void toggle_party_hold() {
	note("toggle_party_hold");
}

bool party_hold_active() {
	return party_holds_position();
}

bool guest_hold_active() {
	return false;
}

void attack_target_if_hostile() {
	note("attack_target_if_hostile");
}

bool guest_attack_click(Game_object*) {
	note("guest_attack_click");
	return false;
}

bool companion_usable_shape(int) {
	return false;
}

bool guest_local_conversation(Actor*) {
	note("guest_local_conversation");
	return false;
}

// Asks the host for control of a companion, one request at a time. While usecode or the session
// holds the game, the cursor flashes and nothing is sent.
void send_guest_request_12(int npc_number) {
	note("send_guest_request_12");
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && (gwin->usecode_hold() || gwin->session_hold())) {
		if (Pointer_cursor* cursor = Pointer_cursor::current()) {
			cursor->flash_shape(1);
		}
		return;
	}
	Friend_relay_state& relays = friend_relay_state();
	// A request still pending blocks a new one, and the number asked for first is kept.
	if (relays.companion_request_pending != 0) {
		return;
	}
	// The number stays in the relay state; the blob sent below carries only the byte 1.
	relays.requested_companion = npc_number;
	relays.companion_request_pending = 1;
	// Only the answer to this request counts as the host's offer.
	friend_session().set_companions_offered(false);
	friend_session().send_blob(relay_kind::companion_request, {1});
}

bool give_lead_to_actor(Actor*) {
	note("give_lead_to_actor");
	return false;
}

bool chat_handle_event(const SDL_Event&) {
	return false;
}

int players_overlay_row_at(int, int, std::string& name) {
	// Clears the caller's string, so no earlier name is left beside the -1.
	name.clear();
	return -1;
}

void remove_session_player(int) {
	note("remove_session_player");
}

bool send_answer_at_point(int, int) {
	return false;
}

void toggle_running() {
	note("toggle_running");
	run_pace_flag = !run_pace_flag;
	// Without a configuration the pace still changes, but is not saved.
	if (config != nullptr) {
		config->set_string("config/gameplay/running", run_pace_flag ? "yes" : "no", true);
	}
}

void take_ctrl_space(bool taken) {
	note(taken ? "take_ctrl_space 1" : "take_ctrl_space 0");
	set_ctrl_space_taken(taken);
}

std::string player_name_of_companion(int npc_number) {
	// Turned away early, so a negative number cannot match a record that holds one.
	if (npc_number < 0) {
		return {};
	}
	for (const auto& [number, record] : friend_player_records()) {
		if (record.companion_npc == npc_number) {
			return record.name;
		}
	}
	return {};
}

bool host_busy() {
	const auto& records = friend_player_records();
	// Player 0 is the host; with no record of it the host counts as not busy.
	const auto host = records.find(0);
	return host != records.end() && host->second.busy != 0;
}

Guest_follow_state& guest_follow_state() {
	static Guest_follow_state state;
	return state;
}

void ask_host_to_use_key(Game_object*, Game_object*) {
	note("ask_host_to_use_key");
}
