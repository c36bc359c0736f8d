#ifndef LNTF_FRIEND_SYNC_RECORDS_H
#define LNTF_FRIEND_SYNC_RECORDS_H

// The snapshot records by which a host keeps its guests' worlds in step:
// one byte record per object with its contents nested inside, listed in
// byte order and hashed, so that a list that did not change costs one hash;
// the rule that pairs a host's list with the guest's own objects, so that
// only what differs is removed or made; and the object path by which a
// guest names one object to the host.
//
// A record: shape (2), frame (1, animation cycles folded to their first
// frame, the rotation bit kept), tile x, tile y and lift in the chunk (1
// each, top-level chunk records only), quality (low byte), flag bits (1),
// the count of the content records (2) and those records, sorted. Values
// little-endian.

#include "app/byte_records.h"

#include <cstdint>
#include <functional>
#include <vector>

class Actor;
class Container_game_object;
class Game_object;

// Contents are written to this depth below the listed object; a container
// deeper down is sent as holding nothing.
constexpr int sync_contents_deepest = 7;
// The inventory entry's spot byte of an item held in no spot.
constexpr uint8_t sync_no_spot = 0xff;

// The frame a record carries for the object.
int normalised_sync_frame(const Game_object& obj);
// Appends the object's record; depth is its nesting level below the listed
// object (0 for the listed object).
void write_sync_record(Byte_record& out, Game_object* obj, bool with_position, int depth);
// Ascending byte order, a prefix first.
void sort_sync_records(std::vector<Byte_record>& records);
// The change hash of a sorted list.
constexpr uint64_t sync_hash_start = 0x14650FB0739D0383ull;
uint64_t sync_hash(const std::vector<Byte_record>& sorted);

// Objects that chunk lists carry: movable ones that are no actor, egg or
// barge, and nothing aboard the barge the party travels on.
bool is_sync_object(const Game_object* obj);
// Takes the object out of the world with everything it holds, closing the
// gumps that show any of it.
void remove_object_tree(Game_object* obj);
// The object's path: false, with nothing appended, for an object that
// cannot be named (nested too deep, or held by a monster without an NPC
// number).
bool write_object_path(Byte_record& out, const Game_object* obj);
// The object paths' root kinds.
namespace object_path_root {
constexpr uint8_t map_object = 0;
constexpr uint8_t npc = 1;
constexpr uint8_t map_position = 2;
} // namespace object_path_root
// An object path names at most this many objects from the outermost one.
constexpr size_t object_path_longest = 8;

// One list that a host's records are paired with: a chunk's sync objects,
// a container's contents or an NPC's inventory.
enum class Sync_list_kind { chunk, contents, inventory };

// A local candidate with its own record, made by the host's rule.
struct Sync_local_object {
	Game_object_shared object;
	Byte_record bytes;  // the record only; spot apart
	uint8_t spot = sync_no_spot;
};
// A parsed host record (held by the caller for the pairing's span); spot
// only for inventory entries.
struct Sync_parsed_entry {
	const Sync_object_record* record = nullptr;
	uint8_t spot = sync_no_spot;
};
struct Sync_pairing_result {
	int removed = 0;
	int added = 0;  // records that needed an object, made or not
};
// Pairs the host's entries with the local list (exact pairs, then
// containers in place, whose contents are brought in line at depth + 1),
// removes what stayed unpaired locally and hands every object made for an
// unpaired entry to place, which puts it into the world.
using Sync_place = std::function<void(const Game_object_shared& made, const Sync_parsed_entry& entry)>;
Sync_pairing_result pair_sync_entries(std::vector<Sync_local_object>& local,
                                      const std::vector<Sync_parsed_entry>& parsed, Sync_list_kind kind,
                                      int depth, const Sync_place& place);
// The container's contents brought in line with the records (depth as for
// write_sync_record).
Sync_pairing_result sync_container_contents(Container_game_object* container,
                                            const std::vector<Sync_object_record>& records, int depth);

// The local lists of the three kinds, each candidate with its record.
std::vector<Sync_local_object> container_sync_list(const Container_game_object& container, int depth);
std::vector<Sync_local_object> inventory_sync_list(const Actor& npc);
// The inventory entries of the NPC, spot byte first, unsorted.
std::vector<Byte_record> inventory_entries(const Actor& npc);

#endif
