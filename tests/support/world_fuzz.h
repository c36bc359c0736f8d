#ifndef LNTF_TESTS_SUPPORT_WORLD_FUZZ_H
#define LNTF_TESTS_SUPPORT_WORLD_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

class Game_object;
class World_map;

// What the fuzz entries of the world's file readers share: one synthetic
// world (shapes, a game window and its folders) made on first use and kept
// for the run, so that each input costs only the reading it tests.
namespace test_support {
class Synthetic_world;

Synthetic_world& fuzz_world();
// Writes the bytes as a file of the world's folders (name with its alias).
void fuzz_write_file(const std::string& alias_name, const uint8_t* data, size_t size);
// Empties map 1 and forgets what reading left behind (scripts, bodies,
// the moving barge), so that the next input starts afresh.
void fuzz_reset_world();
// The object's written record (with its contents) must be as long as its
// size says, or it refuses to be written; traps otherwise.
void fuzz_check_size(Game_object* obj);
// Every object of the map: its written record must be as long as its size
// says (or it refuses to be written); traps otherwise.
void fuzz_check_sizes(World_map& map);
} // namespace test_support

#endif
