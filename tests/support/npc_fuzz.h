#ifndef LNTF_TESTS_SUPPORT_NPC_FUZZ_H
#define LNTF_TESTS_SUPPORT_NPC_FUZZ_H

#include <cstddef>
#include <cstdint>

class Game_object;
class Game_window;

// What the fuzz entries of the NPC file readers share: the fuzz world of the
// world's files, its game window holding at least the given number of NPCs
// (the Avatar first).
namespace test_support {
Game_window& npc_fuzz_world(int npcs = 0);
// Empties every map the input reached, the live monsters and the NPC table.
void npc_fuzz_reset();
// For one NPC read by itself: takes it out of the chunk it was placed in and
// forgets the live monsters and the main actor, leaving the maps as they are
// (emptying them would have every input read their superchunks again).
void npc_fuzz_take_back(Game_object* npc);
// One Friend Mode blob of the bytes (the first its kind, the rest its
// payload) into one pass of a connected side's duties on the fuzz world:
// a host's from its one guest, player 1 (whose companion is NPC 1), or a
// guest's from its host. False when the pass left a blob untaken or ended
// the program. The session is off again afterwards.
bool npc_fuzz_blob_pass(bool host, const uint8_t* data, size_t size);
} // namespace test_support

#endif
