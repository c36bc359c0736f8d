#ifndef LNTF_FRIEND_WORLD_TRANSFER_H
#define LNTF_FRIEND_WORLD_TRANSFER_H

// The world a guest plays in: the host saves its live game as an ordinary
// saved game, "<SAVEGAME>/friend_join.sav" under the name "Friend Mode
// join", sends the file's bytes as one blob (kind 1) and makes what it just
// saved the reference of its replication; the guest restores the bytes as
// its game state in a folder of its own, "<GAMEDAT>.coop", so that the
// host's world never overwrites the guest's own game.

#include "friend/blob_kinds.h"
#include <cstdint>
#include <string>
#include <vector>

namespace world_transfer {
constexpr int world_kind = blob_kind::world;
constexpr const char* file_name = "<SAVEGAME>/friend_join.sav";
constexpr const char* save_title = "Friend Mode join";
// No game's state comes near this unpacked; a world claiming more is
// damaged or hostile and is refused before anything is unpacked.
constexpr uint64_t unpacked_limit = uint64_t{256} << 20;

// Host: the world to the player, or to every guest for -1. The changes
// made since the last world first reach the guests that play already.
void send_world(int player);

// Restores the saved game at the path as the game state, with the reason
// when it cannot be: cut short, damaged, not a saved game, or unpacking to
// more than unpacked_limit. Nothing of the game state changes then.
bool restore_host_world(const std::string& path, std::string& reason);
// The bytes a saved game unpacks to, as far as its index tells (a Flex is
// stored as it is: its own size); false when it is no readable save.
bool unpacked_save_size(const std::string& path, uint64_t& total);
} // namespace world_transfer

// Guest: a new world from the host during play replaces the game state in
// place; a world that cannot be restored leaves the guest's state as it
// was and ends the link like a lost one.
void load_host_world(const std::vector<uint8_t>& bytes);

// The co-op game folder: the expanded "<GAMEDAT>" with ".coop" appended.
std::string coop_gamedat_path();

#endif
