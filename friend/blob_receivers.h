#ifndef LNTF_FRIEND_BLOB_RECEIVERS_H
#define LNTF_FRIEND_BLOB_RECEIVERS_H

#include <cstdint>
#include <string>
#include <vector>

// The receivers of the blob kinds whose play code is still to come: each
// takes its payload and changes nothing yet, noting its name in
// blob_receiver_calls() (oldest first) so that the dispatch can be seen.
// The companion classes' two offer receivers decline every blob for now.
std::vector<std::string>& blob_receiver_calls();

using Blob_bytes = std::vector<uint8_t>;

// Guest receivers of the host's blobs.
void show_host_bark(const Blob_bytes& payload);
void apply_host_weather(const Blob_bytes& payload);
void apply_host_creatures(const Blob_bytes& payload);
void apply_host_journal(const Blob_bytes& payload);
void apply_note_list(const Blob_bytes& payload);
void apply_host_music(const Blob_bytes& payload);
void show_host_projectile(const Blob_bytes& payload);
void show_host_sprite_effect(const Blob_bytes& payload);
void apply_global_flags(const Blob_bytes& payload);
void apply_players_roster(const Blob_bytes& payload);
void apply_host_barge_motion(const Blob_bytes& payload);
void apply_npc_off_map(const Blob_bytes& payload);
// Both sides: a container window's arrangement (the host then passes it on
// to its guests).
void apply_container_layout(const Blob_bytes& payload);
// The class blobs, kinds 32 to 35 (friend/bar_entries.cpp); false for any
// other kind, which goes on to the general dispatch.
bool apply_class_blob(int kind, const Blob_bytes& payload);

// Host receivers of a guest's requests, with the sending player.
void move_item_for_guest(int player, const Blob_bytes& payload);
void pick_up_for_guest(int player, const Blob_bytes& payload);
void return_held_item(int player, const Blob_bytes& payload);
void use_item_for_guest(int player, const Blob_bytes& payload);
void advertise_companions(int player);
void check_guest_attack(int player, const Blob_bytes& payload);
void check_guest_journal_note(int player, const Blob_bytes& payload);
void apply_guest_note_mark(int player, const Blob_bytes& payload);
void purchase_for_guest(int player, const Blob_bytes& payload);
void check_guest_speech(int player, const Blob_bytes& payload);
void check_guest_keyring(int player, const Blob_bytes& payload);
// The player's companion follows the Avatar (following) or its player
// again; stop: a released companion stands still; tell: the guest hears.
void set_companion_following(int player, bool following, bool stop, bool tell);
// The player's companion's inventory goes out afresh.
void force_replication(int player);
// A guest's skill request, kind 31 (friend/bar_entries.cpp); false for any
// other kind, which goes on to the general dispatch.
bool check_guest_skill(int kind, const Blob_bytes& payload, int player);

#endif
