/*
 * Stands in for the blob receivers by writing down each call instead of acting on it. Every
 * receiver passes its own name to note, which appends it to the one list behind
 * blob_receiver_calls, so the list shows which receivers the dispatch reached and in what order.
 * Host receivers add the player's number; the payload is not read.
 */
#include "friend/blob_receivers.h"

#include <string>

namespace {
void note(std::string name) {
	blob_receiver_calls().push_back(std::move(name));
}
} // namespace

std::vector<std::string>& blob_receiver_calls() {
	// Built on the first call and kept for the whole run. The caller gets a reference to the list
	// itself, so it can empty it between checks; nothing here does so, and the list grows with
	// each call.
	static std::vector<std::string> calls;
	return calls;
}

void show_host_bark(const Blob_bytes&) {
	note("show_host_bark");
}

void apply_host_weather(const Blob_bytes&) {
	note("apply_host_weather");
}

void apply_host_creatures(const Blob_bytes&) {
	note("apply_host_creatures");
}

void apply_host_journal(const Blob_bytes&) {
	note("apply_host_journal");
}

void apply_note_list(const Blob_bytes&) {
	note("apply_note_list");
}

void apply_host_music(const Blob_bytes&) {
	note("apply_host_music");
}

void show_host_projectile(const Blob_bytes&) {
	note("show_host_projectile");
}

void show_host_sprite_effect(const Blob_bytes&) {
	note("show_host_sprite_effect");
}

void apply_global_flags(const Blob_bytes&) {
	note("apply_global_flags");
}

void apply_players_roster(const Blob_bytes&) {
	note("apply_players_roster");
}

void apply_host_barge_motion(const Blob_bytes&) {
	note("apply_host_barge_motion");
}

void apply_npc_off_map(const Blob_bytes&) {
	note("apply_npc_off_map");
}

void apply_container_layout(const Blob_bytes&) {
	note("apply_container_layout");
}

void move_item_for_guest(int player, const Blob_bytes&) {
	note("move_item_for_guest " + std::to_string(player));
}

void pick_up_for_guest(int player, const Blob_bytes&) {
	note("pick_up_for_guest " + std::to_string(player));
}

void return_held_item(int player, const Blob_bytes&) {
	note("return_held_item " + std::to_string(player));
}

void use_item_for_guest(int player, const Blob_bytes&) {
	note("use_item_for_guest " + std::to_string(player));
}

void check_guest_attack(int player, const Blob_bytes&) {
	note("check_guest_attack " + std::to_string(player));
}

void check_guest_journal_note(int player, const Blob_bytes&) {
	note("check_guest_journal_note " + std::to_string(player));
}

void apply_guest_note_mark(int player, const Blob_bytes&) {
	note("apply_guest_note_mark " + std::to_string(player));
}

void purchase_for_guest(int player, const Blob_bytes&) {
	note("purchase_for_guest " + std::to_string(player));
}

void check_guest_speech(int player, const Blob_bytes&) {
	note("check_guest_speech " + std::to_string(player));
}

void check_guest_keyring(int player, const Blob_bytes&) {
	note("check_guest_keyring " + std::to_string(player));
}

void advertise_companions(int player) {
	note("advertise_companions " + std::to_string(player));
}

void set_companion_following(int player, bool following, bool stop, bool tell) {
	// Only the options that are set leave a word: player 2 with following and tell gives
	// "set_companion_following 2 on tell".
	note("set_companion_following " + std::to_string(player) + (following ? " on" : " off") +
	     (stop ? " stop" : "") + (tell ? " tell" : ""));
}

void force_replication(int player) {
	note("force_replication " + std::to_string(player));
}

