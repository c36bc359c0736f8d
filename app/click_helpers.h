#ifndef LNTF_APP_CLICK_HELPERS_H
#define LNTF_APP_CLICK_HELPERS_H

#include "objs/game_object.h"

#include <cstdint>
#include <string>
#include <vector>

// The click that the host holds for a guest's item use: the usecode's next
// click there is answered by it instead of a local click, for 10 seconds.
struct Guest_pending_click {
	Game_object_weak clicked;
	Game_object_weak item;  // the item whose click it answers; empty: any call naming none
	uint64_t deadline_ms = 0;
};
Guest_pending_click& guest_pending_click();
// Writes the record for a click on clicked answering item (or none),
// valid 10 seconds from now.
void set_guest_pending_click(Game_object* clicked, Game_object* item);

// The pending click for item (null: a call naming no item), once: the
// record is cleared when it answers. may_ask tells whether a local click
// may be awaited instead (never for a guest's actor).
Game_object* take_clicked_item(Game_object* item, bool& may_ask);

// An object as a guest's world sync describes it: shape, frame, quality,
// flag bits (bit 0 okay to take, bit 1 invisible) and what it holds; a
// chunk snapshot's top-level records also name the tile in the chunk and
// the lift. raw keeps the record's bytes as received, its contents included.
struct Sync_object_record {
	uint32_t shape = 0;
	uint32_t frame = 0;
	uint32_t quality = 0;
	uint32_t flags = 0;
	std::vector<Sync_object_record> contents;
	int tile_x = 0;
	int tile_y = 0;
	int lift = 0;
	std::vector<uint8_t> raw;
};
// The object with its contents, out of the world; none for a shape or a
// frame the game lacks (its contents are then not read).
Game_object_shared create_object_from_sync_record(const Sync_object_record& record);

class Actor;

// Opens the lock with a key of the usecode's keyring: a key of the lock's
// quality is made in the actor's backpack (or on the actor), used on the
// locked object and removed again. False when the ring lacks that key or
// the key finds no room.
bool make_key_from_ring(Actor* actor, Game_object* locked);

// The whole game area cleared, one or two centred lines and the engine's
// wait text under them, shown at once (while the world is passed over).
void show_center_message(const std::string& first, const std::string& second);

#endif
