#ifndef LNTF_TESTS_SUPPORT_WORLD_FILES_H
#define LNTF_TESTS_SUPPORT_WORLD_FILES_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The files of a game's world, written byte by byte from their formats and
// apart from the engine's own readers and writers: U7MAP (pattern number of
// every chunk), U7CHUNKS (the patterns, 2- or 3-byte form), IFIX (fixed
// objects, versions 0 and 1), IREG (movable objects: every record kind, the
// escapes, spot and special entries) and initgame.dat (named entries).
//
// Places in IREG records are superchunk tiles: x and y 0-255 inside the
// superchunk, whose high nibble is the chunk (the format's x and y bytes);
// inside a contents list they are the object's own tile bytes.
namespace test_support {
using Bytes = std::vector<uint8_t>;

// ---- U7MAP ----

// (cx, cy) -> pattern number; chunks not listed use pattern 0.
using Chunk_patterns = std::map<std::pair<int, int>, int>;
// 144 blocks of 512 bytes, superchunk by superchunk, each 16 rows of 16
// little-endian numbers.
Bytes u7map_file(const Chunk_patterns& patterns);

// ---- U7CHUNKS ----

struct Flat {
	int shape = 0;
	int frame = 0;
};
// Tile index y x 16 + x.
using Pattern = std::array<Flat, 256>;
Pattern uniform_pattern(int shape, int frame = 0);
// 2-byte form: shape bits 0-9 and five frame bits, no header; 3-byte form:
// the 10-byte header FF FF FF FF "orvn" 00 00, then 16-bit shape and frame
// byte per flat.
Bytes u7chunks_file(const std::vector<Pattern>& patterns, bool wide);

// ---- IFIX ----

struct Ifix_object {
	int chunk = 0; // 0-255: chunk (i % 16, i / 16) of the superchunk
	int tx = 0;
	int ty = 0;
	int lift = 0;
	int shape = 0;
	int frame = 0;
};
// A Flex of 256 entries, one per chunk, version word 0xCC (version 0, 4-byte
// records) or 0xCC01 (version 1, 5-byte records), objects in the order given.
// Any other version is written as 0xCC00 + version with 5-byte records. The
// title is "Orvan", as the engine titles its own.
Bytes ifix_file(const std::vector<Ifix_object>& objects, int version);

// ---- IREG ----

enum class Ireg_escape { automatic, lift, none };

// The lift byte of a record: the lift's nibbles swapped.
uint8_t ireg_lift_byte(int lift);

// One record with its lead byte(s): bytes 4 and on are `rest`, numbered as
// the format numbers them. The shape escape (254) is used for a shape above
// 1023 or a frame above 63; otherwise automatic uses the lift escape (253)
// when lift_for_escape is above 15, lift always, none never.
Bytes ireg_record(int x, int y, int shape, int frame, const Bytes& rest, int lift_for_escape = 0,
                  Ireg_escape escape = Ireg_escape::automatic);

// The bytes after the header of each record kind.
Bytes plain_rest(int lift, int quality, bool temporary = false);
Bytes egg_rest(unsigned itype, int probability, int data1, int lift, int data2, int data3 = 0, bool long_form = false);
Bytes container_rest(int marker, int quality, int lift, int hit_points, int flag_byte);
Bytes body13_rest(int marker, bool temporary, int quality, int npc, int lift, int hit_points, int flag_byte,
                  int byte6_extra = 2);
Bytes barge_rest(int xtiles, int ytiles, int dir, bool moving, int lift);
Bytes spellbook_rest(const std::array<uint8_t, 9>& spells, int lift, int bookmark);
Bytes virtue_stone_rest(int tx, int ty, int tlift, int tmap, int lift);

// Whole records: plain objects, eggs (a name adds its type 4 entry) and the
// lead of a container (followed by its contents and ireg_contents_end).
Bytes ireg_plain(int x, int y, int shape, int frame, int lift, int quality = 0, bool temporary = false);
Bytes ireg_egg(int x, int y, int shape, int frame, int lift, unsigned itype, int probability, int data1, int data2,
               int data3 = 0, const std::string& name = {});
Bytes ireg_container(int x, int y, int shape, int frame, int lift, int quality, int marker, int hit_points = 0,
                     int flag_byte = 0);
Bytes ireg_spot(int spot);
Bytes ireg_contents_end();
// 255, the type, (except type 2) the 16-bit length and the data.
Bytes ireg_special(int type, const Bytes& data);
Bytes ireg_special_end_mark();

// A superchunk's IREG data: per chunk (row by row) its entries, then two
// zero bytes.
class Ireg_superchunk {
public:
	// Entries for chunk (cx, cy) of the superchunk (0-15 each).
	Ireg_superchunk& add(int cx, int cy, const Bytes& entry);
	Bytes bytes() const;
	bool empty() const { return entries.empty(); }

private:
	std::map<int, Bytes> entries; // cy * 16 + cx
};

// ---- initgame.dat ----

// A Flex whose entries are a 13-byte zero-padded file name and the file's
// bytes (the game's initial gamedat files).
Bytes initgame_file(const std::vector<std::pair<std::string, Bytes>>& files);
} // namespace test_support

#endif
