/*
 * Keeps objects in chunks near the players and in party inventories alike on both sides of a
 * session. The sending side turns each chunk or inventory into sorted records, hashes them and
 * sends a snapshot when the hash differs from the stored one. The receiving side parses and checks
 * a whole snapshot before it touches the world, then pairs the records with the local objects and
 * places those that are newly made. The two hash tables live for the whole run and decide what
 * counts as changed until clear_replication_hashes empties them.
 */
#include "friend/replication.h"

#include "actors/actor.h"
#include "friend/friend_session.h"
#include "friend/sync_records.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "world/world_map.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace {
constexpr int near_chunk_reach = 3;
constexpr int tiles_in_chunk_row = 15;
// The smallest record: shape, frame, tile, lift, quality, flags, count.
constexpr uint64_t smallest_chunk_record = 10;

// Every chunk within reach of (cx, cy), wrapping round the world.
void add_square(std::set<int>& near, int cx, int cy) {
	// A reach of 3 gives a square of 7 by 7, or 49 chunks. The set drops the ones that several
	// players' squares share.
	for (int dy = -near_chunk_reach; dy <= near_chunk_reach; ++dy) {
		for (int dx = -near_chunk_reach; dx <= near_chunk_reach; ++dx) {
			// The added c_num_chunks turns a negative remainder positive: cx 1 with dx -3 gives
			// -2, which becomes c_num_chunks - 2.
			const int x = ((cx + dx) % c_num_chunks + c_num_chunks) % c_num_chunks;
			const int y = ((cy + dy) % c_num_chunks + c_num_chunks) % c_num_chunks;
			near.insert(chunk_index(x, y));
		}
	}
}

// The Avatar, then each party member in roster order.
std::vector<Actor*> party_actors(const Game_window& gwin) {
	std::vector<Actor*> actors;
	if (Actor* avatar = gwin.get_main_actor()) {
		actors.push_back(avatar);
	}
	const Party_roster& roster = gwin.get_party_roster();
	for (int i = 0; i < roster.get_count(); ++i) {
		if (Actor* member = gwin.npc_by_number(roster.get_member_number(i))) {
			// An actor already in the list, such as the Avatar listed in the roster too, is not
			// added twice and so not hashed twice.
			if (std::find(actors.begin(), actors.end(), member) == actors.end()) {
				actors.push_back(member);
			}
		}
	}
	return actors;
}

std::vector<Sync_local_object> chunk_sync_list(World_chunk& chunk) {
	std::vector<Sync_local_object> local;
	chunk.walk_objects([&local](Game_object* obj) {
		if (!is_sync_object(obj)) {
			return;
		}
		Sync_local_object entry;
		// The shared pointer keeps the object alive during the pairing, even if it is taken out of
		// the chunk there.
		entry.object = obj->shared_from_this();
		write_sync_record(entry.bytes, obj, true, 0);
		local.push_back(std::move(entry));
	});
	return local;
}
} // namespace

std::vector<int> chunks_near_players() {
	const Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (avatar == nullptr || avatar->get_chunk() == nullptr) {
		return {};
	}
	std::set<int> near;
	const World_chunk* home = avatar->get_chunk();
	add_square(near, home->get_cx(), home->get_cy());
	for (const Game_window::Guest_actor& guest : gwin->get_guest_actors()) {
		const World_chunk* chunk = guest.actor != nullptr ? guest.actor->get_chunk() : nullptr;
		// A chunk index does not say which map it belongs to, so guests on another map than the
		// Avatar's are left out.
		if (chunk != nullptr && chunk->get_map() == home->get_map()) {
			add_square(near, chunk->get_cx(), chunk->get_cy());
		}
	}
	return {near.begin(), near.end()};
}

std::unordered_map<int, uint64_t>& chunk_hashes() {
	static std::unordered_map<int, uint64_t> hashes;
	return hashes;
}

std::unordered_map<int, uint64_t>& inventory_hashes() {
	static std::unordered_map<int, uint64_t> hashes;
	return hashes;
}

// The two tables start again differently: the next chunk pass only records hashes, while the next
// inventory pass treats every inventory as changed.
void clear_replication_hashes() {
	chunk_hashes().clear();
	inventory_hashes().clear();
}

std::vector<Byte_record> chunk_sync_records(World_chunk& chunk) {
	std::vector<Byte_record> records;
	chunk.walk_objects([&records](Game_object* obj) {
		if (is_sync_object(obj)) {
			records.emplace_back();
			write_sync_record(records.back(), obj, true, 0);
		}
	});
	// Sorting makes the hash depend on the objects and not on the order in which the chunk lists
	// them; otherwise a mere reordering would count as a change.
	sort_sync_records(records);
	return records;
}

Byte_record chunk_snapshot_payload(int cx, int cy, const std::vector<Byte_record>& sorted) {
	// Six bytes of header, three 16-bit numbers, come before the records; apply_chunk_snapshot
	// reads them in the same order.
	Byte_record payload;
	push_u16le(payload, cx);
	push_u16le(payload, cy);
	push_u16le(payload, static_cast<int>(sorted.size()));
	for (const Byte_record& record : sorted) {
		payload.insert(payload.end(), record.begin(), record.end());
	}
	return payload;
}

Byte_record inventory_snapshot_payload(int npc, const std::vector<Byte_record>& sorted) {
	Byte_record payload;
	push_u16le(payload, npc);
	push_u16le(payload, static_cast<int>(sorted.size()));
	for (const Byte_record& entry : sorted) {
		payload.insert(payload.end(), entry.begin(), entry.end());
	}
	return payload;
}

// With send false the pass only brings the stored hashes up to date, so changes up to then are not
// sent by a later pass.
void replicate_chunks(bool send) {
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (gwin == nullptr || gwin->get_main_actor() == nullptr || map == nullptr) {
		return;
	}
	auto& hashes = chunk_hashes();
	for (const int index : chunks_near_players()) {
		// Splits the index again: 2 * c_num_chunks + 5 gives cx 5 and cy 2.
		const int cx = index % c_num_chunks;
		const int cy = index / c_num_chunks;
		// Superchunks that have not been read are passed over, so this pass loads none and records
		// no hash for them.
		if (!map->is_superchunk_read(World_map::superchunk_of(cx, cy))) {
			continue;
		}
		World_chunk* chunk = map->find_chunk(cx, cy);
		if (chunk == nullptr) {
			continue;
		}
		const std::vector<Byte_record> records = chunk_sync_records(*chunk);
		const uint64_t hash = sync_hash(records);
		const auto stored = hashes.find(index);
		// A chunk seen for the first time only gets its hash stored as a starting point; it is
		// sent once it differs from that.
		if (stored == hashes.end()) {
			hashes.emplace(index, hash);
			continue;
		}
		if (stored->second == hash) {
			continue;
		}
		stored->second = hash;
		if (send) {
			friend_session().send_blob(snapshot_kind::chunk, chunk_snapshot_payload(cx, cy, records));
			std::cout << "Friend Mode: sent chunk " << cx << "," << cy << " (" << records.size() << " objects)"
			          << std::endl;
		}
	}
}

void replicate_inventories(bool send) {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	auto& hashes = inventory_hashes();
	for (Actor* actor : party_actors(*gwin)) {
		std::vector<Byte_record> entries = inventory_entries(*actor);
		sort_sync_records(entries);
		const uint64_t hash = sync_hash(entries);
		const int npc = actor->get_npc_num();
		const auto stored = hashes.find(npc);
		// Unlike a chunk, an inventory without a stored hash counts as changed and is sent on the
		// first pass.
		if (stored != hashes.end() && stored->second == hash) {
			continue;
		}
		hashes[npc] = hash;
		if (send) {
			friend_session().send_blob(snapshot_kind::inventory, inventory_snapshot_payload(npc, entries));
			std::cout << "Friend Mode: sent inventory of " << actor->get_name() << " (" << entries.size()
			          << " items)" << std::endl;
		}
	}
}

void apply_chunk_snapshot(const Byte_record& payload) {
	const uint8_t* data = payload.data();
	const size_t size = payload.size();
	if (size < 6) {
		return;
	}
	uint64_t pos = 0;
	const int cx = read_u16le(data, size, pos);
	const int cy = read_u16le(data, size, pos);
	const int count = read_u16le(data, size, pos);
	// The numbers are read as unsigned 16-bit values, so only the upper bound needs a test.
	if (cx >= c_num_chunks || cy >= c_num_chunks) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (map == nullptr) {
		return;
	}
	// A count the payload cannot hold is refused before anything is kept
	// for it; a tile past the chunk's edge names no place in this chunk.
	std::vector<Sync_object_record> records;
	// A count of 3 needs at least 30 bytes: a payload of 30 has 24 left after the header and is
	// refused. The 64-bit product cannot overflow.
	bool whole = static_cast<uint64_t>(count) * smallest_chunk_record <= size - pos;
	if (whole) {
		records.resize(static_cast<size_t>(count));
	}
	// Every record is read before the world is touched, so a malformed snapshot leaves the chunk
	// as it was. The first bad record ends the loop.
	for (size_t i = 0; whole && i < records.size(); ++i) {
		whole = read_sync_object(data, size, pos, true, 0, records[i]) && records[i].tile_x <= tiles_in_chunk_row &&
		        records[i].tile_y <= tiles_in_chunk_row;
	}
	if (!whole) {
		std::cerr << "Friend Mode: malformed chunk " << cx << "," << cy << std::endl;
		return;
	}
	const int superchunk = World_map::superchunk_of(cx, cy);
	// The superchunk has to be read before the local list is built, so that its stored objects
	// take part in the pairing.
	if (!map->is_superchunk_read(superchunk)) {
		map->read_superchunk(superchunk);
	}
	World_chunk* chunk = map->get_chunk(cx, cy);
	std::vector<Sync_local_object> local = chunk_sync_list(*chunk);
	std::vector<Sync_parsed_entry> parsed;
	parsed.reserve(records.size());
	for (const Sync_object_record& record : records) {
		// Each entry points into records, which must not be resized or freed before the pairing is
		// over. Objects in a chunk have no spot.
		parsed.push_back(Sync_parsed_entry{&record, sync_no_spot});
	}
	const int map_num = map->get_num();
	// The callback places an object by its world tile: tile_x 5 in chunk cx 2 becomes 2 *
	// c_tiles_per_chunk + 5.
	const Sync_pairing_result result =
	    pair_sync_entries(local, parsed, Sync_list_kind::chunk, 0,
	                      [cx, cy, map_num](const Game_object_shared& made, const Sync_parsed_entry& entry) {
		                      made->move(cx * c_tiles_per_chunk + entry.record->tile_x,
		                                 cy * c_tiles_per_chunk + entry.record->tile_y, entry.record->lift, map_num);
	                      });
	gwin->set_all_dirty();
	if (result.removed != 0 || result.added != 0) {
		std::cout << "Friend Mode: chunk " << cx << "," << cy << ": removed " << result.removed << ", added "
		          << result.added << std::endl;
	}
}

void apply_inventory_snapshot(const Byte_record& payload) {
	const uint8_t* data = payload.data();
	const size_t size = payload.size();
	if (size < 4) {
		return;
	}
	uint64_t pos = 0;
	const int npc_num = read_u16le(data, size, pos);
	const int count = read_u16le(data, size, pos);
	Game_window* gwin = Game_window::get_instance();
	Actor* npc = gwin != nullptr ? gwin->npc_by_number(npc_num) : nullptr;
	if (npc == nullptr) {
		return;
	}
	// An entry takes its spot byte and a record of seven bytes at least.
	std::vector<Sync_object_record> records;
	std::vector<uint8_t> spots;
	// After the four header bytes, a count of 2 needs at least 16 more, so a payload of 20 bytes
	// just passes.
	bool whole = static_cast<uint64_t>(count) * 8 <= size - pos;
	if (whole) {
		records.resize(static_cast<size_t>(count));
	}
	for (size_t i = 0; whole && i < records.size(); ++i) {
		// Records may be longer than the minimum, so the data can run out here although the count
		// passed; the test protects the read of the spot byte.
		if (pos >= size) {
			whole = false;
			break;
		}
		spots.push_back(data[pos++]);
		whole = read_sync_object(data, size, pos, false, 0, records[i]);
	}
	if (!whole) {
		std::cerr << "Friend Mode: malformed inventory for NPC " << npc_num << std::endl;
		return;
	}
	std::vector<Sync_local_object> local = inventory_sync_list(*npc);
	std::vector<Sync_parsed_entry> parsed;
	parsed.reserve(records.size());
	for (size_t i = 0; i < records.size(); ++i) {
		// Each pass of the loop above stored one spot and one record, so the same index fits both
		// lists.
		parsed.push_back(Sync_parsed_entry{&records[i], spots[i]});
	}
	const Sync_pairing_result result =
	    pair_sync_entries(local, parsed, Sync_list_kind::inventory, 0,
	                      [npc](const Game_object_shared& made, const Sync_parsed_entry& entry) {
		                      // The sender's spot is tried first. An object without a spot, or one
		                      // that the spot does not accept, goes into the general belongings
		                      // instead of being lost.
		                      if (entry.spot != sync_no_spot && npc->add_to_spot(made.get(), entry.spot)) {
			                      return;
		                      }
		                      npc->add(made.get(), true);
	                      });
	gwin->set_all_dirty();
	if (result.removed != 0 || result.added != 0) {
		std::cout << "Friend Mode: inventory of " << npc->get_name() << ": removed " << result.removed
		          << ", added " << result.added << std::endl;
	}
}
