#ifndef LNTF_APP_FRIEND_RELAYS_H
#define LNTF_APP_FRIEND_RELAYS_H

// The small pieces of Friend Mode state that travel outside the world
// snapshots: the host's ready state, the NPC table, the music, the tracked
// creatures' places, the party's vital values and one-byte flags; the
// guest's appliers of them, the move of an actor to a received tile that
// keeps its smooth-walk glide, and the timed frames of chat emotes.

#include "app/byte_records.h"
#include "friend/blob_kinds.h"
#include "objs/tile_pos.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Actor;
class Game_object;
struct Friend_tile_record;

// Blob kinds of these payloads.
namespace relay_kind {
constexpr int party_states = blob_kind::party_states;
constexpr int companion_request = blob_kind::companion_request;
constexpr int player_busy = blob_kind::player_states;
constexpr int music = blob_kind::music;
constexpr int hold_flag = blob_kind::hold;
constexpr int host_ready = blob_kind::host_ready;
constexpr int actor_table = blob_kind::npc_table;
} // namespace relay_kind

struct Music_state {
	uint8_t playing = 0;
	int track = -1;
	uint8_t repeat = 0;
	uint8_t option = 0;
	std::string archive;
};

struct Emote_reset {
	int npc = 0;
	int frame = 0;
	uint32_t due = 0;
};

// A chat emote's frame (low 4 bits count) and how long it shows (0: it stays).
struct Emote {
	int frame = 0;
	uint32_t duration_ms = 0;
};

struct Friend_relay_state {
	// The host counts as busy until it has been seen ready for a second.
	uint8_t sent_host_busy = 1;
	uint8_t sent_avatar_flag16 = 0;
	uint32_t host_ready_since = 0;
	// 6 bytes per NPC number: state, x, y (16 bits each), lift.
	std::vector<uint8_t> npc_table_cache;
	Music_state music_state;
	// Creature number to x + (y << 16) + (lift << 32) + (frame << 40).
	std::unordered_map<int, uint64_t> tracked_creature_positions;
	uint8_t companion_request_pending = 0;
	int requested_companion = -1;
	std::vector<Emote_reset> emote_resets;
};

// The one relay state of the program, for its whole run.
Friend_relay_state& friend_relay_state();

uint64_t pack_creature_position(int x, int y, int lift, int frame);

// Host senders; each sends to all peers and only what changed (unless forced).
void send_host_ready_state(bool force);
void send_actor_table_diff(bool force);
void send_music_state();
void send_creature_positions();

// Guest appliers of the host's payloads. A record that names an actor the
// game does not have is skipped with a line; the rest still apply.
void apply_party_states(const Byte_record& payload);
void apply_player_busy(const Byte_record& payload, int sender);
void apply_hold_flag(const Byte_record& payload);

// A received place, frame and flag bits (bit 0: object flag 0) of an actor.
struct Actor_sync_record {
	int x = 0;
	int y = 0;
	int lift = 0;
	int frame = 0;
	uint32_t flags = 0;
};

// The move to a received tile on the current map keeps the glide the actor
// was in. The forms for a movable object first take it out of the
// container that holds it; it glides when it is an actor.
void move_with_glide(Actor* actor, const Tile_pos& tile);
void move_with_glide(Actor* actor, int x, int y, int lift);
void move_with_glide(Actor* actor, const Friend_tile_record& record);
void move_with_glide(Game_object* object, const Tile_pos& tile);
void move_with_glide(Game_object* object, int x, int y, int lift);

void start_emote_frame(Actor* actor, const Emote& emote);
// Every pass: frames whose time is up go back to standing, facing kept.
void expire_emote_frames();

#endif
