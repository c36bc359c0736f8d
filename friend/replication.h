#ifndef LNTF_FRIEND_REPLICATION_H
#define LNTF_FRIEND_REPLICATION_H

// The host's world as the guests see it: four times a second the host
// hashes the sync objects of every chunk near a player and the inventories
// of the Avatar and the party, and sends the whole list of each one whose
// hash changed; a guest pairs the list with its own objects and changes
// only what differs.
//
// Chunk snapshot (blob kind 2): chunk x (2), chunk y (2), the count (2) and
// the sorted top-level records with position. Inventory snapshot (kind 3):
// NPC number (2), the count (2) and the sorted entries, each the item's
// spot byte (0xFF none) and its record without position.

#include "friend/blob_kinds.h"
#include "app/byte_records.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class World_chunk;

namespace snapshot_kind {
constexpr int chunk = blob_kind::chunk;
constexpr int inventory = blob_kind::inventory;
} // namespace snapshot_kind

// The chunk index of chunk (cx, cy).
constexpr int chunk_index(int cx, int cy) {
	return cy * c_num_chunks + cx;
}

// The chunks within three of the Avatar's and of each guest actor's on the
// Avatar's map (a 7 x 7 square each, wrapping round the world), ascending;
// none without an Avatar.
std::vector<int> chunks_near_players();

// Host: the hash last recorded per chunk index and per NPC number. A stored
// 0 forces that list out on the next tick.
std::unordered_map<int, uint64_t>& chunk_hashes();
std::unordered_map<int, uint64_t>& inventory_hashes();
void clear_replication_hashes();

// Host: records the current hash of each near chunk, and with send true
// sends the ones that changed (a chunk first seen is only recorded).
void replicate_chunks(bool send);
// Host: the same for the Avatar's and the party's inventories (one first
// seen is sent).
void replicate_inventories(bool send);

// The sorted top-level records of the chunk's sync objects.
std::vector<Byte_record> chunk_sync_records(World_chunk& chunk);
// The payloads the host sends.
Byte_record chunk_snapshot_payload(int cx, int cy, const std::vector<Byte_record>& sorted);
Byte_record inventory_snapshot_payload(int npc, const std::vector<Byte_record>& sorted);

// Guest: a snapshot from the host; a malformed one changes nothing.
void apply_chunk_snapshot(const Byte_record& payload);
void apply_inventory_snapshot(const Byte_record& payload);

#endif
