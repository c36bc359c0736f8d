#ifndef LNTF_TESTS_SUPPORT_SAVE_FIXTURES_H
#define LNTF_TESTS_SUPPORT_SAVE_FIXTURES_H

#include "support/archive_fixtures.h"
#include "support/zip_writer.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Saved games written byte by byte from the layouts themselves, without the
// engine's writers or minizip, and the synthetic gamedat directory they pack.
namespace test_support {
// A gamedat directory: each file's path below it ("npc.dat", "map01/u7ireg1a")
// and its bytes.
using Gamedat_tree = std::map<std::string, Bytes>;

// A small game: every file a save holds (npc.dat large enough to deflate),
// save information, friendbar.dat, map 0 with object files 00, 05 and 8f, map
// 1 with 00 and 1a; all other object files missing. keyring.dat and the
// thumbnail only when asked for.
Gamedat_tree synthetic_gamedat(bool with_keyring = true, bool with_screenshot = false);
// The maps of the synthetic game.
inline const std::vector<int> synthetic_maps{0, 1};

void write_tree(const std::filesystem::path& dir, const Gamedat_tree& tree);
// Every regular file below the directory.
Gamedat_tree read_tree(const std::filesystem::path& dir);

// The 13-byte name (cut or NUL-padded), then the bytes.
Bytes flex_save_entry(const std::string& name, const Bytes& data);
// A Flex of index slots with version word 0xCC: a slot without bytes is one
// that no entry fills (offset 0, size 0); empty bytes are an entry of size 0
// at the place it would lie.
Bytes flex_with_slots(const std::string& title, const std::vector<std::optional<Bytes>>& slots);
// The Flex save of the tree, as the layout lays it out.
Bytes flex_save_of(const std::string& title, const Gamedat_tree& tree, const std::vector<int>& maps,
                   bool black_gate);

// The save title cut or NUL-padded to 80 bytes.
Bytes save_title_prefix(const std::string& title);
// The 80-byte title, then a zip whose offsets count from the file's start.
Bytes zip_save(const std::string& title, const std::vector<Zip_entry>& entries, const std::string& comment);

struct Save_record {
	std::string name;
	Bytes data;
};
// Each record's name in 12 bytes, its size in 4 and its bytes; then the end
// record of 12 zero bytes when asked for.
Bytes save_records(const std::vector<Save_record>& records, bool end_record = true);

// The entries (name, contents) of a zip save of the tree in order: level 1
// one per file, level 2 with the record entries "GAMEDAT" and "mapNN".
std::vector<std::pair<std::string, Bytes>> zip_save_entries_of(int level, const Gamedat_tree& tree,
                                                               const std::vector<int>& maps, bool black_gate);
// The same as stored entries of a zip save with the title as its comment.
Bytes zip_save_of(int level, const std::string& title, const Gamedat_tree& tree, const std::vector<int>& maps,
                  bool black_gate);
} // namespace test_support

#endif
