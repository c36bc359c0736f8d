#ifndef LNTF_FRIEND_BLOB_KINDS_H
#define LNTF_FRIEND_BLOB_KINDS_H

#include <cstddef>
#include <cstdint>

// The kinds of the Friend Mode blobs, which way each travels and which side
// takes it in. A side drops a kind it does not take.
namespace blob_kind {
constexpr int world = 1;
constexpr int chunk = 2;
constexpr int inventory = 3;
constexpr int move_item = 4;
constexpr int pick_up = 5;
constexpr int cancel_pick_up = 6;
constexpr int use_item = 7;
constexpr int bark = 8;
constexpr int party_states = 9;
constexpr int weather = 10;
constexpr int creatures = 11;
constexpr int companion_request = 12;
constexpr int attack = 13;
constexpr int journal = 14;
constexpr int journal_change = 15;
constexpr int note_mark = 16;
constexpr int note_list = 17;
constexpr int player_states = 18;
constexpr int music = 19;
constexpr int projectile = 20;
constexpr int sprite_effect = 21;
constexpr int vitals = 22;
constexpr int hit_text = 23;
constexpr int sound_effect = 24;
constexpr int purchase = 25;
constexpr int global_flags = 26;
constexpr int shop_ended = 27;
constexpr int players_roster = 28;
constexpr int notice = 29;
constexpr int hold = 30;
constexpr int skill_click = 31;
constexpr int class_settings = 32;
constexpr int skill_use = 33;
constexpr int skill_refused = 34;
constexpr int actor_marks = 35;
constexpr int host_ready = 36;
constexpr int barge = 37;
constexpr int npc_table = 38;
constexpr int speech = 39;
constexpr int keyring = 40;
constexpr int container_layout = 41;
constexpr int last = container_layout;
} // namespace blob_kind

// Who sends a kind: the host to its guests, a guest to its host, or both.
enum class Blob_way : uint8_t { host_to_guest, guest_to_host, both };

struct Blob_kind_row {
	int kind;
	Blob_way way;
	// The kind goes to the companion classes before the general dispatch.
	bool class_kind;
};

// The rows of kinds 1 to blob_kind::last, in order.
extern const Blob_kind_row blob_kind_table[blob_kind::last];

// The side (host true, guest false) takes the kind in: from the table,
// without the kinds the other side only receives.
bool blob_taken_by(int kind, bool host);

#endif
